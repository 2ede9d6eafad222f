// Fixed-point trigonometry: the sine table, sine and cosine with angle
// reduction, the arctangent polynomial and atan2, checked against long double
// computations and the exact points of the table.
#include "player/foundation/numeric/FixedSineTable.h"
#include "player/foundation/numeric/FixedTrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;
constexpr int32_t kOne = 65536;  // 1.0 and 1 degree with 16 fraction bits

long double sinDegrees(long double degrees) {
    return sinl(degrees * kPi / 180.0L);
}

TEST(FixedSineTable, EveryEntryIsTheTruncatedSine) {
    for (size_t i = 0; i < kFixedSineTableSize; ++i) {
        const long double exact = sinDegrees(static_cast<long double>(i) / 4.0L) * 2147483648.0L;
        // The margin absorbs the long double's own rounding at exact values
        // (sin 30 degrees is 0.5).
        EXPECT_LE(static_cast<long double>(gFixedSineTable[i]), exact + 1e-6L) << "entry " << i;
        EXPECT_GT(static_cast<long double>(gFixedSineTable[i]) + 1.0L, exact + 1e-6L) << "entry " << i;
    }
    EXPECT_EQ(gFixedSineTable[360], 0x80000000u);
}

TEST(FixedTrig, ExactValuesAtTheTablePoints) {
    struct Case {
        int32_t angleDegrees;
        int32_t sine;
        int32_t cosine;
    };
    const Case cases[] = {
        {0, 0, kOne},        {90, kOne, 0},       {180, 0, -kOne},   {270, -kOne, 0},
        {360, 0, kOne},      {-90, -kOne, 0},     {-360, 0, kOne},   {720, 0, kOne},
        {30, kOne / 2, 56756}, {-180, 0, -kOne},  {450, kOne, 0},    {-720, 0, kOne},
    };
    // cos 30 degrees = 0.8660254 x 65536 = 56755.84, which rounds to 56756.
    for (const Case& c : cases) {
        EXPECT_EQ(fixedSinDeg(c.angleDegrees * kOne, 16, 16), c.sine) << "sin " << c.angleDegrees;
        EXPECT_EQ(fixedCosDeg(c.angleDegrees * kOne, 16, 16), c.cosine) << "cos " << c.angleDegrees;
    }
}

TEST(FixedTrig, QuarterDegreePointsRoundTheTableEntry) {
    // At a quarter-degree point no interpolation happens: the result is the
    // table entry (31 fraction bits) rounded to 16, halves up.
    for (int i = 0; i <= 360; ++i) {
        const long double entry = floorl(sinDegrees(i / 4.0L) * 2147483648.0L + 1e-6L);
        const int32_t expected = static_cast<int32_t>(floorl((entry + 16384.0L) / 32768.0L));
        EXPECT_EQ(fixedSinTableLookup(i * (kOne / 4), 16, 16), expected) << "quarter " << i;
    }
}

TEST(FixedTrig, InterpolatesLinearlyBetweenQuarterDegrees) {
    // With 20 fraction bits a quarter degree is 2^18 units; a third of the
    // way lands between entries and must lie a third of the way between
    // them (checked at 30 result bits, within the final rounding).
    const int32_t quarter = 1 << 18;
    for (int i : {0, 1, 47, 120, 200, 359}) {
        const int32_t offset = quarter / 3;
        const long double low = gFixedSineTable[i];
        const long double high = gFixedSineTable[i + 1];
        const long double expected = (low + (high - low) * offset / quarter) / 2.0L;
        const int32_t got = fixedSinTableLookup(i * quarter + offset, 20, 30);
        EXPECT_NEAR(static_cast<long double>(got), expected, 1.0L) << "quarter " << i;
    }
}

TEST(FixedTrig, SineAndCosineFollowTheTrueFunctionsEverywhere) {
    // Sweeps angles over several turns in both directions; table truncation
    // and quarter-degree interpolation stay within one unit of the result.
    for (int64_t angle = -3LL * 360 * kOne; angle <= 3LL * 360 * kOne; angle += 12345) {
        const long double degrees = static_cast<long double>(angle) / kOne;
        const long double s = sinDegrees(degrees) * kOne;
        const long double c = cosl(degrees * kPi / 180.0L) * kOne;
        EXPECT_NEAR(fixedSinDeg(static_cast<int32_t>(angle), 16, 16), s, 1.0L) << degrees;
        EXPECT_NEAR(fixedCosDeg(static_cast<int32_t>(angle), 16, 16), c, 1.0L) << degrees;
    }
}

TEST(FixedTrig, ExtremeAnglesReduceCorrectly) {
    const int32_t angles[] = {INT32_MIN, INT32_MIN + 1, INT32_MAX, -1, 1};
    for (int32_t angle : angles) {
        const long double degrees = static_cast<long double>(angle) / kOne;
        EXPECT_NEAR(fixedSinDeg(angle, 16, 16), sinDegrees(degrees) * kOne, 1.0L) << angle;
        EXPECT_NEAR(fixedCosDeg(angle, 16, 16), cosl(degrees * kPi / 180.0L) * kOne, 1.0L) << angle;
    }
}

TEST(FixedTrig, OtherFractionBitCounts) {
    struct Case {
        int angleBits;
        int resultBits;
    };
    const Case cases[] = {{0, 16}, {1, 8}, {2, 30}, {8, 12}, {20, 16}, {16, 0}};
    for (const Case& c : cases) {
        for (int degrees : {0, 17, 30, 45, 90, 123, 200, 300}) {
            const int32_t angle = degrees << c.angleBits;
            const long double scale = ldexpl(1.0L, c.resultBits);
            EXPECT_NEAR(fixedSinDeg(angle, c.angleBits, c.resultBits), sinDegrees(degrees) * scale,
                        1.0L + scale * 1e-5L)
                << degrees << " deg, bits " << c.angleBits << "/" << c.resultBits;
        }
    }
}

TEST(AtanPolynomial, FollowsTheArctangentOnZeroToOne) {
    // The ten-node polynomial is accurate to about 14 units of 2^-16 degree.
    for (int32_t t = 0; t <= kOne; t += 97) {
        const long double exact = atanl(static_cast<long double>(t) / kOne) * 180.0L / kPi * kOne;
        EXPECT_NEAR(atanDegPoly(t, 16, 16), exact, 14.0L) << t;
    }
    EXPECT_EQ(atanDegPoly(0, 16, 16), 0);
    EXPECT_EQ(atanDegPoly(kOne, 16, 16), 45 * kOne);
    // Input and output precision change only the scaling.
    EXPECT_NEAR(atanDegPoly(1 << 20, 20, 8), 45 * 256, 1);
    EXPECT_NEAR(atanDegPoly(1 << 24, 24, 24), 45 << 24, 1 << 12);
}

TEST(FixedAtan2, EdgeCases) {
    struct Case {
        int32_t y;
        int32_t x;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 0, 90 * kOne},       {5, 0, 90 * kOne},     {-5, 0, -90 * kOne},     {0, -1, 180 * kOne},
        {0, 1, 0},               {1, 1, 45 * kOne},     {-1, -1, -135 * kOne},   {1, -1, 135 * kOne},
        {-1, 1, -45 * kOne},     {-3, 0, -90 * kOne},   {0, INT32_MIN, 180 * kOne},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixedAtan2Deg(c.y, c.x, 16, 16), c.expected) << "(" << c.y << ", " << c.x << ")";
    }
}

TEST(FixedAtan2, FollowsAtan2AllAround) {
    // Polynomial error (14 units) plus the rounding of the 16.16 ratio
    // (half a unit of the ratio moves the angle by up to 28.6 units).
    for (int k = 0; k < 720; ++k) {
        const long double theta = (k - 359.5L) * kPi / 360.0L;
        const int32_t x = static_cast<int32_t>(lroundl(cosl(theta) * 100000.0L));
        const int32_t y = static_cast<int32_t>(lroundl(sinl(theta) * 100000.0L));
        const long double exact = atan2l(y, x) * 180.0L / kPi * kOne;
        const int32_t got = fixedAtan2Deg(y, x, 16, 16);
        EXPECT_NEAR(got, exact, 43.0L) << "(" << y << ", " << x << ")";
        EXPECT_GT(got, -180 * kOne);
        EXPECT_LE(got, 180 * kOne);
    }
}

TEST(FixedAtan2, MirrorsExactlyAcrossTheXAxis) {
    // The ratio rounds halves away from zero, so negating y negates the
    // angle exactly (a half-up rounding would not).
    const int32_t xs[] = {1, 3, 7, 1000, -3, -7, -1000};
    for (int32_t x : xs) {
        for (int32_t y = 1; y < 5000; y += 37) {
            EXPECT_EQ(fixedAtan2Deg(-y, x, 16, 16), -fixedAtan2Deg(y, x, 16, 16)) << y << ", " << x;
        }
    }
}

TEST(FixedAtan2, SteepAndExtremeVectors) {
    // A ratio beyond the 16.16 range saturates to 0x7FFFFFFF, whose
    // reciprocal rounds to 2 units: the angle is 90 degrees less atan(2^-15),
    // not the exact 90 degrees.
    const long double steep = (90.0L - atanl(2.0L / kOne) * 180.0L / kPi) * kOne;
    struct Case {
        int32_t y;
        int32_t x;
        long double expected;
    };
    const Case cases[] = {
        {INT32_MAX, 1, steep},
        {INT32_MIN, 1, -steep},
        {INT32_MIN, -1, steep - 180.0L * kOne},
        {INT32_MAX, -1, 180.0L * kOne - steep},
        {1, INT32_MAX, 0.0L},
        {INT32_MAX, INT32_MIN, atan2l(INT32_MAX, INT32_MIN) * 180.0L / kPi * kOne},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(fixedAtan2Deg(c.y, c.x, 16, 16), c.expected, 3.0L) << "(" << c.y << ", " << c.x << ")";
    }
    // 90 and 180 degrees come from 20 fraction bits, rounded.
    EXPECT_EQ(fixedAtan2Deg(1, 0, 16, 4), 90 * 16);
    EXPECT_EQ(fixedAtan2Deg(0, -1, 16, 22), 180 << 22);
}

}  // namespace
