// The power function's special values and ToInteger.
#include "tests/support/vmcore/SpecialDoubles.h"
#include "vm/values/numbers/NumberFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvane {
namespace {

using special_doubles::kInf;
using special_doubles::kNaN;

// Same double, NaN equal to NaN and the sign of zero compared.
void expectSame(double actual, double expected, const std::string& context)
{
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << context << " gave " << actual;
        return;
    }
    EXPECT_EQ(actual, expected) << context;
    EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << context << ": sign";
}

struct PowCase {
    double x;
    double y;
    double expected;
};

class MathPow : public ::testing::TestWithParam<PowCase> {};

TEST_P(MathPow, GivesTheSpecialValues)
{
    const PowCase& c = GetParam();
    expectSame(mathPow(c.x, c.y), c.expected, "pow(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MathPow,
    ::testing::Values(
        PowCase{2, kNaN, kNaN}, PowCase{kNaN, 0, 1}, PowCase{kNaN, -0.0, 1}, PowCase{kNaN, 1, kNaN},
        PowCase{1, kInf, kNaN}, PowCase{-1, -kInf, kNaN}, PowCase{2, kInf, kInf}, PowCase{0.5, -kInf, kInf},
        PowCase{0.5, kInf, 0}, PowCase{-2, -kInf, 0},
        // Integral exponents that fit 32 bits: square-and-multiply.
        PowCase{-kInf, 3, -kInf}, PowCase{-kInf, 2, kInf}, PowCase{-kInf, -3, -0.0}, PowCase{kInf, -2, 0},
        PowCase{2, 10, 1024}, PowCase{-2, 3, -8}, PowCase{10, 22, 1e22}, PowCase{2, -3, 0.125},
        PowCase{-0.0, -1, -kInf}, PowCase{-0.0, -2, kInf}, PowCase{0.0, 3, 0}, PowCase{-0.0, 3, -0.0},
        // -2^31 as exponent: its magnitude does not fit 32 bits.
        PowCase{1, -2147483648.0, 1}, PowCase{2, -2147483648.0, 0},
        // Underflow of repeated division falls back to the library.
        PowCase{2, -1074, std::ldexp(1.0, -1074)}, PowCase{0.5, -1074, std::pow(0.5, -1074.0)},
        // Other finite exponents.
        PowCase{-kInf, 0.5, kInf}, PowCase{-kInf, 3e10 + 1, -kInf}, PowCase{kInf, -0.5, 0},
        PowCase{-8, 1.0 / 3, kNaN}, PowCase{-2, 3e10 + 1, -kInf}, PowCase{-2, 4e10, kInf},
        PowCase{0, -0.5, kInf}, PowCase{-0.0, 0.5, 0}, PowCase{4, 0.5, 2}));

TEST(DoubleToInteger, TruncatesTowardZeroAndKeepsSpecialValues)
{
    const PowCase cases[] = {
        // x is the input, expected the result (y unused).
        {-3.7, 0, -3}, {3.7, 0, 3}, {kNaN, 0, 0}, {-0.0, 0, -0.0}, {0.0, 0, 0}, {kInf, 0, kInf}, {-kInf, 0, -kInf},
        {-2147483648.0, 0, -2147483648.0}, {2147483647.0, 0, 2147483647.0}, {-0.5, 0, -0.0}, {1e300, 0, 1e300},
        {4294967296.5, 0, 4294967296.0},
    };
    for (const PowCase& c : cases)
        expectSame(doubleToInteger(c.x), c.expected, "ToInteger(" + std::to_string(c.x) + ")");
}

}  // namespace
}  // namespace tolvane
