// UTF-8 and UTF-16 conversion: valid, malformed, overlong and surrogate input
// in strict and lax mode, counting against writing, and buffer limits.
#include "tests/vm/values/TextUnits.h"

#include "vm/values/strings/UtfConversion.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::bytes;

// Runs the UTF-8 and UTF-16 converters over tables of named cases and compares the exact units or
// bytes. Most checks convert twice, first with a null buffer to learn the length and then into a
// buffer of just that capacity, with a guard value behind it that must stay untouched. A result of
// -1 means failure, either malformed input in strict mode or too little room. The round trip near
// the end ties the two directions and the single code point encoder together.
struct DecodeCase {
    const char* name;
    std::vector<uint8_t> input;
    std::vector<uint16_t> lax;  // units outside strict mode
    bool strictFails;
};

// Counts first, then converts with exactly that capacity, so a count that disagrees with the
// writing pass shows up as a failure or a changed guard unit. Input that fails gives an empty
// vector, just as empty input does; a caller that must tell them apart passes result, which
// receives -1 or the count.
std::vector<uint16_t> decode(const std::vector<uint8_t>& input, bool strict, int32_t* result = nullptr)
{
    const int32_t count = utf8ToUtf16(input.data(), static_cast<int32_t>(input.size()), nullptr, 0, strict);
    if (result)
        *result = count;
    if (count < 0)
        return {};
    // One element more than the count, filled with a guard value, so a write at index count can be
    // seen.
    std::vector<uint16_t> units(static_cast<size_t>(count) + 1, 0xBEEF);
    EXPECT_EQ(utf8ToUtf16(input.data(), static_cast<int32_t>(input.size()), units.data(), count, strict), count);
    EXPECT_EQ(units[count], 0xBEEF) << "no terminator or extra unit is written";
    units.resize(static_cast<size_t>(count));
    return units;
}

class Utf8Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decoding, LaxKeepsInvalidBytesAndStrictFails)
{
    const DecodeCase& c = GetParam();
    EXPECT_EQ(decode(c.input, false), c.lax);
    int32_t strictCount = 0;
    const std::vector<uint16_t> strict = decode(c.input, true, &strictCount);
    if (c.strictFails) {
        EXPECT_EQ(strictCount, -1);
    } else {
        // Where strict mode accepts the input it must give the same units as lax mode, so the
        // cases carry one expected list for both.
        EXPECT_EQ(strict, c.lax);
    }
}

// Lax mode turns each byte of a rejected sequence into a unit of its own, so C0 80 gives 00C0 and
// 0080. For F9 90 80 80 the lead adds 1 << 18 and the next byte 0x10 << 12, together 0x50000; less
// 0x10000 that is 0x40000, whose upper ten bits give D900 and lower ten DC00. A surrogate in three
// bytes passes even in strict mode.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Decoding,
    ::testing::Values(
        DecodeCase{"OneToFourBytes", bytes({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}),
                   {0x0041, 0x00E9, 0x20AC, 0xD83D, 0xDE00}, false},
        DecodeCase{"OverlongTwoBytes", bytes({0xC0, 0x80}), {0x00C0, 0x0080}, true},
        DecodeCase{"OverlongThreeBytes", bytes({0xE0, 0x80, 0xAF}), {0x00E0, 0x0080, 0x00AF}, true},
        DecodeCase{"OverlongFourBytes", bytes({0xF0, 0x8F, 0xBF, 0xBF}), {0x00F0, 0x008F, 0x00BF, 0x00BF}, true},
        DecodeCase{"SurrogateInThreeBytes", bytes({0xED, 0xA0, 0x80}), {0xD800}, false},
        DecodeCase{"TruncatedAtEnd", bytes({0xE2, 0x82}), {0x00E2, 0x0082}, true},
        DecodeCase{"StrayContinuation", bytes({0x61, 0x80, 0x62}), {0x0061, 0x0080, 0x0062}, true},
        DecodeCase{"FiveByteLead", bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), {0x00F8, 0x0088, 0x0080, 0x0080, 0x0080}, true},
        // Lax mode reads F8..FF as four-byte leads with their low three bits.
        DecodeCase{"HighLeadLax", bytes({0xF9, 0x90, 0x80, 0x80}), {0xD900, 0xDC00}, true},
        // 0x110000 is past Unicode; its surrogate halves keep ten bits each.
        DecodeCase{"BeyondUnicodeFromF4", bytes({0xF4, 0x90, 0x80, 0x80}), {0xD800, 0xDC00}, false},
        DecodeCase{"LeadFollowedByAscii", bytes({0xC3, 0x41}), {0x00C3, 0x0041}, true},
        DecodeCase{"Empty", bytes({}), {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Decoding, UnitBeyondCapacityFailsAndKeepsWhatWasWritten)
{
    const std::vector<uint8_t> input = bytes({0x61, 0x62, 0xF0, 0x9F, 0x98, 0x80});
    uint16_t units[4] = {0, 0, 0, 0xBEEF};
    // The surrogate pair needs two units where only one is left.
    EXPECT_EQ(utf8ToUtf16(input.data(), 6, units, 3, false), -1);
    EXPECT_EQ(units[0], 'a');
    EXPECT_EQ(units[1], 'b');
    // Index 2 is not checked: only the complete units before the failure and the guard behind the
    // capacity are promised.
    EXPECT_EQ(units[3], 0xBEEF);
    EXPECT_EQ(utf8ToUtf16(input.data(), 6, units, 4, false), 4);
}

struct EncodeCase {
    const char* name;
    std::vector<uint16_t> input;
    std::vector<uint8_t> expected;
};

class Utf16Encoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Utf16Encoding, CountAndWriteAgree)
{
    const EncodeCase& c = GetParam();
    const int32_t unitCount = static_cast<int32_t>(c.input.size());
    const int32_t count = utf16ToUtf8(c.input.data(), unitCount, nullptr, 0);
    // A wrong count ends the test here, because the output buffer and the comparisons below rely
    // on this length.
    ASSERT_EQ(count, static_cast<int32_t>(c.expected.size()));
    std::vector<uint8_t> out(c.expected.size() + 1, 0xEE);
    EXPECT_EQ(utf16ToUtf8(c.input.data(), unitCount, out.data(), count), count);
    EXPECT_EQ(out.back(), 0xEE);
    out.pop_back();
    EXPECT_EQ(out, c.expected);
}

// The inputs 7F, 80, 7FF and 800 sit on both sides of the steps from one to two and from two to
// three bytes. A lone surrogate becomes EF BF BD, the encoding of U+FFFD. In HighWithoutLow the
// 0x41 is consumed together with the surrogate, so three bytes come out and not four.
INSTANTIATE_TEST_SUITE_P(
    Units, Utf16Encoding,
    ::testing::Values(
        EncodeCase{"Ascii", {0x41, 0x7F}, bytes({0x41, 0x7F})},
        EncodeCase{"TwoAndThreeBytes", {0x80, 0x7FF, 0x800, 0xFFFF}, bytes({0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF})},
        EncodeCase{"Pair", {0xD83D, 0xDE00}, bytes({0xF0, 0x9F, 0x98, 0x80})},
        EncodeCase{"LoneLow", {0xDC00}, bytes({0xEF, 0xBF, 0xBD})},
        // The unit after a broken high surrogate goes with it.
        EncodeCase{"HighWithoutLow", {0xD800, 0x0041}, bytes({0xEF, 0xBF, 0xBD})},
        // A high surrogate that ends the text is replaced like any other lone
        // surrogate; the text before it survives.
        EncodeCase{"HighAtEnd", {0x61, 0xD800}, bytes({0x61, 0xEF, 0xBF, 0xBD})},
        EncodeCase{"OnlyHigh", {0xDBFF}, bytes({0xEF, 0xBF, 0xBD})},
        EncodeCase{"PairThenHighAtEnd", {0xD83D, 0xDE00, 0xD83D}, bytes({0xF0, 0x9F, 0x98, 0x80, 0xEF, 0xBF, 0xBD})},
        EncodeCase{"Empty", {}, bytes({})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16Encoding, SequenceBeyondCapacityFails)
{
    const uint16_t units[] = {0x41, 0x20AC};
    uint8_t out[4] = {0, 0, 0, 0xEE};
    // 0x41 takes one byte and U+20AC three. With a capacity of 3 only two bytes are left for the
    // second, so the call fails although the first byte has been written.
    EXPECT_EQ(utf16ToUtf8(units, 2, out, 3), -1);
    EXPECT_EQ(out[0], 0x41);
    EXPECT_EQ(out[3], 0xEE) << "nothing is written past the capacity";
    EXPECT_EQ(utf16ToUtf8(units, 2, out, 4), 4);
}

// Below 0x10000 the loop takes each code point in turn; above, it steps by 97, a sample that still
// varies both halves of the surrogate pair. The encoder for single code points gives a second
// answer to compare with before the bytes are decoded again.
TEST(Utf16Encoding, RoundTripsEveryScalarValueThroughDecoding)
{
    // Every code point, encoded as UTF-16 and back, in strict mode.
    for (uint32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x10000 ? 1 : 97)) {
        // Surrogates are left out because utf16ToUtf8 replaces a lone one with U+FFFD, so it could
        // not come back unchanged.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        uint16_t units[2];
        int32_t unitCount = 1;
        if (cp < 0x10000) {
            units[0] = static_cast<uint16_t>(cp);
        } else {
            // The offset from 0x10000 has 20 bits, ten for each unit: 0x10FFFF gives 0xFFFFF, so
            // the units are DBFF and DFFF.
            units[0] = static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units[1] = static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            unitCount = 2;
        }
        uint8_t utf8[4];
        const int32_t byteCount = utf16ToUtf8(units, unitCount, utf8, 4);
        // Sized for the longest sequence the encoder can produce, which is more than the four
        // bytes that values up to 0x10FFFF need.
        uint8_t direct[kMaxEncodedCodePointBytes];
        ASSERT_EQ(byteCount, utf8EncodeCodePoint(cp, direct)) << std::hex << cp;
        ASSERT_TRUE(std::equal(utf8, utf8 + byteCount, direct)) << std::hex << cp;
        uint16_t back[2];
        ASSERT_EQ(utf8ToUtf16(utf8, byteCount, back, 2, true), unitCount) << std::hex << cp;
        ASSERT_TRUE(std::equal(back, back + unitCount, units)) << std::hex << cp;
    }
}

struct CodePointCase {
    uint32_t codePoint;
    // Empty when the value cannot be encoded, in which case the encoder returns 0.
    std::vector<uint8_t> expected;
};

class CodePointEncoding : public ::testing::TestWithParam<CodePointCase> {};

TEST_P(CodePointEncoding, WritesItsBytes)
{
    const CodePointCase& c = GetParam();
    uint8_t out[kMaxEncodedCodePointBytes + 1];
    out[kMaxEncodedCodePointBytes] = 0xEE;
    const int32_t count = utf8EncodeCodePoint(c.codePoint, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + count), c.expected);
    EXPECT_EQ(out[kMaxEncodedCodePointBytes], 0xEE);
}

// Unlike utf16ToUtf8, this encoder writes D800 as it stands and goes on past 0x10FFFF: five bytes
// start at 0x200000 and six at 0x4000000. Six bytes carry 31 bits, so 0x80000000 is the first
// value that yields nothing.
INSTANTIATE_TEST_SUITE_P(Ranges, CodePointEncoding,
                         ::testing::Values(CodePointCase{0x00, bytes({0x00})}, CodePointCase{0x7F, bytes({0x7F})},
                                           CodePointCase{0x80, bytes({0xC2, 0x80})},
                                           CodePointCase{0xD800, bytes({0xED, 0xA0, 0x80})},
                                           CodePointCase{0x10FFFF, bytes({0xF4, 0x8F, 0xBF, 0xBF})},
                                           CodePointCase{0x1FFFFF, bytes({0xF7, 0xBF, 0xBF, 0xBF})},
                                           CodePointCase{0x200000, bytes({0xF8, 0x88, 0x80, 0x80, 0x80})},
                                           CodePointCase{0x3FFFFFF, bytes({0xFB, 0xBF, 0xBF, 0xBF, 0xBF})},
                                           CodePointCase{0x4000000, bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80})},
                                           CodePointCase{0x7FFFFFFF, bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
                                           CodePointCase{0x80000000, bytes({})},
                                           CodePointCase{0xFFFFFFFF, bytes({})}));

TEST(WideStringLength, CountsUnitsBeforeTheFirstZero)
{
    const uint16_t text[] = {0x41, 0xD800, 0xFFFF, 0, 0x42, 0};
    EXPECT_EQ(wideStringLength(text), 3);
    // Starting on the zero itself gives length 0; the surrogate and 0xFFFF in the line above count
    // as ordinary units.
    EXPECT_EQ(wideStringLength(text + 3), 0);
    EXPECT_EQ(wideStringLength(text + 4), 1);
}

}  // namespace
}  // namespace tolvane
