// Math and MethodClosure through the started core: Math's constants as its
// class initialiser stores them, its natives reached late-bound, the class
// refusing call and construction; a bound method's prototype.
#include "tests/library/core/StartedCore.h"
#include "tests/library/core/CoreValues.h"

#include "builtin.ids.h"

#include "tests/support/vmcore/SpecialDoubles.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodClosure.h"
#include "vm/values/numbers/MathClass.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tolvane {
namespace {

namespace builtin = aot::builtin;

using special_doubles::kInfinity;

// The base fixture starts a toplevel in SetUp for each test, so a property one test writes on Math
// or a prototype is not seen by the next.
class MathMethodClosureTest : public StartedCore {
protected:
    Atom math() { return global("Math"); }
    // Comparing bits separates 0.0 from -0.0 and lets a NaN equal itself, neither of which == on
    // doubles does.
    uint64_t bitsOf(Atom value) { return std::bit_cast<uint64_t>(numberOf(core, value)); }
    // An object whose conversion to a number raises TypeError 1034: its
    // valueOf is Date's getTime, which refuses a receiver that is no Date.
    Atom unconvertible()
    {
        // Building the object raises nothing. The error waits until something asks for its number,
        // which makes it a tripwire for arguments that must stay unread.
        const Atom object = toplevel->objectClass->newScriptObjectInstance()->toAtom();
        const Atom datePrototype = get(global("Date"), "prototype");
        set(object, "valueOf", get(datePrototype, "getTime"));
        return object;
    }
};

TEST_F(MathMethodClosureTest, TheNineConstantsByBits)
{
    // The cast proves the object behind the global name is the native class, which the static_cast
    // at the end of the test relies on.
    EXPECT_NE(dynamic_cast<MathClass*>(atomToObject(math())), nullptr);
    struct Case {
        const char* name;
        uint64_t bits;
    };
    // Eight constants are read as script properties, the ninth natively below. SQRT1_2 and SQRT2
    // share their fraction bits and differ by one in the exponent, since one is half the other.
    const Case constants[] = {
        {"E", 0x4005BF0A8B145769u},    {"LN10", 0x40026BB1BBB55516u},    {"LN2", 0x3FE62E42FEFA39EFu},
        {"LOG10E", 0x3FDBCB7B1526E50Eu}, {"LOG2E", 0x3FF71547652B82FEu},   {"PI", 0x400921FB54442D18u},
        {"SQRT1_2", 0x3FE6A09E667F3BCDu}, {"SQRT2", 0x3FF6A09E667F3BCDu},
    };
    for (const Case& c : constants)
        EXPECT_EQ(bitsOf(get(math(), c.name)), c.bits) << c.name;
    // The private one is read from the class object itself.
    auto* cls = static_cast<MathClass*>(atomToObject(math()));
    // Minus infinity as a double: sign bit set, exponent all ones, fraction zero.
    EXPECT_EQ(std::bit_cast<uint64_t>(cls->NegInfinity), 0xFFF0000000000000u);
}

TEST_F(MathMethodClosureTest, MathIsNeitherAFunctionNorAConstructor)
{
    const AttachedDebugger debugger(core);
    // raised() catches the script error and hands back its class, id and message. Had the call
    // gone through, className would not read TypeError and the checks would fail.
    const RaisedError called = raised([&] { call(math(), kNullObjectAtom); });
    EXPECT_EQ(called.className, "TypeError");
    EXPECT_EQ(called.id, 1075);
    EXPECT_EQ(called.message, "Error #1075: Math is not a function.");
    const RaisedError constructed = raised([&] { construct(math()); });
    EXPECT_EQ(constructed.className, "TypeError");
    EXPECT_EQ(constructed.id, 1076);
}

TEST_F(MathMethodClosureTest, MaxAndMinWithTheirDefaultsZerosAndNaN)
{
    // With no arguments each function answers the value that loses against every number: minus
    // infinity for max, plus infinity for min. A single argument, as in max(3), therefore comes
    // back as it is.
    EXPECT_EQ(numberOf(core, callMethod(math(), "max")), -kInfinity);
    EXPECT_EQ(numberOf(core, callMethod(math(), "min")), kInfinity);
    EXPECT_EQ(numberOf(core, callMethod(math(), "max", {integerToAtom(3)})), 3.0);
    struct Case {
        const char* function;
        double x;
        double y;
        double expected;
    };
    // Each pair is tried in both orders, so an implementation that keeps its first argument when
    // the two compare equal fails one of them.
    const Case zeros[] = {
        {"max", 0.0, -0.0, 0.0}, {"max", -0.0, 0.0, 0.0}, {"min", 0.0, -0.0, -0.0}, {"min", -0.0, 0.0, -0.0},
    };
    for (const Case& c : zeros) {
        const double r = numberOf(core, callMethod(math(), c.function, {number(c.x), number(c.y)}));
        // Only the sign is compared, because 0.0 == -0.0 would accept the wrong zero.
        EXPECT_EQ(std::signbit(r), std::signbit(c.expected)) << c.function << "(" << c.x << ", " << c.y << ")";
    }
    // NaN ends the walk before the later rest values are converted.
    for (const char* function : {"max", "min"}) {
        // Here NaN is the second argument and the tripwire the first value after it. In the next
        // check NaN itself stands among the rest values, so both places are covered.
        EXPECT_TRUE(std::isnan(numberOf(core, callMethod(math(), function, {integerToAtom(1), number(NAN), unconvertible()}))));
        EXPECT_TRUE(std::isnan(numberOf(core, callMethod(math(), function, {integerToAtom(1), integerToAtom(2), number(NAN),
                                                               unconvertible()}))));
        // The counterpart without NaN: the same object is now converted and raises, which proves
        // that the two checks above passed because of the early end.
        EXPECT_EQ(raised([&] { callMethod(math(), function, {integerToAtom(1), integerToAtom(2), unconvertible()}); }).id,
                  1034);
    }
    // The winner comes last and is a string, so the walk must reach the end and convert "7" to 7.
    EXPECT_EQ(numberOf(core, callMethod(math(), "max", {integerToAtom(1), integerToAtom(5), integerToAtom(3), str("7")})), 7.0);
}

TEST_F(MathMethodClosureTest, NativesThroughTheClass)
{
    struct Case {
        const char* function;
        double x;
        double expected;
    };
    // The round results are those of floor(x + 0.5). 0.49999999999999994 + 0.5 is rounded to 1.0
    // in double arithmetic, so the answer is 1; -2.5 + 0.5 gives -2, a tie going upwards; -0.5 +
    // 0.5 gives positive zero.
    const Case cases[] = {
        {"round", 0.49999999999999994, 1.0}, {"round", -0.5, 0.0}, {"round", 2.5, 3.0}, {"round", -2.5, -2.0},
        {"abs", -0.0, 0.0},                  {"floor", -1.5, -2.0}, {"ceil", -0.5, -0.0}, {"sqrt", 16.0, 4.0},
    };
    for (const Case& c : cases) {
        const double r = numberOf(core, callMethod(math(), c.function, {number(c.x)}));
        EXPECT_EQ(r, c.expected) << c.function << "(" << c.x << ")";
        // The sign needs its own check for the zero results: abs(-0.0) must lose the sign while
        // ceil(-0.5) must keep it.
        EXPECT_EQ(std::signbit(r), std::signbit(c.expected)) << c.function << "(" << c.x << ")";
    }
    EXPECT_EQ(numberOf(core, callMethod(math(), "pow", {integerToAtom(2), integerToAtom(10)})), 1024.0);
    // C's pow answers 1 for a base of 1 with any exponent; here an infinite exponent must give
    // NaN.
    EXPECT_TRUE(std::isnan(numberOf(core, callMethod(math(), "pow", {integerToAtom(1), number(kInfinity)}))));
    const double r = numberOf(core, callMethod(math(), "random"));
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
}

TEST_F(MathMethodClosureTest, ABoundMethodHasANullPrototypeThatCannotBeAssigned)
{
    const AttachedDebugger debugger(core);
    // A Date made from 0 milliseconds, so getTime has the known answer 0.
    const Atom date = construct(global("Date"), {integerToAtom(0)});
    // Reading the AS3 method without calling it yields a closure tied to this date, unlike the
    // getTime of Date.prototype that unconvertible() borrows.
    const Atom bound = get(date, as3("getTime"));
    ASSERT_TRUE(isNonNullObject(bound));
    ASSERT_NE(dynamic_cast<MethodClosure*>(atomToObject(bound)), nullptr);
    EXPECT_EQ(get(bound, "prototype"), kNullObjectAtom);
    // Calling it still answers for the receiver it was read from.
    EXPECT_EQ(numberOf(core, call(bound, kNullObjectAtom)), 0.0);
    // Null is among the values although it is what the property already holds: the write is
    // refused whatever is assigned.
    for (Atom value : {kNullObjectAtom, integerToAtom(1), date}) {
        const RaisedError e = raised([&] { set(bound, "prototype", value); });
        EXPECT_EQ(e.className, "ReferenceError");
        EXPECT_EQ(e.id, 1074);
        EXPECT_EQ(e.message, "Error #1074: Illegal write to read-only property prototype on MethodClosure.");
        EXPECT_EQ(get(bound, "prototype"), kNullObjectAtom);
    }
}

}  // namespace
}  // namespace tolvane
