// Byte-order marks, text of a declared encoding to UTF-8, code-page text, and
// the small routines on 16-bit strings.
#include "player/foundation/text/CodePageText.h"
#include "player/foundation/text/PlatformCodePage.h"
#include "player/foundation/text/TextEncoding.h"
#include "player/foundation/text/Utf16String.h"
#include "player/foundation/text/WindowsLatin1.h"

#include "OwnedText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

using Units = std::vector<uint16_t>;

// Takes over a buffer that the text routines return. The std::string result is built before holder
// goes out of scope, so the comparisons below work on a copy. Pass each returned pointer in only
// once.
std::string owned(char* text) {
    Owned<char> holder(text);
    return textOf(holder.get());
}

TEST(TextEncoding, ByteOrderMarks) {
    struct Case {
        const char* bytes;
        int expected;
    };
    // The routine gets no length, so the terminating zero takes part in the match: "\xEF\xBB" is
    // seen as EF BB 00 and fails at the third byte, and "\xFF" as FF 00 fails at the second. A
    // partial or wrong mark falls back to the system code page.
    const Case cases[] = {
        {"\xFF\xFE\x41", kEncodingUtf16LittleEndian},
        {"\xFE\xFF", kEncodingUtf16BigEndian},
        {"\xEF\xBB\xBF", kEncodingUtf8},
        {"\xEF\xBB\xBFtext", kEncodingUtf8},
        {"\xEF\xBB\x41", kEncodingSystemCodePage},
        {"\xEF\xBB", kEncodingSystemCodePage},
        {"A", kEncodingSystemCodePage},  // second byte zero
        {"\xFF", kEncodingSystemCodePage},
        {"", kEncodingSystemCodePage},
        {"plain", kEncodingSystemCodePage},
        {"\xFE\xFE", kEncodingSystemCodePage},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detectTextEncoding(c.bytes), c.expected) << c.bytes;
    }
    // A null pointer gives the same answer as empty text.
    EXPECT_EQ(detectTextEncoding(nullptr), kEncodingSystemCodePage);
    // FF FE 41 00: the byte after the mark may be zero.
    const char littleEndian[] = {'\xFF', '\xFE', 'A', '\0', '\0', '\0'};
    EXPECT_EQ(detectTextEncoding(littleEndian), kEncodingUtf16LittleEndian);
}

TEST(TextEncoding, TextToNewUtf8) {
    struct Case {
        std::string bytes;  // followed by two zero bytes when passed
        int encoding;
        const char* expected;
    };
    // The UTF-16 inputs carry an explicit length because they hold zero bytes; built from a plain
    // literal, "\0A\0B" would be an empty string. The surrogate case is D83D DE00: 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600, four bytes in UTF-8. Encodings 9 and -1 are not known and give
    // empty text, not the input unchanged.
    const Case cases[] = {
        {std::string("\0A\0B", 4), kEncodingUtf16BigEndian, "AB"},
        {std::string("A\0B\0", 4), kEncodingUtf16LittleEndian, "AB"},
        {std::string("\xE9\0\xAC\x20", 4), kEncodingUtf16LittleEndian, "\xC3\xA9\xE2\x82\xAC"},
        {std::string("\xD8\x3D\xDE\x00", 4), kEncodingUtf16BigEndian, "\xF0\x9F\x98\x80"},
        {std::string("", 0), kEncodingUtf16LittleEndian, ""},
        {std::string("", 0), kEncodingUtf16BigEndian, ""},
        {"h\xC3\xA9llo", kEncodingUtf8, "h\xC3\xA9llo"},
        {"AB", 9, ""},
        {"AB", -1, ""},
        {"\x80", kEncodingWindowsLatin1Table, "\xE2\x82\xAC"},
        {"\x8E", kEncodingMacRoman, "\xC3\xA9"},
        {"\xE9", kEncodingWindowsLatin1, "\xC3\xA9"},
        {"\x8E", kEncodingSystemCodePage, "\xC3\xA9"},  // Mac Roman without the Windows flag
        {"", kEncodingMacRoman, ""},
    };
    for (const Case& c : cases) {
        std::string input = c.bytes;
        // UTF-16 text ends with a 16-bit zero, so two zero bytes must follow the last unit. The
        // string's own terminator supplies just one, and a reader of units would run past the
        // buffer.
        input.append(2, '\0');
        EXPECT_EQ(owned(textToNewUtf8(input.data(), c.encoding)), c.expected) << c.encoding;
    }
    EXPECT_EQ(owned(textToNewUtf8(nullptr, kEncodingUtf16BigEndian)), "");
    EXPECT_EQ(owned(textToNewUtf8("plain")), "plain");

    // UTF-16 bytes need not be aligned for 16-bit access.
    const char shifted[] = {'x', 'A', '\0', '\xE9', '\0', '\0', '\0'};
    // Skipping the 'x' leaves the units 0x0041, 0x00E9 and the 16-bit terminator.
    EXPECT_EQ(owned(textToNewUtf8(shifted + 1, kEncodingUtf16LittleEndian)), "A\xC3\xA9");
}

TEST(CodePages, PlatformEncodingChoice) {
    struct Case {
        int code;
        bool windowsFlag;
        uint32_t expected;
    };
    // The Windows flag turns both Mac Roman and the system code page into Windows Latin 1. Without
    // it the system code page means Mac Roman.
    const Case cases[] = {
        {kEncodingWindowsLatin1Table, false, kPlatformEncodingWindowsLatin1},
        {kEncodingMacRoman, false, kPlatformEncodingMacRoman},
        {kEncodingMacRoman, true, kPlatformEncodingWindowsLatin1},
        {kEncodingWindowsLatin1, false, kPlatformEncodingWindowsLatin1},
        {kEncodingSystemCodePage, false, kPlatformEncodingMacRoman},
        {kEncodingSystemCodePage, true, kPlatformEncodingWindowsLatin1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codePageEncodingFor(c.code, c.windowsFlag), c.expected) << c.code << " " << c.windowsFlag;
    }
}

TEST(CodePages, WindowsLatin1TableToUtf8) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Bytes 0x80 to 0x9F need the table: 0x80 becomes U+20AC and 0x99 becomes U+2122. The
    // unassigned 0x81 keeps its own value as U+0081. From 0xA0 up, byte and code point are equal,
    // so 0xFF becomes U+00FF, or C3 BF.
    const Case cases[] = {
        {"\x80", "\xE2\x82\xAC"}, {"\x81", "\xC2\x81"},         {"\xE9", "\xC3\xA9"},
        {"\x9F", "\xC5\xB8"},     {"\xA0\xFF", "\xC2\xA0\xC3\xBF"}, {"a\x99z", "a\xE2\x84\xA2z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(owned(codePageTextToNewUtf8(c.text, kEncodingWindowsLatin1Table, false)), c.expected) << c.text;
    }
    // A code outside the known ones gives empty text even for plain ASCII input; there is no
    // fallback to another code page.
    for (int code : {2, 7, -1}) {
        EXPECT_EQ(owned(codePageTextToNewUtf8("abc", code, false)), "") << code;
    }
    EXPECT_EQ(owned(codePageTextToNewUtf8(nullptr, kEncodingWindowsLatin1Table, false)), "");
    EXPECT_EQ(owned(codePageTextToNewUtf8("", kEncodingMacRoman, false)), "");
}

// The built-in table against the C library's own Windows-1252 converter.
TEST(CodePages, BuiltInTableAgreesWithThePlatform) {
    // iconv_open takes the target encoding first and the source second.
    iconv_t converter = iconv_open("UTF-8", "CP1252");
    // Stops the test here, since iconv must not be called with the failed descriptor.
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    int compared = 0;
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        // iconv advances both pointers and lowers both counts, so all four are set up anew for
        // each byte.
        char* inPointer = in;
        char* outPointer = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof(out);
        // With null buffers iconv only returns to its initial state, so a byte rejected in the
        // previous round cannot affect this one.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1)) {
            continue;  // the five unassigned bytes
        }
        const char text[2] = {static_cast<char>(b), '\0'};
        // The bytes written are the buffer size less what is left: for 0x80 that is 8 - 5 = 3, the
        // bytes E2 82 AC.
        EXPECT_EQ(owned(codePageTextToNewUtf8(text, kEncodingWindowsLatin1Table, false)),
                  std::string(out, sizeof(out) - outLeft))
            << std::hex << b;
        EXPECT_EQ(owned(codePageTextToNewUtf8(text, kEncodingWindowsLatin1, false)),
                  std::string(out, sizeof(out) - outLeft))
            << std::hex << b;
        ++compared;
    }
    iconv_close(converter);
    // Shows that the loop really compared 123 bytes; a converter that rejected more would
    // otherwise skip them unnoticed.
    EXPECT_EQ(compared, 128 - 5);
}

TEST(CodePages, WindowsLatin1RoundTripsThroughUtf8) {
    // Starts at 1 because a zero byte would end the text. The five unassigned bytes are included:
    // 0x81 goes out as U+0081 and must come back as 0x81.
    for (int b = 1; b <= 0xFF; ++b) {
        const char text[2] = {static_cast<char>(b), '\0'};
        const std::string utf8 = owned(codePageTextToNewUtf8(text, kEncodingWindowsLatin1Table, false));
        EXPECT_EQ(owned(newNativeFromUtf8Text(utf8.c_str(), true)), std::string(text)) << std::hex << b;
    }
}

TEST(CodePages, NativeFromUtf8WithTheWindowsFlag) {
    struct Case {
        const char* utf8;
        const char* expected;
    };
    // With the flag, each character that has no byte becomes a single '?', however long its
    // sequence: the four bytes of U+1F600 give one, and so do the two bytes left of a cut
    // sequence. The text around it is kept.
    const Case cases[] = {
        {"\xE2\x82\xAC", "\x80"},
        {"\xE2\x82\xAD", "?"},  // not in the table
        {"\xC3\xA9", "\xE9"},
        {"caf\xC3\xA9 \xE2\x84\xA2", "caf\xE9 \x99"},
        {"\xF0\x9F\x98\x80!", "?!"},
        {"plain", "plain"},
        {"", ""},
        // Sequences cut short by the terminator are never read past it.
        {"a\xC3", "a?"},
        {"a\xE2\x82", "a?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(owned(newNativeFromUtf8Text(c.utf8, true)), c.expected) << c.utf8;
    }
    EXPECT_EQ(owned(newNativeFromUtf8Text(nullptr, true)), "");
}

TEST(CodePages, NativeFromUtf8InMacRoman) {
    struct Case {
        const char* utf8;
        const char* expected;
    };
    // Without the flag the conversion is all or nothing: one character that cannot be converted
    // empties the whole result, so "a\xC0\xAF" loses its 'a' too. The Windows path puts '?' in
    // such places instead.
    const Case cases[] = {
        {"\xC3\xA9", "\x8E"},
        {"caf\xC3\xA9", "caf\x8E"},
        {"\xE2\x82\xAC", "\xDB"},
        {"\xD0\x96", ""},        // Cyrillic: Mac Roman lacks it, so nothing at all
        {"a\xC0\xAF", ""},       // an overlong form is no character of any code page
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(owned(newNativeFromUtf8Text(c.utf8, false)), c.expected) << c.utf8;
    }
}

TEST(CodePages, NativeToUtf16) {
    // Starts at a value no conversion reports, so the first check fails if the length is never
    // written.
    int length = -1;
    Owned<uint16_t> macRoman(nativeToNewUtf16("a\x8E", &length, kEncodingMacRoman, false));
    EXPECT_EQ(length, 2);
    EXPECT_EQ(unitsOf(macRoman.get()), (Units{'a', 0xE9}));

    Owned<uint16_t> windows(nativeToNewUtf16("\x80", &length, kEncodingWindowsLatin1, false));
    EXPECT_EQ(length, 1);
    EXPECT_EQ(unitsOf(windows.get()), (Units{0x20AC}));

    // The platform leaves the unassigned bytes undefined and rejects the text.
    Owned<uint16_t> rejected(nativeToNewUtf16("a\x81", &length, kEncodingWindowsLatin1, false));
    // The convertible 'a' before the bad byte is dropped as well, and the length left at 1 by the
    // previous call must be overwritten with 0.
    EXPECT_EQ(length, 0);
    // Rejected text still yields a buffer holding just a terminator, not null. The assertion must
    // come before the read of its first unit.
    ASSERT_NE(rejected, nullptr);
    EXPECT_EQ(rejected.get()[0], 0);

    Owned<uint16_t> none(nativeToNewUtf16(nullptr, &length, kEncodingMacRoman, false));
    EXPECT_EQ(length, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none.get()[0], 0);

    EXPECT_EQ(owned(newUtf8FromNativeText("a\x81", kEncodingWindowsLatin1, false)), "");
    // 0xA5 is the bullet U+2022 in Mac Roman but the yen sign in Windows Latin 1, so this also
    // shows which code page was used.
    EXPECT_EQ(owned(newUtf8FromNativeText("\xA5", kEncodingMacRoman, false)), "\xE2\x80\xA2");
}

TEST(Utf16Strings, LengthCompareAndCopy) {
    const Units a = terminated({'a'});
    const Units wideA = terminated({0xFF41});
    const Units abc = terminated({'a', 'b', 'c'});
    const Units abd = terminated({'a', 'b', 'd'});
    const Units ab = terminated({'a', 'b'});
    const Units empty = terminated({});
    EXPECT_EQ(utf16Length(abc.data()), 3);
    EXPECT_EQ(utf16Length(empty.data()), 0);

    struct Case {
        const Units& lhs;
        const Units& rhs;
        int n;
        int full;
        int limited;
    };
    // The result is the difference of the first unequal units, not just a sign: 'a' - 0xFF41 is 97
    // - 65345 = -65248, where signed 16-bit units would give a positive number. A shorter string
    // differs at its terminator, so "ab" against "abc" gives 0 - 'c', and a limit of 5 does not
    // read beyond that. A limit of 0 compares nothing.
    const Case cases[] = {
        {a, wideA, 1, 'a' - 0xFF41, 'a' - 0xFF41},  // units compare unsigned
        {abc, abc, 3, 0, 0},
        {abc, abd, 2, 'c' - 'd', 0},
        {abc, abd, 3, 'c' - 'd', 'c' - 'd'},
        {ab, abc, 5, -'c', -'c'},
        {abc, ab, 0, 'c', 0},
        {empty, empty, 4, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareUtf16(c.lhs.data(), c.rhs.data()), c.full);
        EXPECT_EQ(compareUtf16N(c.lhs.data(), c.rhs.data(), c.n), c.limited) << "n=" << c.n;
    }

    // Room for three units, the terminator and one spare. The spare must keep its 0xAAAA, which
    // shows that the copy stops right after the terminator.
    Units dest(5, 0xAAAA);
    EXPECT_EQ(copyUtf16(dest.data(), abc.data()), dest.data());
    EXPECT_EQ(dest, (Units{'a', 'b', 'c', 0, 0xAAAA}));

    const Units mixed = terminated({0x0041, 0x20AC});
    Owned<uint16_t> little(copyUtf16ForCodePage(mixed.data(), kCodePageUtf16LittleEndian));
    EXPECT_EQ(unitsOf(little.get()), (Units{0x0041, 0x20AC}));
    Owned<uint16_t> big(copyUtf16ForCodePage(mixed.data(), kCodePageUtf16BigEndian));
    // The big-endian copy swaps the two bytes of every unit, so 0x20AC reads as 0xAC20 on a
    // little-endian machine. The zero terminator is the same either way.
    EXPECT_EQ(unitsOf(big.get()), (Units{0x4100, 0xAC20}));
    EXPECT_TRUE(isUtf16CodePage(kCodePageUtf16LittleEndian));
    EXPECT_TRUE(isUtf16CodePage(kCodePageUtf16BigEndian));
    EXPECT_FALSE(isUtf16CodePage(65001));
}

TEST(Utf16Strings, AsciiTests) {
    EXPECT_TRUE(isAscii8(nullptr));
    EXPECT_TRUE(isAscii8(""));
    EXPECT_TRUE(isAscii8("plain \x7F"));
    EXPECT_FALSE(isAscii8("caf\xC3\xA9"));
    EXPECT_FALSE(isAscii8("\x80"));

    const Units text = terminated({'a', 'b', 0x80, 'c'});
    struct Case {
        int n;
        bool expected;
    };
    // A count of -1 means up to the terminator, so it meets the 0x80 at index 2. A count of 2
    // stops just before it and 3 includes it. Other counts below one, such as 0 and -2, look at no
    // unit and answer true.
    const Case cases[] = {{-1, false}, {2, true}, {3, false}, {0, true}, {-2, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(isAsciiUtf16(text.data(), c.n), c.expected) << c.n;
    }
    // Null counts as ASCII even when the count claims five units.
    EXPECT_TRUE(isAsciiUtf16(nullptr, 5));
    // The temporary vector lives until the call has returned, so the pointer stays valid
    // throughout the scan.
    EXPECT_TRUE(isAsciiUtf16(terminated({}).data(), -1));
    EXPECT_TRUE(isAsciiUtf16(terminated({'x', 0x7F}).data(), -1));
}

}  // namespace
