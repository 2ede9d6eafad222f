// The calendar arithmetic of Date: time values (whole milliseconds since
// 1970-01-01 00:00:00 UTC, NaN for an invalid time, ±8.64e15 at most), their
// calendar fields in UTC and in local time, time values built from fields,
// and the current time. The local zone and its daylight saving come from the
// system library (localtime_r, gmtime_r, mktime) on every conversion; the
// standard offset is the one in force now, the daylight adjustment that of
// the time converted (0 or one hour).
#pragma once

#include <cstdint>

namespace tolvane {

inline constexpr double kMsPerDay = 86400000.0;
inline constexpr double kMsPerHour = 3600000.0;
inline constexpr double kMsPerMinute = 60000.0;
inline constexpr double kMsPerSecond = 1000.0;
inline constexpr double kMaxTimeValue = 8.64e15;

// The field codes of dateFieldFromTime.
enum DateFieldCode : uint32_t {
    kDateFieldUTCFullYear = 0,
    kDateFieldUTCMonth = 1,
    kDateFieldUTCDate = 2,
    kDateFieldUTCDay = 3,
    kDateFieldUTCHours = 4,
    kDateFieldUTCMinutes = 5,
    kDateFieldUTCSeconds = 6,
    kDateFieldUTCMilliseconds = 7,
    kDateFieldFullYear = 8,
    kDateFieldMonth = 9,
    kDateFieldDate = 10,
    kDateFieldDay = 11,
    kDateFieldHours = 12,
    kDateFieldMinutes = 13,
    kDateFieldSeconds = 14,
    kDateFieldMilliseconds = 15,
    kDateFieldTimezoneOffset = 16,
    kDateFieldTime = 17,
};

// The field of *time named by code (0 for an unknown code); NaN for every
// code when the time is NaN or infinite.
double dateFieldFromTime(const double* time, uint32_t code);

// Stores the time value of the components, local unless isUTC, without
// clipping. A year below 100 has 1900 added.
void composeDateTime(double* out, double year, double month, double date, double hours, double minutes,
                     double seconds, double milliseconds, bool isUTC);
// composeDateTime under the name the player calls.
void dateApplyFieldChanges(double* out, double year, double month, double date, double hours, double minutes,
                           double seconds, double milliseconds, bool isUTC);

// Replace the given fields of *time (a NaN argument keeps that field) and
// store the clipped result.
void setTimeFields(double* time, double hours, double minutes, double seconds, double milliseconds, bool isUTC);
void setDateFields(double* time, double year, double month, double date, bool isUTC);

// Days since the epoch of the date (NaN when an argument is NaN or infinite);
// the month rolls over into neighbouring years.
double makeDay(double year, double month, double date);
// Milliseconds of the time of day (NaN when an argument is NaN or infinite).
double makeTime(double hours, double minutes, double seconds, double milliseconds);
// day x 86,400,000 + time; NaN when either is NaN or infinite.
double makeDate(double day, double time);

int32_t yearFromTime(double time);
// The day of the month, 1..31.
int32_t dateFromTime(double time);

// The minutes to add to local time to get UTC at time.
double timezoneOffsetMinutes(double time);
// Stores the current time in whole milliseconds.
void currentTimeAsDouble(double* out);

// NaN for NaN, infinite or beyond ±8.64e15; otherwise the value truncated
// toward zero, and -0 made +0.
double timeClip(double time);

// The standard offset of the local zone now, in milliseconds (east positive).
double localTZA();
// One hour when daylight saving is in force at time, else 0.
double daylightSavingAdjustment(double time);
// A UTC time value in local time, and back.
double localTime(double time);
double utcFromLocal(double time);

}  // namespace tolvane
