// The decimal and radix parsers: the tables of texts in both widths, the two
// settings of the legacy digit scan, white space, and exact rounding of
// power-of-two radices.
#include "tests/support/vmcore/SpecialDoubles.h"
#include "tests/vm/values/TextUnits.h"

#include "vm/values/numbers/NumberParsing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

namespace tolvane {
namespace {

using testing::view;
using testing::widen;

using special_doubles::kInf;
using special_doubles::kNaN;

// kWhole asks that the text as a whole be a number, kPrefix only that it begin with one: "12px"
// fails in the first and gives 12 in the second.
enum Mode { kPrefix, kWhole };

// The text is a std::string, not a C string, because some cases carry a NUL in the middle.
struct DecimalCase {
    std::string text;
    Mode mode;
    bool ok;
    double expected;  // when ok
};

std::ostream& operator<<(std::ostream& out, const DecimalCase& c)
{
    return out << '"' << c.text << "\" " << (c.mode == kWhole ? "whole" : "prefix");
}

// Runs one case as 8-bit and as 16-bit text, since both widths must give the same answer. A failed
// ASSERT leaves only this function, so a caller's second call with the other scan setting still
// runs.
void expectParses(const DecimalCase& c, bool stopsAtEnd)
{
    const std::vector<uint16_t> wide = widen(c.text);
    const CodeUnitView views[] = {CodeUnitView::latin1(c.text), view(wide)};
    for (const CodeUnitView& text : views) {
        // No case expects 12345, so a parser that reports success without storing a result is
        // caught below.
        double value = 12345;
        const bool ok = stringToDouble(text, &value, c.mode == kWhole, stopsAtEnd);
        const char* width = text.is16Bit() ? "16-bit" : "8-bit";
        ASSERT_EQ(ok, c.ok) << c << ' ' << width;
        if (!ok)
            continue;
        EXPECT_EQ(value, c.expected) << c << ' ' << width;
        // Zero and negative zero compare equal, so only the sign bit tells "-0" from "0".
        EXPECT_EQ(std::signbit(value), std::signbit(c.expected)) << c << ' ' << width << ": sign";
    }
}

class DecimalParsing : public ::testing::TestWithParam<DecimalCase> {};

// Cases that read the same with the compatibility bit set or clear.
TEST_P(DecimalParsing, ReadsUnderBothScanSettings)
{
    expectParses(GetParam(), true);
    expectParses(GetParam(), false);
}

// Empty or blank text is 0 as a whole but no number as a prefix. A dangling "1e" or "1e+" reads as
// 1, whereas "1e-" fails in both modes. The NUL literals are split because "\034" would be read as
// one octal escape, and their length of 5 is passed so that the string does not end at the NUL;
// parsing does end there, giving 12. In "1e-4294967295" the exponent digits wrap to -1, which the
// minus sign turns into 1, hence 10.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalParsing,
    ::testing::Values(
        DecimalCase{"", kWhole, true, 0}, DecimalCase{"", kPrefix, false, 0}, DecimalCase{" \t\n ", kWhole, true, 0},
        DecimalCase{" \t\n ", kPrefix, false, 0}, DecimalCase{" -12.5e+2 ", kWhole, true, -1250},
        DecimalCase{" -12.5e+2 ", kPrefix, true, -1250}, DecimalCase{"1e", kWhole, true, 1},
        DecimalCase{"1e+", kWhole, true, 1}, DecimalCase{"1e-", kWhole, false, 0}, DecimalCase{"1e-", kPrefix, false, 0},
        DecimalCase{"1ex", kWhole, false, 0}, DecimalCase{"1ex", kPrefix, true, 1}, DecimalCase{".5", kWhole, true, 0.5},
        DecimalCase{"5.", kWhole, true, 5}, DecimalCase{".", kWhole, false, 0}, DecimalCase{"-", kPrefix, false, 0},
        DecimalCase{"+.5e-3", kWhole, true, 0.0005}, DecimalCase{"-0", kWhole, true, -0.0},
        DecimalCase{"0.1", kWhole, true, 0.1}, DecimalCase{"1E3", kWhole, true, 1000},
        DecimalCase{"Infinity", kWhole, true, kInf}, DecimalCase{"-Infinity", kWhole, true, -kInf},
        DecimalCase{"+Infinity", kPrefix, true, kInf}, DecimalCase{"Infinity ", kWhole, true, kInf},
        DecimalCase{"Infinity abc", kWhole, true, kInf}, DecimalCase{"Infinityx", kPrefix, false, 0},
        DecimalCase{"infinity", kPrefix, false, 0}, DecimalCase{"Infinit", kPrefix, false, 0},
        DecimalCase{std::string("12\0" "34", 5), kWhole, true, 12}, DecimalCase{std::string("1e2\0" "5", 5), kWhole, true, 100},
        DecimalCase{"12px", kWhole, false, 0}, DecimalCase{"12px", kPrefix, true, 12},
        DecimalCase{"0x1F", kWhole, false, 0}, DecimalCase{"1e5x", kPrefix, true, 1e5},
        DecimalCase{"1e400", kWhole, true, kInf}, DecimalCase{"-1e400", kWhole, true, -kInf},
        DecimalCase{"1e-400", kWhole, true, 0}, DecimalCase{"00000000000000000000000000001.5", kWhole, true, 1.5},
        // The exponent wraps in 32 bits: 4294967297 reads as 1.
        DecimalCase{"1e4294967297", kWhole, true, 10}, DecimalCase{"1e-4294967295", kWhole, true, 10},
        // Ties between doubles go to the even mantissa.
        DecimalCase{"9007199254740993", kWhole, true, 9007199254740992.0},
        DecimalCase{"9007199254740995", kWhole, true, 9007199254740996.0},
        DecimalCase{"9007199254740993.000000000000000000000001", kWhole, true, 9007199254740994.0},
        DecimalCase{"0.30000000000000004", kWhole, true, 0.1 + 0.2}, DecimalCase{"1e23", kWhole, true, 1e23},
        DecimalCase{"2.4703282292062327e-324", kWhole, true, 0},
        DecimalCase{"2.4703282292062328e-324", kWhole, true, 4.9406564584124654e-324},
        DecimalCase{"1.7976931348623158e308", kWhole, true, 1.7976931348623157e308},
        DecimalCase{"1.7976931348623159e308", kWhole, true, kInf}));

// The last argument chooses the scan: true stops at the end of the number, false runs on over
// further digits and points. The difference shows only in prefix mode, because whole mode refuses
// a second point under either setting.
TEST(DecimalParsing, LegacyScanRunsOnPastTheNumberInPrefixMode)
{
    const std::string text = "1.2.3";
    double value = 0;
    EXPECT_TRUE(stringToDouble(CodeUnitView::latin1(text), &value, false, true));
    EXPECT_EQ(value, 1.2) << "the scan stops at the end of the number";
    EXPECT_TRUE(stringToDouble(CodeUnitView::latin1(text), &value, false, false));
    // The legacy scan gathers the digits 123 and counts one of them after the last point, which
    // gives 12.3.
    EXPECT_EQ(value, 12.3) << "every point restarts the fraction count";
    EXPECT_FALSE(stringToDouble(CodeUnitView::latin1(text), &value, true, true));
    EXPECT_FALSE(stringToDouble(CodeUnitView::latin1(text), &value, true, false));
    // The exponent belongs to the number; the legacy scan stops at 'e' like
    // any character that is neither digit nor point.
    EXPECT_TRUE(stringToDouble(CodeUnitView::latin1("1.5e2.5"), &value, false, false));
    // The scan stops at 'e' with 1.5, the exponent 2 makes it 150, and the trailing ".5" is left
    // unread.
    EXPECT_EQ(value, 150);
    EXPECT_TRUE(stringToDouble(CodeUnitView::latin1("1.5.5e2"), &value, false, false));
    EXPECT_EQ(value, 15.5) << "no exponent after the first number; 155 with one fraction digit";
    EXPECT_TRUE(stringToDouble(CodeUnitView::latin1("1.5.5e2"), &value, false, true));
    // Here the scan ends before the second point, so ".5e2" is ignored along with its exponent.
    EXPECT_EQ(value, 1.5);
}

// The two lists sit on either side of the limits: 0x08 and 0x0E enclose the run 0x09 to 0x0D, and
// 0x1FFF and 0x200C enclose 0x2000 to 0x200B. The no-break space 0x00A0 and the byte order mark
// 0xFEFF do not count as white space here.
TEST(DecimalParsing, SkipsExactlyTheNumberWhiteSpace)
{
    const uint32_t spaces[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x2000, 0x2005, 0x200A, 0x200B, 0x2028, 0x2029, 0x205F, 0x3000};
    const uint32_t others[] = {0x00A0, 0xFEFF, 0x1680, 0x180E, 0x0085, 0x200C, 0x1FFF, 0x0008, 0x000E, 0x3001};
    for (uint32_t space : spaces) {
        EXPECT_TRUE(isNumberWhiteSpace(space)) << std::hex << space;
        // White space stands on both sides of the digit, so in whole mode the leading and the
        // trailing skip are both exercised.
        const std::vector<uint16_t> text = {static_cast<uint16_t>(space), '5', static_cast<uint16_t>(space)};
        double value = 0;
        EXPECT_TRUE(stringToDouble(view(text), &value, true, true)) << std::hex << space;
        EXPECT_EQ(value, 5);
        EXPECT_EQ(stringToIntegerRadix(view(text), 10, true), 5) << std::hex << space;
    }
    for (uint32_t other : others) {
        EXPECT_FALSE(isNumberWhiteSpace(other)) << std::hex << other;
        // Text that starts with any other character has no number at its start, so the decimal
        // parser returns false and the radix parser NaN.
        const std::vector<uint16_t> text = {static_cast<uint16_t>(other), '5'};
        double value = 0;
        EXPECT_FALSE(stringToDouble(view(text), &value, true, true)) << std::hex << other;
        EXPECT_TRUE(std::isnan(stringToIntegerRadix(view(text), 10, true))) << std::hex << other;
    }
}

// The radix parser has no separate success flag: NaN as the expected value means that the text or
// the radix is refused.
struct RadixCase {
    std::string text;
    int32_t radix;
    Mode mode;
    double expected;
};

std::ostream& operator<<(std::ostream& out, const RadixCase& c)
{
    return out << '"' << c.text << "\" radix " << c.radix << (c.mode == kWhole ? " whole" : " prefix");
}

class RadixParsing : public ::testing::TestWithParam<RadixCase> {};

// Each text is read in both widths, as in expectParses, but with the radix of the case and without
// a scan setting.
TEST_P(RadixParsing, ReadsInBothWidths)
{
    const RadixCase& c = GetParam();
    const std::vector<uint16_t> wide = widen(c.text);
    for (const CodeUnitView& text : {CodeUnitView::latin1(c.text), view(wide)}) {
        const double value = stringToIntegerRadix(text, c.radix, c.mode == kWhole);
        // NaN is unequal even to itself, so EXPECT_EQ could never pass for these cases.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(value)) << c << " gave " << value;
        } else {
            EXPECT_EQ(value, c.expected) << c;
            EXPECT_EQ(std::signbit(value), std::signbit(c.expected)) << c << ": sign";
        }
    }
}

// Radix 0 means 16 after a "0x" prefix and 10 otherwise. In radix 36 the 'x' is itself a digit, so
// "0x1F" is 33 * 1296 + 1 * 36 + 15 = 42819. In prefix mode digits are read until one is too
// large: "1012" in radix 2 stops at the 2 and gives 5. Near 2^60 doubles lie 256 apart, so 2^60 +
// 128 is a tie and goes down to the even 2^60, 2^60 + 129 goes up to 2^60 + 256, and 2^60 + 384 is
// a tie that goes up to 2^60 + 512.
INSTANTIATE_TEST_SUITE_P(
    Texts, RadixParsing,
    ::testing::Values(
        RadixCase{"0x1F", 0, kWhole, 31}, RadixCase{"0x1F", 16, kWhole, 31}, RadixCase{"0X1f", 0, kWhole, 31},
        RadixCase{"0x1F", 10, kPrefix, 0}, RadixCase{"0x1F", 10, kWhole, kNaN}, RadixCase{"0x1F", 36, kWhole, 42819},
        RadixCase{"  -ff", 16, kPrefix, -255}, RadixCase{"-0x10", 0, kPrefix, -16}, RadixCase{"1", 1, kPrefix, kNaN},
        RadixCase{"1", 37, kPrefix, kNaN}, RadixCase{"z", 36, kPrefix, 35}, RadixCase{"Z", 36, kPrefix, 35},
        RadixCase{"12px", 10, kWhole, kNaN}, RadixCase{"12px", 10, kPrefix, 12}, RadixCase{"12", 0, kPrefix, 12},
        RadixCase{" 12 ", 10, kWhole, 12}, RadixCase{"0x", 16, kPrefix, kNaN}, RadixCase{"", 10, kPrefix, kNaN},
        RadixCase{"-", 10, kPrefix, kNaN}, RadixCase{"xyz", 10, kPrefix, kNaN}, RadixCase{"-0", 10, kPrefix, -0.0},
        RadixCase{"1012", 2, kPrefix, 5}, RadixCase{"777", 8, kWhole, 511},
        // Just above a tie and a tie, with 2^60 + 128 in the middle.
        RadixCase{"1000000000000081", 16, kWhole, 1152921504606847232.0},
        RadixCase{"1000000000000080", 16, kWhole, 1152921504606846976.0},
        RadixCase{"0x1000000000000180", 0, kWhole, 1152921504606847488.0},
        RadixCase{"00001000000000000081", 16, kWhole, 1152921504606847232.0},
        // Radix 10 keeps its accumulated value, here one unit above the
        // nearest double (8.141138579391024e20).
        RadixCase{"814113857939102402338", 10, kWhole, 8.141138579391025e20}));

// The digits of a power-of-two radix rewritten as a hexadecimal float, which
// strtod rounds correctly: an oracle independent of the parser.
std::string asHexFloat(const std::string& digits, int32_t radix)
{
    // The count of trailing zero bits is the base-two logarithm only for a power of two, for
    // example 3 for radix 8; other radices must not be passed in.
    const int bitsPerDigit = __builtin_ctz(static_cast<unsigned>(radix));
    std::string bits;
    for (char c : digits) {
        // Letters must be lower case, as the generator below writes them: 'v' gives 31.
        const int value = c <= '9' ? c - '0' : c - 'a' + 10;
        for (int b = bitsPerDigit - 1; b >= 0; --b)
            bits.push_back(((value >> b) & 1) ? '1' : '0');
    }
    // Zeros go in front, where they leave the value alone; at the end they would multiply it. In
    // radix 8, "17" becomes 001111, is padded to 00001111 and ends as 0x0fp0, which is 15.
    while (bits.size() % 4)
        bits.insert(bits.begin(), '0');
    std::string hex = "0x";
    for (size_t i = 0; i < bits.size(); i += 4)
        hex.push_back("0123456789abcdef"[std::stoi(bits.substr(i, 4), nullptr, 2)]);
    return hex + "p0";
}

TEST(RadixParsing, PowerOfTwoRadicesRoundLongDigitStringsExactly)
{
    // The constant seed makes the same 4000 strings on every run, so a failure can be repeated.
    std::mt19937_64 random(77);
    const int32_t radices[] = {2, 4, 8, 16, 32};
    for (int i = 0; i < 4000; ++i) {
        const int32_t radix = radices[i % 5];
        // The lengths run from 1 to 300. In radix 32, 300 digits carry up to 1500 bits, more than
        // the 1024 of the largest double, so infinity can be the right answer as well.
        const int length = 1 + static_cast<int>(random() % 300);
        std::string digits;
        for (int k = 0; k < length; ++k)
            digits.push_back("0123456789abcdefghijklmnopqrstuv"[random() % radix]);
        // Runs of zeros after a few digits make ties and near-ties.
        if (i % 3 == 0 && length > 20)
            std::fill(digits.begin() + 12, digits.end() - 1, '0');
        // The zero fill spares the last digit, which may then be the only non-zero one far below
        // the mantissa. It decides between a tie and a value just above it, so a parser that drops
        // low digits would round differently from strtod.
        const double expected = std::strtod(asHexFloat(digits, radix).c_str(), nullptr);
        // Whole mode makes the parser account for every digit, and the comparison is exact, with
        // no tolerance.
        ASSERT_EQ(stringToIntegerRadix(CodeUnitView::latin1(digits), radix, true), expected) << digits << " radix " << radix;
    }
}

}  // namespace
}  // namespace tolvane
