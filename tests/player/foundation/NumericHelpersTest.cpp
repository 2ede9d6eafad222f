// NaN and infinity tests, rounding helpers, saturating conversions, integer
// mixing, powers of two, hex digits and the fast random generator.
#include "player/foundation/numeric/FloatingPointHelpers.h"
#include "player/foundation/numeric/HexDigits.h"
#include "player/foundation/numeric/IntegerMixing.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/numeric/TRandomFast.h"
#include "player/foundation/platform/ElapsedClock.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

double fromBits(uint64_t bits) {
    return std::bit_cast<double>(bits);
}

TEST(FloatingPointHelpers, SpecialValuesHaveTheirBits) {
    EXPECT_EQ(std::bit_cast<uint64_t>(quietNaN()), 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(std::bit_cast<uint64_t>(positiveInfinity()), 0x7FF0000000000000ull);
    EXPECT_TRUE(std::isnan(quietNaN()));
    EXPECT_TRUE(std::isinf(positiveInfinity()));
}

TEST(FloatingPointHelpers, NaNAndInfinityTests) {
    struct Case {
        uint64_t bits;
        bool isNaN;
        int sign;
    };
    const Case cases[] = {
        {0x7FF0000000000000ull, false, 1},   // +Infinity
        {0xFFF0000000000000ull, false, -1},  // -Infinity
        {0x7FF8000000000000ull, true, 0},    // quiet NaN
        {0x7FF0000000000001ull, true, 0},    // signalling NaN, lowest mantissa bit
        {0xFFFFFFFFFFFFFFFFull, true, 0},    // negative NaN
        {0x7FEFFFFFFFFFFFFFull, false, 0},   // largest finite
        {0x0000000000000000ull, false, 0},   // +0
        {0x8000000000000000ull, false, 0},   // -0
        {0x0000000000000001ull, false, 0},   // smallest subnormal
        {0x3FF0000000000000ull, false, 0},   // 1.0
    };
    for (const Case& c : cases) {
        const double v = fromBits(c.bits);
        EXPECT_EQ(isNaNDouble(v), c.isNaN) << std::hex << c.bits;
        EXPECT_EQ(isNaNDouble(v), static_cast<bool>(std::isnan(v))) << std::hex << c.bits;
        EXPECT_EQ(infinitySign(v), c.sign) << std::hex << c.bits;
    }
}

TEST(FloatingPointHelpers, Rounding) {
    struct Case {
        double x;
        double halfUp;
        double truncated;
    };
    const Case cases[] = {
        {2.5, 3.0, 2.0}, {-2.5, -2.0, -2.0}, {-2.7, -3.0, -2.0}, {2.7, 3.0, 2.0},
        {0.49, 0.0, 0.0}, {-0.5, 0.0, -0.0}, {1e300, 1e300, 1e300}, {-7.0, -7.0, -7.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roundHalfUp(c.x), c.halfUp) << c.x;
        EXPECT_EQ(truncateDouble(c.x), c.truncated) << c.x;
        EXPECT_EQ(std::signbit(truncateDouble(c.x)), std::signbit(c.truncated)) << c.x;
    }
    EXPECT_TRUE(std::signbit(truncateDouble(-0.5)));
}

TEST(FloatingPointHelpers, SafeFmod) {
    EXPECT_TRUE(std::isnan(safeFmod(5.0, 0.0)));
    EXPECT_TRUE(std::isnan(safeFmod(5.0, -0.0)));
    EXPECT_EQ(safeFmod(5.5, 2.0), 1.5);
    EXPECT_EQ(safeFmod(-5.5, 2.0), -1.5);
    EXPECT_EQ(safeFmod(5.5, -2.0), 1.5);
}

TEST(SaturatingConversion, BehavesLikeTheArmConversion) {
    struct Case {
        double v;
        int32_t truncated;
        int32_t rounded;
    };
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const Case cases[] = {
        {0.0, 0, 0},
        {-2.7, -2, -3},
        {2.5, 2, 2},
        {3.5, 3, 4},
        {-2.5, -2, -2},
        {2147483647.0, kMax, kMax},
        {2147483647.5, kMax, kMax},
        {2147483648.0, kMax, kMax},
        {-2147483648.0, kMin, kMin},
        {-2147483648.9, kMin, kMin},
        {-2147483649.0, kMin, kMin},
        {1e300, kMax, kMax},
        {-1e300, kMin, kMin},
        {HUGE_VAL, kMax, kMax},
        {-HUGE_VAL, kMin, kMin},
        {std::nan(""), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saturatingTruncateToInt32(c.v), c.truncated) << c.v;
        EXPECT_EQ(saturatingRoundToInt32(c.v), c.rounded) << c.v;
    }
}

// mixInt32 restated in 64-bit arithmetic with explicit reduction to 32 bits
// after every operation.
int64_t toInt32(int64_t v) {
    v &= 0xFFFFFFFFLL;
    return v >= 0x80000000LL ? v - 0x100000000LL : v;
}

int64_t referenceMixStep(int64_t x) {
    const int64_t shifted = toInt32(x * 8192);
    const int64_t arithmeticShift = x >= 0 ? x / 2097152 : -((-x + 2097151) / 2097152);
    return toInt32(toInt32(x ^ shifted) - arithmeticShift);
}

int32_t referenceMix(int32_t value) {
    int64_t x = referenceMixStep(value);
    const int64_t inner = toInt32(toInt32(toInt32(x * x) * 15731) + 789221);
    x = toInt32(x + (toInt32(x * inner + 1376312589) & 0x7FFFFFFF));
    return static_cast<int32_t>(referenceMixStep(x));
}

TEST(IntegerMixing, MatchesThe32BitDefinition) {
    const int32_t inputs[] = {0, 1, -1, 2, 71, 12345, -12345, 0x7FFFFFFF, INT32_MIN, 0x48000000, 0x12345678, -0x5A5A5A5A};
    for (int32_t v : inputs) {
        EXPECT_EQ(mixInt32(v), referenceMix(v)) << v;
    }
    uint32_t x = 0x12345u;
    for (int i = 0; i < 5000; ++i) {
        x = x * 1664525u + 1013904223u;
        EXPECT_EQ(mixInt32(static_cast<int32_t>(x)), referenceMix(static_cast<int32_t>(x)));
    }
}

TEST(IntegerMixing, NextPowerOfTwo) {
    struct Case {
        int n;
        int expected;
    };
    const Case cases[] = {{-5, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {1024, 1024}, {1025, 2048}, {1 << 30, 1 << 30}};
    for (const Case& c : cases) {
        EXPECT_EQ(nextPowerOfTwo(c.n), c.expected) << c.n;
    }
}

TEST(HexDigits, AllBytes) {
    for (int c = -128; c < 256; ++c) {
        const bool isDigit = c >= 0 && std::isxdigit(c);
        EXPECT_EQ(isHexDigit(c), isDigit) << c;
        if (isDigit) {
            const char text[2] = {static_cast<char>(c), 0};
            EXPECT_EQ(hexDigitValue(c), std::strtol(text, nullptr, 16)) << c;
        } else {
            EXPECT_EQ(hexDigitValue(c), -1) << c;
        }
    }
    for (int v = 0; v < 64; ++v) {
        const char digit = hexDigitChar(v);
        EXPECT_EQ(hexDigitValue(digit), v & 15) << v;
        EXPECT_FALSE(digit >= 'a' && digit <= 'f') << "upper case expected";
    }
}

TEST(HexDigits, DecodeHexPair) {
    struct Case {
        char hi;
        char lo;
        int result;
        uint8_t stored;
    };
    const Case cases[] = {
        {'G', '1', 0, 0xEE}, {'A', 'x', 1, 0xEE}, {'7', 'f', 2, 0x7F},
        {'F', 'F', 2, 0xFF}, {'0', '0', 2, 0x00}, {'a', 'B', 2, 0xAB}, {' ', 'x', 0, 0xEE},
    };
    for (const Case& c : cases) {
        uint8_t out = 0xEE;  // untouched unless a byte is decoded
        EXPECT_EQ(decodeHexPair(c.hi, c.lo, &out), c.result) << c.hi << c.lo;
        EXPECT_EQ(out, c.stored) << c.hi << c.lo;
    }
}

// The generator's specified steps, written out independently: a Galois shift
// register with taps 0x48000000, each state scrambled after multiplying by 71.
TEST(TRandomFast, ProducesTheShiftRegisterSequence) {
    const uint32_t seeds[] = {1u, 0x12345678u, 0x80000000u, 0xFFFFFFFFu, 4242u};
    for (uint32_t seed : seeds) {
        TRandomFast generator;
        generator.uValue = seed;
        generator.uXorMask = 0x48000000u;
        uint64_t state = seed;
        for (int i = 0; i < 1000; ++i) {
            state = (state % 2 == 1) ? ((state / 2) ^ 0x48000000u) : state / 2;
            const int32_t expected = referenceMix(static_cast<int32_t>(toInt32(static_cast<int64_t>(state) * 71))) & 0x7FFFFFFF;
            const int32_t got = generator.random();
            ASSERT_EQ(got, expected) << "seed " << seed << " step " << i;
            ASSERT_GE(got, 0);
        }
    }
}

uint64_t gFixedNanoseconds = 0;
uint64_t fixedSource() {
    return gFixedNanoseconds;
}

TEST(TRandomFast, SeedsFromTheElapsedClockWhenUnseeded) {
    ElapsedClock& clock = ElapsedClock::process();
    initElapsedClock();
    gFixedNanoseconds = (clock.startMicroseconds() + 777000) * 1000;
    clock.setSource(&fixedSource);

    TRandomFast generator;
    generator.seed();
    EXPECT_EQ(generator.uValue, 777u);
    EXPECT_EQ(generator.uXorMask, 0x48000000u);
    EXPECT_EQ(generator.uSequenceLength, 0x7FFFFFFFu);

    TRandomFast fresh;  // uValue 0: the first call seeds, then steps
    TRandomFast reference;
    reference.uValue = 777u;
    reference.uXorMask = 0x48000000u;
    EXPECT_EQ(fresh.random(), reference.random());
    EXPECT_EQ(fresh.uValue, reference.uValue);
    EXPECT_EQ(fresh.uSequenceLength, 0x7FFFFFFFu);

    clock.setSource(nullptr);
}

}  // namespace
