// The fixed-point routines: conversions, the rounding of products, division
// statuses, roots, normalisation, sine and cosine against the true values,
// and the power of the gamma map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "text/glyphs/core/DFFixed.h"

namespace {

using namespace pellior;

// 65536 units make 1.0 in 16.16, so a tolerance of 2 / kOne means two raw units.
constexpr double kOne = 65536.0;

double real(Fixed v)
{
    return double(v) / kOne;
}

TEST(DFFixedTables, LeadingZerosAndSineAgreeWithTheirDefinitions)
{
    for (int i = 0; i < 256; ++i) {
        // __builtin_clz counts over 32 bits, so 24 comes off to count within a byte: 1 gives 31 -
        // 24 = 7 and 255 gives 0. Zero is handled apart because the builtin is undefined for it.
        const int expected = i == 0 ? 8 : __builtin_clz(unsigned(i)) - 24;
        EXPECT_EQ(kDfLeadingZeros[i], expected) << i;
    }
    // The table spans a quarter turn in 256 steps with both ends included, hence 257 entries. The
    // tolerance of one unit also accepts an entry rounded up instead of floored.
    for (int i = 0; i <= 256; ++i)
        EXPECT_NEAR(kDfSineTable[i], std::floor(kOne * std::sin(i * M_PI / 512)), 1.0) << i;
    EXPECT_EQ(kDfSineTable[0], 0);
    EXPECT_EQ(kDfSineTable[256], 65536);
}

TEST(DFFixedConvert, FloatTo1616TruncatesTowardZero)
{
    // -1.9 units must give -1, where a floor would give -2. NaN becomes 0, a denormal vanishes to
    // 0, and values beyond the range saturate at the largest or smallest Fixed.
    struct Case {
        float in;
        Fixed out;
    } cases[] = {
        {1.0f, 0x10000},        {-1.0f, -0x10000},   {0.5f, 0x8000},
        {1.0f / 65536, 1},      {0.9f / 65536, 0},   {-1.9f / 65536, -1},
        {1e-40f, 0},            {32767.0f, 32767 * 65536},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e30f, 0x7FFFFFFF},    {-1e30f, int32_t(0x80000000u)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fxFromFloat(c.in), c.out) << c.in;
}

TEST(DFFixedConvert, ToFloatKeepsTwentyFourBitsByTruncation)
{
    EXPECT_EQ(fxToFloat(0), 0.0f);
    EXPECT_EQ(fxToFloat(0x18000), 1.5f);
    EXPECT_EQ(fxToFloat(-0x8000), -0.5f);
    // 0x7FFFFFFF has 31 significant bits: the low 7 are dropped, not rounded up.
    EXPECT_EQ(fxToFloat(0x7FFFFFFF), float(0x7FFFFF80) / 65536.0f);
    EXPECT_EQ(fxToFloat(-0x7FFFFFFF), -float(0x7FFFFF80) / 65536.0f);
    // Values of at most 24 significant bits fit a float exactly, so they must survive the round
    // trip; 0xFFFFFF uses all 24.
    for (Fixed v : {1, 3, 0x123456, -0x654321, 0xFFFFFF})
        EXPECT_EQ(fxFromFloat(fxToFloat(v)), v);
}

TEST(DFFixedMultiply, RoundsTowardMinusInfinity)
{
    struct Case {
        Fixed a, b, product;
    } cases[] = {
        {0x18000, 0x18000, 0x24000},  // 1.5 x 1.5
        {1, 1, 0},                    // 2^-32 truncates to 0
        {-1, 1, -1},                  // -2^-32 goes down to -1 unit
        {1, -1, -1},
        {-1, -1, 0},
        {0x8000, 3, 1},               // 1.5 units -> 1
        {-0x8000, 3, -2},             // -1.5 units -> -2
        {-0x10000, 0x12345, -0x12345},
        {0x10000, -7, -7},            // 1.0 returns the other exactly
    };
    for (const Case& c : cases)
        EXPECT_EQ(fxMul(c.a, c.b), c.product) << c.a << " x " << c.b;
}

TEST(DFFixedDivide, StatusesAndValues)
{
    // Dividing 30000 by 0.5 gives 60000, past the 16.16 range, so it is too large; one unit over
    // nearly 32768 is less than a unit, so it is too small. A zero numerator also yields 0 but
    // counts as a valid result.
    struct Case {
        Fixed a, b;
        int32_t status;
        double value;  // when status is 0
    } cases[] = {
        {0x10000, 0, kFxDivByZero, 0},
        {0, 0x30000, kFxDivOk, 0},
        {0x10000, 0x30000, kFxDivOk, 1.0 / 3},
        {-0x10000, 0x30000, kFxDivOk, -1.0 / 3},
        {30000 * 65536, 0x8000, kFxDivTooLarge, 0},
        {1, 0x7FFFFFFF, kFxDivTooSmall, 0},
        {0x123456, 0x10000, kFxDivOk, double(0x123456) / kOne},
        {7 * 65536, -2 * 65536, kFxDivOk, -3.5},
        {0x7FFFFFFF, 0x10001, kFxDivOk, double(0x7FFFFFFF) / 0x10001},
    };
    for (const Case& c : cases) {
        // Start away from the ok status, so that a successful division has to store its status to
        // pass.
        int32_t status = -1;
        const Fixed q = fxDiv(c.a, c.b, &status);
        EXPECT_EQ(status, c.status) << c.a << " / " << c.b;
        if (c.status != kFxDivOk)
            EXPECT_EQ(q, 0);
        else
            EXPECT_NEAR(real(q), c.value, 1.0 / kOne) << c.a << " / " << c.b;
    }
    int32_t status;
    // 65536 * 65536 / 196608 is 21845.33, truncated to 21845 = 0x5555.
    EXPECT_EQ(fxDiv(0x10000, 0x30000, &status), 0x5555);
    EXPECT_EQ(fxDiv(-0x123457, 0x10000, &status), -0x123457);
}

TEST(DFFixedDivide, QuotientIsTheTruncatedTrueQuotientOverManyOperands)
{
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed;
    };
    for (int i = 0; i < 20000; ++i) {
        // The random shifts spread the operands over many magnitudes while keeping their sign. Up
        // to 27 bits are shifted out of b, so it can reach 0, which the table above covers.
        const Fixed a = Fixed(next()) >> (next() % 24);
        Fixed b = Fixed(next()) >> (next() % 28);
        if (b == 0)
            continue;
        int32_t status;
        const Fixed q = fxDiv(a, b, &status);
        const __int128 exact = (__int128(a) * 65536) / b;  // C++ truncates toward zero
        // The limits are symmetric: a quotient of exactly -0x80000000 counts as too large although
        // an int32_t could hold it.
        if (exact > 0x7FFFFFFF || exact < -0x7FFFFFFF)
            EXPECT_EQ(status, kFxDivTooLarge);
        else if (exact == 0 && a != 0)
            EXPECT_EQ(status, kFxDivTooSmall);
        else
            EXPECT_EQ(q, Fixed(exact)) << a << " / " << b;
    }
}

TEST(DFFixedRoots, ExactSquaresAndFloorsInEveryFormat)
{
    EXPECT_EQ(fxSqrt(4 * 65536), 2 * 65536);
    EXPECT_EQ(fxRecipSqrt16(4 * 65536), 0x8000);
    EXPECT_EQ(fxSqrt8(4 * 256), 2 * 65536);       // 8 fraction bits in
    EXPECT_EQ(fxRecipSqrt8(4 * 256), 0x8000);
    // The second argument goes with the input's fraction bits: 38 for 16 of them, 34 for 8. Eight
    // bits fewer lower it by four because a square root halves the exponent.
    EXPECT_EQ(fxSqrtK(9 * 65536, 38), 3 * 65536);
    EXPECT_EQ(fxSqrtK(9 * 256, 34), 3 * 65536);
    EXPECT_EQ(fxSqrt(0), 0);
    EXPECT_EQ(fxSqrt(-65536), 0);  // outside the domain: decided 0
    EXPECT_EQ(fxRecipSqrt16(-5), 0);
    uint32_t seed = 99;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const Fixed v = Fixed(seed >> 1) >> (seed % 31);
        if (v <= 0)
            continue;
        // The root of a 16.16 value v, again in 16.16, is the floor of sqrt(v * 65536). Squaring
        // in 64 bits checks that without rounding: for v = 2.0 the target is 2^33, and 92681
        // squared fits below it while 92682 squared does not.
        const uint64_t target = uint64_t(v) << 16;
        const uint64_t r = uint64_t(fxSqrt(v));
        EXPECT_LE(r * r, target) << v;
        EXPECT_GT((r + 1) * (r + 1), target) << v;
        const double inv = real(fxRecipSqrt16(v));
        if (inv < 32767) {
            EXPECT_NEAR(inv, 1.0 / std::sqrt(real(v)), 1.0 / kOne) << v;
        }
    }
}

TEST(DFFixedRoots, RecipSqrtCoreOverTheNormalisedRange)
{
    EXPECT_EQ(fxRecipSqrt(0x3FFFFFFF), 0u);  // not normalised
    // The counter is 64 bits wide so that it can step past 0xFFFFFFFF and end the loop; a 32-bit
    // one would wrap.
    for (uint64_t x = 0x40000000; x <= 0xFFFFFFFF; x += 0x00FFFFFF) {
        // The result is scaled by 2^46: an input of 2^30 gives 2^31, and inputs near 2^32 give
        // about 2^30, so it fits 32 bits.
        const double expected = std::ldexp(1.0, 46) / std::sqrt(double(x));
        EXPECT_NEAR(double(fxRecipSqrt(uint32_t(x))), expected, expected * 3e-8) << x;
    }
}

TEST(DFFixedNormalize, UnitVectors)
{
    // The 77s show that a zero vector returns 0 and leaves both outputs untouched.
    Fixed nu = 77, nv = 77;
    EXPECT_EQ(fxNormalize(0, 0, &nu, &nv), 0);
    EXPECT_EQ(nu, 77);
    EXPECT_EQ(nv, 77);
    ASSERT_EQ(fxNormalize(0, 5 * 65536, &nu, &nv), 1);
    EXPECT_EQ(nu, 0);
    EXPECT_EQ(nv, 65536);
    ASSERT_EQ(fxNormalize(-3, 0, &nu, &nv), 1);
    EXPECT_EQ(nu, -65536);
    EXPECT_EQ(nv, 0);
    ASSERT_EQ(fxNormalize(3 * 65536, 4 * 65536, &nu, &nv), 1);
    EXPECT_NEAR(real(nu), 0.6, 2 / kOne);
    EXPECT_NEAR(real(nv), 0.8, 2 / kOne);
    ASSERT_EQ(fxNormalize(-3 * 65536, 4 * 65536, &nu, &nv), 1);
    // -0.6 is -39321.6 units, so rounding down gives -39322, just below the true value.
    EXPECT_LE(real(nu), -0.6);  // toward minus infinity
    EXPECT_NEAR(real(nu), -0.6, 2 / kOne);
    // Tiny and huge vectors keep their direction.
    struct Case {
        Fixed u, v;
    } cases[] = {{1, 1}, {1, -2}, {0x7FFFFFFF, 0x7FFFFFFF}, {-0x7FFFFFFF, 1234}, {40000, -30000}};
    for (const Case& c : cases) {
        ASSERT_EQ(fxNormalize(c.u, c.v, &nu, &nv), 1);
        // Raw units serve here, since the scale cancels in the ratio.
        const double length = std::hypot(double(c.u), double(c.v));
        EXPECT_NEAR(real(nu), c.u / length, 3 / kOne) << c.u << "," << c.v;
        EXPECT_NEAR(real(nv), c.v / length, 3 / kOne) << c.u << "," << c.v;
    }
}

TEST(DFFixedTrig, SineAndCosineOverSeveralTurnsBothSigns)
{
    EXPECT_EQ(fxCos(0), 65536);
    EXPECT_EQ(fxSin(0), 0);
    // 102943 is pi / 2 in 16.16, rounded down from 102943.7.
    EXPECT_NEAR(real(fxSin(102943)), 1.0, 2 / kOne);
    EXPECT_NEAR(real(fxSin(-102943)), -1.0, 2 / kOne);
    for (int64_t a = -30 * 65536; a <= 30 * 65536; a += 977) {
        const double angle = double(a) / kOne;
        EXPECT_NEAR(real(fxSin(Fixed(a))), std::sin(angle), 2e-4) << angle;
        EXPECT_NEAR(real(fxCos(Fixed(a))), std::cos(angle), 2e-4) << angle;
    }
    // The 2 pi wrap: one turn later is the same value.
    for (Fixed a : {0, 1000, 102943, 205887, 300000, 411773})
        EXPECT_EQ(fxSin(a + 411774), fxSin(a)) << a;
    // Far angles are reduced by whole turns of 411774 units (2 pi in 16.16),
    // not of the true 2 pi: thousands of turns away the two part.
    const double reduced = double(0x7FFFFFFF % 411774) / kOne;
    // 0x7FFFFFFF is 5215 turns of 411774 plus 82237 units, about 1.255 radians. Each such turn is
    // some 0.83 units short of 2 pi, which adds up to about 0.066 radians here, far more than the
    // tolerance.
    EXPECT_NEAR(real(fxSin(0x7FFFFFFF)), std::sin(reduced), 2e-4);
    EXPECT_NEAR(real(fxSin(-0x7FFFFFFF)), -std::sin(reduced), 2e-4);
    // 0x80000001 is -0x7FFFFFFF, and cosine is even, so the expected value keeps its sign where
    // the sine above flips.
    EXPECT_NEAR(real(fxCos(int32_t(0x80000001u))), std::cos(reduced), 2e-4);
}

TEST(DFFixedPower, GammaCurve)
{
    EXPECT_EQ(fxPow(0x8000, 0x10000), 0x8000);
    EXPECT_EQ(fxPow(0x8000, 0x20000), 0x4000);
    EXPECT_EQ(fxPow(0x10000, 0x30000), 0x10000);
    EXPECT_EQ(fxPow(0, 0x10000), 0);
    // The absolute part of the tolerance governs small results, the relative part adds up to
    // another 0.01 near 1.0.
    for (Fixed x = 64; x < 65536; x += 1237)
        for (double g : {0.5, 1.0, 1.8, 2.2, 3.0}) {
            const double expected = std::pow(real(x), g);
            EXPECT_NEAR(real(fxPow(x, Fixed(g * kOne))), expected, 0.01 + expected * 0.01) << real(x) << "^" << g;
        }
}

} // namespace
