// The messages of the loader's errors with their arguments (what content
// sees when a debugger is attached), the type errors of type resolution, the
// code of a last body ending at the block's last byte, and the descriptor's
// table of script Traits.
#include "AbcTraitsFixture.h"

#include "vm/compiled/AotAbcInfo.h"
#include "vm/compiled/NativeInitializer.h"

#include <functional>

namespace tolvane {
namespace {

using abctest::Trait;
namespace ClassFlag = abctest::ClassFlag;

TEST_F(AbcTraitsTest, LoadingErrorsNameWhatTheyRefuse)
{
    struct Case {
        const char* message;
        std::function<void(TestBlock&)> build;
    };
    const Case cases[] = {
        {"Error #1103: Class MyInt cannot extend final base class.",
         [](TestBlock& b) { addTestClass(b, {"MyInt", "int"}); }},
        {"Error #1110: C cannot extend I.",
         [](TestBlock& b) {
             addTestClass(b, {"I", "", ClassFlag::Interface | ClassFlag::Sealed});
             addTestClass(b, {"C", "I"});
         }},
        {"Error #1111: C cannot implement Object.",
         [](TestBlock& b) {
             TestClass c{"C"};
             c.interfaces = {b.qname("", "Object")};
             addTestClass(b, c);
         }},
        {"Error #1059: ClassInfo-1 is referenced before definition.",
         [](TestBlock& b) {
             TestClass c{"A"};
             c.classTraits = {Trait::classTrait(b.qname("", "B"), 0, 1)};
             addTestClass(b, c);
             addTestClass(b, {"B"});
         }},
        {"Error #1060: ClassInfo 7 exceeds class_count=1.",
         [](TestBlock& b) {
             TestClass c{"A"};
             c.classTraits = {Trait::classTrait(b.qname("", "B"), 0, 7)};
             addTestClass(b, c);
         }},
        {"Error #1045: Unsupported traits kind=5.",
         [](TestBlock& b) {
             TestClass c{"F"};
             c.instanceTraits = {Trait::function(b.qname("", "f"), 0, b.method({}))};
             addTestClass(b, c);
         }},
        {"Error #1014: Class Missing could not be found.", [](TestBlock& b) { addTestClass(b, {"C", "Missing"}); }},
        {"Error #1022: Type void may only be used as a function return type.",
         [](TestBlock& b) { addTestClass(b, {"C", "void"}); }},
        {"Error #1008: X is ambiguous; Found more than one matching binding.",
         [](TestBlock& b) {
             // X is defined in two packages; a base named by the set of both
             // finds two different classes.
             for (const char* package : {"p1", "p2"}) {
                 abctest::ClassSpec x;
                 x.name = b.qname(package, "X");
                 x.superName = b.qname("", "Object");
                 x.iinit = b.method({});
                 x.cinit = b.method({});
                 const uint32_t index = b.addClass(x);
                 b.scriptTraits.push_back(Trait::classTrait(x.name, 0, index));
             }
             abctest::ClassSpec c;
             c.name = b.qname("", "C");
             const uint32_t set = b.nsSet({b.packageNs("p1"), b.packageNs("p2")});
             c.superName = b.multiname({abctest::MnKind::Multiname, 0, b.string("X"), set, 0, {}});
             c.iinit = b.method({});
             c.cinit = b.method({});
             b.addClass(c);
         }},
    };
    for (const Case& c : cases) {
        TestBlock b;
        c.build(b);
        auto error = loadError(withScript(b));
        ASSERT_TRUE(error) << c.message;
        EXPECT_EQ(error->message, c.message);
    }
}

TEST_F(AbcTraitsTest, CodeEndingAtTheLastByteOfTheBlockIsCorrupt)
{
    // exception_count must follow the code: a body whose code reaches the
    // block's end is cut short.
    TestBlock b;
    b.body(makeBody(b.method({}), {0x47, 0x47}));
    const abctest::BuiltBlock built = b.build();
    std::vector<uint8_t> bytes = built.bytes;
    bytes.resize(built.codeOffsets.back() + 2);
    auto error = loadError(bytes);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1107);
    // One byte more (the exception count) and the cut falls in the traits.
    bytes = built.bytes;
    bytes.resize(built.codeOffsets.back() + 3);
    error = loadError(bytes);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1107);
}

TEST_F(AbcTraitsTest, TheDescriptorReceivesTheScriptTraits)
{
    Traits* scripts[2] = {};
    AotAbcInfo info{};
    info.scriptTraits = scripts;
    NativeInitializer natives;
    natives.core = core;
    natives.compiledInfo = &info;
    TestBlock b;
    abctest::ScriptSpec first;
    first.init = b.method({});
    b.script(first);
    addTestClass(b, {"Later"});
    PoolObject* pool = nullptr;
    auto error = toplevel->catchError([&] { pool = load(b.bytesWithScript(), &natives); });
    ASSERT_FALSE(error) << error->message;
    ASSERT_EQ(pool->scriptCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(scripts[i], pool->scriptAt(i)) << i;
        EXPECT_EQ(scripts[i]->kind(), Traits::kScript);
    }
}

}  // namespace
}  // namespace tolvane
