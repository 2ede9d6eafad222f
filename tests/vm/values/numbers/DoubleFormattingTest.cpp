// The formatter's four modes: the tables of texts, rounding and carries in
// every layout, and the cut of the shortest form at the given precision.
#include "tests/support/vmcore/SpecialDoubles.h"
#include "vm/values/numbers/DoubleFormatting.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace tolvane {
namespace {

using special_doubles::kInf;

// The mode decides what precision counts: a cap on the digits in mode 0, digits after the point in
// modes 1 and 3, and significant digits in mode 2.
struct FormatCase {
    double value;
    int32_t mode;
    int32_t precision;
    std::string expected;
};

// Failure messages print a case through this operator. Mode and precision are included because the
// same value appears with several of them.
std::ostream& operator<<(std::ostream& out, const FormatCase& c)
{
    return out << c.value << " mode " << c.mode << " precision " << c.precision;
}

class FormatDouble : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatDouble, WritesTheText)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(formatDouble(c.value, c.mode, c.precision).view(), c.expected) << c;
}

// Exponents start at 1e21 and below 0.000001. In the exponential cases digits beyond the precision
// are cut, not rounded: 1.2345678901234567e30 at 15 digits ends in 345, where rounding would give
// 346. The plain layout keeps all 17 digits of 0.30000000000000004 at the same precision. Negative
// zero loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Shortest, FormatDouble,
    ::testing::Values(
        FormatCase{0.0, 0, 15, "0"}, FormatCase{-0.0, 0, 15, "0"}, FormatCase{123, 0, 15, "123"},
        FormatCase{-2147483647.0, 0, 15, "-2147483647"}, FormatCase{-2147483648.0, 0, 15, "-2147483648"},
        FormatCase{4294967296.0, 0, 15, "4294967296"}, FormatCase{0.1 + 0.2, 0, 15, "0.30000000000000004"},
        FormatCase{1e20, 0, 15, "100000000000000000000"}, FormatCase{1e21, 0, 15, "1e+21"},
        FormatCase{0.000001, 0, 15, "0.000001"}, FormatCase{1e-7, 0, 15, "1e-7"}, FormatCase{1.5e-7, 0, 15, "1.5e-7"},
        FormatCase{-2.5, 0, 15, "-2.5"}, FormatCase{123.456, 0, 15, "123.456"}, FormatCase{0.5, 0, 15, "0.5"},
        FormatCase{1.2345678901234567e30, 0, 15, "1.23456789012345e+30"},
        FormatCase{1.2345678901234567e30, 0, 17, "1.2345678901234567e+30"},
        FormatCase{123456789012345680000.0, 0, 15, "123456789012345680000"},
        FormatCase{1.7976931348623157e308, 0, 15, "1.79769313486231e+308"},
        FormatCase{-1e-300, 0, 15, "-1e-300"}, FormatCase{1.2345e-10, 0, 15, "1.2345e-10"},
        FormatCase{kInf, 0, 15, "Infinity"}, FormatCase{-kInf, 3, 2, "-Infinity"},
        FormatCase{std::numeric_limits<double>::quiet_NaN(), 1, 2, "NaN"},
        // Subnormal values get digits as if the double had 53 bits there.
        FormatCase{DBL_TRUE_MIN, 0, 17, "4.9406564584124654e-324"},
        FormatCase{2.2250738585072014e-308, 0, 17, "2.2250738585072014e-308"}));

INSTANTIATE_TEST_SUITE_P(
    Fixed, FormatDouble,
    ::testing::Values(
        // 1.005 is stored below 1.005.
        FormatCase{1.005, 1, 2, "1.00"}, FormatCase{0.5, 1, 0, "1"}, FormatCase{0.4, 1, 0, "0"},
        FormatCase{0.00006, 1, 3, "0.000"}, FormatCase{0.0006, 1, 3, "0.001"},
        FormatCase{1e21, 1, 2, "1000000000000000000000.00"}, FormatCase{9.96, 1, 1, "10.0"}, FormatCase{0.96, 1, 1, "1.0"},
        FormatCase{9.5, 1, 0, "10"}, FormatCase{-0.001, 1, 2, "-0.00"}, FormatCase{0.0, 1, 2, "0.00"},
        FormatCase{-0.0, 1, 1, "0.0"}, FormatCase{123.456, 1, 0, "123"}, FormatCase{1.45, 1, 1, "1.4"},
        FormatCase{0.125, 1, 2, "0.13"}, FormatCase{2.5, 1, 0, "3"}, FormatCase{0.05, 1, 1, "0.1"},
        FormatCase{0.1, 1, 20, "0.10000000000000000555"}, FormatCase{99.99, 1, 1, "100.0"},
        FormatCase{1e-10, 1, 20, "0.00000000010000000000"}));

// The number of integer digits before rounding picks the layout. 999.9 has three, more than
// precision 2, so it is written with an exponent as 1.0e+3. 999.5 fits precision 3 and stays
// plain, and its carry then makes the four digits of 1000.
INSTANTIATE_TEST_SUITE_P(
    Precision, FormatDouble,
    ::testing::Values(
        FormatCase{123.456, 2, 4, "123.5"}, FormatCase{0.00123, 2, 2, "0.0012"}, FormatCase{123456, 2, 2, "1.2e+5"},
        FormatCase{999.9, 2, 2, "1.0e+3"}, FormatCase{123, 2, 3, "123"}, FormatCase{123, 2, 5, "123.00"},
        // A carry keeps the layout chosen before rounding: one more digit.
        FormatCase{0.000996, 2, 2, "0.00100"}, FormatCase{1, 2, 1, "1"}, FormatCase{9.99, 2, 2, "10.0"},
        FormatCase{-1.5, 2, 1, "-2"}, FormatCase{0.1, 2, 21, "0.100000000000000005551"},
        // 99.995 is stored below 99.995; its plain digits "99" carry to "100".
        FormatCase{99.995, 2, 2, "100"}, FormatCase{99.5, 2, 2, "100"}, FormatCase{999.5, 2, 3, "1000"},
        FormatCase{1e21, 2, 21, "1.00000000000000000000e+21"}));

// Here a carry moves into the exponent and adds no digit: 9.99 with one fraction digit becomes
// 1.0e+1, not 10.0e+0.
INSTANTIATE_TEST_SUITE_P(
    Exponential, FormatDouble,
    ::testing::Values(
        FormatCase{1.25, 3, 1, "1.3e+0"}, FormatCase{123456, 3, 2, "1.23e+5"}, FormatCase{0.0, 3, 2, "0.00e+0"},
        FormatCase{9.99, 3, 1, "1.0e+1"}, FormatCase{1, 3, 0, "1e+0"}, FormatCase{0.00015, 3, 1, "1.5e-4"},
        FormatCase{-9.5, 3, 0, "-1e+1"}, FormatCase{1.7976931348623157e308, 3, 20, "1.79769313486231570815e+308"},
        FormatCase{DBL_TRUE_MIN, 3, 3, "4.941e-324"}));

TEST(FormatDouble, LongestTextsFitTheirStorage)
{
    // The leading-zero form of the smallest subnormal with 21 digits, and the
    // fixed form of the largest double with 20 fraction digits.
    const DoubleText smallest = formatDouble(-DBL_TRUE_MIN, kFormatPrecision, kMaxPrecisionDigits);
    // This text fills the capacity exactly, so a longer form or a higher digit limit needs a
    // larger capacity too.
    EXPECT_EQ(smallest.length(), kFormatDoubleCapacity);
    EXPECT_EQ(smallest.view().substr(0, 5), "-0.00");
    // The sign, the zero and the point take three characters. Skipping all but one of the leading
    // zeros after them lands on the last zero, directly before the digits 494.
    EXPECT_EQ(smallest.view().substr(3 + kMaxLeadingZeros - 1, 4), "0494");
    const DoubleText largest = formatDouble(-DBL_MAX, kFormatFixed, kMaxFixedDigits);
    // The parts are the sign, 309 integer digits, the point and the fraction digits.
    EXPECT_EQ(largest.length(), 1 + 309 + 1 + kMaxFixedDigits);
    EXPECT_EQ(largest.view().substr(0, 18), "-17976931348623157");
    // The last 21 characters are the point and 20 zeros, since the largest double is a whole
    // number.
    EXPECT_EQ(largest.view().substr(largest.length() - 21), ".00000000000000000000");
}

}  // namespace
}  // namespace tolvane
