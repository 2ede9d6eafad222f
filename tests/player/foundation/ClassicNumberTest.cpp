// The classic number routines: integer and decimal parsing of 8-bit and
// 16-bit text, booleans from text, integer and double printing, and the
// modular conversion of a number to a 32-bit integer.
#include "player/foundation/numeric/ClassicNumberParsing.h"
#include "player/foundation/numeric/ClassicNumberPrinting.h"
#include "player/foundation/numeric/WrappingArithmetic.h"

#include "OwnedText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// Named rather than anonymous: the sources of a test program are compiled
// together, and this file's helpers share names with its neighbours'.
namespace classic_number_test {

constexpr int32_t kUntouched = 0x5A5A5A5A;

std::vector<uint16_t> widened(const char* text) {
    std::vector<uint16_t> units;
    for (const char* p = text; *p; ++p) {
        units.push_back(static_cast<uint8_t>(*p));
    }
    units.push_back(0);
    return units;
}

std::string narrowed(const uint16_t* units) {
    std::string text;
    for (; *units; ++units) {
        EXPECT_LT(*units, 0x80) << "number text is ASCII";
        text.push_back(static_cast<char>(*units));
    }
    return text;
}

std::string printed(double value) {
    Owned<char> text(doubleToNewCString(value));
    return textOf(text.get());
}

struct IntegerCase {
    const char* text;
    int radix;
    bool strict;
    bool result;
    int32_t value;  // kUntouched: the out value is left alone
};

// Both widths read the same integers: leading spaces and one sign, digits of
// the radix, 32-bit wrap-around, and the stop rule of strict and lenient mode.
TEST(ClassicIntegerParsing, ReadsTheSameTableInBothWidths) {
    const IntegerCase cases[] = {
        {"  -12", 10, false, true, -12},
        {"\t\r\n+7", 10, true, true, 7},
        {"12abc", 10, false, true, 12},
        {"12abc", 10, true, false, kUntouched},
        {"12abc", 16, true, true, 0x12abc},
        {"", 10, false, false, kUntouched},
        {"-", 10, false, false, kUntouched},
        {"   ", 10, false, false, kUntouched},
        // No digit before the stop: the lenient reader stores what it has (0)
        // and still answers false.
        {"abc", 10, false, false, 0},
        {"-x", 10, false, false, 0},
        {"ff", 16, false, true, 255},
        {"FF", 16, false, true, 255},
        {"-fF", 16, false, true, -255},
        {"z", 36, false, true, 35},
        {"Z", 35, false, false, 0},
        {"101", 2, true, true, 5},
        {"102", 2, false, true, 2},
        {"5", 1, false, false, kUntouched},
        {"5", 37, false, false, kUntouched},
        {"7 ", 10, false, true, 7},
        // Accumulation wraps at 32 bits instead of saturating.
        {"4294967297", 10, false, true, 1},
        {"2147483648", 10, false, true, std::numeric_limits<int32_t>::min()},
        {"-2147483648", 10, false, true, std::numeric_limits<int32_t>::min()},
        {"ffffffff", 16, false, true, -1},
        {"-ffffffff", 16, false, true, 1},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" radix " + std::to_string(c.radix) + (c.strict ? " strict" : ""));
        int32_t value8 = kUntouched;
        EXPECT_EQ(parseIntegerRadix(c.text, &value8, c.radix, c.strict), c.result);
        EXPECT_EQ(value8, c.value);

        const std::vector<uint16_t> units = widened(c.text);
        int32_t value16 = kUntouched;
        EXPECT_EQ(parseIntegerRadix16(units.data(), &value16, c.radix, c.strict), c.result);
        EXPECT_EQ(value16, c.value);
    }
}

TEST(ClassicIntegerParsing, UnitsBeyondAsciiAreNoDigitsAndNullTextsFail) {
    // U+0131 and U+0661 (an Arabic-Indic one) end the number: a unit is never
    // cut to its low byte ('1' + 0x100) or taken as a digit of another script.
    const uint16_t text[] = {'4', 0x0131, '2', 0};
    int32_t value = kUntouched;
    EXPECT_TRUE(parseIntegerRadix16(text, &value, 10, false));
    EXPECT_EQ(value, 4);
    const uint16_t arabic[] = {0x0661, 0};
    EXPECT_FALSE(parseIntegerRadix16(arabic, &value, 10, true));
    EXPECT_EQ(value, 4);

    value = kUntouched;
    EXPECT_FALSE(parseIntegerRadix16(nullptr, &value, 10, false));
    EXPECT_FALSE(parseIntegerRadix(nullptr, &value, 10, false));
    EXPECT_EQ(value, kUntouched);
}

TEST(ClassicIntegerParsing, DigitValues) {
    EXPECT_EQ(digitValue36('0'), 0);
    EXPECT_EQ(digitValue36('9'), 9);
    EXPECT_EQ(digitValue36('a'), 10);
    EXPECT_EQ(digitValue36('Z'), 35);
    EXPECT_EQ(digitValue36('/'), -1);
    EXPECT_EQ(digitValue36(':'), -1);
    EXPECT_EQ(digitValue36('{'), -1);
    EXPECT_EQ(digitValue36(0x130), -1);
    EXPECT_EQ(hexDigitValue16('f'), 15);
    EXPECT_EQ(hexDigitValue16('F'), 15);
    EXPECT_EQ(hexDigitValue16('g'), -1);
    EXPECT_EQ(hexDigitValue16(0xFF21), -1) << "fullwidth A is no hexadecimal digit";
}

TEST(ClassicIntegerParsing, SpaceAndSignHelpersMoveThePosition) {
    const char* text = " \t\r\n-5";
    const char* p = skipNumberSpaces(text);
    EXPECT_EQ(p, text + 4);
    EXPECT_TRUE(parseNumberSign(&p));
    EXPECT_EQ(*p, '5');
    EXPECT_FALSE(parseNumberSign(&p)) << "no sign: the position stays";
    EXPECT_EQ(*p, '5');

    const std::vector<uint16_t> units = widened("\v+5");
    const uint16_t* q = skipNumberSpaces(units.data());
    EXPECT_EQ(q, units.data()) << "a vertical tab is not skipped";
    ++q;
    EXPECT_FALSE(parseNumberSign16(&q));
    EXPECT_EQ(*q, '5');
}

struct DoubleCase {
    const char* text;
    bool strict;
    bool result;
    double value;
};

TEST(ClassicDecimalParsing, ReadsTheEdgeTable) {
    constexpr double kUntouchedValue = -12345.0;
    const DoubleCase cases[] = {
        {"1.5e3", true, true, 1500.0},
        {".5", true, true, 0.5},
        {"-.5", true, true, -0.5},
        {"5.", true, true, 5.0},
        {".", false, false, kUntouchedValue},
        {"", false, false, kUntouchedValue},
        {"+", false, false, kUntouchedValue},
        {"-e5", false, false, kUntouchedValue},
        {"1e", true, true, 1.0},
        {"1e+", true, true, 1.0},
        {"1E+2", true, true, 100.0},
        {"25e-2", true, true, 0.25},
        {"12px", true, false, kUntouchedValue},
        {"12px", false, true, 12.0},
        {"Infinity", false, false, kUntouchedValue},
        {"NaN", false, false, kUntouchedValue},
        {" \t\r\n-2.5", true, true, -2.5},
        {"0.1", true, true, 0.1},
        {"007", true, true, 7.0},
        {"1.5 ", true, false, kUntouchedValue},
        {"1e400", true, true, std::numeric_limits<double>::infinity()},
        {"1e-400", true, true, 0.0},
        {"1e-99999999999", true, true, 0.0},
        // Zero digits scaled past the double range add nothing (not 0 x inf).
        {"0e600", true, true, 0.0},
        {"10e400", true, true, std::numeric_limits<double>::infinity()},
        {"-0.0e999", true, true, -0.0},
    };
    for (const DoubleCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"" + (c.strict ? " strict" : ""));
        double value = kUntouchedValue;
        EXPECT_EQ(parseDouble(c.text, &value, c.strict), c.result);
        EXPECT_EQ(value, c.value);
    }
    double value = kUntouchedValue;
    EXPECT_FALSE(parseDouble(nullptr, &value, false));
    EXPECT_EQ(value, kUntouchedValue);
}

TEST(ClassicDecimalParsing, DigitsAreScaledOneByOneAndSummed) {
    // Each digit is scaled by its own power of ten and the terms are added
    // from the left, so the value is the rounded sum, not the correctly
    // rounded decimal: 0.3 + 0.0 + ... and 1 + 0.1 land where the sums land.
    double value = 0.0;
    ASSERT_TRUE(parseDouble("0.7", &value, true));
    EXPECT_EQ(value, 7.0 / 10.0);
    ASSERT_TRUE(parseDouble("1.1", &value, true));
    EXPECT_EQ(value, 1.0 + 1.0 / 10.0);
    ASSERT_TRUE(parseDouble("123.45", &value, true));
    EXPECT_EQ(value, (((100.0 + 20.0) + 3.0) + 4.0 / 10.0) + 5.0 / 100.0);
}

TEST(ClassicDecimalParsing, ScaleByPowerOfTenSquaresTheBase) {
    EXPECT_EQ(scaleByPowerOfTen(3, 1.5), 1500.0);
    EXPECT_EQ(scaleByPowerOfTen(-3, 1500.0), 1.5);
    EXPECT_EQ(scaleByPowerOfTen(0, 2.5), 2.5);
    EXPECT_EQ(scaleByPowerOfTen(-1, 1.0), 0.1);
    // 10^23 is built as 10 × 100 × 10^4 × 10^16: the product rounds to the
    // double nearest 1e23.
    EXPECT_EQ(scaleByPowerOfTen(23, 1.0), 1e23);
    // 10^-23 divides by the same factors one after another.
    EXPECT_EQ(scaleByPowerOfTen(-23, 1.0), 1.0 / 10.0 / 100.0 / 1e4 / 1e16);
    EXPECT_EQ(scaleByPowerOfTen(400, 1.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ(scaleByPowerOfTen(-400, 1.0), 0.0);
    EXPECT_EQ(scaleByPowerOfTen(std::numeric_limits<int>::min(), 1.0), 0.0);
}

TEST(ClassicBooleanParsing, NumbersThenTheWordsTrueAndYes) {
    const struct {
        const char* text;
        bool value;
    } cases[] = {
        {"1", true},     {"-2", true}, {"0", false},    {"0.0", false},  {" 0e5", false}, {"2px", true},
        {"TRUE", true},  {"Yes", true}, {"yes", true},  {"no", false},   {"truex", false}, {"tru", false},
        {"", false},     {" true", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseBoolean(c.text), c.value) << '"' << c.text << '"';
    }
    EXPECT_FALSE(parseBoolean(nullptr));
}

TEST(ClassicIntegerPrinting, EveryRadixWithASignAndTheMostNegativeInt) {
    const struct {
        int value;
        int radix;
        const char* text;
    } cases[] = {
        {0, 10, "0"},
        {0, 2, "0"},
        {42, 10, "42"},
        {-7, 10, "-7"},
        {255, 16, "ff"},
        {-10, 2, "-1010"},
        {35, 36, "z"},
        {-1, 16, "-1"},
        {std::numeric_limits<int>::max(), 10, "2147483647"},
        {std::numeric_limits<int>::min(), 10, "-2147483648"},
        {std::numeric_limits<int>::min(), 16, "-80000000"},
        {std::numeric_limits<int>::min(), 2, "-10000000000000000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " radix " + std::to_string(c.radix));
        Owned<char> text(intToNewCString(c.value, c.radix));
        EXPECT_EQ(textOf(text.get()), c.text);

        uint16_t units[kIntTextCapacity];
        ASSERT_TRUE(intToUtf16(c.value, units, c.radix));
        EXPECT_EQ(narrowed(units), c.text);
    }
}

TEST(ClassicIntegerPrinting, RadicesOutsideTwoToThirtySixGiveNothing) {
    EXPECT_EQ(intToNewCString(5, 1), nullptr);
    EXPECT_EQ(intToNewCString(5, 37), nullptr);
    uint16_t units[kIntTextCapacity] = {'x', 0};
    EXPECT_FALSE(intToUtf16(5, units, 0));
    EXPECT_FALSE(intToUtf16(5, units, 37));
    EXPECT_EQ(units[0], 'x') << "the buffer is untouched";
}

TEST(ClassicDoublePrinting, SpecialValuesAndIntegers) {
    EXPECT_EQ(printed(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(printed(std::numeric_limits<double>::infinity()), "Infinity");
    EXPECT_EQ(printed(-std::numeric_limits<double>::infinity()), "-Infinity");
    EXPECT_EQ(printed(42.0), "42");
    EXPECT_EQ(printed(-7.0), "-7");
    EXPECT_EQ(printed(0.0), "0");
    EXPECT_EQ(printed(-0.0), "0");
    EXPECT_EQ(printed(2147483647.0), "2147483647");
    EXPECT_EQ(printed(-2147483647.0), "-2147483647");
}

TEST(ClassicDoublePrinting, FifteenSignificantDigitsInEveryLayout) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},
        {0.1, "0.1"},
        {1.5, "1.5"},
        {2.25, "2.25"},
        {-1.5, "-1.5"},
        {123.456, "123.456"},
        // Beyond the 32-bit range integers take the general path.
        {1e10, "10000000000"},
        {-2147483648.0, "-2147483648"},
        {4294967296.5, "4294967296.5"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1e+15"},
        {1e21, "1e+21"},
        {-1e100, "-1e+100"},
        {1.2345678901234568e20, "1.23456789012346e+20"},
        // The largest double is divided by squared powers of ten (10^4, 10^16,
        // then the inexact squares 10^32 and 10^256): the scaled mantissa
        // comes out as 1.7976931348623146, so the classic text ends in 1, not
        // in the 2 of correct rounding.
        {1.7976931348623157e308, "1.79769313486231e+308"},
        // Only 15 digits, rounded half up on the 16th.
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {0.1 + 0.2, "0.3"},
        {-0.1 - 0.2, "-0.3"},
        {1234.5678901234567, "1234.56789012346"},
        // Fixed notation down to a decimal exponent of -5, exponent form below.
        {0.0001234, "0.0001234"},
        {0.00001, "0.00001"},
        {0.000015, "0.000015"},
        {0.000001, "1e-6"},
        {-0.000001, "-1e-6"},
        {2.5e-7, "2.5e-7"},
        {1.5e-300, "1.5e-300"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printed(c.value), c.text) << "value " << c.value;
    }
}

TEST(ClassicDoublePrinting, ACarryOutOfTheFirstDigit) {
    // Fifteen 9s rounded up: in fixed notation the placeholder before the
    // first digit takes the carry; in exponent form the mantissa becomes 1 and
    // the exponent grows, and a minus sign stays in front.
    EXPECT_EQ(printed(999999999999999.9), "1000000000000000");
    EXPECT_EQ(printed(99.99999999999999), "100");
    EXPECT_EQ(printed(0.09999999999999999), "0.1");
    EXPECT_EQ(printed(0.9999999999999999), "1");
    EXPECT_EQ(printed(9.999999999999999e22), "1e+23");
    EXPECT_EQ(printed(-9.999999999999999e22), "-1e+23");
    EXPECT_EQ(printed(9.9999999999999995e-7), "1e-6");
}

TEST(ClassicDoublePrinting, SixteenBitTextIsTheSameText) {
    const double values[] = {0.0,       42.0,    -7.5, 0.1, 1e21, 1e-7, 1.0 / 3.0, std::nan(""), -1e300,
                             -5e-324, -1.7976931348623157e308};
    for (double value : values) {
        uint16_t units[kNumberTextCapacity];
        formatNumber16(value, units, 0, kClassicPrecision);
        EXPECT_EQ(narrowed(units), printed(value));
    }
    // Fewer significant digits round earlier.
    uint16_t units[kNumberTextCapacity];
    formatNumber16(2.0 / 3.0, units, 0, 3);
    EXPECT_EQ(narrowed(units), "0.667");
    formatNumber16(123456.0 + 0.5, units, 0, 3);
    EXPECT_EQ(narrowed(units), "1.23e+5");
}

TEST(ClassicNumberBuildingBlocks, RoundingDigitsAndWidening) {
    EXPECT_EQ(roundHalfAway(2.5), 3);
    EXPECT_EQ(roundHalfAway(-2.5), -3);
    EXPECT_EQ(roundHalfAway(2.4999), 2);
    EXPECT_EQ(roundHalfAway(-0.5), -1);
    EXPECT_EQ(roundHalfAway(-0.49), 0);

    double x = 3.25;
    EXPECT_EQ(takeLeadingDigit(&x), 3);
    EXPECT_EQ(takeLeadingDigit(&x), 2);
    EXPECT_EQ(takeLeadingDigit(&x), 5);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(takeLeadingDigit(&x), 0) << "once exhausted every digit is 0";

    uint16_t units[8];
    widenAscii("1e+5", units);
    EXPECT_EQ(unitsOf(units), (std::vector<uint16_t>{'1', 'e', '+', '5'}));
}

TEST(ClassicDoubleToInt32, TruncatesAndWrapsModuloTwoToThe32nd) {
    const struct {
        double value;
        int32_t result;
    } cases[] = {
        {4294967297.0, 1},
        {-1.0, -1},
        {2147483648.0, std::numeric_limits<int32_t>::min()},
        {-2147483649.0, std::numeric_limits<int32_t>::max()},
        {4294967295.0, -1},
        {-4294967296.0, 0},
        {3.9, 3},
        {-3.9, -3},
        {-0.5, 0},
        // 1e300 is a multiple of 2^32 (its binary exponent is far above 32).
        {1e300, 0},
        {4503599627370501.0, 5},  // 2^52 + 5
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classicDoubleToInt32(c.value), c.result) << "value " << c.value;
    }
}

}  // namespace classic_number_test
