// toUpperCase and toLowerCase of whole strings (the result's width, the
// string itself when nothing changes, the characters whose mapping changes
// script or would change length under full case mapping), the numeric value
// of a text, and the radix printers as strings.
#include "tests/support/vmcore/CoreTest.h"

#include "vm/values/strings/String.h"
#include "vm/values/strings/StringCreation.h"
#include "vm/values/strings/StringNumbers.h"

#include <cmath>
#include <string>

namespace tolvane {
namespace {

// Maps whole strings to upper and lower case, reads texts as numbers and prints numbers in a
// radix, comparing the results with literal expectations. The texts in the larger tables go
// through everyForm, so one row is tried on several String forms of the same characters. Where a
// string should come back unchanged the pointers are compared, not the texts, since answering the
// same object is part of the result.
class StringCaseMappingTest : public CoreTest {};

struct CaseText {
    std::u16string text;
    std::u16string upper;
    std::u16string lower;
};

TEST_F(StringCaseMappingTest, MapsEveryUnitOfEveryKindOfString)
{
    // The signs U+00D7 and U+00F7 lie 0x20 apart like a letter pair but have no case, so plain
    // addition of 0x20 in the Latin-1 range would break the second row. U+01C5 is a title-case
    // letter and changes in both directions.
    const CaseText cases[] = {
        {u"Hello, World! 42", u"HELLO, WORLD! 42", u"hello, world! 42"},
        {u"\u00C0\u00E9\u00CE\u00F7\u00D7", u"\u00C0\u00C9\u00CE\u00F7\u00D7", u"\u00E0\u00E9\u00EE\u00F7\u00D7"},
        // Sharp s and the micro sign keep their case: their upper cases are
        // two characters and Greek.
        {u"stra\u00DFe \u00B5", u"STRA\u00DFE \u00B5", u"stra\u00DFe \u00B5"},
        {u"\u00FFes", u"\u0178ES", u"\u00FFes"},
        // Dotted capital I lowers to a plain i, not to i with a dot.
        {u"\u0130stanbul", u"\u0130STANBUL", u"istanbul"},
        {u"\u0131\u017F", u"IS", u"\u0131\u017F"},
        // No final sigma: every capital sigma lowers the same way.
        {u"\u03A3\u038A\u03A3\u03A5\u03A6\u039F\u03A3", u"\u03A3\u038A\u03A3\u03A5\u03A6\u039F\u03A3",
         u"\u03C3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C3"},
        {u"\u01C5", u"\u01C4", u"\u01C6"},
        // Letter-like symbols lower into Greek, ASCII and Latin-1.
        {u"\u2126\u212A\u212B", u"\u2126\u212A\u212B", u"\u03C9k\u00E5"},
        // Georgian capitals lower into the Mkhedruli letters, which have no
        // upper case here.
        {u"\u10A0\u10C5\u10D0", u"\u10A0\u10C5\u10D0", u"\u10D0\u10F5\u10D0"},
        {u"\u1FB3\u0345\u1FBE", u"\u1FBC\u0399\u0399", u"\u1FB3\u0345\u1FBE"},
        {u"\uFB00\u0149\u01F0", u"\uFB00\u0149\u01F0", u"\uFB00\u0149\u01F0"},
        {u"\u0410\u0431\u0561\u0531\uFF41\uFF21", u"\u0410\u0411\u0531\u0531\uFF21\uFF21",
         u"\u0430\u0431\u0561\u0561\uFF41\uFF41"},
    };
    for (const CaseText& c : cases) {
        for (String* s : everyForm(c.text)) {
            EXPECT_EQ(textOf(s->toUpperCase()), c.upper) << "width " << s->width();
            EXPECT_EQ(textOf(s->toLowerCase()), c.lower) << "width " << s->width();
        }
    }
}

TEST_F(StringCaseMappingTest, AStringThatDoesNotChangeIsAnsweredItself)
{
    for (const std::u16string& text :
         {std::u16string(u"already lower 123"), std::u16string(u"\u00DF\u00B5\u00E9"), std::u16string(u"\u10D0\u3042")}) {
        for (String* s : everyForm(text))
            EXPECT_EQ(s->toLowerCase(), s) << "width " << s->width();
    }
    // Sharp s and the micro sign are lower-case letters without an upper case here, so meeting a
    // lower-case letter is not reason enough to make a new string.
    for (String* s : everyForm(u"UPPER \u00DF\u00B5 123"))
        EXPECT_EQ(s->toUpperCase(), s) << "width " << s->width();
    String* empty = utf16(u"");
    EXPECT_EQ(empty->toUpperCase(), empty);
    EXPECT_EQ(core->emptyString->toLowerCase(), core->emptyString);
}

TEST_F(StringCaseMappingTest, TheResultWidthFollowsTheSourceAndTheCharacter0xFF)
{
    struct Case {
        String* source;
        bool upper;
        int32_t width;
    };
    // U+00FF has its upper case at U+0178, outside 8 bits. The second row lowers only the A and
    // its result would fit 8 bits, yet 0xFF in the source still makes it wide. A 16-bit source
    // stays 16-bit even when its result is plain ASCII.
    const Case cases[] = {
        {latin1("\xFF"), true, String::kWidth16},
        {latin1("A\xFF"), false, String::kWidth16},
        {latin1("\xE9t\xE9"), true, String::kWidth8},
        {utf16(u"\u0130"), false, String::kWidth16},
        {utf16(u"abc"), true, String::kWidth16},
    };
    for (const Case& c : cases) {
        String* result = c.upper ? c.source->toUpperCase() : c.source->toLowerCase();
        // The rows must change some character, or the source itself would come back and its width
        // would prove nothing.
        ASSERT_NE(result, c.source);
        EXPECT_EQ(result->width(), c.width) << textOf(c.source).size();
        EXPECT_EQ(result->length(), c.source->length());
    }
    EXPECT_EQ(textOf(latin1("\xFF")->toUpperCase()), u"\u0178");
}

TEST_F(StringCaseMappingTest, ASevenBitSourceGivesASevenBitResult)
{
    const char ascii[] = "Seven bits";
    // The text is decoded from UTF-8 because that scan sets the seven-bit mark; a Latin-1 copy is
    // not marked when it is made.
    String* seven = decodeUtf8ToString(core, reinterpret_cast<const uint8_t*>(ascii), -1, String::kAutoWidth, false,
                                       false);
    ASSERT_TRUE(seven->isSevenBit());
    EXPECT_TRUE(seven->toUpperCase()->isSevenBit());
    EXPECT_TRUE(seven->toLowerCase()->isSevenBit());
    String* latin = latin1("Caf\xE9");
    EXPECT_FALSE(latin->toUpperCase()->isSevenBit()) << "a Latin-1 character keeps the mark off";
}

TEST_F(StringCaseMappingTest, TheResultOfASubstringOwnsItsCharacters)
{
    String* master = latin1("Mixed Case Master");
    String* word = master->substringByIndex(6, 10);
    ASSERT_TRUE(word->isDependent());
    String* upper = word->toUpperCase();
    EXPECT_EQ(textOf(upper), u"CASE");
    // A result that shared the master's buffer would write CASE into the master's text.
    EXPECT_TRUE(upper->isDynamic());
    EXPECT_EQ(textOf(master), u"Mixed Case Master") << "the master is left as it was";
}

TEST_F(StringCaseMappingTest, TheNumericValueOfATextReadsTheWholeText)
{
    struct Case {
        std::u16string text;
        double expected;
    };
    // Surrounding white space is skipped, U+3000 included but U+00A0 not, and what remains must be
    // a number to its last character. An empty or blank text is 0, a hexadecimal text may carry a
    // sign, and 077 is read as decimal.
    const Case cases[] = {
        {u"", 0},           {u" \t", 0},        {u"  12.5 ", 12.5},  {u"0x1F", 31},      {u" 0X1f ", 31},
        {u"-0x10", -16},    {u"12px", NAN},     {u"Infinity", INFINITY}, {u"-Infinity", -INFINITY},
        {u"-0", -0.0},      {u"1e3", 1000},     {u"\u3000 5", 5},    {u"\u00A05", NAN},  {u"0x", NAN},
        {u"1.2.3", NAN},    {u".5", 0.5},       {u"0x1G", NAN},      {u"077", 77},
    };
    for (const Case& c : cases) {
        for (String* s : everyForm(c.text)) {
            const double value = s->toNumber();
            // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
            if (std::isnan(c.expected)) {
                EXPECT_TRUE(std::isnan(value)) << textOf(s).size() << " gave " << value;
                continue;
            }
            EXPECT_EQ(value, c.expected);
            // 0.0 and -0.0 compare equal; the sign bit is what tells them apart.
            EXPECT_EQ(std::signbit(value), std::signbit(c.expected));
        }
    }
}

TEST_F(StringCaseMappingTest, RadixPrintersAnswerStrings)
{
    struct IntCase {
        int32_t value;
        int32_t radix;
        bool isUnsigned;
        const char* text;
    };
    // The radix runs from 2 to 36, and outside it the answer is the empty string, not null.
    // INT32_MIN is listed because its magnitude does not fit an int32_t.
    for (IntCase c : {IntCase{255, 16, false, "ff"}, {-255, 2, false, "-11111111"}, {-1, 16, true, "ffffffff"},
                      {INT32_MIN, 10, false, "-2147483648"}, {0, 36, false, "0"}, {35, 36, false, "z"},
                      {7, 37, false, ""}, {7, 1, false, ""}}) {
        String* s = intToStringRadix(core, c.value, c.radix, c.isUnsigned);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->equalsLatin1(c.text)) << c.value << " radix " << c.radix;
    }
    EXPECT_EQ(intToStringRadix(core, 9, 10, false), core->oneCharStrings['9']);
    EXPECT_EQ(intToStringRadix(core, 9, 99, false), core->emptyString);

    // The fraction is dropped, and -0.5 becomes 0 without a minus sign. The third value is -2^32,
    // too large for the integer printer.
    EXPECT_TRUE(doubleToStringRadix(core, 255.9, 16)->equalsLatin1("ff"));
    EXPECT_TRUE(doubleToStringRadix(core, -0.5, 2)->equalsLatin1("0"));
    EXPECT_TRUE(doubleToStringRadix(core, -4294967296.0, 2)->equalsLatin1("-100000000000000000000000000000000"));
    // For doubles a radix out of range gives null, unlike the integer printer above.
    EXPECT_EQ(doubleToStringRadix(core, 1, 37), nullptr);
    EXPECT_EQ(doubleToStringRadix(core, 1, 1), nullptr);
}

}  // namespace
}  // namespace tolvane
