// The platform side of the date formatting service, over ICU: a date
// formatter for a locale made from a date and a time style or from a
// pattern, in UTC ("Etc/GMT") or the process's default zone; the pattern a
// styled formatter uses; the calendar's first weekday; the six lists of
// names; the absolute time of a Gregorian date in a zone. Every ICU call of
// the service is in DatePlatform.cpp.
#pragma once

#include "api/globalization/platform/PlatformLocale.h"

#include <cstdint>
#include <string>

namespace tolvane {

struct PlatformDateFormatter;

namespace platformdate {

enum class Style : int32_t { None, Short, Medium, Long, Pattern };

// The lists of names (the kinds of the date formatting service).
enum class Symbols : int32_t {
    Months = 1,
    StandaloneMonths = 2,
    ShortMonths = 3,
    Weekdays = 4,
    ShortWeekdays = 5,
    VeryShortStandaloneWeekdays = 6,
};

// Whether the platform offers the list at all (ICU offers all six).
bool hasSymbols(Symbols kind);

// A formatter for the locale (null: the root); in Style::Pattern both
// styles must be Pattern and the pattern is applied. Null when ICU cannot
// make one.
PlatformDateFormatter* open(const PlatformLocale* locale, Style dateStyle, Style timeStyle,
                            const char16_t* pattern, int32_t patternLength, bool utc);
void close(PlatformDateFormatter* formatter);

bool pattern(PlatformDateFormatter* formatter, std::u16string* text);
// 1 (Sunday) to 7; -1 when the formatter has no calendar.
int32_t firstWeekday(PlatformDateFormatter* formatter);
// The number of names of the list (the weekday lists without ICU's empty
// first slot); -1 when ICU fails.
int32_t symbolCount(PlatformDateFormatter* formatter, Symbols kind);
bool symbolAt(PlatformDateFormatter* formatter, Symbols kind, int32_t index, std::u16string* name);

// The absolute time (milliseconds since 1970) of the Gregorian date and
// clock time in the formatter's zone (UTC or the default zone); false for
// fields outside the calendar's ranges (month 1-12, the month's days, hour
// 0-23, minute and second 0-59) or when ICU fails.
bool absoluteTime(PlatformDateFormatter* formatter, int32_t year, int32_t month, int32_t day, int32_t hour,
                  int32_t minute, int32_t second, double* millis);
bool format(PlatformDateFormatter* formatter, double millis, std::u16string* text);
// The same into a caller's buffer: the length without terminator (which may
// reach capacity: then nothing usable was written), or -1 when ICU fails.
int32_t formatInto(PlatformDateFormatter* formatter, double millis, char16_t* buffer, int32_t capacity);

}  // namespace platformdate

}  // namespace tolvane
