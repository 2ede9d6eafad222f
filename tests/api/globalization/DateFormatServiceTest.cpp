// The date formatting service on its own: pattern validation, run limits
// and the closing quote; styles; the pattern of a styled formatter; the six
// name lists against ICU's own; the first weekday; the field and year
// checks of formatting; the buffer convention; hostile patterns in bounded
// time.
#include "api/globalization/DateFormatService.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <unicode/udat.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace date_format_service_test {

using namespace tolvane;

// Frees each handle when its owner leaves scope, including when a failed ASSERT returns from the
// test early. unique_ptr skips the deleter for a null handle.
struct CloseHandle {
    void operator()(DateFormatHandle* handle) const { closeDateFormat(handle); }
};
using Handle = std::unique_ptr<DateFormatHandle, CloseHandle>;

// The locale record lives only inside this function: it is closed before the handle is returned,
// so all later work on the handle goes on without it. Failure is reported with EXPECT, because
// gtest's fatal ASSERT can't be used in a function that returns a value; the caller then gets the
// null handle.
Handle open(const char* locale, int32_t dateStyle = kDateStyleLong, int32_t timeStyle = kDateStyleLong)
{
    GlobalizationStatus status = 0;
    LocaleRecord* record = openLocaleRecord(locale, &status);
    Handle handle(openDateFormat(dateStyle, timeStyle, record, &status));
    closeLocaleRecord(record);
    EXPECT_NE(handle, nullptr) << locale;
    return handle;
}

// The pointer is good only while the string lives. In raw(u"d") the temporary string lasts until
// the end of the enclosing call statement, so pass the result directly and don't keep it in a
// variable.
const uint16_t* raw(const std::u16string& text)
{
    return reinterpret_cast<const uint16_t*>(text.c_str());
}

// Without a status argument the outcome of the read is dropped, which suits callers that only
// compare text. The 300 units leave room for the longest pattern the tests accept, 255 units, and
// its terminator. The text is read up to the first zero.
std::u16string pattern(DateFormatHandle* handle, GlobalizationStatus* status = nullptr)
{
    GlobalizationStatus own = 0;
    uint16_t buffer[300];
    getDatePattern(handle, buffer, 300, status ? status : &own);
    return reinterpret_cast<const char16_t*>(buffer);
}

// The status travels with the text because empty text alone doesn't show failure: a handle with
// neither date nor time style formats to nothing with status 0.
struct Formatted {
    std::u16string text;
    GlobalizationStatus status = 0;
};

Formatted format(DateFormatHandle* handle, const DateFields& fields)
{
    Formatted result;
    uint16_t buffer[300];
    formatDate(handle, &fields, buffer, 300, &result.status);
    result.text = reinterpret_cast<const char16_t*>(buffer);
    return result;
}

// 2024-02-29 13:05:09.
DateFields leapDay(bool utc)
{
    DateFields fields;
    fields.year = 2024;
    fields.month = 2;
    fields.day = 29;
    fields.hour = 13;
    fields.minute = 5;
    fields.second = 9;
    // The clock fields are the same for both values of the flag, so a test can compare the two
    // readings of one set of numbers.
    fields.utc = utc ? 1 : 0;
    return fields;
}

TEST(DatePatternTest, ValidationRunLimitsAndTheClosingQuote)
{
    struct Case {
        std::u16string given;
        std::u16string stored;  // empty: refused, the previous pattern stays
        GlobalizationStatus status;
    };
    // Runs are cut per letter: y and S to 5, M, E and z to 4, d to 2, G and a to 1. The length
    // limit is 255 units, counted with an added closing quote: a quote plus 254 dashes is 255 and
    // would become 256, so it overflows, while 253 dashes end at exactly 255. Cutting comes first:
    // 10 y, a quote and 244 dashes make 255, shrink to 250, and close at 251.
    const Case cases[] = {
        {u"d MMMM yyyy", u"d MMMM yyyy", 0},
        {u"yyyyyyy", u"yyyyy", kStatusUsingFallbackWarning},
        {u"MMMMMM d", u"MMMM d", kStatusUsingFallbackWarning},
        {u"EEEEEE", u"EEEE", kStatusUsingFallbackWarning},
        {u"dddd", u"dd", kStatusUsingFallbackWarning},
        {u"GGaa", u"Ga", kStatusUsingFallbackWarning},
        {u"SSSSSS zzzzz", u"SSSSS zzzz", kStatusUsingFallbackWarning},
        {u"'at", u"'at'", kStatusUsingFallbackWarning},
        {u"'x'", u"'x'", 0},
        // Letters inside quotes are never cut.
        {u"'dddd' d", u"'dddd' d", 0},
        {u"x", u"", kStatusPatternSyntaxError},
        {u"d 'q' Y", u"", kStatusPatternSyntaxError},
        {std::u16string(256, u'-'), u"", kStatusPatternSyntaxError},
        {std::u16string(255, u'-'), std::u16string(255, u'-'), 0},
        // An unterminated quote with no room for its closing apostrophe.
        {u"'" + std::u16string(254, u'-'), u"", kStatusBufferOverflowError},
        {u"'" + std::u16string(253, u'-'), u"'" + std::u16string(253, u'-') + u"'", kStatusUsingFallbackWarning},
        // Cutting makes room for the quote.
        {u"yyyyyyyyyy'" + std::u16string(244, u'-'), u"yyyyy'" + std::u16string(244, u'-') + u"'",
         kStatusUsingFallbackWarning},
        // Other characters are literal.
        {u"\u00E9 . 1 2 \u4E00", u"\u00E9 . 1 2 \u4E00", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.size());
        // A new handle for each row, set to a known pattern first, lets a refusal be told from a
        // change: after a syntax error H:mm must still be there, and nothing leaks in from the row
        // before.
        Handle handle = open("en-US");
        GlobalizationStatus status = 0;
        ASSERT_EQ(setDatePattern(handle.get(), raw(u"H:mm"), -1, &status), 1);
        // The length is explicit here, while the -1 above lets the service find the end of the
        // text by its terminator. Both forms are in use by callers.
        const int32_t stored =
            setDatePattern(handle.get(), raw(c.given), static_cast<int32_t>(c.given.size()), &status);
        EXPECT_EQ(status, c.status);
        if (c.stored.empty() && c.status == kStatusPatternSyntaxError) {
            EXPECT_EQ(stored, 0);
            EXPECT_EQ(pattern(handle.get()), u"H:mm");
        } else if (c.status == kStatusBufferOverflowError) {
            // Overflow differs from a syntax error: the previous H:mm is gone and the pattern
            // reads back empty.
            EXPECT_EQ(stored, 0);
            EXPECT_EQ(pattern(handle.get()), u"");
        } else {
            EXPECT_EQ(stored, 1);
            EXPECT_EQ(pattern(handle.get()), c.stored);
            // Storing a pattern by hand turns both styles to custom, even when the pattern has
            // only date letters or only time letters.
            EXPECT_EQ(getDateAttribute(handle.get(), kDateAttributeDateStyle, &status), kDateStyleCustom);
            EXPECT_EQ(getDateAttribute(handle.get(), kDateAttributeTimeStyle, &status), kDateStyleCustom);
        }
    }
    GlobalizationStatus status = 0;
    setDatePattern(nullptr, raw(u"d"), 1, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    Handle handle = open("en-US");
    setDatePattern(handle.get(), nullptr, 1, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
}

TEST(DatePatternTest, HostilePatternsInBoundedTime)
{
    Handle handle = open("en-US");
    // The fixed seed makes each run produce the same patterns, so the index printed on failure
    // leads back to the same text. Using % instead of a library distribution keeps the sequence
    // equal across standard libraries.
    std::mt19937 random(203);
    // Mixes accepted letters, the refused x, literals and the apostrophe, so that quotes open and
    // close at random places and runs of letters occur.
    const std::u16string alphabet = u"'EyMdGHhKkmsazZvQDFwWSxX 0-.\u00E9";
    const double start = testsupport::threadCpuSeconds();
    // A 64 KB pattern is refused by its length alone.
    const std::u16string huge(65536, u'y');
    GlobalizationStatus status = 0;
    setDatePattern(handle.get(), raw(huge), static_cast<int32_t>(huge.size()), &status);
    EXPECT_EQ(status, kStatusPatternSyntaxError);
    for (int i = 0; i < 2000; ++i) {
        std::u16string text;
        // Lengths run from 0 to 259, which puts some texts on either side of the 255 unit limit.
        const size_t length = random() % 260;
        for (size_t j = 0; j < length; ++j)
            text.push_back(alphabet[random() % alphabet.size()]);
        // A return of 1 covers both a pattern stored unchanged and one that was cut or closed with
        // a warning.
        if (setDatePattern(handle.get(), raw(text), static_cast<int32_t>(text.size()), &status) == 1) {
            const std::u16string stored = pattern(handle.get());
            EXPECT_LE(stored.size(), 255u);
            // What is stored is itself a valid pattern that is kept as it is.
            GlobalizationStatus again = 0;
            // Storing must settle in one pass: a result that was cut or given its closing quote
            // must not need either again. A warning here would mean that reading a pattern and
            // setting it back changes it.
            setDatePattern(handle.get(), raw(stored), static_cast<int32_t>(stored.size()), &again);
            EXPECT_EQ(again, 0) << i;
            EXPECT_EQ(pattern(handle.get()), stored);
        } else {
            // Status codes follow ICU's convention, where values above zero are failures. Random
            // text may fail by syntax or by overflow, so the exact code is left open.
            EXPECT_GT(status, 0);
        }
    }
    // The budget covers the huge pattern and the whole loop, including the second store of each
    // accepted pattern.
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown);
}

TEST(DateStylesTest, StylesAndTheirPlatformPatterns)
{
    GlobalizationStatus status = 0;
    // Custom is a state that a handle reaches through setDatePattern; it can be read back as an
    // attribute but not requested as a style, here or in setDateStyles.
    EXPECT_EQ(openDateFormat(kDateStyleCustom, kDateStyleLong, nullptr, &status), nullptr);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    EXPECT_EQ(openDateFormat(kDateStyleLong, 5, nullptr, &status), nullptr);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    // Patterns measured with ICU 72.
    struct Case {
        const char* locale;
        int32_t dateStyle;
        int32_t timeStyle;
        const char16_t* pattern;
    };
    const Case cases[] = {
        {"en-US", kDateStyleLong, kDateStyleLong, u"MMMM d, y 'at' h:mm:ss\u202Fa z"},
        {"en-US", kDateStyleShort, kDateStyleShort, u"M/d/yy, h:mm\u202Fa"},
        {"en-US", kDateStyleLong, kDateStyleNone, u"MMMM d, y"},
        {"de-DE", kDateStyleMedium, kDateStyleMedium, u"dd.MM.y, HH:mm:ss"},
        {"de-DE", kDateStyleNone, kDateStyleLong, u"HH:mm:ss z"},
        // Neither a date nor a time.
        {"de-DE", kDateStyleNone, kDateStyleNone, u""},
    };
    for (const Case& c : cases) {
        Handle handle = open(c.locale, c.dateStyle, c.timeStyle);
        // The status still holds the error from the refused opens on the first pass, so the check
        // for 0 below also requires a successful read to reset it.
        EXPECT_EQ(pattern(handle.get(), &status), c.pattern) << c.locale << c.dateStyle << c.timeStyle;
        EXPECT_EQ(status, 0);
    }
    Handle handle = open("en-US");
    setDatePattern(handle.get(), raw(u"d"), -1, &status);
    // One bad style refuses the whole call: the valid time style isn't applied either, and the
    // pattern stays d.
    setDateStyles(handle.get(), kDateStyleCustom, kDateStyleLong, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    EXPECT_EQ(pattern(handle.get()), u"d");
    // Valid styles replace a custom pattern with the locale's own, and the date style reads as
    // short again instead of custom.
    setDateStyles(handle.get(), kDateStyleShort, kDateStyleNone, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pattern(handle.get()), u"M/d/yy");
    EXPECT_EQ(getDateAttribute(handle.get(), kDateAttributeDateStyle, &status), kDateStyleShort);
    EXPECT_EQ(getDateAttribute(handle.get(), 3, &status), -1);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
}

TEST(DateFormatTest, FieldsZonesAndRanges)
{
    struct Case {
        const char* locale;
        int32_t dateStyle;
        int32_t timeStyle;
        const char16_t* pattern;  // null: the styles
        const char16_t* text;
    };
    // Texts measured with ICU 72 for 2024-02-29 13:05:09 at GMT.
    const Case cases[] = {
        {"en-US", kDateStyleLong, kDateStyleLong, nullptr, u"February 29, 2024 at 1:05:09\u202FPM GMT"},
        {"en-US", kDateStyleShort, kDateStyleShort, nullptr, u"2/29/24, 1:05\u202FPM"},
        {"en-US", kDateStyleLong, kDateStyleLong, u"d MMMM yyyy", u"29 February 2024"},
        {"de-DE", kDateStyleLong, kDateStyleLong, nullptr, u"29. Februar 2024 um 13:05:09 GMT"},
        {"ja-JP", kDateStyleMedium, kDateStyleMedium, nullptr, u"2024/02/29 13:05:09"},
        {"fr-FR", kDateStyleLong, kDateStyleNone, nullptr, u"29 f\u00E9vrier 2024"},
        {"fr-FR", kDateStyleNone, kDateStyleNone, nullptr, u""},
    };
    for (const Case& c : cases) {
        Handle handle = open(c.locale, c.dateStyle, c.timeStyle);
        GlobalizationStatus status = 0;
        // A pattern set here overrides the styles the handle was opened with: the third row opens
        // with long date and time, yet gives only "29 February 2024".
        if (c.pattern)
            setDatePattern(handle.get(), raw(c.pattern), -1, &status);
        const Formatted result = format(handle.get(), leapDay(true));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.text, c.text) << c.locale;
    }

    // Local fields in the process's zone: the same clock time ICU shows there.
    Handle handle = open("en-US");
    GlobalizationStatus status = 0;
    // The pattern has no zone letter, so the local and the UTC reading must print the same text on
    // a machine in any zone; a z would show the zone's name. The handle keeps this pattern for the
    // range checks below.
    setDatePattern(handle.get(), raw(u"yyyy-MM-dd HH:mm:ss"), -1, &status);
    EXPECT_EQ(format(handle.get(), leapDay(false)).text, u"2024-02-29 13:05:09");
    EXPECT_EQ(format(handle.get(), leapDay(true)).text, u"2024-02-29 13:05:09");

    struct Range {
        int32_t year, month, day, hour, minute, second;
        GlobalizationStatus status;
    };
    // Years 1601 and 30827 are the first and last accepted. The day is checked against the actual
    // month: February 29 fails in 2023 and passes in 2024, and April 31 fails.
    const Range ranges[] = {
        {1600, 12, 31, 23, 59, 59, kStatusIllegalArgumentError},
        {1601, 1, 1, 0, 0, 0, 0},
        {30827, 12, 31, 23, 59, 59, 0},
        {30828, 1, 1, 0, 0, 0, kStatusIllegalArgumentError},
        // Fields a valid Date never gives are refused, never wrapped.
        {2024, 200, 1, 0, 0, 0, kStatusIllegalArgumentError},
        {2024, 0, 1, 0, 0, 0, kStatusIllegalArgumentError},
        {2024, 13, 1, 0, 0, 0, kStatusIllegalArgumentError},
        {2023, 2, 29, 0, 0, 0, kStatusIllegalArgumentError},
        {2024, 2, 29, 0, 0, 0, 0},
        {2024, 4, 31, 0, 0, 0, kStatusIllegalArgumentError},
        {2024, 1, 0, 0, 0, 0, kStatusIllegalArgumentError},
        {2024, 1, 1, 24, 0, 0, kStatusIllegalArgumentError},
        {2024, 1, 1, 0, 60, 0, kStatusIllegalArgumentError},
        {2024, 1, 1, 0, 0, -1, kStatusIllegalArgumentError},
        {0, 0, 0, 0, 0, 0, kStatusIllegalArgumentError},
    };
    for (const Range& r : ranges) {
        // The values go in by position, with the UTC flag last, so this line depends on the order
        // of the members of DateFields.
        DateFields fields{r.year, r.month, r.day, r.hour, r.minute, r.second, 1};
        const Formatted result = format(handle.get(), fields);
        EXPECT_EQ(result.status, r.status) << r.year << "-" << r.month << "-" << r.day;
        // Empty text can stand for failure here because the numeric pattern set above prints
        // something for every date it accepts.
        EXPECT_EQ(result.text.empty(), r.status != 0);
    }
}

TEST(DateFormatTest, BufferConvention)
{
    Handle handle = open("en-US");
    GlobalizationStatus status = 0;
    const DateFields fields = leapDay(true);
    // A null buffer with capacity 0 asks for the size. The answer counts the terminator, hence the
    // + 1 in the comparison.
    const int32_t needed = formatDate(handle.get(), &fields, nullptr, 0, &status);
    EXPECT_EQ(needed, static_cast<int32_t>(std::u16string(u"February 29, 2024 at 1:05:09\u202FPM GMT").size()) + 1);
    // The first unit starts as a letter, so the zero found after the overflow must have been
    // written by the call. An overflow leaves an empty string, not a shortened date.
    uint16_t small[8] = {0x41};
    EXPECT_EQ(formatDate(handle.get(), &fields, small, 8, &status), 0);
    EXPECT_EQ(status, kStatusBufferOverflowError);
    EXPECT_EQ(small[0], 0);
    // Room for the text but not its terminator is an overflow too; room for
    // both gives the text.
    std::vector<uint16_t> room(static_cast<size_t>(needed), 0x41);
    EXPECT_EQ(formatDate(handle.get(), &fields, room.data(), needed - 1, &status), 0);
    EXPECT_EQ(status, kStatusBufferOverflowError);
    EXPECT_EQ(room[0], 0);
    EXPECT_EQ(formatDate(handle.get(), &fields, room.data(), needed, &status), needed);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(room.data())),
              u"February 29, 2024 at 1:05:09\u202FPM GMT");
    // Null is accepted only together with capacity 0; with a capacity of 8 it is an illegal
    // argument.
    formatDate(handle.get(), &fields, nullptr, 8, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    formatDate(handle.get(), nullptr, small, 8, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    formatDate(nullptr, &fields, small, 8, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    setDatePattern(handle.get(), raw(u"yyyy"), -1, &status);
    // Reading the pattern follows the same convention: yyyy needs 4 units and a terminator, so the
    // query gives 5 and a capacity of 4 overflows.
    EXPECT_EQ(getDatePattern(handle.get(), nullptr, 0, &status), 5);
    EXPECT_EQ(getDatePattern(handle.get(), small, 4, &status), 0);
    EXPECT_EQ(status, kStatusBufferOverflowError);
}

// The name lists equal ICU's own (weekdays without ICU's empty first slot).
TEST(DateSymbolsTest, ListsEqualTheLocalesNames)
{
    struct Kind {
        int32_t kind;
        UDateFormatSymbolType type;
        int32_t count;
    };
    const Kind kinds[] = {
        {kDateSymbolMonths, UDAT_MONTHS, 12},
        {kDateSymbolStandaloneMonths, UDAT_STANDALONE_MONTHS, 12},
        {kDateSymbolShortMonths, UDAT_SHORT_MONTHS, 12},
        {kDateSymbolWeekdays, UDAT_WEEKDAYS, 7},
        {kDateSymbolShortWeekdays, UDAT_SHORT_WEEKDAYS, 7},
        {kDateSymbolVeryShortStandaloneWeekdays, UDAT_STANDALONE_NARROW_WEEKDAYS, 7},
    };
    for (const char* locale : {"en-US", "ru-RU", "ja-JP", "ar-EG"}) {
        Handle handle = open(locale);
        UErrorCode error = U_ZERO_ERROR;
        std::string icuLocale(locale);
        // ICU's locale names use an underscore. Position 2 is right only for two-letter language
        // codes, which all the locales in this list have.
        icuLocale[2] = '_';
        UDateFormat* icu = udat_open(UDAT_LONG, UDAT_LONG, icuLocale.c_str(), nullptr, 0, nullptr, 0, &error);
        ASSERT_TRUE(U_SUCCESS(error));
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(locale) + " kind " + std::to_string(k.kind));
            GlobalizationStatus status = 0;
            ASSERT_EQ(countDateSymbols(handle.get(), k.kind, &status), k.count);
            // ICU numbers weekdays from 1 for Sunday and leaves slot 0 empty, while the service
            // starts at 0, so index 0 is compared with ICU's 1. A count of 7 is what marks a list
            // as weekdays here.
            const int32_t first = k.count == 7 ? 1 : 0;
            for (int32_t i = 0; i < k.count; ++i) {
                uint16_t buffer[64];
                getDateSymbol(handle.get(), k.kind, i, buffer, 64, &status);
                EXPECT_EQ(status, 0);
                UChar expected[64];
                // ICU functions do nothing when handed an error code that already holds a failure,
                // so it is cleared before each lookup.
                error = U_ZERO_ERROR;
                const int32_t length = udat_getSymbols(icu, k.type, i + first, expected, 64, &error);
                EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)),
                          std::u16string(expected, static_cast<size_t>(length)));
            }
            uint16_t buffer[64];
            // The count itself is the first index past the end, for example 12 for months, where
            // the last valid one is 11.
            getDateSymbol(handle.get(), k.kind, k.count, buffer, 64, &status);
            EXPECT_EQ(status, kStatusIndexOutOfBoundsError);
        }
        udat_close(icu);
        GlobalizationStatus status = 0;
        EXPECT_EQ(countDateSymbols(handle.get(), 7, &status), -1);
        EXPECT_EQ(status, kStatusIllegalArgumentError);
    }
    // A name longer than the buffer.
    Handle handle = open("en-US");
    GlobalizationStatus status = 0;
    uint16_t tiny[3];
    // Index 8 is September, counted from 0: 9 letters and a terminator need 10 units, which the
    // size query below returns and which 3 units can't hold.
    EXPECT_EQ(getDateSymbol(handle.get(), kDateSymbolMonths, 8, tiny, 3, &status), 0);
    EXPECT_EQ(status, kStatusBufferOverflowError);
    EXPECT_EQ(getDateSymbol(handle.get(), kDateSymbolMonths, 8, nullptr, 0, &status), 10);
}

TEST(DateSymbolsTest, FirstWeekdayOfTheLocalesCalendar)
{
    // ICU 72: Sunday for "en-US" and "ja-JP", Monday for "de-DE" and "fr-FR",
    // Saturday for "ar-EG".
    struct Case {
        const char* locale;
        int32_t day;
    };
    // Days count from 0 for Sunday to 6 for Saturday, the same numbering as the weekday name
    // lists, and one less than ICU's own.
    for (const Case& c : {Case{"en-US", 0}, Case{"ja-JP", 0}, Case{"de-DE", 1}, Case{"fr-FR", 1}, Case{"ar-EG", 6}}) {
        Handle handle = open(c.locale);
        GlobalizationStatus status = 0;
        EXPECT_EQ(getDateAttribute(handle.get(), kDateAttributeFirstWeekday, &status), c.day) << c.locale;
        EXPECT_EQ(status, 0);
    }
}

TEST(DateSymbolsTest, EnumeratorAndLocales)
{
    GlobalizationStatus status = 0;
    LocaleEnumerator* enumerator = openDateFormatEnumerator(&status);
    ASSERT_NE(enumerator, nullptr);
    int32_t count = 0;
    // The enumerator has no count to ask for here; the walk ends at the first null. The bound
    // below is loose because the number of locales depends on the ICU data installed.
    while (nextEnumeratedLocale(enumerator, &status))
        ++count;
    closeLocaleEnumerator(enumerator);
    EXPECT_GT(count, 10);
    // Opened with an underscore, the locale must come back in the hyphenated form. The returned
    // record belongs to the caller and is closed separately from the handle.
    Handle handle = open("de_DE");
    LocaleRecord* actual = getDateFormatLocale(handle.get(), 1, &status);
    ASSERT_NE(actual, nullptr);
    EXPECT_STREQ(actual->name, "de-DE");
    closeLocaleRecord(actual);
    EXPECT_EQ(getDateFormatLocale(nullptr, 1, &status), nullptr);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
}

}  // namespace date_format_service_test
