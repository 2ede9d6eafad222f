/*
 * Implements date formatting in two layers: public entries that begin the status and check their
 * arguments, and platform functions near the end that query a platform formatter. Both rest on
 * createPlatformDateFormatter, which builds a formatter from the handle's styles or pattern and
 * keeps it in one of two slots. The setters drop those formatters after a change, so the next
 * query builds a new one. The platform functions neither begin the status nor test the handle for
 * null, so they must be reached through the entries. Text goes back through deliverUnits, except a
 * formatted date that fits the caller's buffer, which is written there directly.
 */
#include "api/globalization/DateFormatService.h"

#include "api/globalization/ServiceText.h"

#include "api/globalization/platform/PlatformDate.h"

#include <memory>
#include <new>
#include <string>

namespace tolvane {

// Each row gives a letter, the longest run left alone and the length a longer run is cut to. The
// two numbers can differ: five E stay five, but six become four. No cut length may exceed its
// longest run, because setDatePattern shortens runs in place.
const PatternLetterRow PatternLetterTable[kPatternLetterCount] = {
    {'E', 5, 4}, {'y', 5, 5}, {'M', 5, 4}, {'d', 2, 2}, {'G', 1, 1}, {'H', 2, 2}, {'h', 2, 2},
    {'K', 2, 2}, {'k', 2, 2}, {'m', 2, 2}, {'s', 2, 2}, {'a', 1, 1}, {'z', 4, 4}, {'Z', 4, 4},
    {'v', 4, 4}, {'Q', 4, 4}, {'D', 3, 3}, {'F', 1, 1}, {'w', 2, 2}, {'W', 1, 1}, {'S', 5, 5},
};

// Case matters: 'M' and 'm' have rows of their own with different limits. A linear search is
// enough for a table this small.
const PatternLetterRow* findPatternLetter(uint32_t letter)
{
    for (const PatternLetterRow& row : PatternLetterTable) {
        if (static_cast<uint32_t>(row.letter) == letter)
            return &row;
    }
    return nullptr;
}

namespace dateformat_detail {

constexpr uint16_t kQuote = u'\'';
// The year range the platform's Gregorian dates cover.
constexpr int32_t kFirstYear = 1601;
constexpr int32_t kLastYear = 30827;


// Only ASCII letters are reserved in a pattern. Other units, accented letters included, pass
// validation as literal text even outside quotes.
bool isAsciiLetter(uint16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Counts up to the first zero unit, with the capacity as a bound so that the scan stays inside the
// array.
int32_t patternLength(const DateFormatHandle* handle)
{
    int32_t length = 0;
    while (length < kDatePatternCapacity && handle->pattern[length] != 0)
        ++length;
    return length;
}

// On false, *style is left unwritten, so callers must test the result before using it. Custom is
// accepted here although isDateStyle refuses it, because a handle has that code once a pattern is
// set.
bool styleToPlatform(int32_t code, platformdate::Style* style)
{
    switch (code) {
    case kDateStyleCustom:
        *style = platformdate::Style::Pattern;
        return true;
    case kDateStyleLong:
        *style = platformdate::Style::Long;
        return true;
    case kDateStyleShort:
        *style = platformdate::Style::Short;
        return true;
    case kDateStyleNone:
        *style = platformdate::Style::None;
        return true;
    case kDateStyleMedium:
        *style = platformdate::Style::Medium;
        return true;
    default:
        return false;
    }
}

// The platform locale of a record (null for none: the root).
const PlatformLocale* platformLocaleOf(const LocaleRecord* record)
{
    return record ? record->platformLocale : nullptr;
}

// Which of the two optional lists the platform has (read each time).
struct StandaloneSymbolKeys {
    bool months = false;
    bool weekdays = false;
};
StandaloneSymbolKeys loadStandaloneSymbolKeys()
{
    StandaloneSymbolKeys keys;
    keys.months = platformdate::hasSymbols(platformdate::Symbols::StandaloneMonths);
    keys.weekdays = platformdate::hasSymbols(platformdate::Symbols::VeryShortStandaloneWeekdays);
    return keys;
}

// The loop variable is a reference to the slot itself, so each slot really becomes null. That
// matters because createPlatformDateFormatter returns any non-null slot unexamined and would
// otherwise hand out a closed formatter.
void dropFormatters(DateFormatHandle* handle)
{
    for (PlatformDateFormatter*& formatter : handle->formatters) {
        platformdate::close(formatter);
        formatter = nullptr;
    }
}

// The platform formatter of the handle's styles (or pattern), in UTC or the
// default zone; made once and kept by the handle until its styles or its
// pattern change.
PlatformDateFormatter* createPlatformDateFormatter(DateFormatHandle* handle, bool utc, GlobalizationStatus* status)
{
    // A reference into the handle, so the assignment further down also fills the cache. Slot 1 is
    // for UTC and slot 0 for the default zone.
    PlatformDateFormatter*& slot = handle->formatters[utc ? 1 : 0];
    if (slot)
        return slot;
    const LocaleRecord* actual = handle->locales.actual;
    platformdate::Style dateStyle;
    platformdate::Style timeStyle;
    if (!actual || !styleToPlatform(handle->dateStyle, &dateStyle) || !styleToPlatform(handle->timeStyle, &timeStyle)) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return nullptr;
    }
    std::u16string pattern;
    // Testing the date style alone is enough, since setDatePattern makes both styles custom
    // together and setDateStyles refuses custom. For the other styles the pattern passed on is
    // empty.
    if (dateStyle == platformdate::Style::Pattern) {
        const int32_t length = patternLength(handle);
        pattern.assign(reinterpret_cast<const char16_t*>(handle->pattern), static_cast<size_t>(length));
    }
    slot = platformdate::open(platformLocaleOf(actual), dateStyle, timeStyle, pattern.data(),
                              static_cast<int32_t>(pattern.size()), utc);
    // A failed open leaves the slot null, so the next call tries again instead of remembering the
    // failure.
    if (!slot)
        raiseStatus(status, kStatusPlatformAPIFailed);
    return slot;
}


// The common entry checks of the buffer operations.
bool checkBuffer(const DateFormatHandle* handle, uint16_t* buffer, int32_t capacity, GlobalizationStatus* status)
{
    // The buffer is emptied before the arguments are judged, so a caller that ignores the status
    // finds an empty string after a failure rather than old contents.
    if (buffer && capacity > 0)
        buffer[0] = 0;
    // A null buffer is accepted only with capacity 0, which is how a caller asks for the length
    // alone. A null buffer with capacity 10, or a negative capacity, is refused.
    if (!handle || (!buffer && capacity != 0) || capacity < 0) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return false;
    }
    return true;
}

}  // namespace dateformat_detail

using namespace dateformat_detail;

// Accepts codes 1 to 4, relying on long being the lowest and medium the highest of them. Custom
// (0) is left out, so that style can only be reached by storing a pattern through setDatePattern.
bool isDateStyle(int32_t code)
{
    return code >= kDateStyleLong && code <= kDateStyleMedium;
}

DateFormatHandle* openDateFormat(int32_t dateStyle, int32_t timeStyle, const LocaleRecord* requested,
                                 GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status))
        return nullptr;
    if (!isDateStyle(dateStyle) || !isDateStyle(timeStyle)) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return nullptr;
    }
    // The nothrow form makes an allocation failure arrive as null, which is then reported through
    // the status like the other errors.
    auto* handle = new (std::nothrow) DateFormatHandle();
    if (!handle) {
        raiseStatus(status, kStatusMemoryAllocationError);
        return nullptr;
    }
    handle->dateStyle = dateStyle;
    handle->timeStyle = timeStyle;
    // closeDateFormat also serves to free the handle when resolution fails. A positive status left
    // by the resolution stands; zero or a negative value is not an error, so the memory error is
    // raised to explain the null result.
    if (!resolveServiceLocales(&handle->locales, requested, kCalendarService, status)) {
        closeDateFormat(handle);
        if (*status <= 0)
            raiseStatus(status, kStatusMemoryAllocationError);
        return nullptr;
    }
    return handle;
}

void closeDateFormat(DateFormatHandle* handle)
{
    if (!handle)
        return;
    closeServiceLocalePair(&handle->locales);
    dropFormatters(handle);
    delete handle;
}

// All arguments are checked before the first write, so a refused call leaves the styles, the
// pattern and the kept formatters as they were.
void setDateStyles(DateFormatHandle* handle, int32_t dateStyle, int32_t timeStyle, GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status))
        return;
    if (!handle || !isDateStyle(dateStyle) || !isDateStyle(timeStyle)) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return;
    }
    handle->dateStyle = dateStyle;
    handle->timeStyle = timeStyle;
    // The styles now decide the format, so the old custom pattern is cleared along with the
    // formatters built from it.
    handle->pattern[0] = 0;
    dropFormatters(handle);
}

// Checks the pattern, then edits a local copy and stores it at the end, so a syntax error leaves
// the handle unchanged. Over-long runs and a missing closing quote are repaired with a warning and
// still return 1. A length of -1 means that the text ends at its first zero unit.
int32_t setDatePattern(DateFormatHandle* handle, const uint16_t* chars, int32_t length, GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status))
        return 0;
    if (!handle || !chars || length < -1) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    if (length == -1) {
        length = 0;
        // The scan gives up at the capacity, so a longer text ends with length 256 and is refused
        // by the next check.
        while (chars[length] != 0 && length < kDatePatternCapacity)
            ++length;
    }
    // At most 255 units pass, which leaves at least one zero after the stored pattern for
    // patternLength to find.
    if (length >= kDatePatternCapacity) {
        raiseStatus(status, kStatusPatternSyntaxError);
        return 0;
    }
    // Validation: outside quotes only the table's letters.
    bool quoted = false;
    for (int32_t i = 0; i < length; ++i) {
        const uint16_t c = chars[i];
        // A doubled quote flips the state twice and so leaves it as it was. Letters between quotes
        // are literal and skip the table: 'b' has no row and is refused outside quotes but
        // accepted inside them.
        if (c == kQuote)
            quoted = !quoted;
        else if (!quoted && isAsciiLetter(c) && !findPatternLetter(c)) {
            raiseStatus(status, kStatusPatternSyntaxError);
            return 0;
        }
    }
    uint16_t pattern[kDatePatternCapacity] = {};
    for (int32_t i = 0; i < length; ++i)
        pattern[i] = chars[i];
    // Run limits, in one pass: an over-long run of a letter is cut.
    int32_t read = 0;
    // Reading and writing share one array. This works because a run is only ever kept or
    // shortened, so the write position cannot pass the read position.
    int32_t write = 0;
    quoted = false;
    while (read < length) {
        const uint16_t c = pattern[read];
        // Quotes, quoted text and units without a row, such as spaces and punctuation, get no row
        // and are copied one at a time.
        const PatternLetterRow* row = !quoted && c != kQuote ? findPatternLetter(c) : nullptr;
        if (c == kQuote)
            quoted = !quoted;
        if (!row) {
            pattern[write++] = pattern[read++];
            continue;
        }
        int32_t run = 0;
        while (read + run < length && pattern[read + run] == c)
            ++run;
        int32_t kept = run;
        // For 'd' the limit and the cut are both 2, so "ddd" becomes "dd". For 'M' they are 5 and
        // 4, so "MMMMM" stays whole while six M become "MMMM".
        if (run > row->longestRun) {
            kept = row->cutTo;
            raiseStatus(status, kStatusUsingFallbackWarning);
        }
        for (int32_t i = 0; i < kept; ++i)
            pattern[write++] = c;
        read += run;
    }
    length = write;
    // An open quote is closed at the end: the 8 units of "yyyy 'at" become the 9 of "yyyy 'at'".
    // At 255 units there is no room for both the quote and the terminator, so the call fails.
    // Unlike the syntax errors, this failure empties the stored pattern and drops the formatters.
    if (quoted) {
        if (length <= kDatePatternCapacity - 2) {
            pattern[length++] = kQuote;
            raiseStatus(status, kStatusUsingFallbackWarning);
        } else {
            handle->pattern[0] = 0;
            dropFormatters(handle);
            raiseStatus(status, kStatusBufferOverflowError);
            return 0;
        }
    }
    // The whole array is written, with zeros after the new text, so no tail of a longer earlier
    // pattern survives.
    for (int32_t i = 0; i < kDatePatternCapacity; ++i)
        handle->pattern[i] = i < length ? pattern[i] : 0;
    // Both styles change together: createPlatformDateFormatter and getDatePattern look only at the
    // date style to decide whether the pattern applies.
    handle->dateStyle = kDateStyleCustom;
    handle->timeStyle = kDateStyleCustom;
    dropFormatters(handle);
    return 1;
}

int32_t getDatePattern(DateFormatHandle* handle, uint16_t* buffer, int32_t capacity, GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status) || !checkBuffer(handle, buffer, capacity, status))
        return 0;
    // A custom pattern is returned as stored, after any cuts and added quote, without needing a
    // platform formatter. For the named styles only the platform knows the pattern.
    if (handle->dateStyle == kDateStyleCustom) {
        const int32_t length = patternLength(handle);
        return servicetext::deliverUnits(std::u16string(reinterpret_cast<const char16_t*>(handle->pattern), static_cast<size_t>(length)),
                       buffer, capacity, status);
    }
    return platformDatePattern(handle, buffer, capacity, status);
}

// Failure is -1 because 0 is a valid answer both for a style (custom) and for the first weekday
// (Sunday).
int32_t getDateAttribute(DateFormatHandle* handle, int32_t type, GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status))
        return -1;
    if (!handle) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return -1;
    }
    switch (type) {
    case kDateAttributeDateStyle:
        return handle->dateStyle;
    case kDateAttributeTimeStyle:
        return handle->timeStyle;
    case kDateAttributeFirstWeekday:
        return platformFirstWeekday(handle, status);
    default:
        raiseStatus(status, kStatusIllegalArgumentError);
        return -1;
    }
}

// The kind returned here is cast straight to platformdate::Symbols by the platform functions, so
// the values of the two enumerations must agree. Without the standalone lists, kind 2 becomes 1
// and kind 6 becomes 5.
int32_t symbolKeyForKind(int32_t kind, GlobalizationStatus* status)
{
    if (kind < kDateSymbolMonths || kind > kDateSymbolVeryShortStandaloneWeekdays) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return -1;
    }
    // The two standalone lists are optional on a platform: without one, its
    // format-context neighbour stands in, with a warning.
    const StandaloneSymbolKeys keys = loadStandaloneSymbolKeys();
    if (kind == kDateSymbolStandaloneMonths && !keys.months) {
        raiseStatus(status, kStatusUsingFallbackWarning);
        return kDateSymbolMonths;
    }
    if (kind == kDateSymbolVeryShortStandaloneWeekdays && !keys.weekdays) {
        raiseStatus(status, kStatusUsingFallbackWarning);
        return kDateSymbolShortWeekdays;
    }
    return kind;
}

int32_t countDateSymbols(DateFormatHandle* handle, int32_t kind, GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status))
        return -1;
    if (!handle) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return -1;
    }
    return platformSymbolCount(handle, kind, status);
}

int32_t getDateSymbol(DateFormatHandle* handle, int32_t kind, int32_t index, uint16_t* buffer, int32_t capacity,
                      GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status) || !checkBuffer(handle, buffer, capacity, status))
        return 0;
    return platformSymbolAt(handle, kind, index, buffer, capacity, status);
}

LocaleRecord* getDateFormatLocale(const DateFormatHandle* handle, int32_t type, GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status))
        return nullptr;
    if (!handle) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return nullptr;
    }
    return getServiceLocale(&handle->locales, type, status);
}

// Only the pointers and the buffer are checked here; the year range and the other fields are
// judged in formatPlatformDate.
int32_t formatDate(DateFormatHandle* handle, const DateFields* fields, uint16_t* buffer, int32_t capacity,
                   GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status) || !checkBuffer(handle, buffer, capacity, status))
        return 0;
    if (!fields) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    return formatPlatformDate(handle, fields, buffer, capacity, status);
}

LocaleEnumerator* openDateFormatEnumerator(GlobalizationStatus* status)
{
    return openLocaleEnumerator(kCalendarService, status);
}

// ---- Platform side

int32_t platformDatePattern(DateFormatHandle* handle, uint16_t* buffer, int32_t capacity,
                            GlobalizationStatus* status)
{
    // The default-zone formatter is used for the pattern, the weekday and the symbols. It sits in
    // the same slot as the one formatDate uses for non-UTC dates, so whichever call comes first
    // builds it for the others.
    PlatformDateFormatter* formatter = createPlatformDateFormatter(handle, false, status);
    if (!formatter)
        return 0;
    std::u16string pattern;
    if (!platformdate::pattern(formatter, &pattern)) {
        raiseStatus(status, kStatusPlatformAPIFailed);
        return 0;
    }
    return servicetext::deliverUnits(pattern, buffer, capacity, status);
}

int32_t platformFirstWeekday(DateFormatHandle* handle, GlobalizationStatus* status)
{
    PlatformDateFormatter* formatter = createPlatformDateFormatter(handle, false, status);
    if (!formatter)
        return -1;
    const int32_t day = platformdate::firstWeekday(formatter);
    // The platform counts days from 1 and this service from 0, so 1 (Sunday) becomes 0 and 7
    // becomes 6. Anything below 1 is a failure.
    if (day < 1) {
        raiseStatus(status, kStatusPlatformAPIFailed);
        return -1;
    }
    return day - 1;
}

int32_t platformSymbolCount(DateFormatHandle* handle, int32_t kind, GlobalizationStatus* status)
{
    // A fallback warning raised here stays in the status even though the count succeeds, telling
    // the caller that the names come from the neighbouring list.
    kind = symbolKeyForKind(kind, status);
    if (kind < 0)
        return -1;
    PlatformDateFormatter* formatter = createPlatformDateFormatter(handle, false, status);
    if (!formatter)
        return -1;
    const int32_t count = platformdate::symbolCount(formatter, static_cast<platformdate::Symbols>(kind));
    if (count < 0)
        raiseStatus(status, kStatusPlatformAPIFailed);
    return count;
}

int32_t platformSymbolAt(DateFormatHandle* handle, int32_t kind, int32_t index, uint16_t* buffer, int32_t capacity,
                         GlobalizationStatus* status)
{
    // The kind is mapped the same way as in platformSymbolCount, so an index below the count
    // reported there refers to the same list here.
    kind = symbolKeyForKind(kind, status);
    if (kind < 0)
        return 0;
    PlatformDateFormatter* formatter = createPlatformDateFormatter(handle, false, status);
    if (!formatter)
        return 0;
    const auto symbols = static_cast<platformdate::Symbols>(kind);
    const int32_t count = platformdate::symbolCount(formatter, symbols);
    if (count < 0) {
        raiseStatus(status, kStatusPlatformAPIFailed);
        return 0;
    }
    // Indexes start at 0: in a list of 12 names, 11 is the last valid one and 12 is out of bounds.
    if (index < 0 || index >= count) {
        raiseStatus(status, kStatusIndexOutOfBoundsError);
        return 0;
    }
    std::u16string name;
    if (!platformdate::symbolAt(formatter, symbols, index, &name)) {
        raiseStatus(status, kStatusPlatformAPIFailed);
        return 0;
    }
    return servicetext::deliverUnits(name, buffer, capacity, status);
}

int32_t formatPlatformDate(DateFormatHandle* handle, const DateFields* fields, uint16_t* buffer, int32_t capacity,
                           GlobalizationStatus* status)
{
    // Both end years are accepted. The test comes before the formatter is made, so a bad year
    // costs no platform work.
    if (fields->year < kFirstYear || fields->year > kLastYear) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    const bool utc = fields->utc != 0;
    PlatformDateFormatter* formatter = createPlatformDateFormatter(handle, utc, status);
    if (!formatter)
        return 0;
    double millis = 0;
    // Fields outside the calendar's ranges are refused rather than wrapped
    // or carried into the next month.
    if (!platformdate::absoluteTime(formatter, fields->year, fields->month, fields->day, fields->hour,
                                    fields->minute, fields->second, &millis)) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    // Straight into the caller's buffer when it fits there (with its
    // terminator); otherwise into a text of its own, delivered or measured.
    if (capacity > 0) {
        // The length returned leaves out the terminator, so it must be below the capacity for the
        // zero to fit. A text of 10 units needs capacity 11: the zero goes to index 10 and 11 is
        // returned.
        const int32_t length = platformdate::formatInto(formatter, millis, reinterpret_cast<char16_t*>(buffer),
                                                        capacity);
        if (length >= 0 && length < capacity) {
            buffer[length] = 0;
            return length + 1;
        }
        // The attempt may have left part of a text behind, so the buffer is emptied again. A
        // negative length is a platform failure and ends the call; a length that is merely too big
        // goes on to the slower path.
        buffer[0] = 0;
        if (length < 0) {
            raiseStatus(status, kStatusPlatformAPIFailed);
            return 0;
        }
    }
    // Reached with capacity 0 or when the text did not fit. The date is formatted again in full,
    // so that deliverUnits works from the complete text.
    std::u16string text;
    if (!platformdate::format(formatter, millis, &text)) {
        raiseStatus(status, kStatusPlatformAPIFailed);
        return 0;
    }
    return servicetext::deliverUnits(text, buffer, capacity, status);
}

}  // namespace tolvane
