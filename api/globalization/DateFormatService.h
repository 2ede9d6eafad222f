// The date formatting service: a DateFormatHandle keeps the locales it was
// asked for and resolved to (service "calendar"), a date and a time style
// and, in custom style, a pattern of date-time letters. The platform's
// formatters (one for the default zone, one for UTC) are made from the
// handle on first use and kept until its styles or pattern change: making
// one costs as much as a few hundred formattings.
//
// Status and buffer conventions are those of LocaleServices.h; strings are
// UTF-16 units.
#pragma once

#include "api/globalization/LocaleServices.h"

#include <cstdint>

namespace tolvane {

// Internal style codes.
enum DateStyleCode : int32_t {
    kDateStyleCustom = 0,
    kDateStyleLong = 1,
    kDateStyleShort = 2,
    kDateStyleNone = 3,
    kDateStyleMedium = 4,
};

// The longest pattern kept, without its terminator.
inline constexpr int32_t kDatePatternCapacity = 256;

struct PlatformDateFormatter;

struct DateFormatHandle {
    ServiceLocalePair locales;
    int32_t dateStyle = kDateStyleLong;
    int32_t timeStyle = kDateStyleLong;
    uint16_t pattern[kDatePatternCapacity] = {};
    // The platform formatters of the current styles or pattern, in the
    // default zone (0) and in UTC (1), made on first use and dropped when
    // the styles or the pattern change.
    PlatformDateFormatter* formatters[2] = {nullptr, nullptr};
};

// The fields formatDate is given: month 1 to 12; utc non-zero for UTC.
struct DateFields {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t utc = 0;
};

enum DateSymbolKind : int32_t {
    kDateSymbolMonths = 1,
    kDateSymbolStandaloneMonths = 2,
    kDateSymbolShortMonths = 3,
    kDateSymbolWeekdays = 4,
    kDateSymbolShortWeekdays = 5,
    kDateSymbolVeryShortStandaloneWeekdays = 6,
};

// Attribute types of getDateAttribute.
inline constexpr int32_t kDateAttributeFirstWeekday = 0;
inline constexpr int32_t kDateAttributeDateStyle = 1;
inline constexpr int32_t kDateAttributeTimeStyle = 2;

struct PatternLetterRow {
    char letter;
    int32_t longestRun;
    int32_t cutTo;
};
inline constexpr int32_t kPatternLetterCount = 21;
extern const PatternLetterRow PatternLetterTable[kPatternLetterCount];
// The row of a letter; null for a letter a pattern may not use.
const PatternLetterRow* findPatternLetter(uint32_t letter);

bool isDateStyle(int32_t code);

DateFormatHandle* openDateFormat(int32_t dateStyle, int32_t timeStyle, const LocaleRecord* requested,
                                 GlobalizationStatus* status);
void closeDateFormat(DateFormatHandle* handle);
void setDateStyles(DateFormatHandle* handle, int32_t dateStyle, int32_t timeStyle, GlobalizationStatus* status);
// 1 when the pattern was stored (possibly with a warning), else 0.
int32_t setDatePattern(DateFormatHandle* handle, const uint16_t* chars, int32_t length, GlobalizationStatus* status);
int32_t getDatePattern(DateFormatHandle* handle, uint16_t* buffer, int32_t capacity, GlobalizationStatus* status);
int32_t getDateAttribute(DateFormatHandle* handle, int32_t type, GlobalizationStatus* status);
int32_t countDateSymbols(DateFormatHandle* handle, int32_t kind, GlobalizationStatus* status);
int32_t getDateSymbol(DateFormatHandle* handle, int32_t kind, int32_t index, uint16_t* buffer, int32_t capacity,
                      GlobalizationStatus* status);
LocaleRecord* getDateFormatLocale(const DateFormatHandle* handle, int32_t type, GlobalizationStatus* status);
int32_t formatDate(DateFormatHandle* handle, const DateFields* fields, uint16_t* buffer, int32_t capacity,
                   GlobalizationStatus* status);
LocaleEnumerator* openDateFormatEnumerator(GlobalizationStatus* status);

// The platform's list for a kind: the kind itself, or for a standalone list
// the platform lacks its format-context neighbour with usingFallbackWarning;
// -1 with illegalArgumentError for other kinds.
int32_t symbolKeyForKind(int32_t kind, GlobalizationStatus* status);

// ---- The platform side (each makes its own platform formatter)

int32_t platformDatePattern(DateFormatHandle* handle, uint16_t* buffer, int32_t capacity,
                            GlobalizationStatus* status);
// 0 (Sunday) to 6; -1 with platformAPIFailed.
int32_t platformFirstWeekday(DateFormatHandle* handle, GlobalizationStatus* status);
int32_t platformSymbolCount(DateFormatHandle* handle, int32_t kind, GlobalizationStatus* status);
int32_t platformSymbolAt(DateFormatHandle* handle, int32_t kind, int32_t index, uint16_t* buffer, int32_t capacity,
                         GlobalizationStatus* status);
int32_t formatPlatformDate(DateFormatHandle* handle, const DateFields* fields, uint16_t* buffer, int32_t capacity,
                           GlobalizationStatus* status);

}  // namespace tolvane
