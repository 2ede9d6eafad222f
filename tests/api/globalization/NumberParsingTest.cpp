// Parsing of locale-formatted numbers and currency amounts: separators given
// back, signs by the negative number format, the three modes, national
// digits, currency layouts against the formatter's patterns, correctly
// rounded long fractions, every formatted value of six locales read back,
// and megabyte inputs in linear time.
#include "api/globalization/NumberFormatService.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace number_parsing_test {

using namespace tolvane;

// Deleter for the owning pointer below. A number format handle has to be released through
// closeNumberFormat and not by delete. unique_ptr skips its deleter for a null pointer, so a
// failed open needs no guard here.
struct CloseHandle {
    void operator()(NumberFormatHandle* handle) const { closeNumberFormat(handle); }
};
using Handle = std::unique_ptr<NumberFormatHandle, CloseHandle>;

// Builds a formatter of the given kind from a locale record that is needed just for the duration
// of the open. The null check is an EXPECT because ASSERT cannot be used in a function that
// returns a value. After a failure the caller therefore still receives the null handle and goes
// on.
Handle open(int32_t kind, const char* locale)
{
    GlobalizationStatus status = 0;
    LocaleRecord* record = openLocaleRecord(locale, &status);
    Handle handle(openNumberFormat(kind, record, &status));
    // The record is closed before the handle is handed out, so every test using the handle depends
    // on it working without the record it was opened from.
    closeLocaleRecord(record);
    EXPECT_NE(handle, nullptr) << locale;
    return handle;
}

// char16_t and uint16_t have the same width but are distinct types, hence the cast. The pointer is
// borrowed: with a temporary, as in raw(u"$1"), it is valid until the end of the full expression,
// which is long enough for the call it is passed to.
const uint16_t* raw(const std::u16string& text)
{
    return reinterpret_cast<const uint16_t*>(text.c_str());
}

// Result of one parse. The indices are a half-open range in UTF-16 code units, so a digit outside
// the basic plane counts as two.
struct Parsed {
    double value = 0;
    int32_t start = 0;
    int32_t end = 0;
    GlobalizationStatus status = 0;
};

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Offers the parser the whole text and lets it overwrite both indices with the range it used.
// "abc-12xyz" goes in as 0 and 9 and comes back as 3 and 6 in mode 1.
Parsed parse(NumberFormatHandle* handle, const std::u16string& text, int32_t mode)
{
    Parsed result;
    result.end = static_cast<int32_t>(text.size());
    result.value = parseNumberCore(handle, raw(text), &result.start, &result.end, mode, &result.status);
    return result;
}

struct CurrencyParsed {
    double value = 0;
    std::u16string currency;
    GlobalizationStatus status = 0;
};

// Gives the parser a buffer of the text's length plus one. A currency copied out of the text then
// fits together with its terminator, and buffer overflow stays a matter for the separate buffer
// test.
CurrencyParsed parseCurrency(NumberFormatHandle* handle, const std::u16string& text)
{
    CurrencyParsed result;
    std::u16string buffer(text.size() + 1, u'\0');
    result.value = parseCurrencyCore(handle, raw(text), static_cast<int32_t>(text.size()),
                                     reinterpret_cast<uint16_t*>(buffer.data()), static_cast<int32_t>(buffer.size()),
                                     &result.status);
    // The copy stops at the first zero. Since the buffer starts out zero-filled, a failed parse
    // that writes nothing yields the empty string expected by the error rows.
    result.currency = buffer.c_str();
    return result;
}

// Formats with the symbol or the ISO code through two functions that share a signature. The result
// is read up to its terminator, so 256 units must hold the text and the zero.
std::u16string formatted(NumberFormatHandle* handle, double value, bool isoCode)
{
    GlobalizationStatus status = 0;
    uint16_t buffer[256];
    (isoCode ? formatDoubleWithIsoCode : formatDouble)(handle, value, buffer, 256, &status);
    EXPECT_EQ(status, 0);
    return reinterpret_cast<const char16_t*>(buffer);
}

// Returns the status so that a test can stop with ASSERT when the attribute is refused. Otherwise
// the row would run under the default format and fail for a misleading reason.
GlobalizationStatus setAttribute(NumberFormatHandle* handle, int32_t id, int32_t value)
{
    GlobalizationStatus status = 0;
    setNumberAttribute(handle, id, value, &status);
    return status;
}

TEST(NumberFoldingTest, FoldsSpacesSignsWidthsAndDigits)
{
    struct Case {
        uint32_t from;
        uint32_t to;
    };
    // Digits fold by their distance from the set's zero: U+0669 is U+0660 plus 9 and gives "9",
    // and U+0F2F is U+0F20 plus 15, which gives "0" plus 15, a question mark. Fullwidth forms fold
    // by subtracting 0xFEE0, so U+FF5E becomes a tilde, while U+FF5F just past them is left alone.
    const Case cases[] = {
        {0xA0, ' '},     {0x202F, ' '},   {0x3000, ' '},   {0x2212, '-'},   {0xFE63, '-'},   {0xFF0D, '-'},
        {0xFB29, '+'},   {0xFE62, '+'},   {0xFF0B, '+'},   {0xFF01, '!'},   {0xFF5E, '~'},   {0xFF10, '0'},
        {0x0669, '9'},   {0x06F5, '5'},   {0x0966, '0'},   {0x0E59, '9'},   {0x104A9, '9'},  {0xA620, '0'},
        // The 16-wide sets run on past "9".
        {0x0F2F, '?'},   {0x104F, '?'},   {0x181A, ':'},
        // Unchanged.
        {'a', 'a'},      {0x2000, 0x2000}, {0x0670, 0x0670}, {0x10FFFF, 0x10FFFF}, {0xFF5F, 0xFF5F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(foldForMatch(c.from), c.to) << std::hex << c.from;

    // The four units fold to "1", space, "-" and "x". The pattern "1 -" matches the front of that
    // with the flag off and fails with it on, while an empty pattern matches even with the flag
    // on.
    const std::u16string text = u"\uFF11\u00A0\u2212x";
    EXPECT_TRUE(matchFolded(raw(text), 4, raw(u"1 -"), 3, false));
    EXPECT_FALSE(matchFolded(raw(text), 4, raw(u"1 -"), 3, true));
    EXPECT_TRUE(matchFolded(raw(text), 4, raw(u""), 0, true));
    // The stated length of 1 bounds the comparison, although the next unit in memory would fold to
    // the space the pattern asks for.
    EXPECT_FALSE(matchFolded(raw(text), 1, raw(u"1 "), 2, false));
}

// The parse rules on an "en-US" number formatter.
TEST(NumberParseTest, SeparatorsSignsAndModes)
{
    struct Case {
        int32_t negativeFormat;  // -1: the default
        int32_t mode;
        const char16_t* text;
        double value;
        int32_t start;
        int32_t end;
        GlobalizationStatus status;
    };
    // The range shows what was consumed. A grouping separator with no digit behind it is given
    // back ("12," ends at 2), but a decimal separator is kept ("12." ends at 3). Mode 0 counts the
    // outer spaces in the range, mode 1 leaves them out and also skips leading garbage. An opening
    // parenthesis without its partner is dropped, so "(12" is positive and starts at 1.
    const Case cases[] = {
        {-1, 0, u"1,234.5", 1234.5, 0, 7, 0},
        // The separator is given back when no digit follows it.
        {-1, 1, u"1,,234", 1, 0, 1, 0},
        {-1, 0, u".5", 0.5, 0, 2, 0},
        {-1, 1, u"12,", 12, 0, 2, 0},
        {-1, 1, u"12.", 12, 0, 3, 0},
        // No grouping in the fraction.
        {-1, 1, u"1.2,3", 1.2, 0, 3, 0},
        {-1, 0, u"  -12  ", -12, 0, 7, 0},
        {-1, 1, u"  -12", -12, 2, 5, 0},
        {-1, 0, u"-\u00A012", -12, 0, 4, 0},
        {-1, 1, u"abc-12xyz", -12, 3, 6, 0},
        {-1, 1, u"\uFF11\uFF12", 12, 0, 2, 0},
        {-1, 1, u"\u0661\u0662", 12, 0, 2, 0},
        {-1, 1, u"\u202A-5", -5, 0, 3, 0},
        {-1, 1, u"abc", 0, 0, 3, kStatusParseError},
        {-1, 1, u"-", 0, 0, 1, kStatusParseError},
        {0, 1, u"(12)", -12, 0, 4, 0},
        {0, 1, u"(12", 12, 1, 3, 0},
        {0, 1, u"12)", 12, 0, 2, 0},
        {0, 1, u"( 12 )", -12, 0, 6, 0},
        {0, 1, u"-12", 12, 1, 3, 0},
        {1, 1, u"- 12", -12, 0, 4, 0},
        {2, 1, u"- 12", -12, 0, 4, 0},
        // Formats 1 and 2 read no sign after the number.
        {1, 1, u"12-", 12, 0, 2, 0},
        {3, 1, u"12 -", -12, 0, 4, 0},
        {3, 1, u"12-", -12, 0, 3, 0},
        // Formats 3 and 4 read no sign before it.
        {3, 1, u"-12", 12, 1, 3, 0},
        {4, 1, u"12 -", -12, 0, 4, 0},
        // The locale's infinity symbol stands in place of the digits, signs
        // around it as around digits; nothing after it is a fraction, and
        // after a digit it ends the number.
        {-1, 0, u"\u221E", kInfinity, 0, 1, 0},
        {-1, 0, u" -\u221E ", -kInfinity, 0, 4, 0},
        {-1, 1, u"x\u221E.5", kInfinity, 1, 2, 0},
        {-1, 1, u"1\u221E", 1, 0, 1, 0},
        {0, 1, u"(\u221E)", -kInfinity, 0, 3, 0},
        {3, 1, u"\u221E-", -kInfinity, 0, 2, 0},
        {-1, 1, u"\u221E\u221E", kInfinity, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.negativeFormat);
        // The text's length helps to find the failing row, since the UTF-16 text itself is not
        // traced.
        SCOPED_TRACE(std::u16string(c.text).size());
        // A fresh handle per row is needed because the negative format stays set on a handle. A
        // row with -1 would otherwise inherit the format of the row before.
        Handle handle = open(kNumberFormatterKind, "en-US");
        if (c.negativeFormat >= 0) {
            ASSERT_EQ(setAttribute(handle.get(), kAttrNegativeNumberFormat, c.negativeFormat), 0);
        }
        const Parsed parsed = parse(handle.get(), c.text, c.mode);
        EXPECT_EQ(parsed.status, c.status);
        // The value is compared on failed rows too, where it must be 0. The indices are checked
        // for successful rows alone.
        EXPECT_EQ(parsed.value, c.value);
        if (c.status == 0) {
            EXPECT_EQ(parsed.start, c.start);
            EXPECT_EQ(parsed.end, c.end);
        }
    }
}

TEST(NumberParseTest, IndexArgumentRules)
{
    Handle handle = open(kNumberFormatterKind, "en-US");
    GlobalizationStatus status = 0;
    const std::u16string text = u"x42y";
    // No pointers: from 0 to the terminator.
    EXPECT_EQ(parseNumberCore(handle.get(), raw(text), nullptr, nullptr, kParseModeLenient, &status), 42);
    // An empty range is refused as an illegal argument before the text matters. The same holds
    // below for a start equal to the text's length of 4.
    int32_t start = 0;
    int32_t end = 0;
    parseNumberCore(handle.get(), raw(text), &start, &end, kParseModeLenient, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    start = 4;
    end = 4;
    parseNumberCore(handle.get(), raw(text), &start, &end, kParseModeLenient, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    // An end of -1 stands for the terminator. Reading begins at the "2" of "42", and the -1 is
    // replaced by the real end, 3. The status still holds the error of the call before, which does
    // not stop this one.
    start = 2;
    end = -1;
    EXPECT_EQ(parseNumberCore(handle.get(), raw(text), &start, &end, kParseModeLenient, &status), 2);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 3);
    // The end index bounds the text.
    start = 0;
    // With the end at 2 the second digit is out of reach, so "x42y" reads as 4 and not 42.
    end = 2;
    EXPECT_EQ(parseNumberCore(handle.get(), raw(text), &start, &end, kParseModeLenient, &status), 4);
    parseNumberCore(nullptr, raw(text), nullptr, nullptr, 0, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    parseNumberCore(handle.get(), nullptr, nullptr, nullptr, 0, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    // Empty text without index pointers is a parse error, unlike the empty explicit range above,
    // which is an illegal argument.
    parseNumberCore(handle.get(), raw(u""), nullptr, nullptr, 0, &status);
    EXPECT_EQ(status, kStatusParseError);
    // The strict flag picks mode 0 (spaces skipped) or mode 1.
    start = 0;
    end = 4;
    EXPECT_EQ(parseNumberWithMode(handle.get(), raw(u" 7 "), &start, &end, 1, &status), 7);
    EXPECT_EQ(end, 3);
    // The previous call wrote its range back, so both indices must be set again. The same text now
    // gives 1 to 2, without the spaces.
    start = 0;
    end = 3;
    EXPECT_EQ(parseNumberWithMode(handle.get(), raw(u" 7 "), &start, &end, 0, &status), 7);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 2);
}

TEST(NumberParseTest, DigitsTypeAndSeparatorsOfTheHandle)
{
    Handle handle = open(kNumberFormatterKind, "de-DE");
    EXPECT_EQ(parse(handle.get(), u"1.234,5", 0).value, 1234.5);
    // Osmanya digits set as the digits type (they fold too).
    GlobalizationStatus status = 0;
    setNumberAttribute(handle.get(), kAttrDigitsType, 0x104A0, &status);
    // Each of these digits is a surrogate pair, so two digits take four code units and the end is
    // 4.
    const Parsed osmanya = parse(handle.get(), u"\U000104A4\U000104A2", 1);
    EXPECT_EQ(osmanya.value, 42);
    EXPECT_EQ(osmanya.end, 4);
    // A digits type outside the folded sets is read as digits of that set.
    setNumberAttribute(handle.get(), kAttrDigitsType, 'A', &status);
    // With "A" as the zero, "B" is 1 and "C" is 2, which makes 12. "J" is the ninth after "A" and
    // the last digit of the set.
    EXPECT_EQ(parse(handle.get(), u"BC", 1).value, 12);
    EXPECT_EQ(readDigit(handle.get(), raw(u"J"), 1, nullptr, &status), u'9');
    // Preset to a value other than 0 so that the check below proves the reader stores 0 when the
    // unit is no digit. "K" lies ten after "A" and comes back unchanged.
    int32_t consumed = 5;
    EXPECT_EQ(readDigit(handle.get(), raw(u"K"), 1, &consumed, &status), u'K');
    EXPECT_EQ(consumed, 0);
    // A set separator replaces the locale's; an empty grouping never matches.
    uint16_t underscore[] = {u'_', 0};
    setNumberSymbol(handle.get(), kSymbolGroupingSeparator, underscore, -1, &status);
    // The digits type is still "A" here, yet ordinary digits are read as well, because folding
    // works beside the handle's own set.
    EXPECT_EQ(parse(handle.get(), u"1_234", 1).value, 1234);
    // A length of 0 sets an empty separator, where -1 above meant up to the terminator. The number
    // then ends at the underscore.
    setNumberSymbol(handle.get(), kSymbolGroupingSeparator, underscore, 0, &status);
    const Parsed empty = parse(handle.get(), u"1_234", 1);
    EXPECT_EQ(empty.value, 1);
    EXPECT_EQ(empty.end, 1);
}

TEST(NumberParseTest, SignAffixReader)
{
    Handle handle = open(kNumberFormatterKind, "en-US");
    GlobalizationStatus status = 0;
    int32_t sign = 0;
    // Returns the number of units consumed, here the minus and its space. The sign code is -2 for
    // a minus, -1 for a parenthesis and 1 for no sign, so code that wants just the direction has
    // to test for below zero.
    EXPECT_EQ(readSignAffix(handle.get(), raw(u"- 5"), 3, &sign, false, &status), 2);
    EXPECT_EQ(sign, -2);
    EXPECT_EQ(readSignAffix(handle.get(), raw(u"5"), 1, &sign, false, &status), 0);
    // The sign still held -2 from the call before, so this shows that it is written even when
    // nothing is consumed.
    EXPECT_EQ(sign, 1);
    setAttribute(handle.get(), kAttrNegativeNumberFormat, 0);
    // The true flag asks for the sign after the number, where format 0 expects a closing
    // parenthesis with an optional space before it.
    EXPECT_EQ(readSignAffix(handle.get(), raw(u" )"), 2, &sign, true, &status), 2);
    EXPECT_EQ(sign, -1);
    // Only one space before a suffix sign.
    EXPECT_EQ(readSignAffix(handle.get(), raw(u"  )"), 3, &sign, true, &status), 0);
    EXPECT_EQ(sign, 1);
}

TEST(NumberParseTest, LongFractionsAreCorrectlyRounded)
{
    Handle handle = open(kNumberFormatterKind, "en-US");
    struct Case {
        std::string text;
    };
    // 9007199254740993 is 2^53 + 1, halfway between two doubles, and must go to the even one
    // ending in 992. The one with 400 zeros exceeds the double range and becomes infinity with a
    // status of 0. The run of nines rounds up to 1e20.
    const Case cases[] = {
        {"0." + std::string(400, '3')},
        {"0.1"},
        {"1234.5"},
        {"0.30000000000000004441"},
        {"9007199254740993"},
        {"1" + std::string(400, '0')},
        {std::string(20, '9') + "." + std::string(30, '9')},
    };
    for (const Case& c : cases) {
        // The texts are plain ASCII, so widening them character by character gives the same text
        // in UTF-16. That lets strtod and the parser read equal input.
        const std::u16string text(c.text.begin(), c.text.end());
        const Parsed parsed = parse(handle.get(), text, 0);
        EXPECT_EQ(parsed.status, 0) << c.text;
        // The C library's conversion is correctly rounded.
        EXPECT_EQ(parsed.value, std::strtod(c.text.c_str(), nullptr)) << c.text;
    }
    // The conversion accepts a point with no digits on one side, a form the parser lets through
    // for "12." and ".5".
    EXPECT_EQ(decimalStringToDouble("12.", 3), 12);
    EXPECT_EQ(decimalStringToDouble(".5", 2), 0.5);
}

TEST(CurrencyParseTest, LayoutsAgainstTheFormattersPatterns)
{
    struct Case {
        const char* locale;
        int32_t negativeFormat;  // -1: the default
        const char16_t* text;
        double value;
        const char16_t* currency;
        GlobalizationStatus status;
    };
    const Case cases[] = {
        {"en-US", 1, u"-$12.50", -12.5, u"$", 0},
        {"en-US", 0, u"-$12.50", 0, u"", kStatusParseError},
        {"en-US", 0, u"($12.50)", -12.5, u"$", 0},
        {"en-US", -1, u"12.50", 12.5, u"", 0},
        {"en-US", -1, u"  $1,234.50 ", 1234.5, u"$", 0},
        {"en-US", -1, u"USD\u00A012.50", 12.5, u"USD", 0},
        {"en-US", -1, u"-USD\u00A012.50", -12.5, u"USD", 0},
        // "-#" (a number's minus) shares a bit with "-$#".
        {"en-US", -1, u"-12.50", -12.5, u"", 0},
        // A layout outside the table.
        {"en-US", -1, u"$12$", 0, u"", kStatusParseError},
        {"en-US", -1, u"abc", 0, u"", kStatusParseError},
        {"en-US", -1, u"   ", 0, u"", kStatusParseError},
        {"de-DE", -1, u"-12,50\u00A0\u20AC", -12.5, u"\u20AC", 0},
        {"de-DE", -1, u"1.234,50 EUR", 1234.5, u"EUR", 0},
        {"de-DE", 1, u"-12,50\u00A0\u20AC", 0, u"", kStatusParseError},
        {"ar-EG", -1, u"\u061C-\u200F\u0661\u0662\u066B\u0665\u0660\u00A0\u062C.\u0645.\u200F", -12.5,
         u"\u062C.\u0645.", 0},
        {"de-DE", -1, u"-\u221E\u00A0\u20AC", -kInfinity, u"\u20AC", 0},
        {"en-US", 0, u"($\u221E)", -kInfinity, u"$", 0},
        {"en-US", -1, u"$\u221E.50", 0, u"", kStatusParseError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        SCOPED_TRACE(std::u16string(c.text).size());
        // The negative currency format stays on the handle, so every row opens its own.
        Handle handle = open(kCurrencyFormatterKind, c.locale);
        if (c.negativeFormat >= 0) {
            ASSERT_EQ(setAttribute(handle.get(), kAttrNegativeCurrencyFormat, c.negativeFormat), 0);
        }
        const CurrencyParsed parsed = parseCurrency(handle.get(), c.text);
        EXPECT_EQ(parsed.status, c.status);
        EXPECT_EQ(parsed.value, c.value);
        EXPECT_EQ(parsed.currency, c.currency);
    }
}

TEST(CurrencyParseTest, ArgumentAndBufferRules)
{
    Handle handle = open(kCurrencyFormatterKind, "en-US");
    GlobalizationStatus status = 0;
    uint16_t currency[4];
    // A stated length of 0 is an illegal argument even though the text is not empty. The next two
    // calls vary the buffer instead: no capacity, then no buffer with a capacity of 4.
    parseCurrencyCore(handle.get(), raw(u"$1"), 0, currency, 4, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    parseCurrencyCore(handle.get(), raw(u"$1"), 2, currency, 0, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    parseCurrencyCore(handle.get(), raw(u"$1"), 2, nullptr, 4, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    EXPECT_EQ(parseCurrencyCore(handle.get(), raw(u"$1"), -1, currency, 4, &status), 1);
    EXPECT_EQ(status, 0);
    // The currency text needs its terminator's room.
    parseCurrencyCore(handle.get(), raw(u"USD 1"), -1, currency, 3, &status);
    EXPECT_EQ(status, kStatusBufferOverflowError);
    // "USD" and its zero fill the four units exactly. One unit less was the overflow above.
    EXPECT_EQ(parseCurrencyCore(handle.get(), raw(u"USD 1"), -1, currency, 4, &status), 1);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(currency)), u"USD");
}

TEST(AffixSymbolTest, RunsSpacesSignsAndMarks)
{
    struct Case {
        const char16_t* text;
        bool isPrefix;
        const char* symbols;
        int32_t runStart;
        int32_t runEnd;
    };
    // A whole currency text becomes one "$" in the symbols, and runStart and runEnd give its place
    // in the source: "US Dollar" is a single run from 0 to 9 with its inner space. Direction marks
    // vanish from the symbols but still count in the positions. Both positions are -1 when there
    // is no currency.
    const Case cases[] = {
        {u"-$", true, "-$", 1, 2},
        {u"($ ", true, "($ ", 1, 2},
        {u" \u20AC", false, " $", 1, 2},
        {u"\u00A0\u20AC-", false, " $-", 1, 2},
        {u")", false, ")", -1, -1},
        {u" )", false, " )", -1, -1},
        {u"- ", true, "- ", -1, -1},
        {u"\u202B-", true, "-", -1, -1},
        {u"\u061C-\u200F", true, "-", -1, -1},
        {u"US Dollar", true, "$", 0, 9},
        {u"", true, "", -1, -1},
    };
    for (const Case& c : cases) {
        const std::u16string text(c.text);
        const AffixSymbols symbols =
            symbolizeAffix(u"-", raw(text), static_cast<int32_t>(text.size()), c.isPrefix, 8);
        EXPECT_EQ(symbols.symbols, c.symbols) << text.size();
        EXPECT_EQ(symbols.runStart, c.runStart) << c.symbols;
        EXPECT_EQ(symbols.runEnd, c.runEnd) << c.symbols;
    }
    // An affix with too many symbols gives an empty description, not a shortened one that could
    // pass for another layout.
    AffixSymbols many;
    many.symbols = "($-$-$-$";
    AffixSymbols none;
    EXPECT_EQ(describeAffixes(many, none), "");
    // The number stands as "#" between the two affixes, so "($" and ")" describe the layout
    // "($#)".
    many.symbols = "($";
    none.symbols = ")";
    EXPECT_EQ(describeAffixes(many, none), "($#)");
}

// Every value formatted by a number and a currency formatter of six locales
// parses back to itself, the infinities through the locale's infinity
// symbol; NaN, which has no digits, is a parse error.
TEST(NumberRoundTripTest, FormattedValuesParseBack)
{
    // 1234567.891 has the longest fraction of the table and sets the three digits asked of the
    // currency formatter below. With two it would be printed rounded and could not read back as
    // itself.
    const double readable[] = {0, -5, 1234567.891, 1e21, -0.0, -12.5, 0.25, kInfinity, -kInfinity};
    const double other[] = {std::nan("")};
    for (const char* locale : {"en-US", "de-DE", "fr-FR", "hi-IN", "ar-EG", "ja-JP"}) {
        SCOPED_TRACE(locale);
        Handle number = open(kNumberFormatterKind, locale);
        Handle currency = open(kCurrencyFormatterKind, locale);
        ASSERT_NE(currency, nullptr);
        GlobalizationStatus status = 0;
        // Enough fraction digits for every value of the table.
        setNumberAttribute(currency.get(), kAttrFractionalDigits, 3, &status);
        for (double value : readable) {
            SCOPED_TRACE(value);
            const Parsed parsed = parse(number.get(), formatted(number.get(), value, false), 0);
            EXPECT_EQ(parsed.status, 0);
            EXPECT_EQ(parsed.value, value);
            // -0.0 compares equal to 0, so the sign bit is checked separately. Without this a lost
            // minus on zero would go unnoticed.
            EXPECT_EQ(std::signbit(parsed.value), std::signbit(value));
            for (bool isoCode : {false, true}) {
                const std::u16string text = formatted(currency.get(), value, isoCode);
                const CurrencyParsed amount = parseCurrency(currency.get(), text);
                EXPECT_EQ(amount.status, 0) << isoCode << " " << text.size();
                EXPECT_EQ(amount.value, value) << isoCode;
                // The currency text is compared for the ISO form alone. For the symbol form the
                // status and the value are checked.
                if (isoCode) {
                    uint16_t code[8];
                    getNumberSymbol(currency.get(), kSymbolCurrencyISOCode, code, 8, &status);
                    EXPECT_EQ(amount.currency, reinterpret_cast<const char16_t*>(code));
                }
            }
        }
        for (double value : other) {
            EXPECT_EQ(parse(number.get(), formatted(number.get(), value, false), 0).status, kStatusParseError);
            EXPECT_EQ(parseCurrency(currency.get(), formatted(currency.get(), value, false)).status,
                      kStatusParseError);
        }
    }
}

// Megabyte texts cost linear time: long runs of spaces before garbage, of
// digits, of signs and separators.
TEST(NumberParseTest, MegabyteInputsInBoundedTime)
{
    // About a million code units, or two megabytes of UTF-16. A scan that started over at each
    // position would need on the order of 10^12 steps and miss the bound by far.
    constexpr size_t kSize = 1 << 20;
    struct Case {
        std::u16string text;
        int32_t mode;
        GlobalizationStatus status;
    };
    // The parenthesis opens the text and is never closed, so under negative format 0 the parser
    // meets the missing partner only after the whole run of digits.
    std::u16string digitsThenParen = u"(" + std::u16string(kSize, u'7');
    std::u16string alternating;
    // Each turn adds two units, so half the count gives a text of full size. Every other unit is a
    // possible opening sign with no number behind it.
    for (size_t i = 0; i < kSize / 2; ++i)
        alternating += u"(,";
    std::u16string spacedParens;
    for (size_t i = 0; i < kSize / 2; ++i)
        spacedParens += u"( ";
    const Case cases[] = {
        {std::u16string(kSize, u' ') + u"x", kParseModeNumber, kStatusParseError},
        {std::u16string(kSize, u'\u3000') + u"x", kParseModeNumber, kStatusParseError},
        {std::u16string(kSize, u'x'), kParseModeLenient, kStatusParseError},
        {std::u16string(kSize, u'-'), kParseModeLenient, kStatusParseError},
        {std::u16string(kSize, u'9'), kParseModeNumber, 0},
        {u"0." + std::u16string(kSize, u'3'), kParseModeNumber, 0},
        {digitsThenParen, kParseModeLenient, 0},
        {alternating, kParseModeLenient, kStatusParseError},
        {spacedParens, kParseModeNumber, kStatusParseError},
        {std::u16string(kSize, u'1') + u",", kParseModeLenient, 0},
    };
    Handle number = open(kNumberFormatterKind, "en-US");
    Handle parens = open(kNumberFormatterKind, "en-US");
    setAttribute(parens.get(), kAttrNegativeNumberFormat, 0);
    Handle currency = open(kCurrencyFormatterKind, "en-US");
    // One second of processor time for the three parses of a row together, stretched by the factor
    // for sanitizer builds.
    const double bound = 1.0 * testsupport::kSanitizerSlowdown;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        // Thread processor time is measured instead of elapsed time, so that other work on the
        // machine does not make the test fail.
        const double before = testsupport::threadCpuSeconds();
        EXPECT_EQ(parse(number.get(), c.text, c.mode).status, c.status);
        // This parse and the currency one are run for their cost, and their results are dropped.
        // The expected status in the table belongs to the default number format.
        parse(parens.get(), c.text, c.mode);
        parseCurrency(currency.get(), c.text);
        EXPECT_LT(testsupport::threadCpuSeconds() - before, bound);
    }
}

}  // namespace number_parsing_test
