// AVM1Movie and the classic value bridge: the movie object is made only for
// a node that waits for it, is listed in its script core and says that
// interoperation is unavailable (call and addCallback raise 2014, an
// unregistered callback 2133); the bridge converts each kind of value both
// ways, keeps shared objects and cycles, and reads classic dates into Dates.
#include "api/display/AVM1MovieObject.h"
#include "api/net/ClassicValueBridge.h"
#include "tests/api/display/DisplayFixture.h"

#include "api.ids.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/foundation/text/StringRep16.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/dates/DateObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace tolvane {
namespace avm1_movie_test {

// Exercises the movie object and the value bridge from the classic and the script side. Names with
// a leading :: are the classic machine's types, and the unqualified ones belong to the script
// machine. toScript() and toClassic() wrap the two conversion calls in run(), and the table given
// to toClassic() picks the mode: null carries a script object across as itself, while a table asks
// for a deep copy and remembers the objects already copied, which ends cycles. Tests build a graph
// on one side, convert it, and compare values and object identity on the other.
constexpr int32_t kAVM1MovieClassId = 407;

class AVM1MovieTest : public DisplayFixture {
protected:
    // Returns the movie made for the node, or null if that raised. The object is kept inside
    // run(), as soon as it exists.
    AVM1MovieObject* movieForNode(SObject* node)
    {
        AVM1MovieObject* made = nullptr;
        const Thrown thrown = run([&] { made = keep(createAVM1MovieForNode(core, node)); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made;
    }
    static MethodEnv* compiledEnv(uint32_t method)
    {
        // Finds the environment of a compiled method by its number, which a direct call to the
        // generated function has to be given as its last argument.
        return (*aot::api::kAbcInfo.abcEnvCell)->methodForDirectCall(method);
    }
    Atom str(const char* s) { return core->internConstantCString(s)->toAtom(); }
    ScriptObject* plainObject()
    {
        ClassClosure* objectClass = toplevel->objectClass;
        // The receiver comes first and is not part of the count, so construct(0, argv) passes no
        // arguments.
        Atom argv[] = {objectClass->toAtom()};
        return keep(atomToObject(objectClass->construct(0, argv)));
    }
    // A property that does not exist reads as undefined, which is how the graph test sees that a
    // hidden variable was not copied.
    Atom get(ScriptObject* object, const char* name) { return toplevel->getPublicProperty(object, name); }
    ::ScriptObject* classicObject() { return player->newScriptObject(0); }
    Atom toScript(::ScriptAtom value)
    {
        // Stays undefined when the conversion raises; the EXPECT then reports the message and the
        // test goes on.
        Atom result = kUndefinedAtom;
        const Thrown thrown = run([&] { result = scriptAtomToAtom(toplevel, value); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return result;
    }
    ::ScriptAtom toClassic(Atom value, ClassicConversionTable* table)
    {
        ::ScriptAtom out = ::ScriptAtom::null();
        // With a null table the conversion is shallow, with a table it is deep. The caller owns
        // the table and can read its size afterwards.
        const Thrown thrown = run([&] { atomToScriptAtom(&out, toplevel, value, table); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return out;
    }
    // A classic date whose native data is the given time (or none).
    ::ScriptObject* classicDate(double* time)
    {
        ::ScriptObject* date = classicObject();
        // Together with the native data this kind makes the bridge produce a Date. An object
        // straight from classicObject() becomes a plain script object.
        date->setKind(::ScriptObject::kKindConvertsToString);
        // Stores the address and not the number, so the double has to outlive the conversion. A
        // null pointer stands for a date without a time.
        date->setNativeData(reinterpret_cast<uintptr_t>(time));
        return date;
    }
};

TEST_F(AVM1MovieTest, MadeOnlyForAWaitingNodeAndListed)
{
    // Content cannot construct the class.
    ClassClosure* cls = toplevel->resolveClassById(kAVM1MovieClassId);
    // Runs with no node waiting, so the constructor refuses with 2012. movieForNode() below
    // succeeds for the same class because it supplies one.
    const Thrown refused = run([&] {
        Atom argv[] = {cls->toAtom()};
        cls->construct(0, argv);
    });
    EXPECT_TRUE(refused.raised);
    EXPECT_EQ(refused.className, "ArgumentError");
    EXPECT_EQ(refused.id, 2012);

    SObject* first = placedNode(nullptr);
    SObject* second = placedNode(nullptr);
    AVM1MovieObject* a = movieForNode(first);
    AVM1MovieObject* b = movieForNode(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Node and movie refer to each other once the movie is made.
    EXPECT_EQ(a->node(), first);
    EXPECT_EQ(first->getScriptObject(), a);
    EXPECT_EQ(b->node(), second);
    // The waiting node is cleared after use. Were it left set, a later construction by content
    // would find it and be let through.
    EXPECT_EQ(core->nodeUnderConstruction(), nullptr);
    // Newest first.
    EXPECT_EQ(core->avm1Movies().first(), b->links());
    // New movies go in at the head: b was made last, so it is first, and a follows it.
    EXPECT_EQ(AVM1MovieList::nextOf(b->links()), a->links());
    EXPECT_FALSE(a->get__interopAvailable());
    EXPECT_FALSE(b->get__interopAvailable());
    // The interoperation natives do nothing.
    ASSERT_FALSE(run([&] {
                     a->_callAS2(core->internConstantCString("f"), nullptr);
                     a->_setCallAS3(nullptr);
                 }).raised);
    // Releasing a node without a timeline keeps it (nothing to unload).
    a->releaseNode();
    EXPECT_EQ(a->node(), first);
}

TEST_F(AVM1MovieTest, InteroperationMembersRefuseWithoutTheOtherSide)
{
    AVM1MovieObject* movie = movieForNode(placedNode(nullptr));
    ASSERT_NE(movie, nullptr);
    // One refused call with the error it must give. The message is matched as a substring, so text
    // around it does not matter.
    struct Row {
        const char* what;
        std::function<void()> act;
        const char* className;
        int32_t id;
        const char* inMessage;
    };
    const Row rows[] = {
        {"call", [&] { toplevel->callMethodWithSignature(movie, "call", "sa", "f", str("x")); }, "IllegalOperationError",
         2014, "Feature is not available at this time."},
        {"addCallback",
         [&] {
             // A bound method serves as the closure.
             const Atom closure = toplevel->getPublicProperty(movie, "addCallback");
             // Passes the name as a C string and the closure as an atom, following the signature
             // "sa".
             toplevel->callMethodWithSignature(movie, "addCallback", "sa", "f", closure);
         },
         "IllegalOperationError", 2014, "Feature is not available at this time."},
        {"unregistered callback",
         [&] {
             ClassClosure* bytesClass = toplevel->byteArrayClass();
             auto* data = static_cast<ByteArrayObject*>(keep(toplevel->constructWithSignature(bytesClass, "")));
             // Calls the compiled method directly with its own environment. The name "missing" was
             // never registered, and it comes back inside the message of error 2133.
             aot::api::AVM1Movie::_callAS3(movie, core->internConstantCString("missing"), data,
                                           compiledEnv(aot::api::AVM1Movie::method::_callAS3));
         },
         "Error", 2133, "Callback missing is not registered."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Thrown thrown = run(row.act);
        ASSERT_TRUE(thrown.raised);
        EXPECT_EQ(thrown.className, row.className);
        EXPECT_EQ(thrown.id, row.id);
        EXPECT_NE(thrown.message.find(row.inMessage), std::string::npos) << thrown.message;
    }
    // addCallback stored nothing.
    const Atom table = movie->getSlotAtom(aot::api::AVM1Movie::slot::callbackTable - 1);
    ASSERT_TRUE(isNonNullObject(table));
    // Enumeration starts at 0, and an answer of 0 means there is no next name. The table therefore
    // exists but is empty, so the refused addCallback left no entry behind.
    EXPECT_EQ(atomToObject(table)->nextNameIndex(0), 0);
}

TEST_F(AVM1MovieTest, ClassicValuesBecomeScriptValues)
{
    // classicDate() keeps pointers to these four doubles, so they are locals of the whole test and
    // not temporaries in the rows.
    double infinite = std::numeric_limits<double>::infinity();
    // 8.64e15 milliseconds is the largest time an ECMAScript date can hold. One more is still
    // exact in a double (it is below 2^53) and must turn into NaN.
    double tooLate = 8.64e15 + 1;
    double fractionBelowZero = -0.5;
    double noon = 43200000.75;
    struct Row {
        const char* what;
        ::ScriptAtom value;
        std::string expected;  // the script value printed
    };
    ::ScriptAtom bigNumber;
    // 1e20 does not fit an integer atom, so the value has to be stored as a double, for which
    // setDouble() is handed the player.
    bigNumber.setDouble(1e20, player.get());
    const Row rows[] = {
        {"undefined", ::ScriptAtom::undefined(), "undefined"},
        {"null", ::ScriptAtom::null(), "null"},
        {"true", ::ScriptAtom::boolean(true), "true"},
        {"false", ::ScriptAtom::boolean(false), "false"},
        {"integer", ::ScriptAtom::integer(-42), "-42"},
        {"number", bigNumber, "100000000000000000000"},
        {"string", ::ScriptAtom::string(StringRep16::createFromCString(player.get(), "classic", 10)), "classic"},
        {"infinite date", ::ScriptAtom::object(classicDate(&infinite)), "NaN"},
        {"date past the range", ::ScriptAtom::object(classicDate(&tooLate)), "NaN"},
        {"negative fraction", ::ScriptAtom::object(classicDate(&fractionBelowZero)), "0"},
        {"date", ::ScriptAtom::object(classicDate(&noon)), "43200000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Atom converted = toScript(row.value);
        // Dates are replaced by their time so that the rows can compare numbers; any other value
        // is printed as it is.
        if (auto* date = isNonNullObject(converted) ? dynamic_cast<DateObject*>(atomToObject(converted)) : nullptr) {
            const double time = date->getTime();
            // Negative zero prints as "0" too, so the text alone would not catch it. The time -0.5
            // must lose its fraction and become plain zero, and the NaN rows must have a clear
            // sign bit as well.
            EXPECT_EQ(std::signbit(time), false);
            converted = core->doubleToAtom(time);
        }
        EXPECT_EQ(text(core->atomToString(converted)), row.expected);
    }
    // A date without a time reads as now: some finite time.
    Atom now = toScript(::ScriptAtom::object(classicDate(nullptr)));
    ASSERT_NE(dynamic_cast<DateObject*>(atomToObject(now)), nullptr);
    // The current time is not predictable, so the check is just that it is finite: NaN or infinity
    // would mean that the missing time had been read as a number.
    EXPECT_TRUE(std::isfinite(static_cast<DateObject*>(atomToObject(now))->getTime()));
}

TEST_F(AVM1MovieTest, ClassicGraphsKeepTheirSharingAndCycles)
{
    // {name: "top", list: [1, "two"], self: <top>, hidden: 9, f: <function>}
    ::ScriptObject* top = classicObject();
    ::ScriptObject* list = player->newArrayObject(0);
    // Array elements are set by their index written as a name; the converted Array must still find
    // them by number and report a length of 2.
    list->setVariableByCString("0", ::ScriptAtom::integer(1), 0);
    list->setVariableByCString("1", ::ScriptAtom::string(StringRep16::createFromCString(player.get(), "two", 10)), 0);
    top->setVariableByCString("name", ::ScriptAtom::string(StringRep16::createFromCString(player.get(), "top", 10)), 0);
    top->setVariableByCString("list", ::ScriptAtom::object(list), 0);
    // The object refers to itself. A converter that did not remember the objects it had met would
    // never finish here.
    top->setVariableByCString("self", ::ScriptAtom::object(top), 0);
    top->setVariableByCString("hidden", ::ScriptAtom::integer(9), ::ScriptVariable::kHidden);

    const Atom converted = toScript(::ScriptAtom::object(top));
    ASSERT_TRUE(isNonNullObject(converted));
    ScriptObject* object = keep(atomToObject(converted));
    EXPECT_EQ(text(core->atomToString(get(object, "name"))), "top");
    // Compares atoms and not contents: self must be the very object that was returned, not a
    // second copy.
    EXPECT_EQ(get(object, "self"), converted);
    // Variables flagged as hidden are left out of the copy.
    EXPECT_EQ(get(object, "hidden"), kUndefinedAtom);
    const Atom array = get(object, "list");
    ASSERT_TRUE(isNonNullObject(array));
    // A classic array must arrive as a real Array, not as a plain object with the names "0" and
    // "1".
    auto* asArray = dynamic_cast<ArrayObject*>(atomToObject(array));
    ASSERT_NE(asArray, nullptr);
    EXPECT_EQ(asArray->getLength(), 2u);
    EXPECT_EQ(text(core->atomToString(asArray->getUintProperty(0))), "1");
    EXPECT_EQ(text(core->atomToString(asArray->getUintProperty(1))), "two");
}

TEST_F(AVM1MovieTest, ScriptValuesBecomeClassicValuesAndBack)
{
    struct Row {
        const char* what;
        Atom value;
        int typeCode;
    };
    const Row rows[] = {
        {"undefined", kUndefinedAtom, ::ScriptAtom::kTypeUndefined},
        {"null", kNullObjectAtom, ::ScriptAtom::kTypeNull},
        {"null string", kNullStringAtom, ::ScriptAtom::kTypeNull},
        {"true", kTrueAtom, ::ScriptAtom::kTypeBoolean},
        {"false", kFalseAtom, ::ScriptAtom::kTypeBoolean},
        {"int", integerToAtom(7), ::ScriptAtom::kTypeInteger},
        {"double", core->doubleToAtom(2.5), ::ScriptAtom::kTypeNumber},
        {"string", str("text"), ::ScriptAtom::kTypeString},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ::ScriptAtom classic = toClassic(row.value, nullptr);
        EXPECT_EQ(classic.typeCode(), row.typeCode);
        const Atom back = toScript(classic);
        // A null string has no classic form of its own. It crosses as classic null and so comes
        // back as the null object, the one row that does not return as it left.
        const Atom expected = row.value == kNullStringAtom ? kNullObjectAtom : row.value;
        // Compares the text, since a double or string that made the round trip may be a different
        // atom with the same value.
        EXPECT_EQ(text(core->atomToString(back)), text(core->atomToString(expected)));
    }

    // Shallow: an object is carried as itself and comes back unchanged.
    ScriptObject* carried = plainObject();
    const ::ScriptAtom wrapped = toClassic(carried->toAtom(), nullptr);
    ASSERT_TRUE(wrapped.isObject());
    EXPECT_EQ(wrapped.objectValue()->kind(), ::ScriptObject::kKindVirtualMachineBridge);
    // The bridge object gives back the script object it carries, so the atom is identical and
    // nothing was copied.
    EXPECT_EQ(toScript(wrapped), carried->toAtom());
}

TEST_F(AVM1MovieTest, DeepConversionKeepsACycleBothWays)
{
    // a = {label: "a", next: b}; b = {label: "b", next: a, again: a}
    ScriptObject* a = plainObject();
    ScriptObject* b = plainObject();
    toplevel->setPublicProperty(a, "label", str("a"));
    toplevel->setPublicProperty(a, "next", b->toAtom());
    toplevel->setPublicProperty(b, "label", str("b"));
    toplevel->setPublicProperty(b, "next", a->toAtom());
    toplevel->setPublicProperty(b, "again", a->toAtom());

    ClassicConversionTable table;
    const ::ScriptAtom classic = toClassic(a->toAtom(), &table);
    ASSERT_TRUE(classic.isObject());
    // Two objects, two entries, although a is met three times: as the root, as b's next and as b's
    // again.
    EXPECT_EQ(table.size(), 2u);
    ::ScriptObject* classicA = classic.objectValue();
    // A deep copy is an ordinary classic object whose variables can be read, not a bridge around
    // the script object as in the shallow case.
    EXPECT_NE(classicA->kind(), ::ScriptObject::kKindVirtualMachineBridge);
    ::ScriptVariable* next = classicA->findVariableByCString("next");
    ASSERT_NE(next, nullptr);
    ::ScriptObject* classicB = next->m_value.atom().objectValue();
    ASSERT_NE(classicB, nullptr);
    ::ScriptVariable* back = classicB->findVariableByCString("next");
    ::ScriptVariable* again = classicB->findVariableByCString("again");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(again, nullptr);
    // Both references lead to the one copy of a, so sharing is kept along with the cycle.
    EXPECT_EQ(back->m_value.atom().objectValue(), classicA);
    EXPECT_EQ(again->m_value.atom().objectValue(), classicA);

    // And back: new script objects with the same cycle.
    const Atom returned = toScript(classic);
    ASSERT_TRUE(isNonNullObject(returned));
    // The way back builds new script objects. Getting a itself here would mean that the deep copy
    // still carried the original.
    EXPECT_NE(returned, a->toAtom());
    ScriptObject* newA = keep(atomToObject(returned));
    EXPECT_EQ(text(core->atomToString(get(newA, "label"))), "a");
    const Atom newB = get(newA, "next");
    ASSERT_TRUE(isNonNullObject(newB));
    EXPECT_EQ(text(core->atomToString(get(atomToObject(newB), "label"))), "b");
    EXPECT_EQ(get(atomToObject(newB), "next"), returned);
    EXPECT_EQ(get(atomToObject(newB), "again"), returned);
}

TEST_F(AVM1MovieTest, ADeepChainConvertsWithoutDeepeningTheStack)
{
    // 100000 links: a converter that recursed per level would overflow.
    constexpr int kLinks = 100000;
    ::ScriptObject* head = classicObject();
    ::ScriptAtom headAtom = ::ScriptAtom::object(head);
    ::ScriptObject* link = head;
    // Starts at 1 because head is already the first link; 99999 more make 100000.
    for (int i = 1; i < kLinks; ++i) {
        ::ScriptObject* made = classicObject();
        link->setVariableByCString("next", ::ScriptAtom::object(made), 0);
        link = made;
    }
    // Counts the thread's CPU time, not elapsed time, so a busy machine does not fail the test.
    // The bound is there to catch cost that grows much faster than the chain, and it is widened
    // for sanitizer builds.
    const double started = testsupport::threadCpuSeconds();
    const Atom converted = toScript(headAtom);
    const double elapsed = testsupport::threadCpuSeconds() - started;
    EXPECT_LT(elapsed, 20.0 * testsupport::kSanitizerSlowdown);
    int count = 0;
    // The limit on count ends the walk if the result should loop. It would then stop at 100001 and
    // fail the comparison below.
    for (Atom at = converted; isNonNullObject(at) && count <= kLinks; at = get(atomToObject(at), "next"))
        ++count;
    EXPECT_EQ(count, kLinks);
}

}  // namespace avm1_movie_test
}  // namespace tolvane
