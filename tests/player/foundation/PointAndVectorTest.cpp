// Fixed-point products and quotients, vector lengths, point operations and
// the colour helpers.
#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRGB.h"
#include "player/foundation/geometry/VectorLength.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

void PrintTo(const SPOINT& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}

namespace {

constexpr int32_t kOne = 0x10000;

TEST(FixedPoint, MultiplyRoundsHalvesUp) {
    struct Case {
        int32_t p;
        int32_t q;
        int32_t expected;
    };
    const Case cases[] = {
        {kOne, kOne, kOne},
        {3 * kOne, 7, 21},
        {kOne / 2, 3, 2},      // 1.5 rounds up
        {kOne / 2, -3, -1},    // -1.5 rounds up too
        {kOne / 2, 1, 1},      // 0.5 -> 1
        {kOne / 2, -1, 0},     // -0.5 -> 0
        {0x7FFFFFFF, 0x7FFFFFFF, static_cast<int32_t>(0xFFFF0000u)},  // truncated to 32 bits
        {INT32_MIN, kOne, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixedMul(c.p, c.q), c.expected) << c.p << " x " << c.q;
        // Rounding to nearest with halves up, computed independently.
        const long double exact = static_cast<long double>(c.p) * c.q / 65536.0L;
        const int64_t reference = static_cast<int64_t>(floorl(exact + 0.5L));
        EXPECT_EQ(fixedMul(c.p, c.q), static_cast<int32_t>(static_cast<uint32_t>(reference)));
    }
}

TEST(FixedPoint, DivideRoundsToNearestAndSaturates) {
    struct Case {
        int32_t n;
        int32_t d;
        int32_t expected;
    };
    const Case cases[] = {
        {1, 1, kOne},
        {1, 3, 21845},          // 0.33333 x 65536 = 21845.33
        {2, 3, 43691},          // 43690.67
        {-2, 3, -43691},        // symmetric for negative quotients
        {1, -3, -21845},
        {1, 131072, 1},         // 0.5 unit rounds away from zero
        {-1, 131072, -1},
        {1, 131073, 0},
        {0x8000, 1, 0x7FFFFFFF},   // 32768.0 does not fit
        {-0x8000, 1, INT32_MIN},   // -32768.0 does
        {-0x8001, 1, INT32_MIN},
        {INT32_MIN, -1, 0x7FFFFFFF},
        {5, 0, 0},                 // the original divide gives 0 for d = 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixedDiv(c.n, c.d), c.expected) << c.n << " / " << c.d;
    }
    // Every in-range quotient is within half a unit of the exact one.
    for (int32_t n = -1000; n <= 1000; n += 7) {
        for (int32_t d : {1, 3, 7, 100, -9, 65535}) {
            const long double exact = static_cast<long double>(n) * 65536.0L / d;
            EXPECT_LE(fabsl(fixedDiv(n, d) - exact), 0.5L) << n << " / " << d;
        }
    }
}

TEST(VectorLength, TableIsTheRoundedRoot) {
    for (size_t i = 0; i <= 64; ++i) {
        const long double exact = 1048576.0L * sqrtl(1.0L + (i / 64.0L) * (i / 64.0L));
        EXPECT_EQ(gVectorLengthTable[i], static_cast<int32_t>(floorl(exact + 0.5L))) << i;
    }
    EXPECT_EQ(gVectorLengthTable[65], gVectorLengthTable[64]);
}

TEST(VectorLength, ExactCases) {
    struct Case {
        int32_t x;
        int32_t y;
        int32_t expected;
    };
    const Case cases[] = {
        {3, 4, 5}, {-4, 3, 5}, {0, -7, 7}, {0, 0, 0}, {-9, 0, 9}, {30000, 40000, 50000}, {6, 8, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixedVectorLength(c.x, c.y), c.expected) << c.x << ", " << c.y;
    }
    // A diagonal reads the ratio-1.0 entry and its repeated neighbour.
    for (int32_t x : {1, 100, 12345, -777, 1000000}) {
        EXPECT_EQ(fixedVectorLength(x, x), fixedMul(std::abs(x), gVectorLengthTable[64] >> 4)) << x;
    }
}

TEST(VectorLength, FollowsTheEuclideanLength) {
    // Table interpolation over 1/64 steps stays within about 5e-5 relative.
    for (int32_t x = -20000; x <= 20000; x += 1237) {
        for (int32_t y = -20000; y <= 20000; y += 1511) {
            const long double exact = hypotl(x, y);
            EXPECT_NEAR(fixedVectorLength(x, y), exact, 1.0L + exact * 1e-4L) << x << ", " << y;
        }
    }
}

TEST(VectorLength, SetLength) {
    struct Case {
        SPOINT v;
        int32_t length;
        SPOINT expected;
    };
    const Case cases[] = {
        {{3, 4}, 10, {6, 8}},
        {{-3, 4}, 5, {-3, 4}},
        {{0, -2}, 7, {0, -7}},
        {{3, 4}, 0, {0, 0}},
        {{0, 0}, 10, {0, 0}},           // no direction: unchanged
        {{1, 1}, 3, {2, 2}},            // 3 / sqrt 2 = 2.12 each way
        {{100000, 0}, 3, {3, 0}},       // squared length beyond 32 bits: fixed path
        {{100000, 100000}, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SPOINT v = c.v;
        vectorSetLength(&v, c.length);
        EXPECT_EQ(v, c.expected) << c.v.x << ", " << c.v.y << " -> " << c.length;
    }
    // On the fixed path the 16.16 factor len / |v| carries half a unit of
    // rounding, which x = 100000 magnifies to 0.76; with the final rounding
    // the point lands within 1.3 of the exact one.
    SPOINT v{100000, 100000};
    vectorSetLength(&v, 1000);
    EXPECT_NEAR(v.x, 1000.0 / std::sqrt(2.0), 0.5 + 100000.0 / 131072.0);
    EXPECT_NEAR(v.y, 1000.0 / std::sqrt(2.0), 0.5 + 100000.0 / 131072.0);
}

TEST(Point, Distances) {
    struct Case {
        SPOINT p;
        SPOINT q;
        int32_t approx;
        int32_t exact;
    };
    const Case cases[] = {
        {{0, 0}, {3, 4}, 3 + 4 - 1, 5},
        {{10, 10}, {4, 2}, 6 + 8 - 3, 10},
        {{-5, 0}, {5, 0}, 10, 10},
        {{7, 7}, {7, 7}, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pointApproxDistance(&c.p, &c.q), c.approx);
        EXPECT_EQ(pointApproxDistance(&c.q, &c.p), c.approx);
        EXPECT_EQ(pointDistance(&c.p, &c.q), c.exact);
    }
}

TEST(Point, AngleAndPolar) {
    const SPOINT origin{0, 0};
    struct Case {
        SPOINT p;
        int32_t degrees;
    };
    const Case cases[] = {{{10, 0}, 0}, {{0, 10}, 90}, {{-10, 0}, 180}, {{0, -10}, -90}, {{5, 5}, 45}, {{-5, -5}, -135}};
    for (const Case& c : cases) {
        EXPECT_EQ(pointAngle(&c.p, &origin), c.degrees * kOne);
    }
    const SPOINT center{100, -50};
    struct PolarCase {
        int32_t radius;
        int32_t degrees;
        SPOINT expected;
    };
    const PolarCase polar[] = {
        {20, 0, {120, -50}}, {20, 90, {100, -30}}, {20, 180, {80, -50}}, {20, -90, {100, -70}}, {20, 30, {117, -40}},
    };
    for (const PolarCase& c : polar) {
        SPOINT out;
        pointFromPolar(&out, c.radius, c.degrees * kOne, &center);
        EXPECT_EQ(out, c.expected) << c.degrees;
    }
}

TEST(Colour, ScaleChannels) {
    EXPECT_EQ(colorScaleChannels(0xFF010203u, 128) >> 24, 128u);
    EXPECT_EQ(colorScaleChannels(0x01000000u, 128), 0x01000000u);
    struct Case {
        int32_t factor;
        uint32_t colour;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0xFFFFFFFFu, 0}, {256, 0xFFFFFFFFu, 0}, {255, 0x12345678u, 0x12345678u}, {-1, 0x12345678u, 0x12345678u},
        {128, 0xFF010080u, 0x80010040u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colorScaleChannels(c.colour, c.factor), c.expected) << c.factor;
    }
    // Each channel is v x f / 255 rounded to nearest, halves up.
    for (uint32_t f = 1; f < 255; f += 3) {
        for (uint32_t v = 0; v < 256; ++v) {
            const uint32_t colour = v << 24 | v << 16 | (255 - v) << 8 | (v / 2);
            auto scaled = [f](uint32_t c) { return (2 * c * f + 255) / 510; };
            const uint32_t expected =
                scaled(v) << 24 | scaled(v) << 16 | scaled(255 - v) << 8 | scaled(v / 2);
            ASSERT_EQ(colorScaleChannels(colour, static_cast<int32_t>(f)), expected) << f << " " << v;
        }
    }
}

TEST(Colour, UnpremultiplyTable) {
    EXPECT_EQ(gUnpremultiplyTable[0], 0u);
    EXPECT_EQ(gUnpremultiplyTable[1], 0xFF00u);
    for (uint32_t a = 2; a < 256; ++a) {
        EXPECT_EQ(gUnpremultiplyTable[a], static_cast<uint32_t>(std::floor(65280.0 / a))) << a;
    }
}

TEST(Colour, Unpremultiply) {
    struct Case {
        uint32_t colour;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x80800000u, 0x80FF0000u},
        {0x00000000u, 0x00000000u},
        {0xFF123456u, 0xFF123456u},
        {0x00102030u, 0x00000000u},  // alpha 0 clears the channels
        // Not premultiplied (red above alpha): saturates at 255 instead of
        // spilling into alpha.
        {0x01FF0000u, 0x01FF0000u},
        {0x40FF80FFu, 0x40FFFFFFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colorUnpremultiply(c.colour), c.expected) << std::hex << c.colour;
    }
    // Premultiplied colours come back close to v x 255 / alpha: the table's
    // truncated factor loses up to v / 256 and the final shift rounds.
    for (uint32_t a = 1; a < 255; ++a) {
        for (uint32_t v = 0; v <= a; ++v) {
            const uint32_t result = colorUnpremultiply(a << 24 | v << 16 | v << 8 | v);
            const double exact = v * 255.0 / a;
            ASSERT_EQ(result >> 24, a);
            const double channel = static_cast<double>((result >> 16) & 0xFF);
            ASSERT_GE(channel, exact - 1.5) << a << " " << v;
            ASSERT_LE(channel, exact + 0.5) << a << " " << v;
            ASSERT_EQ((result >> 16) & 0xFF, result & 0xFF);
        }
    }
}

}  // namespace
