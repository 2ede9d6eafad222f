// The compiled String class on a started core: the prototype functions on
// receivers of any type, their clamping table, split's limit, the shared
// case-mapping functions, the public fromCharCode, the AS3 methods and
// their null receiver, and the natives bound to the class (length,
// charCodeAt, indexOf/lastIndexOf starts).
#include "tests/library/core/TextClassesTest.h"

#include "library/core/CoreBodies.h"

#include "tests/support/vmcore/SpecialDoubles.h"
#include "vm/values/strings/StringClass.h"

#include <cmath>
#include <limits>

namespace tolvane {
namespace {

// Calls String's class object, prototype functions and AS3 methods on a started core, then
// converts the answers to C++ values and compares them with literals. Prototype functions are read
// from the class's prototype object and called with a chosen this; AS3 methods are looked up by
// name on the receiver. Several tables run through both routes, so a difference in clamping or
// argument conversion between them shows up. The null-receiver test instead enters the compiled
// bodies directly with a MethodEnv.
constexpr uint32_t kStringClassIndex = aot::builtin::String::kClassIndex;
using special_doubles::kNaN;

class CompiledStringTest : public TextClassesTest {
protected:
    // Passes self on unconverted, so numbers, booleans and null reach the function as they are. A
    // name missing from the prototype records a failure and answers undefined.
    Atom proto(std::string_view name, Atom self, std::initializer_list<Atom> args = {})
    {
        return callPrototype(kStringClassIndex, name, self, args);
    }
    // The elements of an Array result, as text.
    std::vector<std::string> elements(Atom array)
    {
        std::vector<std::string> out;
        // Null, undefined and primitives come out as an empty vector, just like an empty Array. A
        // test that must tell null from empty has to check the atom itself, as the match test
        // does.
        if (!isNonNullObject(array))
            return out;
        ScriptObject* a = atomToObject(array);
        const int32_t length = intOf(get(array, "length"));
        for (int32_t i = 0; i < length; ++i)
            out.push_back(text(a->getUintProperty(static_cast<uint32_t>(i))));
        return out;
    }
};

TEST_F(CompiledStringTest, PrototypeFunctionsConvertTheirReceiver)
{
    EXPECT_EQ(intOf(proto("indexOf", integerToAtom(12345), {str("3")})), 2);
    EXPECT_EQ(text(proto("charAt", number(2.5), {integerToAtom(1)})), ".");
    // A negative start counts from the end: 6 - 2 = 4, which leaves "ef".
    EXPECT_EQ(text(proto("slice", str("abcdef"), {integerToAtom(-2)})), "ef");
    // The bounds are out of order and get swapped, so this reads indices 1 to 3. For substr below,
    // the second argument is a length instead of an end.
    EXPECT_EQ(text(proto("substring", str("abcdef"), {integerToAtom(4), integerToAtom(1)})), "bcd");
    EXPECT_EQ(text(proto("substr", str("abcdef"), {integerToAtom(1), integerToAtom(2)})), "bc");
    // Only the sign is checked, since the size of the difference is not part of what callers may
    // rely on.
    EXPECT_LT(intOf(proto("localeCompare", str("a"), {str("b")})), 0);
}

TEST_F(CompiledStringTest, SearchedTextsDefaultToUndefinedAndNullReadsNull)
{
    // With no argument the searched text is "undefined", found here after "is ".
    EXPECT_EQ(intOf(proto("indexOf", str("is undefined"))), 3);
    EXPECT_EQ(intOf(proto("indexOf", str("a null b"), {kNullObjectAtom})), 2);
    // The second "undefined" starts at 9 letters + 1 space = 10, so a search that stopped at the
    // first one would answer 0.
    EXPECT_EQ(intOf(proto("lastIndexOf", str("undefined undefined"))), 10);
    EXPECT_EQ(intOf(callAs3(str("x undefined"), "lastIndexOf")), 2);
}

TEST_F(CompiledStringTest, PositionClampingTable)
{
    // "abab": a at 0 and 2. Each start is tried on the prototype function
    // and on the AS3 method, which clamp alike.
    struct Case {
        const char* method;
        double start;
        int32_t expected;
    };
    // Fractions are cut toward zero: 1.9 becomes 1, from which indexOf runs forward to 2 and
    // lastIndexOf back to 0. That is also why -0.5 still finds index 0 with lastIndexOf while -1
    // finds nothing. NaN means 0 for indexOf but the end of the string for lastIndexOf.
    const Case cases[] = {
        {"indexOf", kNaN, 0},      {"indexOf", -5, 0},       {"indexOf", -0.5, 0},     {"indexOf", 1.9, 2},
        {"indexOf", 4, -1},        {"indexOf", 1e10, -1},    {"lastIndexOf", kNaN, 2}, {"lastIndexOf", -1, -1},
        {"lastIndexOf", -7, -1},   {"lastIndexOf", -0.5, 0}, {"lastIndexOf", 1.9, 0},  {"lastIndexOf", 99, 2},
    };
    for (const Case& c : cases) {
        const Atom start = number(c.start);
        EXPECT_EQ(intOf(proto(c.method, str("abab"), {str("a"), start})), c.expected)
            << "prototype " << c.method << " " << c.start;
        EXPECT_EQ(intOf(callAs3(str("abab"), c.method, {str("a"), start})), c.expected)
            << "AS3 " << c.method << " " << c.start;
    }
    // charCodeAt: NaN and -1 < i < 0 read index 0, -1 and the length are out
    // of range.
    struct CodeCase {
        const char* subject;
        double index;
        double expected;
    };
    const CodeCase codes[] = {{"abc", 0.9, 97}, {"abc", -0.5, 97}, {"abc", kNaN, 97}, {"abc", 2, 99},
                              {"abc", -1, kNaN}, {"abc", 3, kNaN}, {"", 0, kNaN}};
    for (const CodeCase& c : codes) {
        const double viaPrototype = numberOf(proto("charCodeAt", str(c.subject), {number(c.index)}));
        const double viaAs3 = numberOf(callAs3(str(c.subject), "charCodeAt", {number(c.index)}));
        for (double got : {viaPrototype, viaAs3}) {
            // NaN compares unequal to itself, so an expected NaN needs its own test instead of
            // EXPECT_EQ.
            if (std::isnan(c.expected))
                EXPECT_TRUE(std::isnan(got)) << c.subject << " " << c.index;
            else
                EXPECT_EQ(got, c.expected) << c.subject << " " << c.index;
        }
    }
    // The index left out defaults to 0, which is already out of range in an empty string.
    EXPECT_TRUE(std::isnan(numberOf(callAs3(str(""), "charCodeAt"))));
}

TEST_F(CompiledStringTest, SplitLimits)
{
    const Atom subject = str("a,b,c,d");
    struct Case {
        Atom limit;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> all = {"a", "b", "c", "d"};
    // The limit is read as an unsigned 32-bit number: -1 wraps to 4294967295, 2.7 is cut to 2 and
    // "3" is parsed. Null is the exception, as it means no limit and not the 0 that a numeric
    // conversion would give.
    const Case cases[] = {
        {kUndefinedAtom, all},
        {kNullObjectAtom, all},
        {integerToAtom(-1), all},  // 4294967295
        {number(4294967295.0), all},
        {integerToAtom(2), {"a", "b"}},
        {number(2.7), {"a", "b"}},
        {integerToAtom(0), {}},
        {str("3"), {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elements(proto("split", subject, {str(","), c.limit})), c.expected) << text(c.limit);
        EXPECT_EQ(elements(callAs3(subject, "split", {str(","), c.limit})), c.expected) << text(c.limit);
    }
    EXPECT_EQ(elements(callAs3(subject, "split", {str(",")})), all) << "the default limit";
    // The receiver becomes "1203" before it is split at the "0".
    EXPECT_EQ(elements(proto("split", integerToAtom(1203), {str("0")})), (std::vector<std::string>{"12", "3"}));
}

TEST_F(CompiledStringTest, ToStringAndValueOf)
{
    ScriptObject* prototype = prototypeObject(kStringClassIndex);
    for (const char* name : {"toString", "valueOf"}) {
        // The prototype object itself is accepted as this and reads as the empty string.
        EXPECT_EQ(text(proto(name, prototype->toAtom())), "") << name;
        EXPECT_EQ(text(proto(name, str("abc"))), "abc") << name;
        // Unlike the other prototype functions called here, these two refuse a number and do not
        // convert it.
        const std::string message = expectError([&] { proto(name, integerToAtom(5)); }, "TypeError", 1004);
        EXPECT_EQ(message, "Error #1004: Method String.prototype." + std::string(name) +
                               " was invoked on an incompatible object.");
        expectError([&] { proto(name, kNullObjectAtom); }, "TypeError", 1004);
        EXPECT_EQ(text(callAs3(str("xy"), name)), "xy");
    }
}

TEST_F(CompiledStringTest, SharedCaseMappingFunctionsAndHiddenPrototypeProperties)
{
    ScriptObject* prototype = prototypeObject(kStringClassIndex);
    // Comparing the atoms compares function identity: both names must hold one and the same
    // function object, not two that behave alike.
    EXPECT_EQ(ownProperty(prototype, "toUpperCase"), ownProperty(prototype, "toLocaleUpperCase"));
    EXPECT_EQ(ownProperty(prototype, "toLowerCase"), ownProperty(prototype, "toLocaleLowerCase"));
    // Four missing properties would read alike as undefined and pass the two checks above; this
    // inequality would then fail.
    EXPECT_NE(ownProperty(prototype, "toLowerCase"), ownProperty(prototype, "toUpperCase"));
    EXPECT_EQ(text(proto("toLocaleLowerCase", str("AbC"))), "abc");
    EXPECT_EQ(text(callAs3(str("AbC"), "toLocaleUpperCase")), "ABC");
    for (const char* name : {"indexOf", "split", "toUpperCase", "toString", "valueOf"})
        EXPECT_FALSE(prototype->getAtomPropertyIsEnumerable(key(name))) << name;
}

TEST_F(CompiledStringTest, PublicFromCharCodeIsAnEnumerablePropertyOfTheClass)
{
    ClassClosure* cls = builtinClass(kStringClassIndex);
    FunctionObject* fromCharCode = functionAt(cls, "fromCharCode");
    // Must stop the test here, because the lambda below calls through this pointer.
    ASSERT_NE(fromCharCode, nullptr);
    EXPECT_TRUE(cls->getAtomPropertyIsEnumerable(key("fromCharCode")));
    // The AS3 static of the same name stays in place.
    EXPECT_EQ(text(callAs3(cls->toAtom(), "fromCharCode", {integerToAtom(67), integerToAtom(68)})), "CD");
    // The public function's rest arguments come as an Array.
    auto call = [&](std::vector<Atom> codes) {
        return fromCharCode->call(kNullObjectAtom, codes.data(), static_cast<int32_t>(codes.size()));
    };
    EXPECT_EQ(text(call({})), "");
    EXPECT_EQ(text(call({integerToAtom(65), integerToAtom(66)})), "AB");
    // Only the low 16 bits of a code count: 65601 - 65536 = 65, which is "A".
    EXPECT_EQ(text(call({integerToAtom(65601)})), "A");
    // 0x263A does not fit in 8 bits, so the result needs wider characters. It is checked by length
    // and code, which shows that neither character was cut or split.
    const Atom wide = call({integerToAtom(0x263A), integerToAtom(97)});
    EXPECT_EQ(core->atomToString(wide)->length(), 2);
    EXPECT_EQ(core->atomToString(wide)->charCodeAt(0), 0x263A);
}

TEST_F(CompiledStringTest, As3MethodsForwardToTheNatives)
{
    const Atom s = str("one two three");
    // With a string pattern the replacement is inserted as it stands, so "$&" is not expanded to
    // the matched text.
    EXPECT_EQ(text(callAs3(s, "replace", {str("two"), str("$&2")})), "one $&2 three");
    // The string argument is used as a regular expression: "t[wh]" first matches the "tw" at index
    // 4.
    EXPECT_EQ(intOf(callAs3(s, "search", {str("t[wh]")})), 4);
    EXPECT_EQ(intOf(get(s, "length")), 13) << "the length getter";
    EXPECT_EQ(text(callAs3(s, "slice", {integerToAtom(-5)})), "three");
    // A NaN start counts as 0, so three characters are taken from the beginning.
    EXPECT_EQ(text(callAs3(s, "substr", {number(kNaN), integerToAtom(3)})), "one");
    EXPECT_EQ(text(proto("replace", integerToAtom(1203), {str("0"), str("-")})), "12-3");
    EXPECT_EQ(intOf(proto("search", kTrueAtom, {str("u")})), 2);
}

TEST_F(CompiledStringTest, MethodsWithArrayResultsOrRestArguments)
{
    const Atom s = str("one two three");
    EXPECT_EQ(text(callAs3(s, "concat", {integerToAtom(1), str("!")})), "one two three1!");
    // Undefined and null arguments are appended as their names; they are not skipped.
    EXPECT_EQ(text(proto("concat", kTrueAtom, {integerToAtom(1), kUndefinedAtom, kNullObjectAtom})),
              "true1undefinednull");
    EXPECT_EQ(elements(callAs3(s, "match", {str("t\\w+")})), (std::vector<std::string>{"two"}));
    EXPECT_EQ(elements(proto("match", integerToAtom(1203), {str("0.")})), (std::vector<std::string>{"03"}));
    // No match answers null, not an empty Array, so the atom is checked without going through
    // elements.
    EXPECT_TRUE(atomIsNull(callAs3(s, "match", {str("z")})));
}

TEST_F(CompiledStringTest, As3MethodsRaise1009ForANullReceiver)
{
    // Calling the compiled bodies directly lets the null receiver reach the method itself, so the
    // 1009 comes from there and not from a lookup on null.
    MethodEnv* env = aot::builtin::directCallEnv(aot::builtin::String::method::toString);
    expectError([&] { aot::builtin::String::toString(nullptr, env); }, "TypeError", 1009);
    MethodEnv* splitEnv = aot::builtin::directCallEnv(aot::builtin::String::method::split);
    expectError([&] { aot::builtin::String::split(nullptr, str(","), kUndefinedAtom, splitEnv); }, "TypeError",
                1009);
}

TEST_F(CompiledStringTest, ConstructionConvertsThroughTheClass)
{
    ClassClosure* cls = builtinClass(kStringClassIndex);
    EXPECT_NE(dynamic_cast<StringClass*>(cls), nullptr);
    // Slot 0 is the this value and is not counted: argc is 1 although the array holds two atoms.
    Atom twelve[] = {kNullObjectAtom, integerToAtom(12)};
    EXPECT_EQ(text(cls->construct(1, twelve)), "12");
    EXPECT_EQ(text(cls->call(1, twelve)), "12");
    // This is the length of the class object, not of a string made from it.
    EXPECT_EQ(intOf(get(cls->toAtom(), "length")), 1);
}

}  // namespace
}  // namespace tolvane
