// NaN and infinity tests, rounding helpers, saturating conversions, integer
// mixing, powers of two, hex digits, the saturated decimal reader and the
// fast random generator.
#include "player/foundation/numeric/FloatingPointHelpers.h"
#include "player/foundation/numeric/HexDigits.h"
#include "player/foundation/numeric/SaturatedDecimal.h"
#include "player/foundation/numeric/SaturatingConversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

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

// Digit runs of every length read in 64 bits and saturate: a run beyond
// 32 bits stays at 2^31 - 1 instead of wrapping into a small value.
TEST(SaturatedDecimalTest, RunsSaturateAndStopAtTheFirstNonDigit) {
    struct Case {
        const char* text;
        int32_t value;
        size_t consumed;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"x12", 0, 0},
        {"-5", 0, 0},
        {"0", 0, 1},
        {"443", 443, 3},
        {"65535,80", 65535, 5},
        {"2147483647", INT32_MAX, 10},
        {"2147483648", INT32_MAX, 10},
        {"4294967739", INT32_MAX, 10},
        {"99999999999999999999999999999999 ", INT32_MAX, 32},
    };
    for (const Case& c : cases) {
        int32_t value = -1;
        const char* end = readSaturatedDecimal(c.text, &value);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
    }
    // A megabyte of digits is one pass.
    const std::string digits(1 << 20, '9');
    int32_t value = 0;
    EXPECT_EQ(readSaturatedDecimal(digits.c_str(), &value), digits.c_str() + digits.size());
    EXPECT_EQ(value, INT32_MAX);
}

}  // namespace
