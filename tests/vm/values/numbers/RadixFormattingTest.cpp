// Integers and integral parts in radices 2 to 36.
#include "vm/values/numbers/RadixFormatting.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace tolvane {
namespace {

// The value is held as a signed 32-bit number even for unsigned cases; isUnsigned makes the same
// bits read as 0 to 4294967295, so -1 stands for 4294967295.
struct IntCase {
    int32_t value;
    int32_t radix;
    bool isUnsigned;
    std::string expected;
};

class IntToStringRadix : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntToStringRadix, WritesTheDigits)
{
    const IntCase& c = GetParam();
    EXPECT_EQ(intToStringRadix(c.value, c.radix, c.isUnsigned).view(), c.expected)
        << c.value << " radix " << c.radix << (c.isUnsigned ? " unsigned" : "");
}

// A radix outside 2 to 36, a negative one included, gives an empty text, not an error. INT32_MIN
// is the value whose negation does not fit 32 bits; its magnitude 2^31 must still print as a 1 and
// 31 zeros in radix 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntToStringRadix,
    ::testing::Values(IntCase{0, 10, false, "0"}, IntCase{0, 2, true, "0"}, IntCase{255, 16, false, "ff"},
                      IntCase{-255, 16, false, "-ff"}, IntCase{35, 36, false, "z"}, IntCase{-1, 10, true, "4294967295"},
                      IntCase{-1, 16, true, "ffffffff"}, IntCase{INT32_MIN, 10, false, "-2147483648"},
                      // The most negative value has its true digits in every radix.
                      IntCase{INT32_MIN, 2, false, "-10000000000000000000000000000000"},
                      IntCase{INT32_MIN, 16, false, "-80000000"}, IntCase{INT32_MIN, 10, true, "2147483648"},
                      IntCase{INT32_MAX, 36, false, "zik0zj"}, IntCase{5, 1, false, ""}, IntCase{5, 37, false, ""},
                      IntCase{5, -10, false, ""}));

// Reads each text back with strtoll in the same radix, which checks digits and sign without a
// second formatter.
TEST(IntToStringRadix, AgreesWithStrtollInEveryRadix)
{
    std::mt19937 random(5);
    for (int i = 0; i < 20000; ++i) {
        const int32_t value = static_cast<int32_t>(random());
        // The + 1 makes the highest radix reachable; without it the remainder would stop one
        // short.
        const int32_t radix = kMinRadix + static_cast<int32_t>(random() % (kMaxRadix - kMinRadix + 1));
        const bool isUnsigned = i % 2;
        const std::string text(intToStringRadix(value, radix, isUnsigned).view());
        // Going through uint32_t first keeps the upper half of the unsigned range positive; long
        // long holds both readings.
        const long long expected = isUnsigned ? static_cast<long long>(static_cast<uint32_t>(value)) : value;
        ASSERT_EQ(std::strtoll(text.c_str(), nullptr, radix), expected) << text << " radix " << radix;
    }
}

struct DoubleCase {
    double value;
    int32_t radix;
    std::string expected;
};

class DoubleToStringRadix : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleToStringRadix, PrintsTheIntegralPart)
{
    const DoubleCase& c = GetParam();
    // The result is optional, so the ASSERT must come before it is dereferenced.
    const auto text = doubleToStringRadix(c.value, c.radix);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->view(), c.expected) << c.value << " radix " << c.radix;
}

// The fraction is cut off toward zero, and -0.5 prints as 0 without a sign. Large values are
// written out in full, so 1e21 in radix 10 has 22 digits and no exponent. In radix 2, 2^60 + 256
// has 61 digits with ones at bits 60 and 8.
INSTANTIATE_TEST_SUITE_P(Cases, DoubleToStringRadix,
                         ::testing::Values(DoubleCase{255.9, 16, "ff"}, DoubleCase{-0.5, 2, "0"}, DoubleCase{0.5, 2, "0"},
                                           DoubleCase{0.0, 10, "0"}, DoubleCase{-255.9, 16, "-ff"},
                                           DoubleCase{1e21, 10, "1000000000000000000000"},
                                           DoubleCase{4294967296.0, 36, "1z141z4"},
                                           DoubleCase{std::ldexp(1.0, 64), 16, "10000000000000000"},
                                           DoubleCase{std::ldexp(1.0, 60) + 256, 2, "1" + std::string(51, '0') + "1" + std::string(8, '0')}));

// Unlike intToStringRadix, which returns an empty text, a refused radix here yields no value at
// all.
TEST(DoubleToStringRadix, RadixOutsideTheRangeGivesNothing)
{
    EXPECT_FALSE(doubleToStringRadix(10, 37).has_value());
    EXPECT_FALSE(doubleToStringRadix(10, 1).has_value());
    EXPECT_FALSE(doubleToStringRadix(10, 0).has_value());
}

// This is the longest text a double can need. DBL_MAX is (2^53 - 1) * 2^971, so it prints 53 ones
// and 971 zeros, 1024 digits, and the sign makes 1025.
TEST(DoubleToStringRadix, MostNegativeValueInRadixTwoFits)
{
    const auto text = doubleToStringRadix(-DBL_MAX, 2);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->length(), 1 + 1024);
    EXPECT_EQ(text->view(), "-" + std::string(53, '1') + std::string(1024 - 53, '0'));
}

TEST(DoubleToStringRadix, DigitsOfLargeValuesStayWithinTheRadix)
{
    // At 2^53 and above, x - radix * floor(x / radix) can round below zero or
    // to the radix; every digit must still be one of the radix's own.
    std::mt19937_64 random(3);
    for (int i = 0; i < 3000; ++i) {
        // The factor lies from 1 up to but not including 2 and the exponent from 53 to 1022, so
        // each value is finite and an exact integer.
        const double value = std::ldexp(1.0 + static_cast<double>(random() % 1000000) / 1000000, 53 + static_cast<int>(random() % 970));
        const int32_t radix = kMinRadix + static_cast<int32_t>(random() % (kMaxRadix - kMinRadix + 1));
        const auto text = doubleToStringRadix(value, radix);
        ASSERT_TRUE(text.has_value());
        for (char c : text->view()) {
            // A character below '0', such as a minus sign, gives a negative digit and fails the
            // next check.
            const int digit = c <= '9' ? c - '0' : c - 'a' + 10;
            ASSERT_TRUE(digit >= 0 && digit < radix) << "digit '" << c << "' in radix " << radix;
        }
        // The length is that of the value's integral part in the radix.
        const double length = std::floor(std::log(value) / std::log(static_cast<double>(radix))) + 1;
        // The tolerance of one allows for the rounding of the logarithms, which near a power of
        // the radix can move the floor to the neighbouring integer.
        ASSERT_NEAR(text->length(), length, 1) << value << " radix " << radix;
    }
}

}  // namespace
}  // namespace tolvane
