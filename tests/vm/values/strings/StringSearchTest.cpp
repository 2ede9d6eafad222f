// Ordering, matching against 8-bit text and searching, each case run on every
// kind of string (8-bit and 16-bit, on their own and as substrings).
#include "tests/support/vmcore/CoreTest.h"

#include "tests/support/vmcore/SpecialDoubles.h"
#include "vm/values/strings/String.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace tolvane {
namespace {

using special_doubles::kInf;

// The text for messages: ASCII as it is, other units as \uXXXX.
std::string narrow(std::u16string_view text)
{
    std::string result;
    for (char16_t unit : text) {
        // An escape takes six characters and the NUL a seventh: a char16_t never needs more than
        // four hex digits, so snprintf cuts nothing off.
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
        // A backslash counts as printable and is not doubled, so the result serves for reading
        // messages and cannot be turned back into the text without ambiguity.
        result += unit >= 0x20 && unit < 0x7F ? std::string(1, static_cast<char>(unit)) : std::string(escape);
    }
    return result;
}

class StringSearchTest : public CoreTest {};

// The sign is the reverse of localeCompare's: "a" against "c" gives 'c' - 'a' = 2 here and -2
// there. When no unit differs, the answer is 1 if this string is the shorter and -1 if it is the
// longer, however large the gap: "" against "abc" gives 1, not 3.
TEST_F(StringSearchTest, CompareRangeAnswersOthersUnitMinusThisOrTheLengthOrder)
{
    struct Case {
        std::u16string self;
        std::u16string other;
        int32_t start;
        // Zero and negative lengths stand for the whole of other: "bc" against "abcd" from 1 with
        // -7 matches both its units and answers 1, because 2 is less than 4. A positive length
        // bounds the range, so the same pair with length 2 is equal.
        int32_t length;
        int32_t expected;
    };
    // A differing unit decides before the lengths do: "bx" from 1 of "abcd" passes 'b' and then
    // gives 'c' - 'x' = -21. "bz" from 2 of "abc" differs at once and gives 1, although its length
    // of 4 reaches past the end. A start at or past other's end leaves nothing to compare, so a
    // string with text is the longer and gives -1.
    const Case cases[] = {
        {u"abc", u"abd", 0, 0, 'd' - 'c'},
        {u"abd", u"abc", 0, 0, 'c' - 'd'},
        {u"a", u"c", 0, 0, 2},
        {u"ab", u"a", 0, 0, -1},
        {u"a", u"ab", 0, 0, 1},
        {u"abc", u"abc", 0, 0, 0},
        {u"", u"abc", 0, 0, 1},
        {u"abc", u"", 0, 0, -1},
        // Not one object, but the same empty text.
        {u"", u"", 0, 0, 0},
        {u"\u00E9", u"\u0100", 0, 0, 0x100 - 0xE9},
        {u"\u0100x", u"\u00E9x", 0, 0, 0xE9 - 0x100},
        // Ranges of other.
        {u"bc", u"abcd", 1, 2, 0},
        {u"bc", u"abcd", 1, 3, 1},
        {u"bcd", u"abcd", 1, 2, -1},
        {u"bx", u"abcd", 1, 0, 'c' - 'x'},
        {u"bc", u"abcd", 1, -7, 1},
        {u"abc", u"abcd", 4, 0, -1},
        {u"abc", u"abcd", 9, 2, -1},
        // The length stands for other's whole length even from a later
        // start: "bc" is shorter than 3.
        {u"bc", u"abc", 1, 0, 1},
        // Past other's end the comparison stops: this string goes on, so it
        // is the longer one.
        {u"bcde", u"abc", 1, 0, -1},
        {u"bz", u"abc", 2, 4, 'c' - 'b'},
    };
    for (const Case& c : cases) {
        for (String* self : everyForm(c.self)) {
            for (String* other : everyForm(c.other)) {
                EXPECT_EQ(self->compareRange(other, c.start, c.length), c.expected)
                    << narrow(c.self) << " against " << narrow(c.other) << " from " << c.start << " widths "
                    << self->width() << other->width();
            }
        }
    }
    String* same = latin1("same");
    EXPECT_EQ(same->compareRange(same, 0, 0), 0);
    // Start 9 lies past the four units of the text. Two distinct objects would get -1 here, as in
    // the row with start 9 above, so the identity test has to come before the range is looked at.
    EXPECT_EQ(same->compareRange(same, 9, 0), 0) << "the same object is equal before anything else";
}

// The full ordering of random texts agrees with the lexicographic order of
// their units, with the first difference as its value.
TEST_F(StringSearchTest, CompareRangeOrdersRandomTextsByTheirUnits)
{
    // The standard fixes the output of mt19937, so with this seed each run draws the same texts
    // and a failure can be repeated. Adding or removing a draw changes the texts that follow it.
    std::mt19937 random(11);
    // The first three units fit in 8 bits and U+0100 does not, so the texts mix those that have an
    // 8-bit form with those that need 16 bits.
    const char16_t alphabet[] = {u'a', u'b', u'\u00E9', u'\u0100'};
    auto text = [&] {
        std::u16string t;
        for (int n = static_cast<int>(random() % 5); n > 0; --n)
            t.push_back(alphabet[random() % 4]);
        return t;
    };
    for (int i = 0; i < 300; ++i) {
        const std::u16string a = text();
        // About one pair in four is a plain copy, so that the equal answer is reached with longer
        // texts too and not just by chance with short ones.
        const std::u16string b = random() % 4 ? text() : a;
        // The form with four iterators stops at the end of the shorter text. The one with three
        // would read past b whenever b is a shorter prefix of a.
        const auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        int32_t expected;
        // Both iterators must be inside their texts before they are dereferenced. If either is at
        // its end, one text is a prefix of the other and the lengths decide.
        if (diff.first != a.end() && diff.second != b.end())
            expected = static_cast<int32_t>(*diff.second) - static_cast<int32_t>(*diff.first);
        else
            expected = a.size() > b.size() ? -1 : a.size() < b.size() ? 1 : 0;
        for (String* self : everyForm(a)) {
            for (String* other : everyForm(b))
                ASSERT_EQ(self->compareRange(other, 0, 0), expected) << narrow(a) << " against " << narrow(b);
        }
    }
}

TEST_F(StringSearchTest, MatchingAgainst8BitTextAtAnIndex)
{
    struct Case {
        std::u16string self;
        const char* text;
        // With -1 the text runs to its NUL. A count overrides that in both directions: 2 leaves
        // out the 'X' of "bcX", and 3 takes in the NUL inside "a\0b" and the byte after it.
        int32_t textLength;
        // A negative index is read as 0, so at -5 "ab" matches "abc" and "bc" does not. An index
        // equal to the length fails even for the empty text, which is why "" matches "abc" at 2
        // but not at 3, and never matches the empty string.
        int32_t index;
        bool exact;
        bool ignoringCase;
    };
    // Ignoring case works unit by unit over more than ASCII: 0xC9 matches 0xE9, and U+0178, which
    // is outside 8 bits, matches its lower case 0xFF. No unit expands, so the sharp s does not
    // match "SS".
    const Case cases[] = {
        {u"Infinity", "INFINITY", -1, 0, false, true},
        {u"Infinity", "Infinity", -1, 0, true, true},
        {u"abc", "bcd", -1, 1, false, false},
        {u"abc", "bc", -1, 1, true, true},
        {u"abc", "bcX", 2, 1, true, true},
        {u"abc", "ab", -1, -5, true, true},
        {u"abc", "bc", -1, -5, false, false},
        {u"abc", "", -1, 2, true, true},
        {u"abc", "", -1, 3, false, false},
        {u"", "", -1, 0, false, false},
        {u"x\u00E9", "X\xC9", -1, 0, false, true},
        {u"\u0178", "\xFF", -1, 0, false, true},
        {u"stra\u00DFe", "STRASSE", -1, 0, false, false},
        {std::u16string(u"a\0b", 3), "a\0b", 3, 0, true, true},
        {std::u16string(u"a\0b", 3), "a\0c", 3, 0, false, false},
    };
    for (const Case& c : cases) {
        for (String* s : everyForm(c.self)) {
            EXPECT_EQ(s->matchesLatin1AtExact(c.text, c.textLength, c.index), c.exact)
                << narrow(c.self) << " / " << c.text << " at " << c.index << " width " << s->width();
            EXPECT_EQ(s->matchesLatin1At(c.text, c.textLength, c.index), c.ignoringCase)
                << narrow(c.self) << " / " << c.text << " at " << c.index << " width " << s->width();
        }
    }
    String* s = latin1("abc");
    // A null text is not taken as an empty one: the empty text matches inside "abc", while null
    // with length 0 matches nowhere.
    EXPECT_FALSE(s->matchesLatin1AtExact(nullptr, 0, 0));
    EXPECT_FALSE(s->matchesLatin1At(nullptr, 0, 0));
}

TEST_F(StringSearchTest, IndexOf8BitTextWithinARange)
{
    struct Case {
        std::u16string self;
        const char* text;
        int32_t start;
        int32_t end;
        int32_t expected;
    };
    const Case cases[] = {
        {u"hello world", "o", 0, 11, 4},
        {u"hello world", "o", 5, 11, 7},
        {u"hello world", "o", 5, 7, -1},
        {u"hello world", "o", 5, 8, 7},
        {u"hello world", "o", -9, 100, 4},
        {u"hello world", "world", 0, 10, -1},
        {u"hello world", "world", 0, 11, 6},
        {u"hello world", "", 3, 5, 3},
        {u"hello world", "", 5, 5, -1},
        {u"hello world", "", -2, 5, 0},
        {u"hello world", "h", 0, -1, -1},
        {u"abcdef", "cde", 0, 4, -1},
        {u"abcdef", "cde", 0, 5, 2},
        {u"abcdefg", "cde", 3, 7, -1},
        {u"\u0100caf\u00E9", "f\xE9", 0, 5, 3},
        {u"\u0100caf\u00E9", "F\xC9", 0, 5, -1},
    };
    for (const Case& c : cases) {
        for (String* s : everyForm(c.self)) {
            EXPECT_EQ(s->indexOfLatin1(c.text, -1, c.start, c.end), c.expected)
                << narrow(c.self) << " / " << c.text << " in " << c.start << ".." << c.end << " width " << s->width();
        }
    }
    String* s = latin1("abcabc");
    // Null finds nothing, although an empty text would be found at 0 in this range.
    EXPECT_EQ(s->indexOfLatin1(nullptr, 0, 0, 6), -1);
    EXPECT_EQ(s->indexOfLatin1("cab", 2, 0, 6), 2) << "only textLength bytes count";
}

TEST_F(StringSearchTest, IndexOfACharacterCodeWithinARange)
{
    struct Case {
        std::u16string self;
        // The code must be compared in its full width. Cut to 16 bits, 0x10041 would become 0x41
        // and wrongly find the 'A' at index 2 of "abA".
        uint32_t code;
        int32_t start;
        int32_t end;
        int32_t expected;
    };
    const Case cases[] = {
        {u"abcabc", 'c', 0, 6, 2},   {u"abcabc", 'c', 3, 6, 5},     {u"abcabc", 'c', 3, 5, -1},
        {u"abcabc", 'c', -4, 99, 2}, {u"abcabc", 'a', 6, 99, -1},   {u"abcabc", 'a', 0, 0, -1},
        {u"ab\u0100", 0x100, 0, 3, 2}, {u"abA", 0x10041, 0, 3, -1}, {u"a\u00E9", 0xE9, 0, 2, 1},
    };
    for (const Case& c : cases) {
        for (String* s : everyForm(c.self)) {
            EXPECT_EQ(s->indexOfCharCode(c.code, c.start, c.end), c.expected)
                << narrow(c.self) << " code " << c.code << " in " << c.start << ".." << c.end;
        }
    }
}

// The start is the first place a match may begin for indexOf and the last for lastIndexOf, and the
// match may run on past it. For "bc" in "abcabc" from 2 that gives 4 and 1. Below 0, indexOf
// searches from 0 but lastIndexOf finds nothing. Past the end both use the length, where the empty
// text is still found.
TEST_F(StringSearchTest, SearchesWithIntegerStarts)
{
    struct Case {
        std::u16string self;
        std::u16string sub;
        int32_t start;
        int32_t indexOf;
        int32_t lastIndexOf;
    };
    const Case cases[] = {
        {u"abc", u"", 10, 3, 3},
        {u"abc", u"", 1, 1, 1},
        {u"abc", u"c", -5, 2, -1},
        {u"abc", u"a", 0, 0, 0},
        {u"abc", u"a", -1, 0, -1},
        {u"abcabc", u"bc", 2, 4, 1},
        {u"abcabc", u"bc", INT32_MAX, -1, 4},
        {u"abcabc", u"bc", INT32_MIN, 1, -1},
        {u"ab", u"abc", 0, -1, -1},
        {u"\u0100x\u0100x", u"\u0100x", 1, 2, 0},
        {u"\u00E9t\u00E9", u"\u00E9", 1, 2, 0},
    };
    for (const Case& c : cases) {
        for (String* s : everyForm(c.self)) {
            for (String* sub : everyForm(c.sub)) {
                EXPECT_EQ(s->indexOf(sub, c.start), c.indexOf) << narrow(c.self) << " / " << narrow(c.sub) << " from " << c.start;
                EXPECT_EQ(s->lastIndexOf(sub, c.start), c.lastIndexOf)
                    << narrow(c.self) << " / " << narrow(c.sub) << " from " << c.start;
                // The underscored forms must give the same answers for the same integer start.
                EXPECT_EQ(s->_indexOf(sub, c.start), c.indexOf);
                EXPECT_EQ(s->_lastIndexOf(sub, c.start), c.lastIndexOf);
            }
        }
    }
    String* s = latin1("abc");
    EXPECT_EQ(s->indexOf(nullptr, 0), -1);
    EXPECT_EQ(s->lastIndexOf(nullptr, 3), -1);
}

// indexOf and lastIndexOf agree with std::u16string's find and rfind on
// random texts that repeat themselves, in every width combination.
TEST_F(StringSearchTest, SearchesAgreeWithFindAndRfind)
{
    std::mt19937 random(5);
    const char16_t alphabet[] = {u'a', u'b', u'\u00E9', u'\u0100'};
    for (int i = 0; i < 300; ++i) {
        std::u16string haystack;
        // Odd rounds leave out U+0100, so their haystacks fit in 8 bits; even rounds may hold it.
        // Needles never do.
        for (int n = static_cast<int>(random() % 12); n > 0; --n)
            haystack.push_back(alphabet[random() % (i % 2 ? 3 : 4)]);
        std::u16string needle;
        for (int n = static_cast<int>(random() % 4); n > 0; --n)
            needle.push_back(alphabet[random() % 3]);
        const auto length = static_cast<int32_t>(haystack.size());
        // Starts run from -3 to length + 3, which covers both sides of each end. The cast comes
        // before the subtraction so that it is signed and can go below zero.
        const int32_t start = static_cast<int32_t>(random() % (length + 7)) - 3;
        // find answers npos for a position past the end even with an empty needle, whereas indexOf
        // answers the length, so the start is clamped first.
        const size_t from = static_cast<size_t>(std::clamp(start, 0, length));
        const size_t found = haystack.find(needle, from);
        const int32_t expectedIndex = found == std::u16string::npos ? -1 : static_cast<int32_t>(found);
        // A negative start turned into size_t would be huge and make rfind search the whole text,
        // so it is answered apart. Starts past the end need no clamping, as rfind limits them
        // itself.
        const size_t last = start < 0 ? std::u16string::npos : haystack.rfind(needle, static_cast<size_t>(start));
        const int32_t expectedLast = last == std::u16string::npos ? -1 : static_cast<int32_t>(last);
        for (String* s : everyForm(haystack)) {
            for (String* sub : everyForm(needle)) {
                ASSERT_EQ(s->indexOf(sub, start), expectedIndex) << narrow(haystack) << " / " << narrow(needle) << " from " << start;
                ASSERT_EQ(s->lastIndexOf(sub, start), expectedLast) << narrow(haystack) << " / " << narrow(needle) << " from " << start;
            }
        }
    }
}

TEST_F(StringSearchTest, SearchesWithNumberStarts)
{
    struct Case {
        // Fractions are cut toward zero: 1.9 acts as 1, and -0.5 acts as 0, so lastIndexOf still
        // finds the 'a' at 0 where -1 finds none. NaN means 0 to indexOf but the end to
        // lastIndexOf. Large values must clamp and not wrap: 4294967297 is 2^32 + 1, and taken as
        // 1 it would give 2 and 0 instead of -1 and 2.
        double start;
        int32_t indexOfA;
        int32_t lastIndexOfA;
    };
    // On "abab": 'a' stands at 0 and 2.
    const Case cases[] = {
        {0, 0, 0},      {1, 2, 0},    {1.9, 2, 0},   {2, 2, 2},   {3, -1, 2},          {4, -1, 2},
        {-0.5, 0, 0},   {-0.0, 0, 0}, {-1, 0, -1},   {-7.5, 0, -1}, {NAN, 0, 2},       {kInf, -1, 2},
        {-kInf, 0, -1}, {1e300, -1, 2}, {4294967297.0, -1, 2}, {-4294967297.0, 0, -1},
    };
    for (String* s : everyForm(u"abab")) {
        for (String* a : everyForm(u"a")) {
            for (const Case& c : cases) {
                EXPECT_EQ(s->indexOf(a, c.start), c.indexOfA) << "from " << c.start;
                EXPECT_EQ(s->lastIndexOf(a, c.start), c.lastIndexOfA) << "from " << c.start;
            }
        }
    }
    String* abc = latin1("abc");
    EXPECT_EQ(abc->lastIndexOf(latin1(""), 10.0), 3);
    EXPECT_EQ(abc->indexOf(latin1(""), 10.0), 3);
    EXPECT_EQ(abc->indexOf(latin1(""), -10.0), 0);
    // A negative start rules out even the empty text for lastIndexOf, while indexOf moves it up to
    // 0.
    EXPECT_EQ(abc->lastIndexOf(latin1(""), -1.0), -1);
}

}  // namespace
}  // namespace tolvane
