// The number formatting service on its own: defaults read from the
// platform, the setters' range and syntax rules, the affix patterns, digit
// substitution, the buffer convention, and formatted texts for six locales
// against a table measured with ICU 72.
#include "api/globalization/NumberFormatService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace number_format_service_test {

using namespace tolvane;

// Closes the formatter when its Handle goes out of scope, also when an ASSERT ends the test early.
struct CloseHandle {
    void operator()(NumberFormatHandle* handle) const { closeNumberFormat(handle); }
};
using Handle = std::unique_ptr<NumberFormatHandle, CloseHandle>;

struct CloseRecord {
    void operator()(LocaleRecord* record) const { closeLocaleRecord(record); }
};

// Opens a formatter of the given kind for a locale name. The record is closed on return while the
// handle lives on, so a handle must not depend on the record it was opened with. Warnings are
// accepted, since they are not above 0; only an error fails the check.
Handle open(int32_t kind, const char* locale)
{
    GlobalizationStatus status = 0;
    std::unique_ptr<LocaleRecord, CloseRecord> record(openLocaleRecord(locale, &status));
    Handle handle(openNumberFormat(kind, record.get(), &status));
    EXPECT_NE(handle, nullptr) << locale;
    EXPECT_LE(status, 0) << locale;
    return handle;
}

// Gives the service's view of the same characters without copying them. The pointer is good only
// while the string lives; a temporary made from a literal in a call lasts until that call has
// returned.
const uint16_t* raw(const std::u16string& text)
{
    return reinterpret_cast<const uint16_t*>(text.c_str());
}

struct Formatted {
    std::u16string text;
    GlobalizationStatus status = 0;
};

using FormatFn = int32_t (*)(NumberFormatHandle*, double, uint16_t*, int32_t, GlobalizationStatus*);

// Follows the two-step use of the buffer convention: measure with no buffer, then fill one of
// exactly that size. Either formatting function can be passed, as they share a signature. An error
// while measuring returns empty text with its status.
Formatted format(NumberFormatHandle* handle, double value, FormatFn fn = formatDouble)
{
    Formatted result;
    const int32_t needed = fn(handle, value, nullptr, 0, &result.status);
    if (result.status > 0 || needed <= 0)
        return result;
    std::u16string buffer(static_cast<size_t>(needed), u'\0');
    const int32_t written = fn(handle, value, reinterpret_cast<uint16_t*>(buffer.data()), needed, &result.status);
    EXPECT_EQ(written, needed);
    // The returned length includes the terminator, which is cut off so that the text compares
    // equal to a plain literal.
    buffer.resize(static_cast<size_t>(written > 0 ? written - 1 : 0));
    result.text = buffer;
    return result;
}

// Reads one symbol by service id. The 200 units are ample for the longest text kept, a currency
// symbol of 127. A failed read and an empty symbol both give empty text; the status tells them
// apart.
Formatted symbol(NumberFormatHandle* handle, int32_t serviceId)
{
    Formatted result;
    uint16_t buffer[200];
    const int32_t length = getNumberSymbol(handle, serviceId, buffer, 200, &result.status);
    if (length > 0)
        result.text.assign(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(length - 1));
    return result;
}

// Passes the explicit length and not -1, so an empty text arrives as length 0 and the length rules
// see the real size.
GlobalizationStatus setSymbol(NumberFormatHandle* handle, int32_t serviceId, const std::u16string& text)
{
    GlobalizationStatus status = 0;
    setNumberSymbol(handle, serviceId, raw(text), static_cast<int32_t>(text.size()), &status);
    return status;
}

GlobalizationStatus setAttribute(NumberFormatHandle* handle, int32_t id, int32_t value)
{
    GlobalizationStatus status = 0;
    setNumberAttribute(handle, id, value, &status);
    return status;
}

// Lets warnings through but fails the calling test on an error, so a refused read cannot pass for
// an attribute value.
int32_t attribute(NumberFormatHandle* handle, int32_t id)
{
    GlobalizationStatus status = 0;
    const int32_t value = getNumberAttribute(handle, id, &status);
    EXPECT_LE(status, 0) << "attribute " << id;
    return value;
}

// Makes UTF-16 text printable in failure messages. Units outside ASCII become their hex value, so
// a no-break space shows as <00A0> and cannot be mistaken for an ordinary space. A character above
// U+FFFF appears as two such groups.
std::string narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[12];
            std::snprintf(hex, sizeof hex, "<%04X>", static_cast<unsigned>(c));
            out += hex;
        }
    }
    return out;
}

// The table can be searched by text or by kind and index, and the first matching row wins where
// several fit. Setters rely on the second search, which is why the loops at the end check that no
// index in their ranges is without a row.
TEST(AffixPatternTableTest, LookupsGoInTableOrder)
{
    // "-#" is both a negative number row (index 1) and no currency row.
    const AffixPatternRow* byText = findAffixPatternByText("-#");
    ASSERT_NE(byText, nullptr);
    EXPECT_EQ(byText->kind, kAffixNegativeNumber);
    EXPECT_EQ(byText->index, 1);
    // Index 0 of kind 3 is the first of the three parenthesis rows.
    const AffixPatternRow* byIndex = findAffixPattern(kAffixNegativeNumber, 0);
    ASSERT_NE(byIndex, nullptr);
    EXPECT_STREQ(byIndex->text, "(#)");
    // 16 is one past the last negative currency index, and an unknown pair gives null. The
    // attribute test checks that the setter refuses the same number.
    EXPECT_EQ(findAffixPattern(kAffixNegativeCurrency, 16), nullptr);
    EXPECT_EQ(findAffixPatternByText("#--"), nullptr);
    // Every kind and index a setter accepts has its row.
    for (int32_t i = 0; i <= 15; ++i)
        EXPECT_NE(findAffixPattern(kAffixNegativeCurrency, i), nullptr) << i;
    for (int32_t i = 0; i <= 3; ++i)
        EXPECT_NE(findAffixPattern(kAffixPositiveCurrency, i), nullptr) << i;
    for (int32_t i = 0; i <= 4; ++i)
        EXPECT_NE(findAffixPattern(kAffixNegativeNumber, i), nullptr) << i;
}

// An unknown kind is refused with an error, while a call without a status opens nothing at all. A
// null locale is no error and stands for the current one.
TEST(NumberFormatOpenTest, KindAndStatusRules)
{
    GlobalizationStatus status = 0;
    EXPECT_EQ(openNumberFormat(3, nullptr, &status), nullptr);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    EXPECT_EQ(openNumberFormat(1, nullptr, nullptr), nullptr);
    // A null request is the current locale.
    Handle current(openNumberFormat(kNumberFormatterKind, nullptr, &status));
    ASSERT_NE(current, nullptr);
    EXPECT_LE(status, 0);
    Handle german = open(kNumberFormatterKind, "de-DE");
    // 1 asks for the actual locale, the one the formatter resolved to, numbered as in
    // getServiceLocale. The returned record belongs to the caller.
    std::unique_ptr<LocaleRecord, CloseRecord> actual(getNumberFormatLocale(german.get(), 1, &status));
    ASSERT_NE(actual, nullptr);
    EXPECT_STREQ(actual->name, "de-DE");
}

// The platform's two sizes are turned into a pattern read from the decimal separator leftwards.
// Sizes 3 and 0 become 3;* because the first group repeats; 3 and 2 become 3;2;* because the
// second one does.
TEST(NumberFormatDefaultsTest, GroupingPatternsFromThePlatformSizes)
{
    // ICU's grouping sizes are 3 and 0 for "en-US", 3 and 2 for "hi-IN".
    struct Case {
        const char* locale;
        const char16_t* pattern;
    };
    for (const Case& c : {Case{"en-US", u"3;*"}, Case{"hi-IN", u"3;2;*"}, Case{"de-DE", u"3;*"}}) {
        Handle handle = open(kNumberFormatterKind, c.locale);
        uint16_t buffer[16];
        GlobalizationStatus status = 0;
        const int32_t length = getTextAttributeById(handle.get(), kTextAttrGroupingPattern, buffer, 16, &status);
        EXPECT_EQ(status, 0);
        // The terminator is counted in length, so one unit is taken off before comparing.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(length - 1)),
                  c.pattern)
            << c.locale;
    }
}

// Defaults are read back as attributes, so the platform's affixes must be recognised as one of the
// table's patterns. For de-DE currency, minus, number, space and symbol is negative format 8, and
// number, space and symbol is positive format 3. The direction marks around the ar-EG signs do not
// prevent a match.
TEST(NumberFormatDefaultsTest, AttributesFollowThePlatformFormatter)
{
    struct Case {
        const char* locale;
        int32_t kind;
        int32_t fractionalDigits;
        int32_t digitsType;
        int32_t trailingZeros;
        int32_t negativeFormat;  // number: negativeNumberFormat; currency: negativeCurrencyFormat
        // -1 in the number rows is a filler that is never compared.
        int32_t positiveFormat;  // currency only
    };
    // ICU 72: "en-US" currency affixes "$" / "-$", "de-DE" "" + " €" / "-" + " €",
    // "ar-EG" decimal zero U+0660 and its marks around the signs.
    const Case cases[] = {
        {"en-US", kNumberFormatterKind, 3, '0', 0, 1, -1},
        {"en-US", kCurrencyFormatterKind, 2, '0', 1, 1, 0},
        {"de-DE", kCurrencyFormatterKind, 2, '0', 1, 8, 3},
        {"ja-JP", kCurrencyFormatterKind, 0, '0', 1, 1, 0},
        {"ar-EG", kNumberFormatterKind, 3, 0x660, 0, 1, -1},
        {"ar-EG", kCurrencyFormatterKind, 2, 0x660, 1, 8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + (c.kind == kCurrencyFormatterKind ? " currency" : " number"));
        Handle handle = open(c.kind, c.locale);
        EXPECT_EQ(attribute(handle.get(), kAttrFractionalDigits), c.fractionalDigits);
        EXPECT_EQ(attribute(handle.get(), kAttrUseGrouping), 1);
        EXPECT_EQ(attribute(handle.get(), kAttrDigitsType), c.digitsType);
        EXPECT_EQ(attribute(handle.get(), kAttrLeadingZero), 1);
        EXPECT_EQ(attribute(handle.get(), kAttrTrailingZeros), c.trailingZeros);
        // The negative format column has two meanings, so the kind decides which attribute it is
        // checked against.
        if (c.kind == kNumberFormatterKind) {
            EXPECT_EQ(attribute(handle.get(), kAttrNegativeNumberFormat), c.negativeFormat);
        } else {
            EXPECT_EQ(attribute(handle.get(), kAttrNegativeCurrencyFormat), c.negativeFormat);
            EXPECT_EQ(attribute(handle.get(), kAttrPositiveCurrencyFormat), c.positiveFormat);
        }
    }
}

// A currency formatter has currency separators with ids of their own beside the general ones. For
// de-DE both sets hold the same characters.
TEST(NumberFormatDefaultsTest, SymbolsFromThePlatform)
{
    Handle german = open(kCurrencyFormatterKind, "de-DE");
    EXPECT_EQ(symbol(german.get(), kSymbolDecimalSeparator).text, u",");
    EXPECT_EQ(symbol(german.get(), kSymbolGroupingSeparator).text, u".");
    EXPECT_EQ(symbol(german.get(), kSymbolMinusSign).text, u"-");
    EXPECT_EQ(symbol(german.get(), kSymbolCurrencySymbol).text, u"\u20AC");
    EXPECT_EQ(symbol(german.get(), kSymbolCurrencyISOCode).text, u"EUR");
    EXPECT_EQ(symbol(german.get(), kSymbolCurrencyDecimalSeparator).text, u",");
    EXPECT_EQ(symbol(german.get(), kSymbolCurrencyGroupingSeparator).text, u".");
    // Platform-only symbols are not readable by id.
    EXPECT_EQ(symbol(german.get(), kPlatformZeroSymbol).status, kStatusIllegalArgumentError);
    EXPECT_EQ(symbol(german.get(), 5).status, kStatusIllegalArgumentError);
}

// A refused value must leave no trace: after each row both the attribute and a formatted text are
// compared with what they were before. Negative fraction digits and unknown ids are illegal
// arguments, while values outside an attribute's range give the invalid value code.
TEST(NumberFormatAttributeTest, RangeChecksChangeNothing)
{
    struct Case {
        int32_t id;
        int32_t value;
        GlobalizationStatus status;
    };
    // The digits rows refuse surrogates and noncharacters as a zero digit. The format rows each
    // use the first index past the end: 5, 16 and 4. In a 16-bit slot 70000 would wrap to 4464 and
    // look valid, hence the refusal.
    const Case cases[] = {
        {kAttrFractionalDigits, -1, kStatusIllegalArgumentError},
        // The 16-bit slot: larger values are refused, not wrapped.
        {kAttrFractionalDigits, 40000, kStatusInvalidAttrValue},
        {kAttrFractionalDigits, 70000, kStatusInvalidAttrValue},
        {kAttrDigitsType, 0xD800, kStatusInvalidAttrValue},
        {kAttrDigitsType, 0xDFFF, kStatusInvalidAttrValue},
        {kAttrDigitsType, 0xFFFE, kStatusInvalidAttrValue},
        {kAttrDigitsType, 0xFFFF, kStatusInvalidAttrValue},
        {kAttrDigitsType, 0x10FFF7, kStatusInvalidAttrValue},
        {kAttrNegativeNumberFormat, 5, kStatusInvalidAttrValue},
        {kAttrNegativeCurrencyFormat, 16, kStatusInvalidAttrValue},
        {kAttrPositiveCurrencyFormat, 4, kStatusInvalidAttrValue},
        {8, 0, kStatusIllegalArgumentError},
        {-1, 0, kStatusIllegalArgumentError},
    };
    Handle handle = open(kCurrencyFormatterKind, "en-US");
    const std::u16string before = format(handle.get(), -1234.5).text;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SCOPED_TRACE(c.value);
        int32_t previous = -1;
        // Only ids 0 to 7 can be read, so the rows with ids 8 and -1 have no earlier value to
        // compare.
        if (c.id >= 0 && c.id <= 7)
            previous = attribute(handle.get(), c.id);
        EXPECT_EQ(setAttribute(handle.get(), c.id, c.value), c.status);
        if (c.id >= 0 && c.id <= 7) {
            EXPECT_EQ(attribute(handle.get(), c.id), previous);
        }
        EXPECT_EQ(format(handle.get(), -1234.5).text, before);
    }
    // 32767 is the largest value a signed 16-bit slot holds, and it is accepted and read back
    // unchanged.
    EXPECT_EQ(setAttribute(handle.get(), kAttrFractionalDigits, 32767), 0);
    EXPECT_EQ(attribute(handle.get(), kAttrFractionalDigits), 32767);
    // The digits are ten consecutive code points, so the nine for this zero is 0x10FFFF, the last
    // one there is. Starting one higher, at 0x10FFF7, would put the nine at 0x110000, which is not
    // a code point.
    EXPECT_EQ(setAttribute(handle.get(), kAttrDigitsType, 0x10FFF6), 0);
    EXPECT_EQ(attribute(handle.get(), kAttrDigitsType), 0x10FFF6);
    GlobalizationStatus status = 0;
    setNumberAttribute(nullptr, kAttrUseGrouping, 1, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    // A getter has no value to give for a null handle and returns -1 along with the error.
    EXPECT_EQ(getNumberAttribute(nullptr, kAttrUseGrouping, &status), -1);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
}

// The three pattern attributes cannot be set for these two locales, and the attempt must change
// neither the attribute nor the output.
TEST(NumberFormatAttributeTest, IndianLocalesRefuseThePatternAttributes)
{
    for (const char* locale : {"en-IN", "ml-IN"}) {
        Handle handle = open(kCurrencyFormatterKind, locale);
        GlobalizationStatus status = 0;
        std::unique_ptr<LocaleRecord, CloseRecord> actual(getNumberFormatLocale(handle.get(), 1, &status));
        // The restriction goes with the locale, so the test first makes sure that the formatter
        // resolved to exactly this one and not to a neighbour.
        ASSERT_STREQ(actual->name, locale);
        const int32_t before = attribute(handle.get(), kAttrNegativeCurrencyFormat);
        const std::u16string text = format(handle.get(), -12.5).text;
        // 0 is an index within range for all three attributes, so the refusal can only be due to
        // the locale.
        for (int32_t id : {kAttrNegativeNumberFormat, kAttrNegativeCurrencyFormat, kAttrPositiveCurrencyFormat})
            EXPECT_EQ(setAttribute(handle.get(), id, 0), kStatusUnsupportedError) << locale << " " << id;
        EXPECT_EQ(attribute(handle.get(), kAttrNegativeCurrencyFormat), before);
        EXPECT_EQ(format(handle.get(), -12.5).text, text);
        // Other attributes are not restricted.
        EXPECT_EQ(setAttribute(handle.get(), kAttrFractionalDigits, 1), 0);
    }
}

// Separators and the minus sign have short limits: the decimal separator takes one to three units,
// while a grouping separator may be empty. An ISO code is exactly three capital letters. A
// grouping pattern is made of single nonzero digits split by semicolons, with a star allowed only
// at the end and no semicolon left over.
TEST(NumberFormatSymbolTest, LengthAndSyntaxRules)
{
    struct Case {
        int32_t serviceId;
        const char16_t* text;
        GlobalizationStatus status;
    };
    const Case cases[] = {
        {kSymbolDecimalSeparator, u"", kStatusIllegalArgumentError},
        {kSymbolDecimalSeparator, u"abcd", kStatusIllegalArgumentError},
        {kSymbolDecimalSeparator, u"abc", 0},
        {kSymbolGroupingSeparator, u"", 0},
        {kSymbolGroupingSeparator, u"____", kStatusIllegalArgumentError},
        {kSymbolMinusSign, u"", kStatusIllegalArgumentError},
        {kSymbolMinusSign, u"~", 0},
        {kSymbolCurrencyISOCode, u"usd", kStatusIllegalArgumentError},
        {kSymbolCurrencyISOCode, u"US", kStatusIllegalArgumentError},
        {kSymbolCurrencyISOCode, u"USDX", kStatusIllegalArgumentError},
        {kSymbolCurrencyISOCode, u"U1D", kStatusIllegalArgumentError},
        {kSymbolCurrencyISOCode, u"CHF", 0},
        {kSymbolCurrencySymbol, u"", 0},
        {kSymbolCurrencyDecimalSeparator, u"", kStatusIllegalArgumentError},
        {kSymbolCurrencyGroupingSeparator, u"", 0},
        {kSymbolGroupingPattern, u"3;", kStatusIllegalArgumentError},
        {kSymbolGroupingPattern, u"0;3", kStatusIllegalArgumentError},
        {kSymbolGroupingPattern, u"3;*;2", kStatusIllegalArgumentError},
        {kSymbolGroupingPattern, u"", kStatusIllegalArgumentError},
        {kSymbolGroupingPattern, u"3*", kStatusIllegalArgumentError},
        {kSymbolGroupingPattern, u"33", kStatusIllegalArgumentError},
        {kSymbolGroupingPattern, u"1;2;3;4;5;", kStatusIllegalArgumentError},
        {kSymbolGroupingPattern, u"1;2;3;4;5", 0},
        {kSymbolGroupingPattern, u"*", 0},
        {kSymbolGroupingPattern, u"3;2;*", 0},
        {3, u"x", kStatusIllegalArgumentError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serviceId);
        SCOPED_TRACE(narrow(c.text));
        // A new formatter for each row keeps an accepted text from becoming the starting point of
        // the next one.
        Handle handle = open(kCurrencyFormatterKind, "en-US");
        const Formatted before = symbol(handle.get(), c.serviceId);
        EXPECT_EQ(setSymbol(handle.get(), c.serviceId, c.text), c.status);
        if (c.status == 0) {
            EXPECT_EQ(symbol(handle.get(), c.serviceId).text, c.text);
        } else if (before.status == 0) {
            EXPECT_EQ(symbol(handle.get(), c.serviceId).text, before.text);
        }
    }
    // A currency symbol of 127 units is the longest kept.
    Handle handle = open(kCurrencyFormatterKind, "en-US");
    EXPECT_EQ(setSymbol(handle.get(), kSymbolCurrencySymbol, std::u16string(127, u'C')), 0);
    EXPECT_EQ(setSymbol(handle.get(), kSymbolCurrencySymbol, std::u16string(128, u'D')), kStatusIllegalArgumentError);
    // The refused 128 units have not replaced or cut the 127 set before them.
    EXPECT_EQ(symbol(handle.get(), kSymbolCurrencySymbol).text, std::u16string(127, u'C'));
    // The length stops at the first U+0000; a negative length means the terminator.
    const std::u16string withNul(u"ab\0cd", 5);
    GlobalizationStatus status = 0;
    // Five units are announced, but the text ends at the zero after ab, so cd is never stored.
    setNumberSymbol(handle.get(), kSymbolDecimalSeparator, raw(withNul), 5, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(symbol(handle.get(), kSymbolDecimalSeparator).text, u"ab");
    setNumberSymbol(handle.get(), kSymbolMinusSign, raw(u"--"), -1, &status);
    EXPECT_EQ(symbol(handle.get(), kSymbolMinusSign).text, u"--");
    setNumberSymbol(handle.get(), kSymbolMinusSign, nullptr, 1, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    // The exposed ids map onto the service ids.
    const int32_t expected[] = {0, 1, 2, 20, 7, 11, 12, -1};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(mapSymbolId(i), expected[i]) << i;
    // Exposed id 4 maps to service id 7. Reading back through the service's constant shows that
    // the text reached the currency symbol.
    setNumberSymbolById(handle.get(), 4, raw(u"EUR!"), -1, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(symbol(handle.get(), kSymbolCurrencySymbol).text, u"EUR!");
    // The text 3 is a valid grouping pattern, so it is the attribute id 0 that gets refused.
    setTextAttributeById(handle.get(), 0, raw(u"3"), -1, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
}

TEST(NumberFormatBufferTest, MeasureCopyAndOverflow)
{
    Handle handle = open(kNumberFormatterKind, "en-US");
    GlobalizationStatus status = 0;
    // "1,234.5" and its terminator.
    EXPECT_EQ(formatDouble(handle.get(), 1234.5, nullptr, 0, &status), 8);
    EXPECT_EQ(status, 0);
    // The first unit starts as 0xFFFF, so the zero found later must have been written by the
    // failed call. Seven units hold the characters of 1,234.5 but not their terminator.
    uint16_t small[7] = {0xFFFF};
    EXPECT_EQ(formatDouble(handle.get(), 1234.5, small, 7, &status), 0);
    EXPECT_EQ(status, kStatusBufferOverflowError);
    EXPECT_EQ(small[0], 0);
    // A null buffer may only measure; together with a capacity of 4 it is an illegal argument.
    formatDouble(handle.get(), 1234.5, nullptr, 4, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    formatDouble(nullptr, 1234.5, small, 7, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    uint16_t exact[8];
    EXPECT_EQ(formatDouble(handle.get(), 1234.5, exact, 8, &status), 8);
    EXPECT_EQ(exact[7], 0);
    EXPECT_EQ(exact[1], u',');

    // A text longer than the stack buffer, into caller buffers that are
    // larger than it: a cut text (even one missing only its terminator) is
    // never left behind as a result.
    const int32_t needed = formatDouble(handle.get(), 1e300, nullptr, 0, &status);
    // 1e300 is a 1 and 300 zeros, so 301 digits. Groups of three put 100 separators between them,
    // and the terminator makes 402.
    ASSERT_EQ(needed, 301 + 100 + 1);
    // Covers a buffer far too small, one short by only the terminator, an exact fit and one with
    // room to spare.
    for (int32_t capacity : {200, needed - 1, needed, needed + 50}) {
        SCOPED_TRACE(capacity);
        // Filled with the letter A so that a first unit of 0 can only come from the service
        // emptying the buffer.
        std::vector<uint16_t> buffer(static_cast<size_t>(capacity), 0x41);
        const int32_t written = formatDouble(handle.get(), 1e300, buffer.data(), capacity, &status);
        if (capacity < needed) {
            EXPECT_EQ(written, 0);
            EXPECT_EQ(status, kStatusBufferOverflowError);
            EXPECT_EQ(buffer[0], 0);
            continue;
        }
        EXPECT_EQ(written, needed);
        EXPECT_EQ(status, 0);
        const std::u16string text(reinterpret_cast<const char16_t*>(buffer.data()));
        EXPECT_EQ(text.size(), static_cast<size_t>(needed - 1));
        EXPECT_EQ(text.substr(0, 6), u"1,000,");
        // After the leading 1 only zeros and commas may follow. The double nearest 1e300 is not
        // exactly that number, and its surplus digits must not be printed.
        EXPECT_EQ(text.find_first_not_of(u"0,", 1), std::u16string::npos);
    }
}

// Groups are counted from the right. With 3;2;* the number 1234567 becomes 12,34,567, and with 3
// alone it becomes 1234,567, as nothing repeats. With 2;3 the last size goes on without a star, so
// 123456789 gives 1,234,567,89.
TEST(NumberFormatTest, GroupingPatterns)
{
    struct Case {
        const char* locale;
        const char16_t* pattern;
        double value;
        const char16_t* text;
    };
    // The secondary size is the third character (the first again for "*"),
    // or none (1024) when the pattern is shorter. A "*" repeats the first
    // group even where the locale's own pattern has a second size (hi-IN's
    // 2), for whole numbers and fractions alike.
    const Case cases[] = {
        {"en-US", u"3;2;*", 1234567, u"12,34,567"},     {"en-US", u"3", 1234567, u"1234,567"},
        {"en-US", u"3;*", 1234567, u"1,234,567"},       {"en-US", u"2;3", 123456789, u"1,234,567,89"},
        {"en-US", u"4", 123456789, u"12345,6789"},      {"hi-IN", u"3;*", 123456789, u"123,456,789"},
        {"hi-IN", u"3;*", 1234567.5, u"1,234,567.5"},   {"hi-IN", u"2;*", 123456789, u"1,23,45,67,89"},
        {"en-US", u"2;*", 1234567.25, u"1,23,45,67.25"}, {"hi-IN", u"3;2;*", 123456789, u"12,34,56,789"},
    };
    for (const Case& c : cases) {
        Handle handle = open(kNumberFormatterKind, c.locale);
        ASSERT_EQ(setSymbol(handle.get(), kSymbolGroupingPattern, c.pattern), 0);
        EXPECT_EQ(format(handle.get(), c.value).text, c.text) << c.locale << " " << narrow(c.pattern);
    }
    // Back from "*" to a second size and again.
    Handle handle = open(kNumberFormatterKind, "hi-IN");
    // One handle is switched back and forth, so each pattern must fully replace the second size
    // left by the one before.
    for (const char16_t* pattern : {u"3;*", u"3;2;*", u"3;*"}) {
        ASSERT_EQ(setSymbol(handle.get(), kSymbolGroupingPattern, pattern), 0);
        EXPECT_EQ(format(handle.get(), 123456789).text,
                  std::u16string(pattern) == u"3;*" ? u"123,456,789" : u"12,34,56,789");
    }
}

// The index picks the row: parentheses, minus in front, minus and space in front, minus behind,
// space and minus behind. Positive numbers have to stay as they were for each of them.
TEST(NumberFormatTest, NegativeNumberFormats)
{
    const char16_t* expected[] = {u"(5)", u"-5", u"- 5", u"5-", u"5 -"};
    for (int32_t index = 0; index <= 4; ++index) {
        Handle handle = open(kNumberFormatterKind, "en-US");
        ASSERT_EQ(setAttribute(handle.get(), kAttrNegativeNumberFormat, index), 0);
        EXPECT_EQ(format(handle.get(), -5).text, expected[index]) << index;
        EXPECT_EQ(format(handle.get(), 5).text, u"5") << index;
        EXPECT_EQ(attribute(handle.get(), kAttrNegativeNumberFormat), index);
    }
    // A minus sign set later is used by the pattern.
    Handle handle = open(kNumberFormatterKind, "en-US");
    // The pattern is chosen before the sign is changed. The later sign still appears in the
    // output, so the formatter must not keep the old minus as fixed text.
    setAttribute(handle.get(), kAttrNegativeNumberFormat, 3);
    setSymbol(handle.get(), kSymbolMinusSign, u"~");
    EXPECT_EQ(format(handle.get(), -5).text, u"5~");
}

// Works on a single handle, and each setting stays in force for the lines below, so the order of
// the steps matters.
TEST(NumberFormatTest, CurrencyPatternsSymbolsAndIsoCode)
{
    Handle handle = open(kCurrencyFormatterKind, "en-US");
    // ICU 72 puts a space between a letter currency and the number.
    EXPECT_EQ(format(handle.get(), -12.5).text, u"-$12.50");
    // The ISO code takes the symbol's place for this call only; the next plain call prints the
    // dollar sign again.
    EXPECT_EQ(format(handle.get(), -12.5, formatDoubleWithIsoCode).text, u"-USD\u00A012.50");
    ASSERT_EQ(setAttribute(handle.get(), kAttrNegativeCurrencyFormat, 0), 0);
    EXPECT_EQ(format(handle.get(), -12.5).text, u"($12.50)");
    // Format 8 puts an ordinary space before the symbol, unlike the no-break space the platform
    // uses in its own de-DE texts.
    ASSERT_EQ(setAttribute(handle.get(), kAttrNegativeCurrencyFormat, 8), 0);
    EXPECT_EQ(format(handle.get(), -12.5).text, u"-12.50 $");
    ASSERT_EQ(setAttribute(handle.get(), kAttrPositiveCurrencyFormat, 3), 0);
    EXPECT_EQ(format(handle.get(), 12.5).text, u"12.50 $");
    EXPECT_EQ(format(handle.get(), 12.5, formatDoubleWithIsoCode).text, u"12.50 USD");
    ASSERT_EQ(setSymbol(handle.get(), kSymbolCurrencySymbol, u"\u00A3"), 0);
    ASSERT_EQ(setSymbol(handle.get(), kSymbolCurrencyISOCode, u"GBP"), 0);
    EXPECT_EQ(format(handle.get(), 12.5).text, u"12.50 \u00A3");
    EXPECT_EQ(format(handle.get(), -12.5, formatDoubleWithIsoCode).text, u"-12.50 GBP");
    // A currency formatter prints with the currency separators, so these two calls alone turn
    // 1,234.50 into 1_234'50.
    ASSERT_EQ(setSymbol(handle.get(), kSymbolCurrencyDecimalSeparator, u"'"), 0);
    ASSERT_EQ(setSymbol(handle.get(), kSymbolCurrencyGroupingSeparator, u"_"), 0);
    EXPECT_EQ(format(handle.get(), 1234.5).text, u"1_234'50 \u00A3");
}

// The settings add up on one handle, and each check depends on those before it.
TEST(NumberFormatTest, TrailingZerosLeadingZeroAndGrouping)
{
    Handle handle = open(kNumberFormatterKind, "en-US");
    ASSERT_EQ(setAttribute(handle.get(), kAttrFractionalDigits, 2), 0);
    ASSERT_EQ(setAttribute(handle.get(), kAttrTrailingZeros, 0), 0);
    EXPECT_EQ(format(handle.get(), 1.5).text, u"1.5");
    ASSERT_EQ(setAttribute(handle.get(), kAttrTrailingZeros, 1), 0);
    EXPECT_EQ(format(handle.get(), 1.5).text, u"1.50");
    // Only the length is checked, because 1.005 has no exact binary form and its rounding could go
    // either way. Both 1.00 and 1.01 are four units long.
    EXPECT_EQ(format(handle.get(), 1.005).text.size(), 4u);
    ASSERT_EQ(setAttribute(handle.get(), kAttrLeadingZero, 0), 0);
    EXPECT_EQ(format(handle.get(), 0.5).text, u".50");
    ASSERT_EQ(setAttribute(handle.get(), kAttrUseGrouping, 0), 0);
    EXPECT_EQ(format(handle.get(), 1234567).text, u"1234567.00");
    ASSERT_EQ(setSymbol(handle.get(), kSymbolDecimalSeparator, u"::"), 0);
    ASSERT_EQ(setAttribute(handle.get(), kAttrUseGrouping, 1), 0);
    // Grouping is switched on again with an empty separator, so the digits are grouped but nothing
    // shows between them. The two-unit decimal separator is written out in full.
    ASSERT_EQ(setSymbol(handle.get(), kSymbolGroupingSeparator, u""), 0);
    EXPECT_EQ(format(handle.get(), 1234.5).text, u"1234::50");
}

// The attribute is the code point of the zero, and the other digits follow from it: with 0x660 the
// digit 1 becomes U+0661.
TEST(NumberFormatTest, DigitSubstitution)
{
    Handle arabic = open(kNumberFormatterKind, "en-US");
    ASSERT_EQ(setAttribute(arabic.get(), kAttrDigitsType, 0x660), 0);
    EXPECT_EQ(format(arabic.get(), 123).text, u"\u0661\u0662\u0663");
    // Osmanya digits lie above U+FFFF: two units each.
    Handle osmanya = open(kNumberFormatterKind, "en-US");
    ASSERT_EQ(setAttribute(osmanya.get(), kAttrDigitsType, 0x104A0), 0);
    const Formatted text = format(osmanya.get(), 123);
    EXPECT_EQ(text.text, u"\U000104A1\U000104A2\U000104A3");
    EXPECT_EQ(text.text.size(), 6u);
    // Back to ASCII on a locale whose own digits are Arabic-Indic.
    Handle egypt = open(kNumberFormatterKind, "ar-EG");
    // Only the digits go back to ASCII. The grouping separator remains the locale's own, U+066C,
    // as the next line shows.
    ASSERT_EQ(setAttribute(egypt.get(), kAttrDigitsType, '0'), 0);
    EXPECT_EQ(format(egypt.get(), 1234).text, u"1\u066C234");

    // substituteDigits on its own.
    std::u16string digits = u"a0b9c";
    // Works in place and leaves the letters alone. Each of the two digits grows into a surrogate
    // pair, so the string goes from five units to seven.
    substituteDigits(&digits, '0', 0x104A0);
    EXPECT_EQ(digits, u"a\U000104A0b\U000104A9c");
    std::u16string back = u"\U000104A3x";
    // In the other direction a pair has to be read as one digit and shrinks to a single unit.
    substituteDigits(&back, 0x104A0, '0');
    EXPECT_EQ(back, u"3x");
}

TEST(NumberFormatTest, IntegersFormatAsWholeNumbers)
{
    Handle handle = open(kNumberFormatterKind, "de-DE");
    uint16_t buffer[32];
    GlobalizationStatus status = 0;
    // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit a
    // 32-bit int. Its magnitude has no positive counterpart in that type, which makes it the edge
    // case for the sign.
    formatSigned(handle.get(), -2147483647 - 1, buffer, 32, &status);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"-2.147.483.648");
    // The largest unsigned value has the same bits as -1 in a signed type, so this catches a
    // conversion through the signed path.
    formatUnsigned(handle.get(), 4294967295u, buffer, 32, &status);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"4.294.967.295");
}

// Formatted texts for six locales, measured with ICU 72.
TEST(NumberFormatTest, LocaleTable)
{
    struct Case {
        const char* locale;
        int32_t kind;
        double value;
        const char16_t* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Besides the separators, the rows fix some less obvious results. Infinity and NaN are texts,
    // not errors. The yen has no fraction digits, so 1234567.891 rounds up to 1,234,568, while
    // -12.5 becomes -12, the even neighbour. In ar-EG the minus follows the mark U+061C.
    const Case cases[] = {
        {"en-US", kNumberFormatterKind, 1234567.891, u"1,234,567.891"},
        {"en-US", kNumberFormatterKind, 1e21, u"1,000,000,000,000,000,000,000"},
        {"en-US", kNumberFormatterKind, 0, u"0"},
        {"en-US", kNumberFormatterKind, -5, u"-5"},
        {"en-US", kNumberFormatterKind, inf, u"\u221E"},
        {"en-US", kNumberFormatterKind, -inf, u"-\u221E"},
        {"en-US", kNumberFormatterKind, std::nan(""), u"NaN"},
        {"en-US", kCurrencyFormatterKind, -12.5, u"-$12.50"},
        {"de-DE", kNumberFormatterKind, 1234567.891, u"1.234.567,891"},
        {"de-DE", kCurrencyFormatterKind, -12.5, u"-12,50\u00A0\u20AC"},
        {"de-DE", kCurrencyFormatterKind, 1234567.891, u"1.234.567,89\u00A0\u20AC"},
        {"fr-FR", kNumberFormatterKind, 1234567.891, u"1\u202F234\u202F567,891"},
        {"fr-FR", kCurrencyFormatterKind, -12.5, u"-12,50\u00A0\u20AC"},
        {"hi-IN", kNumberFormatterKind, 1234567.891, u"12,34,567.891"},
        {"hi-IN", kCurrencyFormatterKind, -12.5, u"-\u20B912.50"},
        {"ar-EG", kNumberFormatterKind, 1234567.891, u"\u0661\u066C\u0662\u0663\u0664\u066C\u0665\u0666\u0667\u066B\u0668\u0669\u0661"},
        {"ar-EG", kNumberFormatterKind, -12.5, u"\u061C-\u0661\u0662\u066B\u0665"},
        {"ja-JP", kNumberFormatterKind, 1234567.891, u"1,234,567.891"},
        {"ja-JP", kCurrencyFormatterKind, 1234567.891, u"\uFFE51,234,568"},
        {"ja-JP", kCurrencyFormatterKind, -12.5, u"-\uFFE512"},
    };
    for (const Case& c : cases) {
        Handle handle = open(c.kind, c.locale);
        const Formatted result = format(handle.get(), c.value);
        EXPECT_EQ(result.status, 0);
        // Both sides go through narrow, so a mismatch in a mark or a special space is readable in
        // the failure message.
        EXPECT_EQ(narrow(result.text), narrow(c.text)) << c.locale << " " << c.value;
    }
}

// Number formatting opens its own enumerator, but stepping, copying and closing use the calls
// shared with the other locale services.
TEST(NumberFormatEnumeratorTest, ListsLocalesThatResolveToThemselves)
{
    GlobalizationStatus status = 0;
    LocaleEnumerator* enumerator = openNumberFormatEnumerator(&status);
    ASSERT_NE(enumerator, nullptr);
    int32_t count = 0;
    bool german = false;
    while (nextEnumeratedLocale(enumerator, &status)) {
        LocaleRecord* record = copyEnumeratedLocale(enumerator, &status);
        ASSERT_NE(record, nullptr);
        german = german || std::string(record->name) == "de-DE";
        // Each copied record belongs to the caller and is closed in the same turn, after its name
        // has been compared.
        closeLocaleRecord(record);
        ++count;
    }
    closeLocaleEnumerator(enumerator);
    // A loose lower bound, since the exact number of locales depends on the platform's list.
    EXPECT_GT(count, 10);
    EXPECT_TRUE(german);
}

}  // namespace number_format_service_test
