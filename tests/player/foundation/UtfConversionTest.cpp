// UTF-8 and UTF-16 conversion: valid, malformed and overlong input, the
// buffer routines' counting and writing modes, and every code point both ways.
#include "player/foundation/text/Utf8.h"
#include "player/foundation/text/UtfConversion.h"

#include "OwnedText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Units = std::vector<uint16_t>;

std::string hexOf(const Bytes& bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        static const char digits[] = "0123456789ABCDEF";
        out += digits[b >> 4];
        out += digits[b & 0xF];
        out += ' ';
    }
    return out;
}

std::string textOf(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Bytes bytesOf(const char* text) {
    Bytes out;
    for (const char* p = text; p && *p; ++p) {
        out.push_back(static_cast<uint8_t>(*p));
    }
    return out;
}

// The code point's UTF-8 form written out by the standard bit layout.
Bytes utf8Of(uint32_t cp) {
    if (cp < 0x80) {
        return {static_cast<uint8_t>(cp)};
    }
    if (cp < 0x800) {
        return {static_cast<uint8_t>(0xC0 | cp >> 6), static_cast<uint8_t>(0x80 | (cp & 0x3F))};
    }
    if (cp < 0x10000) {
        return {static_cast<uint8_t>(0xE0 | cp >> 12), static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F)),
                static_cast<uint8_t>(0x80 | (cp & 0x3F))};
    }
    return {static_cast<uint8_t>(0xF0 | cp >> 18), static_cast<uint8_t>(0x80 | (cp >> 12 & 0x3F)),
            static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F)), static_cast<uint8_t>(0x80 | (cp & 0x3F))};
}

TEST(Utf8Sequences, LeadByteLengths) {
    struct Range {
        int first;
        int last;
        int length;
    };
    const Range ranges[] = {{0x00, 0xBF, 1}, {0xC0, 0xDF, 2}, {0xE0, 0xEF, 3},
                            {0xF0, 0xF7, 4}, {0xF8, 0xFB, 5}, {0xFC, 0xFF, 6}};
    for (const Range& r : ranges) {
        for (int b = r.first; b <= r.last; ++b) {
            EXPECT_EQ(multiByteCharLength(static_cast<uint8_t>(b)), r.length) << b;
        }
    }
}

TEST(Utf8Sequences, EncodeOneCharacter) {
    struct Case {
        uint16_t unit;
        uint16_t next;
        Bytes expected;
    };
    const Case cases[] = {
        {0x41, 0, {0x41}},
        {0x7F, 0, {0x7F}},
        {0x80, 0, {0xC2, 0x80}},
        {0xE9, 0, {0xC3, 0xA9}},
        {0x7FF, 0, {0xDF, 0xBF}},
        {0x800, 0, {0xE0, 0xA0, 0x80}},
        {0x20AC, 0, {0xE2, 0x82, 0xAC}},
        {0xFFFF, 0, {0xEF, 0xBF, 0xBF}},
        {0xD83D, 0xDE00, {0xF0, 0x9F, 0x98, 0x80}},
        {0xDBFF, 0xDFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
        {0xD800, 0xDC00, {0xF0, 0x90, 0x80, 0x80}},
        {0xD83D, 0x0041, {0xEF, 0xBF, 0xBD}},  // high surrogate without a low one
        {0xD83D, 0xD83D, {0xEF, 0xBF, 0xBD}},
        {0xDC00, 0, {0xED, 0xB0, 0x80}},       // a lone low surrogate keeps its value
    };
    constexpr uint8_t kUntouched = 0xAA;
    for (const Case& c : cases) {
        const int count = static_cast<int>(c.expected.size());
        uint8_t out[8];
        std::fill(std::begin(out), std::end(out), kUntouched);
        ASSERT_EQ(encodeUtf8Char(c.unit, c.next, out, out + count), count) << std::hex << c.unit;
        EXPECT_EQ(Bytes(out, out + count), c.expected) << std::hex << c.unit;
        EXPECT_EQ(out[count], kUntouched);

        // One byte short of room: nothing is written.
        std::fill(std::begin(out), std::end(out), kUntouched);
        EXPECT_EQ(encodeUtf8Char(c.unit, c.next, out, out + count - 1), 0) << std::hex << c.unit;
        EXPECT_EQ(out[0], kUntouched);
    }
}

struct DecodeCase {
    Bytes input;
    Units expected;
    bool null = false;
};

void expectDecodes(const DecodeCase& c) {
    std::string text = textOf(c.input);
    Owned<uint16_t> units(utf8ToNewUtf16(text.c_str()));
    if (c.null) {
        EXPECT_EQ(units, nullptr) << hexOf(c.input);
        return;
    }
    ASSERT_NE(units, nullptr) << hexOf(c.input);
    EXPECT_EQ(unitsOf(units.get()), c.expected) << hexOf(c.input);
}

TEST(Utf8Decoding, ValidText) {
    const DecodeCase cases[] = {
        {{}, {}},
        {{0x61, 0x62}, {0x61, 0x62}},
        {{0xC3, 0xA9}, {0xE9}},
        {{0xC2, 0x80}, {0x80}},
        {{0xE0, 0xA0, 0x80}, {0x800}},
        {{0xEF, 0xBF, 0xBF}, {0xFFFF}},
        {{0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},
        {{0xF0, 0x90, 0x80, 0x80}, {0xD800, 0xDC00}},
        {{0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF}},
        {{0x61, 0xE2, 0x82, 0xAC, 0x62}, {0x61, 0x20AC, 0x62}},
    };
    for (const DecodeCase& c : cases) {
        expectDecodes(c);
    }
    Owned<uint16_t> fromNull(utf8ToNewUtf16(nullptr));
    ASSERT_NE(fromNull, nullptr);
    EXPECT_EQ(fromNull.get()[0], 0);
}

TEST(Utf8Decoding, MalformedText) {
    const DecodeCase cases[] = {
        {{0xED, 0xA0, 0x80}, {0xFFFD}},                    // a surrogate code point
        {{0xED, 0xBF, 0xBF}, {0xFFFD}},
        {{0xF4, 0x90, 0x80, 0x80}, {0xFFFD}},              // above U+10FFFF
        {{0xF7, 0xBF, 0xBF, 0xBF}, {0xFFFD}},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, {0xFFFD}},        // five-byte form
        {{0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, {0xFFFD}},  // six-byte form
        {{0x80}, {0x80}},                                  // stray continuation bytes stand for themselves
        {{0x80, 0x41, 0xBF}, {0x80, 0x41, 0xBF}},
        {{0xC3}, {}, true},                                // cut short, nothing produced
        {{0x61, 0xC3}, {0x61}},                            // cut short after text
        {{0x61, 0xF0, 0x9F, 0x98}, {0x61}},
        // Lead bytes followed by a byte that is not a continuation byte: the
        // lead (with the continuation bytes before the bad byte) becomes
        // U+FFFD and decoding resumes at the bad byte, which is not swallowed.
        {{0xC3, 0x41}, {0xFFFD, 0x41}},
        {{0xE2, 0x82, 0x41}, {0xFFFD, 0x41}},
        {{0xE2, 0x41, 0x42}, {0xFFFD, 0x41, 0x42}},
        {{0xF0, 0x9F, 0x41}, {0xFFFD, 0x41}},
        {{0xC3, 0xC3, 0xA9}, {0xFFFD, 0xE9}},
        {{0xE2, 0x2F}, {0xFFFD, 0x2F}},
    };
    for (const DecodeCase& c : cases) {
        expectDecodes(c);
    }
}

TEST(Utf8Decoding, OverlongFormsAreRejected) {
    // Every overlong form becomes U+FFFD: none may smuggle in '/', '.', NUL or
    // any other character that a path or URL check looks for.
    const DecodeCase cases[] = {
        {{0xC0, 0xAF}, {0xFFFD}},                                   // '/'
        {{0x2E, 0x2E, 0xC0, 0xAF, 0x78}, {0x2E, 0x2E, 0xFFFD, 0x78}},  // "../x"
        {{0xC0, 0x80}, {0xFFFD}},                                   // NUL
        {{0xC1, 0xBF}, {0xFFFD}},
        {{0xE0, 0x80, 0xAF}, {0xFFFD}},
        {{0xE0, 0x9F, 0xBF}, {0xFFFD}},                             // U+07FF in three bytes
        {{0xF0, 0x80, 0x80, 0xAF}, {0xFFFD}},
        {{0xF0, 0x8F, 0xBF, 0xBF}, {0xFFFD}},                       // U+FFFF in four bytes
        {{0xF8, 0x80, 0x80, 0x80, 0xAF}, {0xFFFD}},
        {{0xFC, 0x80, 0x80, 0x80, 0x80, 0xAF}, {0xFFFD}},
    };
    for (const DecodeCase& c : cases) {
        expectDecodes(c);
    }
}

TEST(Utf8Decoding, EveryCodePointRoundTrips) {
    Bytes all;
    Units expected;
    for (uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        const Bytes encoded = utf8Of(cp);
        all.insert(all.end(), encoded.begin(), encoded.end());
        if (cp < 0x10000) {
            expected.push_back(static_cast<uint16_t>(cp));
        } else {
            expected.push_back(static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            expected.push_back(static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    const int n = static_cast<int>(all.size());
    ASSERT_EQ(utf8ToUtf16Buffer(all.data(), n, nullptr, 0), static_cast<int>(expected.size()));

    Units decoded(expected.size() + 1, 0xAAAA);
    const int count = static_cast<int>(expected.size());
    ASSERT_EQ(utf8ToUtf16Buffer(all.data(), n, decoded.data(), count), count);
    decoded.pop_back();
    EXPECT_EQ(decoded, expected);

    const Units input = terminated(expected);
    Owned<char> reencoded(utf16ToNewUtf8(input.data(), false));
    ASSERT_NE(reencoded, nullptr);
    EXPECT_TRUE(bytesOf(reencoded.get()) == all);
}

TEST(Utf8Buffers, CountingMode) {
    struct Case {
        Bytes input;
        int n;
        int expected;
    };
    const Case cases[] = {
        {{0x61, 0xE2, 0x82}, 3, 0},                 // a sequence cut short gives 0
        {{0xE2, 0x82, 0xAC}, 2, 0},                 // bytes past n are never read
        {{0xE2, 0x82, 0xAC}, 3, 1},
        {{0xF0, 0x9F, 0x98, 0x80, 0x41}, 5, 3},     // a pair counts 2
        {{0xC0, 0xAF, 0x41}, 3, 2},
        {{0x41}, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8ToUtf16Buffer(c.input.data(), c.n, nullptr, 0), c.expected) << hexOf(c.input) << " n=" << c.n;
    }
    EXPECT_EQ(utf8ToUtf16Buffer(nullptr, 5, nullptr, 0), 0);
}

TEST(Utf8Buffers, WritingMode) {
    struct Case {
        Bytes input;
        int count;
        int expected;
        Units written;  // the first units of the buffer afterwards
    };
    const Case cases[] = {
        {{0x61, 0x62}, 2, 2, {0x61, 0x62}},
        {{0x61, 0x62}, 1, 0, {0}},                             // does not fit: fails whole
        {{0xF0, 0x9F, 0x98, 0x80}, 1, 0, {0}},                 // a pair needs two units
        {{0xF0, 0x9F, 0x98, 0x80}, 2, 2, {0xD83D, 0xDE00}},
        {{0x61, 0xE2, 0x82}, 3, 2, {0x61, 0}},                 // cut short: a zero unit, counted
        {{0xE2, 0x82}, 2, 1, {0}},
        {{0xC3}, 1, 0, {0}},                                   // cut short with no room: fails
        {{0xC3, 0xA9, 0x61, 0x62}, 3, 3, {0xE9, 0x61, 0x62}},  // ASCII run after a sequence
        {{0xC3, 0xA9, 0x61, 0x62}, 2, 0, {0}},                 // the run passes the room: fails whole
        {{0x61, 0x80, 0x62}, 3, 3, {0x61, 0x80, 0x62}},        // a stray byte between two runs
    };
    for (const Case& c : cases) {
        Units out(static_cast<size_t>(c.count) + 1, 0xAAAA);
        EXPECT_EQ(utf8ToUtf16Buffer(c.input.data(), static_cast<int>(c.input.size()), out.data(), c.count),
                  c.expected)
            << hexOf(c.input) << " count=" << c.count;
        EXPECT_EQ(Units(out.begin(), out.begin() + static_cast<long>(c.written.size())), c.written)
            << hexOf(c.input);
    }
}

TEST(Utf8Decoding, LongTextIsTrimmedWithoutLosingUnits) {
    // 200 three-byte characters leave 400 of the 600 reserved units unused.
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "\xE2\x82\xAC";
    }
    text += "!";
    Owned<uint16_t> units(utf8ToNewUtf16(text.c_str()));
    ASSERT_NE(units, nullptr);
    Units expected(200, 0x20AC);
    expected.push_back('!');
    EXPECT_EQ(unitsOf(units.get()), expected);
}

TEST(Utf16Encoding, NewUtf8Strings) {
    struct Case {
        Units input;
        bool swap;
        Bytes expected;
    };
    const Case cases[] = {
        {{}, false, {}},
        {{0x41}, false, {0x41}},
        {{0xE9, 0x20AC}, false, {0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
        {{0xD83D, 0xDE00}, false, {0xF0, 0x9F, 0x98, 0x80}},
        {{0xD83D}, false, {0xEF, 0xBF, 0xBD}},
        {{0xD83D, 0x41}, false, {0xEF, 0xBF, 0xBD, 0x41}},
        {{0xDC00}, false, {0xED, 0xB0, 0x80}},
        {{0x4100, 0xE900}, true, {0x41, 0xC3, 0xA9}},            // big-endian input
        {{0x3DD8, 0x00DE}, true, {0xF0, 0x9F, 0x98, 0x80}},
    };
    for (const Case& c : cases) {
        const Units input = terminated(c.input);
        Owned<char> text(utf16ToNewUtf8(input.data(), c.swap));
        ASSERT_NE(text, nullptr) << "a new string, never null";
        EXPECT_EQ(bytesOf(text.get()), c.expected) << hexOf(c.expected);
    }
    Owned<char> fromNull(utf16ToNewUtf8(nullptr, false));
    ASSERT_NE(fromNull, nullptr);
    EXPECT_EQ(fromNull.get()[0], '\0');
}

TEST(Utf16Encoding, BufferModes) {
    const Units pair = {0xD83D, 0xDE00, 0x41};
    // Counting reserves 3 bytes per unit of 0x800 or above, 6 for a pair.
    EXPECT_EQ(utf16ToUtf8Buffer(pair.data(), 3, nullptr, 0), 7);
    EXPECT_EQ(utf16ToUtf8Buffer(pair.data(), 0, nullptr, 0), 0);
    EXPECT_EQ(utf16ToUtf8Buffer(nullptr, 3, nullptr, 0), 0);

    uint8_t out[8] = {};
    EXPECT_EQ(utf16ToUtf8Buffer(pair.data(), 3, out, 5), 5);
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{0xF0, 0x9F, 0x98, 0x80, 0x41}));

    // A pair split by n is a high surrogate standing last.
    EXPECT_EQ(utf16ToUtf8Buffer(pair.data(), 1, out, 8), 3);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0xEF, 0xBF, 0xBD}));

    // Too little room fails the whole conversion.
    out[0] = 0x55;
    EXPECT_EQ(utf16ToUtf8Buffer(pair.data(), 3, out, 4), 0);
    EXPECT_EQ(out[0], 0);
    out[0] = 0x55;
    EXPECT_EQ(utf16ToUtf8Buffer(pair.data(), 3, out, 0), 0);
    EXPECT_EQ(out[0], 0x55) << "a buffer without room has no byte to clear";
}

}  // namespace
