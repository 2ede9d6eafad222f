// Helpers on zero-terminated strings: prefix matching, comparison, searching,
// decimal parsing, copies and percent escaping.
#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/foundation/text/CStringSearch.h"
#include "player/foundation/text/PercentEscape.h"
#include "player/foundation/text/ZinthString.h"

#include "OwnedText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each byte becomes one unit, with no UTF-8 decoding: "\xC3\xA9" gives 0x00C3, 0x00A9. The cast to
// uint8_t matters where char is signed; without it 0xC3 would widen to 0xFFC3. The text must not
// be null.
std::vector<uint16_t> widened(const char* text) {
    std::vector<uint16_t> units;
    for (const char* p = text; *p; ++p) {
        units.push_back(static_cast<uint8_t>(*p));
    }
    return terminated(units);
}

// Where a match ended, as an offset into s; -1 for null.
template <typename Unit>
long offsetIn(const Unit* s, const Unit* match) {
    // Both pointers must lie in the same string. Offsets let the 8-bit and 16-bit results be
    // checked against one expected number.
    return match ? static_cast<long>(match - s) : -1;
}

TEST(CStringMatch, PrefixesWithAndWithoutCase) {
    struct Case {
        const char* s;
        const char* prefix;
        long noCase;  // offset after the prefix, or -1
        long exact;
    };
    // A match returns the position after the prefix: "content-type:" has 13 characters, so offset
    // 13 is the space. An empty prefix matches at offset 0, which stays distinct from the null of
    // a failed match.
    const Case cases[] = {
        {"Content-Type: x", "content-type:", 13, -1},
        {"Content-Type: x", "Content-Type:", 13, 13},
        {"ab", "abc", -1, -1},
        {"abc", "", 0, 0},
        {"", "", 0, 0},
        {"", "a", -1, -1},
        {"[x", "{", -1, -1},          // '[' and '{' differ by 32 but are not letters
        {"\xC3\x89", "\xC3\xA9", -1, -1},  // only ASCII letters fold
        {"HTTP/1.1", "http/", 5, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(offsetIn(c.s, matchPrefixNoCase(c.s, c.prefix)), c.noCase) << c.s << " / " << c.prefix;
        EXPECT_EQ(offsetIn(c.s, matchPrefix(c.s, c.prefix)), c.exact) << c.s << " / " << c.prefix;
        // The matchers return pointers into this buffer, so it needs a name that outlives both
        // calls. The prefix stays 8-bit in the wide variants.
        const std::vector<uint16_t> wide = widened(c.s);
        EXPECT_EQ(offsetIn(wide.data(), matchPrefixNoCase16(wide.data(), c.prefix)), c.noCase) << c.s;
        EXPECT_EQ(offsetIn(wide.data(), matchPrefix16(wide.data(), c.prefix)), c.exact) << c.s;
    }
    EXPECT_EQ(matchPrefixNoCase(nullptr, "a"), nullptr);
    EXPECT_EQ(matchPrefixNoCase("a", nullptr), nullptr);
    EXPECT_EQ(matchPrefix16(nullptr, "a"), nullptr);
    EXPECT_EQ(matchPrefixNoCase16(widened("a").data(), nullptr), nullptr);
}

TEST(CStringMatch, WideUnitsAreNotTruncatedToBytes) {
    // 0x0141 and 0x0161 share their low byte with 'A' and 'a'.
    const std::vector<uint16_t> s = terminated({0x0141, 0x0161, 'b'});
    // Cut to bytes, the units would read "Aab" and both calls would match all three. Null shows
    // that whole units are compared.
    EXPECT_EQ(matchPrefixNoCase16(s.data(), "aab"), nullptr);
    EXPECT_EQ(matchPrefix16(s.data(), "Aab"), nullptr);
    const std::vector<uint16_t> latin = terminated({0x00E9, 'x'});
    // The prefix byte counts as unsigned here, so 0xE9 equals the unit 0x00E9. wideStringCompareN,
    // tested below, widens the same byte differently.
    EXPECT_EQ(offsetIn(latin.data(), matchPrefix16(latin.data(), "\xE9")), 1);
}

TEST(CStringMatch, CompareNoCase) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // The result is the difference of the first unequal folded bytes, a minus b, not just a sign.
    // In "abc" against "ab" the 'c' meets the terminator, giving 'c' - 0 = 99. Folding to lower
    // case decides the order of '_' and 'A': 95 - 97 is negative, while 95 - 65 would be positive.
    const Case cases[] = {
        {"abc", "ABC", 0},       {"a", "b", -1},         {"B", "a", 1},
        {"abc", "ab", 'c'},      {"ab", "abc", -'c'},    {"", "", 0},
        {"\xE9", "a", 0xE9 - 'a'},  // bytes compare unsigned
        {"[", "a", '[' - 'a'},      // both sides fold to lower case
        {"_", "A", '_' - 'a'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareNoCase(c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
}

TEST(CStringMatch, CompareNoCaseN) {
    struct Case {
        const char* a;
        const char* b;
        int n;
        int expected;
    };
    // The count is only an upper limit: with n = 10, "ab" and "AB" end at their terminators and
    // compare equal. A terminator inside the limit still counts, so "ab" against "abc" differs at
    // n = 3 but not at n = 2. A negative n compares nothing, like 0.
    const Case cases[] = {
        {"abcX", "ABCY", 3, 0}, {"abcX", "ABCY", 4, 'x' - 'y'}, {"abc", "xyz", 0, 0}, {"ab", "AB", 10, 0},
        {"ab", "abc", 3, -'c'}, {"ab", "abc", 2, 0},             {"abc", "xyz", -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareNoCaseN(c.a, c.b, c.n), c.expected) << c.a << " / " << c.b << " n=" << c.n;
    }
}

TEST(CStringMatch, Equality) {
    struct Case {
        const char* a;
        const char* b;
        bool noCase;
        bool exact;
    };
    // Null equals nothing, not even another null.
    const Case cases[] = {
        {"Name", "NAME", true, false}, {"Name", "Name", true, true}, {"Name", "Names", false, false},
        {nullptr, "a", false, false},  {"a", nullptr, false, false}, {nullptr, nullptr, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(equalsNoCase(c.a, c.b), c.noCase) << textOf(c.a) << " / " << textOf(c.b);
        // The last argument asks for an exact comparison; with false the answer must agree with
        // equalsNoCase.
        EXPECT_EQ(equalStrings(c.a, c.b, false), c.noCase) << textOf(c.a) << " / " << textOf(c.b);
        EXPECT_EQ(equalStrings(c.a, c.b, true), c.exact) << textOf(c.a) << " / " << textOf(c.b);
    }
}

TEST(CStringMatch, WideStringCompareN) {
    // Each row: the units (given as ASCII), how many of them, the text and
    // the sign or difference expected.
    struct Row {
        const char* units;
        int32_t count;
        const char* text;
        int32_t expected;
    };
    // The sign runs opposite to compareNoCase: text minus units, so "Table" against "table" gives
    // 116 - 84 = 32. When one side merely ends first the result is 1 if the text is longer and -1
    // if the units are.
    const Row rows[] = {
        {"tab", 3, "table", 1},
        {"tables", 6, "table", -1},
        {"view", 4, "view", 0},
        {"Table", 5, "table", 't' - 'T'},
        {"trigger", 4, "trig", 0},
        {"", 0, "", 0},
        {"", 0, "x", 1},
        {"abc", 3, "abd", 'd' - 'c'},
    };
    for (const Row& row : rows) {
        // No terminator is appended, so the count alone must bound the reading of the units.
        std::vector<uint16_t> units(row.units, row.units + std::strlen(row.units));
        EXPECT_EQ(wideStringCompareN(units.data(), row.text, row.count), row.expected)
            << row.units << " / " << row.text;
    }
    // A high text byte is widened as signed: 0xE9 is 0xFFE9, never U+00E9.
    const uint16_t accented[] = {0x00E9};
    // Text minus unit again: 0xFFE9 - 0x00E9 = 0xFF00.
    EXPECT_EQ(wideStringCompareN(accented, "\xE9", 1), 0xFFE9 - 0x00E9);
    const uint16_t widenedByte[] = {0xFFE9};
    EXPECT_EQ(wideStringCompareN(widenedByte, "\xE9", 1), 0);
}

TEST(CStringSearch, ParseDecimalInt) {
    struct Case {
        const char* text;
        int expected;
    };
    // Only a minus may precede the digits; spaces and '+' give 0, unlike in parseIntegerRadix. A
    // result of 0 therefore does not tell "0" from unreadable text. 4294967297 is 2^32 + 1 and
    // wraps to 1; 2147483648 wraps to INT32_MIN, which negation leaves unchanged.
    const Case cases[] = {
        {"123", 123},         {"-45x", -45},  {"x1", 0},          {"", 0},
        {"-", 0},             {"+5", 0},      {" 5", 0},          {"007", 7},
        {"4294967297", 1},    // wraps on 32 bits
        {"2147483648", INT32_MIN}, {"-2147483648", INT32_MIN}, {"-0", 0}, {"12 34", 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseDecimalInt(c.text), c.expected) << c.text;
        EXPECT_EQ(parseDecimalInt16(widened(c.text).data()), c.expected) << c.text;
    }
    EXPECT_EQ(parseDecimalInt(nullptr), 0);
    EXPECT_EQ(parseDecimalInt16(nullptr), 0);
    // A wide unit whose low byte is a digit is not a digit.
    EXPECT_EQ(parseDecimalInt16(terminated({'4', 0x0132}).data()), 4);
}

TEST(CStringSearch, FindCharAndSubstring) {
    const char* s = "a/b/c";
    struct CharCase {
        int c;
        long first;
        long last;
    };
    // Searching for 0 finds nothing, whereas strchr would return the terminator.
    const CharCase chars[] = {{'/', 1, 3}, {'a', 0, 0}, {'c', 4, 4}, {'x', -1, -1}, {0, -1, -1}, {256, -1, -1}};
    for (const CharCase& c : chars) {
        EXPECT_EQ(offsetIn(s, findChar(s, c.c)), c.first) << c.c;
        EXPECT_EQ(offsetIn(s, findLastChar(s, c.c)), c.last) << c.c;
    }
    EXPECT_EQ(findLastChar("", 'a'), nullptr);
    EXPECT_EQ(findChar(nullptr, 'a'), nullptr);
    const char* high = "x\xE9y";
    // Where char is signed the stored byte is negative, so it has to be compared as a byte to
    // equal the int 0xE9.
    EXPECT_EQ(offsetIn(high, findChar(high, 0xE9)), 1);

    struct SubCase {
        const char* needle;
        long at;
    };
    const char* text = "abcabc";
    // An empty or null needle matches at the start. "bc" occurs at 1 and 4, and the first one
    // wins.
    const SubCase subs[] = {{"", 0}, {nullptr, 0}, {"bc", 1}, {"cab", 2}, {"abcabcd", -1}, {"x", -1}};
    for (const SubCase& c : subs) {
        EXPECT_EQ(offsetIn(text, findSubstring(text, c.needle)), c.at) << textOf(c.needle);
    }
    EXPECT_EQ(findSubstring(nullptr, "a"), nullptr);
}

TEST(CStringCopy, NewCopies) {
    EXPECT_EQ(textOf(Owned<char>(copyCString("copy")).get()), "copy");
    EXPECT_EQ(Owned<char>(copyCString(nullptr)).get(), nullptr);
    EXPECT_EQ(textOf(Owned<char>(newEmptyCString()).get()), "");

    struct Case {
        const char* bytes;
        int n;
        std::string expected;
    };
    // The count sets the length, so a zero byte inside is copied too. The expected string needs
    // its own count, or it would end after "a".
    const Case cases[] = {
        {"abcdef", 3, "abc"}, {"abc", 0, ""}, {"a\0bc", 4, std::string("a\0bc", 4)},
    };
    for (const Case& c : cases) {
        Owned<char> copy(copyCStringN(c.bytes, c.n));
        // Must be fatal, because the next checks read through the pointer.
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::string(copy.get(), static_cast<size_t>(c.n)), c.expected);
        // The copy holds n + 1 bytes; even n = 0 yields a terminated string.
        EXPECT_EQ(copy.get()[c.n], '\0');
    }
    EXPECT_EQ(copyCStringN(nullptr, 3), nullptr);
    EXPECT_EQ(copyCStringN("abc", -1), nullptr);

    EXPECT_EQ(textOf(Owned<char>(concatCStrings("ab", "cd")).get()), "abcd");
    EXPECT_EQ(textOf(Owned<char>(concatCStrings("", "")).get()), "");
    // A null on either side gives null, not a copy of the other side.
    EXPECT_EQ(concatCStrings(nullptr, "cd"), nullptr);
    EXPECT_EQ(concatCStrings("ab", nullptr), nullptr);
}

TEST(PercentEscape, EscapesMultibyteAndOptionallyAscii) {
    struct Case {
        const char* text;
        bool escapeAscii;
        const char* expected;
    };
    // Each byte of a multibyte sequence gets its own %XX, whatever the flag says. The flag adds
    // single bytes such as space, '~' and '_', while letters, digits, '.' and '-' stay. 0xE2
    // announces three bytes, but the escaping stops at the terminator after two.
    const Case cases[] = {
        {"a b.c", true, "a%20b.c"},
        {"a b.c", false, "a b.c"},
        {"\xC3\xA9 x", false, "%C3%A9 x"},
        {"\xC3\xA9-1", true, "%C3%A9-1"},
        {"\xF0\x9F\x98\x80", false, "%F0%9F%98%80"},
        {"\xE2\x82", false, "%E2%82"},  // cut short by the terminator
        {"\x80", false, "\x80"},        // a stray continuation byte is a single byte
        {"\x80", true, "%80"},
        {"~_/?", true, "%7E%5F%2F%3F"},
        {"~_/?", false, "~_/?"},
    };
    for (const Case& c : cases) {
        Owned<char> escaped(percentEscapeCString(ZinthString(c.text), c.escapeAscii));
        EXPECT_EQ(textOf(escaped.get()), c.expected) << c.text << " " << c.escapeAscii;
    }
    // Empty text yields null rather than an empty string, so callers have to check the result
    // before reading it.
    EXPECT_EQ(percentEscapeCString(ZinthString(""), true), nullptr);
    EXPECT_EQ(percentEscapeCString(ZinthString(), true), nullptr);
}

}  // namespace
