// Number, int and uint as the started core gives them: the constants their
// initialisers store, the prototype functions (receiver checks, shared
// toString/toLocaleString, the named toString of int and uint), the AS3
// methods and the range errors of the text conversions.
#include "tests/library/core/StartedCore.h"
#include "tests/library/core/CoreValues.h"

#include "builtin.ids.h"

#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/values/numbers/NumberClasses.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace tolvane {
namespace {

namespace builtin = aot::builtin;

// prototypeFunction and callPrototype reach a function through a chosen class, whereas callMethod
// looks it up on the value itself. The tests need both routes.
class NumberClassesTest : public StartedCore {
protected:
    Atom numberClass() { return global("Number"); }
    Atom intClass() { return global("int"); }
    Atom uintClass() { return global("uint"); }
    Atom prototypeOf(Atom cls) { return get(cls, "prototype"); }
    // cls.prototype.name, the prototype function itself.
    Atom prototypeFunction(Atom cls, const char* name) { return get(prototypeOf(cls), name); }
    // cls.prototype.name.callMethod(receiver, args...)
    Atom callPrototype(Atom cls, const char* name, Atom receiver, std::initializer_list<Atom> args = {})
    {
        // The receiver is passed as the this value and plays no part in the lookup. That is how
        // Number's toString can be run on the string "3", where callMethod would search the string
        // for its own method.
        return call(prototypeFunction(cls, name), receiver, args);
    }
    // Needed for NaN, which never equals itself as a double but does as a bit pattern.
    uint64_t bitsOf(Atom value) { return std::bit_cast<uint64_t>(numberOf(core, value)); }
};

TEST_F(NumberClassesTest, TheClassObjectsAreTheNativeClassesEnteredInTheToplevel)
{
    // The toplevel entries must be the native subclasses, not plain class closures.
    EXPECT_NE(dynamic_cast<NumberClass*>(toplevel->numberClass.value()), nullptr);
    EXPECT_NE(dynamic_cast<IntClass*>(toplevel->intClass.value()), nullptr);
    EXPECT_NE(dynamic_cast<UIntClass*>(toplevel->uintClass.value()), nullptr);
    // The script's global name and the toplevel's entry lead to one and the same object.
    EXPECT_EQ(atomToObject(numberClass()), toplevel->numberClass.value());
    // Primitive numbers find their methods through Number.prototype.
    EXPECT_EQ(text(callMethod(number(255), "toString", {integerToAtom(16)})), "ff");
}

TEST_F(NumberClassesTest, ConstantsByBitPattern)
{
    struct Case {
        const char* name;
        uint64_t bits;
    };
    // The NaN must be exactly this one, quiet and with a clear sign bit; another NaN pattern
    // fails. MIN_VALUE is the smallest positive double, the subnormal with only its lowest bit
    // set, not the most negative number.
    const Case doubles[] = {
        {"NaN", 0x7FF8000000000000u},          {"NEGATIVE_INFINITY", 0xFFF0000000000000u},
        {"POSITIVE_INFINITY", 0x7FF0000000000000u}, {"MIN_VALUE", 0x0000000000000001u},
        {"MAX_VALUE", 0x7FEFFFFFFFFFFFFFu},
    };
    for (const Case& c : doubles)
        EXPECT_EQ(bitsOf(get(numberClass(), c.name)), c.bits) << c.name;
    // Small integers are held in the atom itself, so comparing atoms compares values.
    EXPECT_EQ(get(numberClass(), "length"), integerToAtom(1));
    // These limits go through numberOf because most of them lie outside the integer atom range,
    // where comparing atoms would not compare the numbers.
    EXPECT_EQ(numberOf(core, get(intClass(), "MIN_VALUE")), -2147483648.0);
    EXPECT_EQ(numberOf(core, get(intClass(), "MAX_VALUE")), 2147483647.0);
    EXPECT_EQ(numberOf(core, get(uintClass(), "MIN_VALUE")), 0.0);
    EXPECT_EQ(numberOf(core, get(uintClass(), "MAX_VALUE")), 4294967295.0);
    EXPECT_EQ(get(intClass(), "length"), integerToAtom(1));
    EXPECT_EQ(get(uintClass(), "length"), integerToAtom(1));
}

TEST_F(NumberClassesTest, ThePrototypesAnswerZero)
{
    // Each prototype is handed to its own class's functions as the receiver. It has to pass the
    // receiver check that refuses strings below, and it counts as the number 0.
    for (Atom cls : {numberClass(), intClass(), uintClass()}) {
        const Atom prototype = prototypeOf(cls);
        EXPECT_EQ(text(callPrototype(cls, "toString", prototype)), "0");
        EXPECT_EQ(callPrototype(cls, "valueOf", prototype), integerToAtom(0));
    }
}

TEST_F(NumberClassesTest, ToStringAndToLocaleStringAreOneFunctionAndNoNameEnumerates)
{
    for (Atom cls : {numberClass(), intClass(), uintClass()}) {
        const Atom toString = prototypeFunction(cls, "toString");
        EXPECT_TRUE(isNonNullObject(toString));
        // Equal atoms mean one function object under two names, not two functions that behave
        // alike.
        EXPECT_EQ(toString, prototypeFunction(cls, "toLocaleString"));
        for (const char* name : {"valueOf", "toExponential", "toPrecision", "toFixed"})
            EXPECT_TRUE(isNonNullObject(prototypeFunction(cls, name))) << name;
        // Object.prototype's functions are hidden too; nothing is left.
        EXPECT_EQ(forInNames(core, prototypeOf(cls)), "");
    }
}

TEST_F(NumberClassesTest, ReceiverChecksOfThePrototypeFunctions)
{
    const AttachedDebugger debugger(core);
    struct Case {
        Atom cls;
        const char* function;
        Atom receiver;
        const char* qualified;
    };
    // The message names the class that owns the function, not the type of the receiver. The
    // refused receivers differ by class: 1.5 is a number but no int, and -1 is an integer but no
    // uint. Number's functions refuse the string "3" even though it would convert.
    const Case refused[] = {
        {numberClass(), "toString", str("3"), "Number.prototype.toString"},
        {numberClass(), "valueOf", str("3"), "Number.prototype.valueOf"},
        {intClass(), "toString", number(1.5), "int.prototype.toString"},
        {intClass(), "valueOf", number(1.5), "int.prototype.valueOf"},
        {uintClass(), "valueOf", integerToAtom(-1), "uint.prototype.valueOf"},
        {uintClass(), "toString", str("1"), "uint.prototype.toString"},
    };
    for (const Case& c : refused) {
        const RaisedError e = raised([&] { callPrototype(c.cls, c.function, c.receiver); });
        EXPECT_EQ(e.className, "TypeError") << c.qualified;
        EXPECT_EQ(e.id, 1004) << c.qualified;
        EXPECT_EQ(e.message, std::string("Error #1004: Method ") + c.qualified +
                                 " was invoked on an incompatible object.");
    }
    // uint's toString tests for Number, so any number passes.
    EXPECT_EQ(text(callPrototype(uintClass(), "toString", number(1.5))), "1.5");
    // A negative value in another radix is a minus sign before the digits of its magnitude: 255 is
    // ff, so -255 is -ff.
    EXPECT_EQ(text(callPrototype(intClass(), "toString", integerToAtom(-255), {integerToAtom(16)})), "-ff");
    // The accepting side of uint's valueOf, which refused -1 above.
    EXPECT_EQ(callPrototype(uintClass(), "valueOf", integerToAtom(7)), integerToAtom(7));
    // The conversions without a receiver check convert a string receiver.
    EXPECT_EQ(text(callPrototype(numberClass(), "toFixed", str("3"), {integerToAtom(1)})), "3.0");
    // "250" becomes 250 and is written with one digit after the point, giving 2.5e+2.
    EXPECT_EQ(text(callPrototype(intClass(), "toExponential", str("250"), {integerToAtom(1)})), "2.5e+2");
}

TEST_F(NumberClassesTest, RadixErrorsNameTheRadix)
{
    const AttachedDebugger debugger(core);
    struct Case {
        Atom radix;
        const char* named;
    };
    // 1 and 37 lie just outside the range of 2 to 36. The message shows the radix after its
    // conversion to an integer, so NaN is reported as 0.
    const Case refused[] = {{integerToAtom(1), "1"}, {integerToAtom(0), "0"}, {integerToAtom(37), "37"},
                            {number(std::nan("")), "0"}};
    for (const Case& c : refused) {
        const RaisedError e = raised([&] { callMethod(number(255), "toString", {c.radix}); });
        EXPECT_EQ(e.className, "RangeError") << c.named;
        EXPECT_EQ(e.id, 1003) << c.named;
        EXPECT_EQ(e.message, std::string("Error #1003: The radix argument must be between 2 and 36; got ") + c.named +
                                 ".");
    }
    // A NaN value is answered before the radix is looked at; otherwise 99 would raise 1003.
    EXPECT_EQ(text(callMethod(number(std::nan("")), "toString", {integerToAtom(99)})), "NaN");
    // With radix 16 the fraction is dropped, not rounded: 255.75 gives ff, where rounding up would
    // give 100.
    EXPECT_EQ(text(callMethod(number(255.75), "toString", {integerToAtom(16)})), "ff");
    // A string radix is converted to a number first.
    EXPECT_EQ(text(callMethod(number(255), "toString", {str("16")})), "ff");
    // The AS3 method drops the fraction too: 255.5 in radix 2 is the eight ones of 255.
    EXPECT_EQ(text(callMethod(number(255.5), as3("toString"), {integerToAtom(2)})), "11111111");
}

TEST_F(NumberClassesTest, DigitCountsAndTheirRanges)
{
    // 1.5 is exact in binary, so the long outputs end in plain zeros, and cutting it to one digit
    // is a tie that must go up to 2.
    const Atom value = number(1.5);
    // Accepted bounds, through the prototype functions and the AS3 methods.
    struct Accepted {
        const char* method;
        int32_t digits;
        const char* expected;
    };
    // Both ends of each range: 0 to 20 for toFixed and toExponential, 1 to 21 for toPrecision.
    // toPrecision also counts the digit before the point, so its 21 digits print the same text as
    // toFixed with 20.
    const Accepted accepted[] = {
        {"toFixed", 20, "1.50000000000000000000"},
        {"toFixed", 0, "2"},
        {"toExponential", 20, "1.50000000000000000000e+0"},
        {"toExponential", 0, "2e+0"},
        {"toPrecision", 21, "1.50000000000000000000"},
        {"toPrecision", 1, "2"},
    };
    for (const Accepted& a : accepted) {
        EXPECT_EQ(text(callMethod(value, a.method, {integerToAtom(a.digits)})), a.expected) << a.method << a.digits;
        EXPECT_EQ(text(callMethod(value, as3(a.method), {integerToAtom(a.digits)})), a.expected) << a.method << a.digits;
    }
    struct Refused {
        const char* method;
        int32_t digits;
    };
    // The nearest digit count outside each end of the ranges above.
    const Refused refused[] = {{"toFixed", 21}, {"toFixed", -1},    {"toExponential", 21},
                               {"toExponential", -1}, {"toPrecision", 22}, {"toPrecision", 0}};
    for (const Refused& r : refused) {
        // Each count is tried under the public name, which finds the prototype function, and under
        // the AS3 name, so the two cannot drift apart in their checks.
        for (bool viaAs3 : {false, true}) {
            const RaisedError e = raised([&] {
                viaAs3 ? callMethod(value, as3(r.method), {integerToAtom(r.digits)}) : callMethod(value, r.method, {integerToAtom(r.digits)});
            });
            EXPECT_EQ(e.className, "RangeError") << r.method << r.digits;
            EXPECT_EQ(e.id, 1002) << r.method << r.digits;
        }
    }
    // The layout is chosen before rounding: the plain digits "99" carry to
    // "100" (ECMAScript would print 1.0e+2).
    EXPECT_EQ(text(callMethod(number(99.995), "toPrecision", {integerToAtom(2)})), "100");
    // toPrecision() takes the default 0 and fails; undefined and null give toString().
    EXPECT_EQ(raised([&] { callMethod(value, "toPrecision"); }).id, 1002);
    // The AS3 method has the same default as the prototype function.
    EXPECT_EQ(raised([&] { callMethod(value, as3("toPrecision")); }).id, 1002);
    // An argument that is present but undefined or null differs from one left out: it skips the
    // range check and formats the value as toString() does.
    for (Atom nothing : {kUndefinedAtom, kNullObjectAtom}) {
        EXPECT_EQ(text(callMethod(value, "toPrecision", {nothing})), "1.5");
        EXPECT_EQ(text(callMethod(value, as3("toPrecision"), {nothing})), "1.5");
        EXPECT_EQ(text(callMethod(integerToAtom(12), as3("toPrecision"), {nothing})), "12");
    }
}

TEST_F(NumberClassesTest, IntAndUintFormatThroughNumber)
{
    struct Case {
        Atom value;
        const char* method;
        Atom argument;
        const char* expected;
    };
    // 1234 has more integer digits than the two asked for, so toPrecision turns to the exponential
    // form, 1.2e+3. The -7 also runs through uint's toFixed and must stay negative, not wrap to a
    // large unsigned number.
    const Case cases[] = {
        {integerToAtom(-7), "toFixed", integerToAtom(2), "-7.00"},
        {integerToAtom(255), "toString", integerToAtom(16), "ff"},
        {integerToAtom(1234), "toPrecision", integerToAtom(2), "1.2e+3"},
        {number(4294967295.0), "toString", integerToAtom(16), "ffffffff"},
    };
    for (const Case& c : cases) {
        for (Atom cls : {intClass(), uintClass()}) {
            // 4294967295 is beyond the largest int, so that case runs for uint alone.
            if (cls == intClass() && numberOf(core, c.value) > 2147483647.0)
                continue;
            EXPECT_EQ(text(callPrototype(cls, c.method, c.value, {c.argument})), c.expected) << c.method;
        }
    }
}

TEST_F(NumberClassesTest, ConstructionBoxesOutsideTheIntegerAtomRange)
{
    struct Case {
        Atom cls;
        Atom argument;
        bool integerAtom;
        double value;
    };
    // The first two rows stand on either side of the largest integer atom, 268435455, which is
    // 2^28 - 1; one more and the number is boxed. 2147483648 wraps modulo 2^32 to -2147483648 as
    // an int, and -1 wraps to 4294967295 as a uint. Number("12") ends as an integer atom, not as a
    // boxed double.
    const Case cases[] = {
        {intClass(), integerToAtom(268435455), true, 268435455.0},
        {intClass(), number(268435456.0), false, 268435456.0},
        {intClass(), number(2147483648.0), false, -2147483648.0},
        {uintClass(), number(268435456.0), false, 268435456.0},
        {uintClass(), integerToAtom(-1), false, 4294967295.0},
        {numberClass(), str("12"), true, 12.0},
    };
    for (const Case& c : cases) {
        // Calling the class and constructing with it must give the same number in the same
        // representation.
        for (bool asFunction : {false, true}) {
            const Atom made = asFunction ? call(c.cls, kNullObjectAtom, {c.argument}) : construct(c.cls, {c.argument});
            // Compares two booleans: whether the result is an integer atom, and whether it should
            // be.
            EXPECT_EQ(atomKind(made) == kIntegerType, c.integerAtom) << c.value;
            EXPECT_EQ(numberOf(core, made), c.value);
        }
    }
    // Without an argument the result is 0.
    EXPECT_EQ(construct(intClass()), integerToAtom(0));
}

}  // namespace
}  // namespace tolvane
