// The parse listing (verbose "parse"): one line per constant-pool entry, per
// method signature, metadata entry, instance, class, script, trait list,
// trait, method body and exception entry, in the order the block is read.
#include "AbcTraitsFixture.h"

#include "tests/support/vmcore/CapturedStream.h"

#include "vm/core/VerboseFlags.h"

#include <limits>
#include <string>

namespace tolvane {
namespace {

using abctest::ConstKind;
using abctest::MnKind;
using abctest::Section;
using abctest::Trait;
namespace MethodFlag = abctest::MethodFlag;

// Runs a load with the parse flag set while a local stream takes the place of the console, and
// returns the text that was written. The tests compare that text with a listing worked out by hand
// from the builder calls. The flag and the stream are shared core state, so both are put back
// before the text is examined.
class AbcParseListingTest : public AbcTraitsTest {
protected:
    // The listing of a block loaded after the builtin block.
    std::string listingOf(const std::vector<uint8_t>& bytes)
    {
        CapturedStream captured;
        core->console.setStream(&captured);
        // SetUp has loaded the builtin block by now, so its lines stay out of the text. The
        // assignment replaces the whole word, so other verbose flags are off during this load.
        core->settings.verboseFlags = kVerboseParse;
        // An error raised by the load stops here, so the two resets below still run and the
        // message can be shown with the failed expectation.
        auto error = toplevel->catchError([&] { load(bytes); });
        core->settings.verboseFlags = 0;
        // The stream is a local, so the console must let go of it before the function returns.
        core->console.setStream(nullptr);
        EXPECT_FALSE(error) << error->message;
        return captured.text;
    }
};

TEST_F(AbcParseListingTest, EveryPhaseWritesItsLines)
{
    abctest::AbcBuilder b;
    b.intConst(7);
    b.intConst(-1);
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so printing it through a
    // signed type would show a negative number.
    b.uintConst(4000000000u);
    b.doubleConst(1.5);
    const uint32_t pub = b.packageNs("");
    const uint32_t pkg = b.packageNs("pkg");
    b.privateNs("hidden");
    const uint32_t set = b.nsSet({pub, pkg});
    const uint32_t shape = b.qname(pub, b.string("Shape"));
    b.multiname({MnKind::Multiname, 0, b.string("size"), set, 0, {}});
    const uint32_t vector = b.typeName(b.qname(pub, b.string("Vector")), shape);
    const uint32_t object = b.qname(pub, b.string("Object"));
    const uint32_t area = b.qname(pkg, b.string("area"));
    const uint32_t intType = b.qname(pub, b.string("int"));
    // The second item has key index 0, a value without a key. The listing prints items as index
    // pairs instead of text: 10,11 for k and v, and 0,12 for w.
    const uint32_t meta = b.metadata(b.string("Meta"), {{b.string("k"), b.string("v")}, {0, b.string("w")}});

    abctest::MethodSpec areaSpec;
    // Type index 0 stands for the untyped *, which the listing prints as {public}::*.
    areaSpec.paramTypes = {intType, 0};
    areaSpec.returnType = vector;
    areaSpec.name = b.string("area");
    areaSpec.flags = MethodFlag::NeedActivation;
    // Method indices follow the order of the method calls: area is 0, iinit 1, cinit 2 and the
    // script initialiser 3. The expected text refers to them by these numbers, so moving a call
    // changes several lines.
    const uint32_t areaMethod = b.method(areaSpec);
    abctest::ClassSpec c;
    c.name = shape;
    c.superName = object;
    c.iinit = b.method({});
    c.cinit = b.method({});
    // The constant 7 is already in the int pool, and asking for it again gives index 1. The pool
    // therefore keeps two entries and the trait prints value_index=1.
    c.instanceTraits = {Trait::slot(b.qname(pub, b.string("sides")), 1, intType, b.intConst(7),
                                    static_cast<uint8_t>(ConstKind::Int))
                            .withMetadata({meta}),
                        Trait::method(area, 3, areaMethod).withAttrs(abctest::TraitAttr::Final)};
    const uint32_t shapeClass = b.addClass(c);
    abctest::ScriptSpec script;
    script.init = b.method({});
    script.traits = {Trait::classTrait(shape, 1, shapeClass)};
    b.script(script);
    abctest::BodySpec body;
    body.method = areaMethod;
    // The four limits differ from one another, so a listing that read them in the wrong order
    // would not match.
    body.maxStack = 2;
    body.localCount = 3;
    body.initScopeDepth = 1;
    body.maxScopeDepth = 4;
    body.code = {0x47};
    // The range 0 to 1 covers the single code byte. A variable name index of 0 prints as (none),
    // while the type index leads to Shape.
    body.exceptions = {abctest::ExceptionSpec{0, 1, 0, shape, 0}};
    body.traits = {Trait::slot(b.qname(pub, b.string("tmp")), 0, 0)};
    b.body(body);

    const abctest::BuiltBlock built = b.build();
    // Multiname offsets count from the pool base (after the version word);
    // every other table's from its first entry. Each entry of this block
    // takes three bytes but the type application (four).
    const size_t base = built.offsetOf(Section::MultinamePool) + 1 - 4;
    // The +1 in base steps over the entry count, a single byte here. mn(9) is the type
    // application; its four bytes put the next entry at 13 instead of 12.
    auto mn = [&](size_t entryBytes) { return "    " + std::to_string(base + entryBytes) + ":cpool_mn["; };
    // String offsets include the length byte: the empty string takes 1 byte, so pkg is at 1, and
    // its 1 + 3 bytes put hidden at 5. In the method table, area takes six bytes (parameter count,
    // return type, two parameter types, name, flags) and a method without parameters four, which
    // gives 0, 6, 10 and 14.
    const std::string expected =
        "major=46 minor=16\n"
        "    0:cpool_int[1]=int 7\n"
        "    1:cpool_int[2]=int -1\n"
        "    0:cpool_uint[1]=uint 4000000000\n"
        "    0:cpool_double[1]=double 1.5\n"
        "    0:cpool_string[1]=utf8 \n"
        "    1:cpool_string[2]=utf8 pkg\n"
        "    5:cpool_string[3]=utf8 hidden\n"
        "    12:cpool_string[4]=utf8 Shape\n"
        "    18:cpool_string[5]=utf8 size\n"
        "    23:cpool_string[6]=utf8 Vector\n"
        "    30:cpool_string[7]=utf8 Object\n"
        "    37:cpool_string[8]=utf8 area\n"
        "    42:cpool_string[9]=utf8 int\n"
        "    46:cpool_string[10]=utf8 k\n"
        "    48:cpool_string[11]=utf8 v\n"
        "    50:cpool_string[12]=utf8 w\n"
        "    52:cpool_string[13]=utf8 Meta\n"
        "    57:cpool_string[14]=utf8 sides\n"
        "    63:cpool_string[15]=utf8 tmp\n"
        "    0:cpool_ns[1]=namespace \n"
        "    2:cpool_ns[2]=namespace pkg\n"
        "    4:cpool_ns[3]=private hidden\n"
        "    0:cpool_ns_set[1]=namespaceset {public,pkg}\n" +
        mn(0) + "1]=qname Shape\n" + mn(3) + "2]=multiname {public,pkg}::size\n" + mn(6) + "3]=qname Vector\n" +
        mn(9) + "4]=typename Vector\n" + mn(13) + "5]=qname Object\n" + mn(16) + "6]=qname pkg::area\n" +
        mn(19) + "7]=qname int\n" + mn(22) + "8]=qname sides\n" + mn(25) + "9]=qname tmp\n" +
        "method_count=4\n"
        "    0:method[0]\n"
        "        returnType=Vector\n"
        "        param_count=2\n"
        "            paramType[1]=int\n"
        "            paramType[2]={public}::*\n"
        "        name_index=8 \"area\"\n"
        "        flags=2\n"
        "    6:method[1]\n"
        "        returnType={public}::*\n"
        "        param_count=0\n"
        "        name_index=0\n"
        "        flags=0\n"
        "    10:method[2]\n"
        "        returnType={public}::*\n"
        "        param_count=0\n"
        "        name_index=0\n"
        "        flags=0\n"
        "    14:method[3]\n"
        "        returnType={public}::*\n"
        "        param_count=0\n"
        "        name_index=0\n"
        "        flags=0\n"
        "metadata_count=1\n"
        "    Meta(10,11 0,12)\n"
        "class_count=1\n"
        "    0:instance[0] Shape extends Object interface_count=0 iinit_index=1\n"
        "        trait_count=2\n"
        "            slot name=::sides slot_id=1 value_index=1 type=int\n"
        "            [Meta]\n"
        "            method name=pkg::area disp_id=3 (ignored) method_index=0 attr=final\n"
        "    0:class[0] ::Shape cinit_index=2\n"
        "        trait_count=0\n"
        "script_count=1\n"
        "    0:script[0] init_index=3\n"
        "        trait_count=1\n"
        "            class name=::Shape slot_id=1 type=Shape$\n"
        "bodies_count=1\n"
        "    0:method[0] max_stack=2 local_count=3 init_scope_depth=1 max_scope_depth=4 code_length=1 "
        "exception_count=1\n"
        "            exception[0] from=0 to=1 target=0 type=Shape name=(none)\n"
        "        trait_count=1\n"
        "            slot name=::tmp slot_id=0 value_index=0 type={public}::*\n";
    EXPECT_EQ(listingOf(built.bytes), expected);
}

TEST_F(AbcParseListingTest, NamesAndNumbersWithoutTextAndExceptionNames)
{
    // A method name index past the string table prints the index alone;
    // metadata without items prints its name alone; an exception entry with
    // a name prints it; a NaN constant prints as NaN.
    abctest::AbcBuilder b;
    b.doubleConst(std::numeric_limits<double>::quiet_NaN());
    const uint32_t pub = b.packageNs("");
    const uint32_t err = b.qname(pub, b.string("e"));
    const uint32_t meta = b.metadata(b.string("Bare"), {});
    abctest::MethodSpec spec;
    // The block holds a handful of strings, so 200 names none of them. The load must still
    // succeed, because listingOf reports a raised error as a failure.
    spec.name = 200;
    const uint32_t m = b.method(spec);
    abctest::ScriptSpec script;
    script.init = b.method({});
    script.traits = {Trait::slot(b.qname(pub, b.string("x")), 0, 0).withMetadata({meta})};
    b.script(script);
    abctest::BodySpec body;
    body.method = m;
    body.code = {0x47};
    // The reverse of the entry in the test above: no type but a variable name.
    body.exceptions = {abctest::ExceptionSpec{0, 1, 0, 0, err}};
    b.body(body);
    const std::string listing = listingOf(b.bytes());
    // The pieces are searched for one by one, so their order and the rest of the listing are left
    // open. The name_index text runs on into the flags line, which shows that nothing follows the
    // number 200.
    for (const char* line : {"    0:cpool_double[1]=double NaN\n", "        name_index=200\n        flags=0\n",
                             "    Bare\n", "            [Bare]\n",
                             "            exception[0] from=0 to=1 target=0 type={public}::* name=e\n"})
        EXPECT_NE(listing.find(line), std::string::npos) << line << "\nin\n" << listing;
}

}  // namespace
}  // namespace tolvane
