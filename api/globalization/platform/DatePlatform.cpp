// The platform date formatter over ICU's udat and ucal APIs.
#include "api/globalization/platform/PlatformDate.h"

#include "api/globalization/platform/IcuText.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>

#include <new>

namespace tolvane {

// Formats dates, reads back patterns and month or weekday names, and turns calendar fields into
// milliseconds, all through ICU handles held in one heap record. open builds that record and
// passes ownership to the caller, who gives it to close once; the calls between work on the
// record's format. Absolute times go instead through a second calendar, which the first valid
// request creates and later ones reuse, so such calls on one formatter must not overlap. A null
// formatter or a refused argument comes back as null, false or -1.
struct PlatformDateFormatter {
    UDateFormat* format = nullptr;
    bool utc = false;
    // A Gregorian calendar of the same zone, made on first use: the
    // formatter's own calendar is the locale's, which need not be Gregorian.
    UCalendar* gregorian = nullptr;
};

namespace platformdate {

namespace {

constexpr UChar kUtcZone[] = u"Etc/GMT";
constexpr UChar kEmptyPattern[] = u"";

// Style::None and any value outside the enumerators both fall out of the switch to UDAT_NONE.
UDateFormatStyle icuStyle(Style style)
{
    switch (style) {
    case Style::Short:
        return UDAT_SHORT;
    case Style::Medium:
        return UDAT_MEDIUM;
    case Style::Long:
        return UDAT_LONG;
    case Style::Pattern:
        return UDAT_PATTERN;
    case Style::None:
        break;
    }
    return UDAT_NONE;
}

// Ties a symbol kind to ICU's list and to the slot where its names start, so that callers count
// from 0 whatever the list's layout.
struct SymbolRow {
    Symbols kind;
    UDateFormatSymbolType type;
    // ICU's weekday lists keep an empty slot for index 0.
    int32_t firstIndex;
};

constexpr SymbolRow kSymbolRows[] = {
    // kCFDateFormatterMonthSymbols
    {Symbols::Months, UDAT_MONTHS, 0},
    // kCFDateFormatterStandaloneMonthSymbols
    {Symbols::StandaloneMonths, UDAT_STANDALONE_MONTHS, 0},
    // kCFDateFormatterShortMonthSymbols
    {Symbols::ShortMonths, UDAT_SHORT_MONTHS, 0},
    // kCFDateFormatterWeekdaySymbols
    {Symbols::Weekdays, UDAT_WEEKDAYS, 1},
    // kCFDateFormatterShortWeekdaySymbols
    {Symbols::ShortWeekdays, UDAT_SHORT_WEEKDAYS, 1},
    // kCFDateFormatterVeryShortStandaloneWeekdaySymbols
    {Symbols::VeryShortStandaloneWeekdays, UDAT_STANDALONE_NARROW_WEEKDAYS, 1},
};

// Null means the kind has no row. hasSymbols, symbolCount and symbolAt all depend on this lookup,
// so adding a row makes a kind known to the three together.
const SymbolRow* rowFor(Symbols kind)
{
    for (const SymbolRow& row : kSymbolRows) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}


bool isLeapYear(int32_t year)
{
    // 2024 passes on the 4 rule and 2000 on the 400 rule, while 1900 fails because 100 divides it
    // and 400 does not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month must be 1 to 12, since it indexes the table unchecked.
int32_t daysInMonth(int32_t year, int32_t month)
{
    static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool hasSymbols(Symbols kind)
{
    return rowFor(kind) != nullptr;
}

PlatformDateFormatter* open(const PlatformLocale* locale, Style dateStyle, Style timeStyle,
                            const char16_t* pattern, int32_t patternLength, bool utc)
{
    bool custom = dateStyle == Style::Pattern || timeStyle == Style::Pattern;
    // A pattern stands for date and time together, so Style::Pattern on one side only is refused.
    // A null pattern passes when its length is 0, and kEmpty then takes its place below.
    if (custom && (dateStyle != Style::Pattern || timeStyle != Style::Pattern || (!pattern && patternLength > 0)))
        return nullptr;
    // No date and no time: ICU would fall back to a pattern of its own
    // ("yMMdd hh:mm a"); the formatter of neither shows nothing.
    const bool neither = dateStyle == Style::None && timeStyle == Style::None;
    if (neither) {
        custom = true;
        pattern = u"d";
        patternLength = 1;
    }
    UErrorCode error = U_ZERO_ERROR;
    static const UChar kEmpty[1] = {0};
    // udat_open takes the time style ahead of the date style. Length -1 marks the zone name as
    // NUL-terminated, and a null zone selects ICU's default one.
    UDateFormat* format =
        udat_open(icuStyle(timeStyle), icuStyle(dateStyle), platformlocale::icuId(locale), utc ? kUtcZone : nullptr,
                  utc ? -1 : 0, custom ? (pattern ? reinterpret_cast<const UChar*>(pattern) : kEmpty) : nullptr,
                  custom ? patternLength : 0, &error);
    if (U_FAILURE(error) || !format) {
        if (format)
            udat_close(format);
        return nullptr;
    }
    if (neither)
        udat_applyPattern(format, false, kEmptyPattern, 0);
    // The record takes over the format. If its allocation fails, the format still belongs to this
    // call and is closed before the null goes back.
    auto* formatter = new (std::nothrow) PlatformDateFormatter{format, utc, nullptr};
    if (!formatter)
        udat_close(format);
    return formatter;
}

void close(PlatformDateFormatter* formatter)
{
    if (!formatter)
        return;
    udat_close(formatter->format);
    // Null unless absoluteTime has run and managed to open it.
    if (formatter->gregorian)
        ucal_close(formatter->gregorian);
    delete formatter;
}

bool pattern(PlatformDateFormatter* formatter, std::u16string* text)
{
    if (!formatter || !text)
        return false;
    // The false asks for the pattern in its unlocalized letters.
    return icutext::readUnits(text, [&](UChar* buffer, int32_t capacity, UErrorCode* error) {
        return udat_toPattern(formatter->format, false, buffer, capacity, error);
    });
}

int32_t firstWeekday(PlatformDateFormatter* formatter)
{
    if (!formatter)
        return -1;
    // The calendar still belongs to the format, so it is read here and not closed.
    const UCalendar* calendar = udat_getCalendar(formatter->format);
    if (!calendar)
        return -1;
    const int32_t day = ucal_getAttribute(calendar, UCAL_FIRST_DAY_OF_WEEK);
    // ICU numbers the days from 1 for Sunday to 7 for Saturday.
    return day >= 1 && day <= 7 ? day : -1;
}

int32_t symbolCount(PlatformDateFormatter* formatter, Symbols kind)
{
    const SymbolRow* row = rowFor(kind);
    if (!formatter || !row)
        return -1;
    const int32_t count = udat_countSymbols(formatter->format, row->type);
    // A weekday list of 8 slots gives 7 names. An empty one gives -1, as an unknown kind does.
    return count >= row->firstIndex ? count - row->firstIndex : -1;
}

bool symbolAt(PlatformDateFormatter* formatter, Symbols kind, int32_t index, std::u16string* name)
{
    const SymbolRow* row = rowFor(kind);
    if (!formatter || !row || !name || index < 0)
        return false;
    // Weekday index 0 reads slot 1, Sunday; month index 0 reads slot 0, the first month.
    return icutext::readUnits(name, [&](UChar* buffer, int32_t capacity, UErrorCode* error) {
        return udat_getSymbols(formatter->format, row->type, index + row->firstIndex, buffer, capacity, error);
    });
}

bool absoluteTime(PlatformDateFormatter* formatter, int32_t year, int32_t month, int32_t day, int32_t hour,
                  int32_t minute, int32_t second, double* millis)
{
    // The month tests must stay ahead of daysInMonth, which relies on them. 29 February is
    // accepted for 2000 and refused for 1900, and a second of 60 is refused.
    if (!formatter || !millis || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    UErrorCode error = U_ZERO_ERROR;
    if (!formatter->gregorian) {
        const bool utc = formatter->utc;
        UCalendar* calendar = ucal_open(utc ? kUtcZone : nullptr, utc ? -1 : 0, "", UCAL_GREGORIAN, &error);
        if (U_FAILURE(error) || !calendar) {
            if (calendar)
                ucal_close(calendar);
            return false;
        }
        // Dates before 1582 are proleptic Gregorian, as script Dates are.
        ucal_setGregorianChange(calendar, -8.64e15, &error);
        // Stored only once it is open, so a failed attempt leaves the field null and the next call
        // tries again.
        formatter->gregorian = calendar;
        error = U_ZERO_ERROR;
    }
    UCalendar* calendar = formatter->gregorian;
    // ucal_setDateTime does not set the milliseconds. Without the clear, those of the moment the
    // calendar was opened would end up in the result.
    ucal_clear(calendar);
    // ICU counts months from 0, so March comes in as 3 and is set as 2.
    ucal_setDateTime(calendar, year, month - 1, day, hour, minute, second, &error);
    // ICU works out the time from the fields here, so this step can fail too. millis is written
    // only after both steps succeed.
    const UDate time = U_SUCCESS(error) ? ucal_getMillis(calendar, &error) : 0;
    if (U_FAILURE(error))
        return false;
    *millis = time;
    return true;
}

bool format(PlatformDateFormatter* formatter, double millis, std::u16string* text)
{
    if (!formatter || !text)
        return false;
    return icutext::readUnits(text, [&](UChar* buffer, int32_t capacity, UErrorCode* error) {
        return udat_format(formatter->format, millis, buffer, capacity, nullptr, error);
    });
}

int32_t formatInto(PlatformDateFormatter* formatter, double millis, char16_t* buffer, int32_t capacity)
{
    if (!formatter)
        return -1;
    return icutext::fillUnits(buffer, capacity, [&](UChar* units, int32_t room, UErrorCode* error) {
        return udat_format(formatter->format, millis, units, room, nullptr, error);
    });
}

}  // namespace platformdate

}  // namespace tolvane
