// The numeric caches of strings (array indices and integer keys), equality
// across widths, the UTF-8 and UTF-16 holders and the number kernels over
// strings.
#include "tests/support/vmcore/CoreTest.h"

#include "vm/values/strings/String.h"
#include "vm/values/strings/StringCreation.h"
#include "vm/values/strings/StringNumbers.h"
#include "vm/values/strings/StringUtf16Buffer.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// Asks strings for their numeric meaning and their encoded forms, and checks what those questions
// leave behind in the string. Array indices and integer keys are cached in the flag and extra
// words, so the order of the questions matters: one test uses a fresh string for each question and
// the next asks the same string again, both over kKeyCases. The holder tests check the encoded
// text, its length and its terminator. The remaining tests compare strings across widths and run
// the number kernels on them.
class StringKeysTest : public CoreTest {};

// A text with the array index and the integer key it stands for; an absent value means that the
// text is not one.
struct KeyCase {
    const char* text;
    std::optional<uint32_t> arrayIndex;
    std::optional<int32_t> integerKey;
};

// Integer keys end at 268435455, which is 2^28 - 1, and array indices at 4294967294, which is 2^32
// - 2. Between the two a text is an index but not a key. Only the canonical spelling counts, so a
// leading zero, a sign or a fraction disqualifies it.
const std::vector<KeyCase> kKeyCases = {
    {"0", 0, 0},
    {"7", 7, 7},
    {"268435455", 268435455, 268435455},
    {"268435456", 268435456, std::nullopt},
    {"300000000", 300000000, std::nullopt},
    {"4294967294", 4294967294u, std::nullopt},
    {"4294967295", std::nullopt, std::nullopt},
    {"9999999999", std::nullopt, std::nullopt},
    {"12345678901", std::nullopt, std::nullopt},
    {"01", std::nullopt, std::nullopt},
    {"00", std::nullopt, std::nullopt},
    {"-1", std::nullopt, std::nullopt},
    {"1.0", std::nullopt, std::nullopt},
    {"", std::nullopt, std::nullopt},
    {"12a", std::nullopt, std::nullopt},
};

TEST_F(StringKeysTest, ArrayIndicesAndIntegerKeysAreCanonicalDecimals)
{
    for (const KeyCase& c : kKeyCases) {
        // Fresh strings for each question, so that no cache answers.
        uint32_t index = 0xDEAD;
        EXPECT_EQ(latin1(c.text)->parseArrayIndex(index), c.arrayIndex.has_value()) << c.text;
        if (c.arrayIndex) {
            // The index is compared only on success; this test demands nothing of it after a
            // failure.
            EXPECT_EQ(index, *c.arrayIndex) << c.text;
        }
        const Atom key = latin1(c.text)->integerKeyAtom();
        EXPECT_EQ(key, c.integerKey ? integerToAtom(*c.integerKey) : Atom{0}) << c.text;
        // The same answers from 16-bit text.
        const std::string narrow(c.text);
        // The digits are ASCII, so copying each char into a 16-bit unit keeps the text.
        EXPECT_EQ(utf16(std::u16string(narrow.begin(), narrow.end()))->integerKeyAtom(), key) << c.text;
    }
}

TEST_F(StringKeysTest, TheAnswersAreCachedInTheFlagWordAndTheExtraWord)
{
    for (const KeyCase& c : kKeyCases) {
        String* s = latin1(c.text);
        uint32_t index = 0;
        const bool isIndex = s->parseArrayIndex(index);
        const uint32_t afterIndex = s->flags();
        EXPECT_EQ((afterIndex & String::kArrayIndexCached) != 0, isIndex) << c.text;
        EXPECT_EQ((afterIndex & String::kNotArrayIndex) != 0, !isIndex) << c.text;
        // Only the index has been asked so far. The key is ruled out as well when the index
        // succeeds but is too large, as with 268435456.
        EXPECT_EQ((afterIndex & String::kNotIntegerKey) != 0, !c.integerKey) << "a failed index is no key either";
        // The second question is answered from the flags and agrees.
        uint32_t again = 0;
        EXPECT_EQ(s->parseArrayIndex(again), isIndex);
        // A failed question must leave 0 here and not some partly read number.
        EXPECT_EQ(again, isIndex ? index : 0u);
        const Atom key = s->integerKeyAtom();
        EXPECT_EQ(key, c.integerKey ? integerToAtom(*c.integerKey) : Atom{0}) << c.text;
        EXPECT_EQ((s->flags() & String::kIntegerKeyCached) != 0, c.integerKey.has_value()) << c.text;
    }
    // An integer key cached first answers the array index too.
    String* key = latin1("4321");
    EXPECT_EQ(key->integerKeyAtom(), integerToAtom(4321));
    uint32_t index = 0;
    EXPECT_TRUE(key->parseArrayIndex(index));
    EXPECT_EQ(index, 4321u);
    // A failed integer key leaves the array index open.
    String* large = latin1("4000000000");
    EXPECT_EQ(large->integerKeyAtom(), Atom{0});
    // 4000000000 is too large for a key but is a valid index. Marking it as no index here would
    // make the next question fail wrongly.
    EXPECT_FALSE(large->flags() & String::kNotArrayIndex);
    EXPECT_TRUE(large->parseArrayIndex(index));
    EXPECT_EQ(index, 4000000000u);
}

TEST_F(StringKeysTest, DependentStringsAnswerWithoutCachingValues)
{
    String* master = latin1("index 1234 and more");
    String* digits = master->substringByIndex(6, 10);
    ASSERT_TRUE(digits->isDependent());
    uint32_t index = 0;
    EXPECT_TRUE(digits->parseArrayIndex(index));
    EXPECT_EQ(index, 1234u);
    EXPECT_EQ(digits->integerKeyAtom(), integerToAtom(1234));
    // A dependent string needs its extra word to reach the master, so a value stored there would
    // cut it off from its characters.
    EXPECT_EQ(digits->flags() & (String::kArrayIndexCached | String::kIntegerKeyCached), 0u);
    EXPECT_EQ(digits->getMaster(), master) << "the extra word still holds the master";
    String* words = master->substringByIndex(0, 5);
    // "index" has no digits. A negative answer takes just a flag bit and no extra word, so it can
    // be kept even here.
    EXPECT_EQ(words->integerKeyAtom(), Atom{0});
    EXPECT_TRUE(words->flags() & String::kNotIntegerKey) << "negative answers are cached";
}

TEST_F(StringKeysTest, EqualityComparesCodeUnitsAcrossWidths)
{
    String* narrow = latin1("caf\xE9");
    // The same bytes stored as 16-bit characters, so equality cannot be decided by comparing raw
    // memory.
    String* wide = newStringFromLatin1(core, "caf\xE9", -1, String::kWidth16, false);
    EXPECT_TRUE(String::equals(narrow, wide));
    EXPECT_TRUE(String::equals(wide, narrow));
    EXPECT_FALSE(String::equals(narrow, latin1("cafe")));
    EXPECT_FALSE(String::equals(narrow, latin1("caf")));
    EXPECT_FALSE(String::equals(narrow, nullptr));
    // Both sides are "af", starting inside buffers of different widths.
    EXPECT_TRUE(String::equals(narrow->substringByIndex(1, 3), wide->substringByIndex(1, 3)));
    EXPECT_TRUE(narrow->equalsLatin1("caf\xE9"));
    // The length limits the comparison to the first 4 characters; without one, as in the next
    // check, the whole text must match.
    EXPECT_TRUE(narrow->equalsLatin1("caf\xE9 and more", 4));
    EXPECT_FALSE(narrow->equalsLatin1("caf"));
    // The closing zero serves the call without a length, and the call with 4 does not need it.
    const uint16_t units[] = {'c', 'a', 'f', 0xE9, 0};
    EXPECT_TRUE(wide->equalsUtf16(units));
    EXPECT_TRUE(narrow->equalsUtf16(units, 4));
}

// A text and its UTF-8 bytes. The flag wide picks the width of the string, and rows without it
// must keep their units below 256.
struct Utf8HolderCase {
    const char* name;
    std::u16string text;
    bool wide;
    std::string bytes;
};

TEST_F(StringKeysTest, TheUtf8HolderEncodesBothWidths)
{
    // A surrogate without its partner is encoded as EF BF BD, the replacement character, and the
    // characters before it are kept.
    const std::vector<Utf8HolderCase> cases = {
        {"Ascii", u"plain", false, "plain"},
        {"LatinOne", u"caf\u00E9", false, "caf\xC3\xA9"},
        {"WideWithPair", u"\u20AC\U0001F600", true, "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"LoneLowSurrogate", u"a\xDC00", true, "a\xEF\xBF\xBD"},
        // A text that ends in a high surrogate keeps every other character.
        {"EndsInHighSurrogate", u"keep\xD800", true, "keep\xEF\xBF\xBD"},
        {"OnlyAHighSurrogate", u"\xD83D", true, "\xEF\xBF\xBD"},
    };
    for (const Utf8HolderCase& c : cases) {
        String* s;
        if (c.wide) {
            s = utf16(c.text);
        } else {
            const std::string narrow(c.text.begin(), c.text.end());
            s = latin1(narrow);
        }
        StringUtf8Buffer holder(s);
        // Building the std::string from c_str stops at the first zero, so this and the length
        // check together show that the terminator stands where the length says.
        EXPECT_EQ(std::string(holder.c_str()), c.bytes) << c.name;
        EXPECT_EQ(holder.length(), static_cast<int32_t>(c.bytes.size())) << c.name;
        EXPECT_EQ(holder.c_str()[holder.length()], '\0');
    }
}

TEST_F(StringKeysTest, TheUtf8HolderMarksAsciiStringsAndNeedsNoCopyForEmptyOnes)
{
    String* ascii = latin1("ascii");
    ASSERT_FALSE(ascii->isSevenBit());
    {
        // The holder marks the string as a side effect of counting its high characters. No mark
        // was set when the string was made, as the assertion above shows.
        StringUtf8Buffer holder(ascii);
        EXPECT_STREQ(holder.c_str(), "ascii");
    }
    EXPECT_TRUE(ascii->isSevenBit()) << "the count of high characters was 0";
    String* latin = latin1("\xE9");
    { StringUtf8Buffer holder(latin); }
    EXPECT_FALSE(latin->isSevenBit());

    // A null string is treated as empty. Comparing addresses shows that both holders point at the
    // shared emptyText and not at a buffer of their own.
    for (String* empty : {static_cast<String*>(nullptr), core->emptyString, utf16(u"")}) {
        StringUtf8Buffer utf8(empty);
        EXPECT_EQ(utf8.bytes(), emptyText);
        EXPECT_EQ(utf8.length(), 0);
        StringUtf16Buffer units(empty);
        EXPECT_EQ(static_cast<const void*>(units.units()), static_cast<const void*>(emptyText));
        EXPECT_EQ(units.length(), 0);
    }
}

TEST_F(StringKeysTest, TheUtf16HolderWidensNarrowText)
{
    // The substring is "long", followed in its master by a space and not by a zero, so the holder
    // has to supply the terminator itself.
    for (String* s : {latin1("caf\xE9"), utf16(u"caf\u00E9"), latin1("a long text")->substringByIndex(2, 6)}) {
        StringUtf16Buffer holder(s);
        ASSERT_EQ(holder.length(), s->length());
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(holder.units())), textOf(s));
        EXPECT_EQ(holder.units()[holder.length()], 0);
    }
}

TEST_F(StringKeysTest, NumberKernelsReadStringsOfEitherWidthInPlace)
{
    struct Case {
        String* string;
        bool parses;
        double value;
    };
    // U+0100 stands directly on both sides of the number. A kernel that read outside the substring
    // would meet a character that is neither a space nor part of a number.
    String* wide = utf16(u"\u0100 12.5e1 \u0100");
    const Case cases[] = {
        {latin1(" 42 "), true, 42},
        {wide->substringByIndex(1, 9), true, 125},
        {latin1("4x"), false, 0},
        {utf16(u"-Infinity"), true, -INFINITY},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(stringToDouble(c.string, &value, true, true), c.parses) << textOf(c.string).size();
        // The value is meaningful only for a text that parses, so failed rows do not check it.
        if (c.parses) {
            EXPECT_EQ(value, c.value);
        }
    }
    double prefix = 0;
    // With the third argument false a number at the start is enough and the rest is ignored; with
    // true, "4x" above fails.
    EXPECT_TRUE(stringToDouble(latin1("7.5 apples"), &prefix, false, true));
    EXPECT_EQ(prefix, 7.5);
    // Radix 0 leaves the choice to the prefix, so 0x selects 16 and 1A gives 16 + 10 = 26. A
    // prefix without digits, as below, is NaN.
    EXPECT_EQ(stringToIntegerRadix(latin1("0x1A"), 0, true), 26);
    EXPECT_EQ(stringToIntegerRadix(utf16(u"zz"), 36, true), 35 * 36 + 35);
    EXPECT_TRUE(std::isnan(stringToIntegerRadix(latin1("0x"), 0, true)));

    struct Format {
        double value;
        int32_t mode;
        int32_t precision;
        const char* text;
    };
    // In modes 1 and 3 the precision counts digits after the point, so 123456 with 2 becomes
    // 1.23e+5. Minus zero is printed without its sign.
    for (Format f : {Format{0.1, 0, 15, "0.1"}, {1e21, 0, 15, "1e+21"}, {3.14159, 1, 2, "3.14"},
                     {123456, 3, 2, "1.23e+5"}, {-0.0, 0, 15, "0"}}) {
        String* s = formatDouble(core, f.value, f.mode, f.precision);
        EXPECT_TRUE(s->equalsLatin1(f.text)) << f.text;
        EXPECT_TRUE(s->is8Bit());
    }
    EXPECT_EQ(formatDouble(core, 7, 0, 15), core->oneCharStrings['7']) << "one character comes from the cache";
}

}  // namespace
}  // namespace tolvane
