/*
 * Checks the Number, int, uint and Boolean class objects that the fixture builds afresh for each
 * test. Number's formatting methods are called directly, while conversions go through construct
 * and call with an argument array whose first slot is a null receiver. Many results are compared
 * as atoms, so that the representation counts as well as the value: an integer atom differs from a
 * double atom of the same number. Refused arguments must raise a RangeError, and both its number
 * and its full message are compared.
 */
#include "tests/support/vmcore/SpecialDoubles.h"
#include "tests/vm/values/numbers/NumberClassesFixture.h"

#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tolvane {
namespace {

using NumberClassTest = NumberClassesFixture;

using special_doubles::kNaN;
using special_doubles::kInf;

TEST_F(NumberClassTest, NumberToStringPrintsRadicesAndRefusesOthers)
{
    struct Case {
        double value;
        int32_t radix;
        const char* expected;
    };
    // NaN and the infinities print the same whatever the radix, so even 99 and 0 are accepted with
    // them. For finite values radix 10 keeps the fraction (0.1), while the other radices print the
    // integral part alone: 255.75 in radix 16 is ff.
    const Case cases[] = {
        {255.75, 16, "ff"},   {0.5, 2, "0"},          {-255.0, 16, "-ff"}, {35.0, 36, "z"},
        {kNaN, 10, "NaN"},    {kNaN, 99, "NaN"},      {kInf, 2, "Infinity"}, {-kInf, 0, "-Infinity"},
        {0.1, 10, "0.1"},     {1e21, 10, "1e+21"},    {-0.0, 10, "0"},     {5.0, 2, "101"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(numberClass->_numberToString(c.value, c.radix)), c.expected) << c.value << " radix " << c.radix;

    for (int32_t radix : {1, 0, 37, -1, std::numeric_limits<int32_t>::min()}) {
        const std::string message = expectError([&] { numberClass->_numberToString(12.0, radix); }, "RangeError", 1003);
        EXPECT_EQ(message, "Error #1003: The radix argument must be between 2 and 36; got " + std::to_string(radix) + ".");
    }
}

TEST_F(NumberClassTest, ConvertChecksThePrecisionOfEachMode)
{
    // Mode 1 counts digits after the point, mode 2 significant digits, and mode 3 digits after the
    // point of the exponent form. For 123.456, precision 1 in mode 2 leaves a single digit and so
    // switches to 1e+2, while precision 0 in mode 1 still gives 123.
    EXPECT_EQ(text(numberClass->_convert(1.0 / 3, 20, 1)), "0.33333333333333331483");
    EXPECT_EQ(text(numberClass->_convert(123.456, 0, 1)), "123");
    EXPECT_EQ(text(numberClass->_convert(123.456, 21, 2)), "123.456000000000003070");
    EXPECT_EQ(text(numberClass->_convert(123.456, 1, 2)), "1e+2");
    EXPECT_EQ(text(numberClass->_convert(123.456, 20, 3)), "1.23456000000000003070e+2");
    EXPECT_EQ(text(numberClass->_convert(123.456, 0, 3)), "1e+2");

    struct Refused {
        int32_t precision;
        int32_t mode;
    };
    // These lie just outside each range: 0 and 22 in mode 2, -1 and 21 in modes 1 and 3. A
    // precision of 21 is valid in mode 2 alone.
    const Refused refused[] = {
        {0, 2}, {22, 2}, {21, 1}, {-1, 1}, {21, 3}, {-1, 3}, {std::numeric_limits<int32_t>::min(), 1},
    };
    for (const Refused& r : refused) {
        const std::string message =
            expectError([&] { numberClass->_convert(1.5, r.precision, r.mode); }, "RangeError", 1002);
        EXPECT_EQ(message, "Error #1002: Number.toPrecision has a range of 1 to 21. Number.toFixed and "
                           "Number.toExponential have a range of 0 to 20. Specified value is not within expected range.");
    }
}

TEST_F(NumberClassTest, MinValueIsTheSmallestDenormal)
{
    // The bits are compared because a denormal can compare equal to zero where the processor
    // treats denormals as zero.
    EXPECT_EQ(bitsOf(numberClass->_minValue()), 0x0000000000000001u);
}

TEST_F(NumberClassTest, NumberConstructionAndCallConvert)
{
    EXPECT_EQ(construct0(numberClass), integerToAtom(0));
    EXPECT_EQ(construct1(numberClass, integerToAtom(7)), integerToAtom(7));
    const Atom fromText = call1(numberClass, intern(" 2.5 ")->toAtom());
    ASSERT_TRUE(isDoubleAtom(fromText));
    EXPECT_EQ(core->atomToNumber(fromText), 2.5);
    EXPECT_TRUE(std::isnan(core->atomToNumber(construct1(numberClass, kUndefinedAtom))));
    EXPECT_EQ(construct1(numberClass, kNullObjectAtom), integerToAtom(0));
    EXPECT_EQ(call1(numberClass, kTrueAtom), integerToAtom(1));
}

TEST_F(NumberClassTest, IntAndUintConstructionBoxOutsideTheIntegerAtomRange)
{
    struct Case {
        ClassClosure* cls;
        double argument;
        bool integerAtom;
        double expected;
    };
    // The rows straddle the integer atom range, -2^28 to 2^28 - 1. The argument is first truncated
    // and wrapped modulo 2^32: 4294967297.5 becomes 4294967297 and then 1, which fits an integer
    // atom, while 2147483648 wraps to -2147483648 as an int and needs a double atom. NaN and
    // -Infinity give 0.
    const Case cases[] = {
        {intClass, 268435455.0, true, 268435455.0},
        {intClass, 268435456.0, false, 268435456.0},
        {intClass, 2147483648.0, false, -2147483648.0},
        {intClass, -268435456.0, true, -268435456.0},
        {intClass, -268435457.0, false, -268435457.0},
        {intClass, 4294967297.5, true, 1.0},
        {intClass, kNaN, true, 0.0},
        {intClass, -1.9, true, -1.0},
        {uintClass, -1.0, false, 4294967295.0},
        {uintClass, 268435455.0, true, 268435455.0},
        {uintClass, 268435456.0, false, 268435456.0},
        {uintClass, 4294967296.0, true, 0.0},
        {uintClass, -kInf, true, 0.0},
    };
    for (const Case& c : cases) {
        for (const bool viaCall : {false, true}) {
            const Atom argument = core->doubleToAtom(c.argument);
            const Atom result = viaCall ? call1(c.cls, argument) : construct1(c.cls, argument);
            EXPECT_EQ(isIntegerAtom(result), c.integerAtom) << c.argument;
            EXPECT_EQ(core->atomToNumber(result), c.expected) << c.argument;
        }
    }
    EXPECT_EQ(construct0(intClass), integerToAtom(0));
    EXPECT_EQ(construct0(uintClass), integerToAtom(0));
}

TEST_F(NumberClassTest, BooleanConvertsByTag)
{
    struct Case {
        Atom argument;
        Atom expected;
    };
    // A string is true when it has characters, whatever they spell, so "0" is true and "" is
    // false. Numbers are false for NaN and for zero of either sign; undefined and the null atoms
    // of each kind are false too.
    const Case cases[] = {
        {intern("")->toAtom(), kFalseAtom},   {intern("0")->toAtom(), kTrueAtom},
        {number(kNaN), kFalseAtom},           {number(-0.0), kFalseAtom},
        {number(0.5), kTrueAtom},             {integerToAtom(0), kFalseAtom},
        {integerToAtom(-3), kTrueAtom},       {kUndefinedAtom, kFalseAtom},
        {kNullObjectAtom, kFalseAtom},        {kNullStringAtom, kFalseAtom},
        {kNullNamespaceAtom, kFalseAtom},     {kTrueAtom, kTrueAtom},
        {kFalseAtom, kFalseAtom},             {newObject()->toAtom(), kTrueAtom},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(construct1(booleanClass, c.argument), c.expected) << textOf(c.argument);
        EXPECT_EQ(call1(booleanClass, c.argument), c.expected) << textOf(c.argument);
    }
    EXPECT_EQ(construct0(booleanClass), kFalseAtom);
}

TEST_F(NumberClassTest, ClassesAreRecordedWithAPrototype)
{
    // The casts give the braced list a single element type, without which the loop could not
    // deduce it.
    for (ClassClosure* cls : {static_cast<ClassClosure*>(numberClass), static_cast<ClassClosure*>(intClass),
                              static_cast<ClassClosure*>(uintClass), static_cast<ClassClosure*>(booleanClass)}) {
        EXPECT_NE(cls->prototypePtr(), nullptr);
    }
}

}  // namespace
}  // namespace tolvane
