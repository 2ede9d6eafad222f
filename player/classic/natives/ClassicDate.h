// The classic Date (class 103): the constructor, Date.UTC, the text of the
// current time when Date is called as a function, and every instance
// method; the text form of a date; and the calendar functions of a time value
// (milliseconds since 1970 UTC, a double; NaN for an invalid date).
//
// These follow the classic rules, which differ from the ActionScript 3
// calendar: half a millisecond is added before the hours are divided out,
// the local offset is the one in force at the instant, years below 100 of
// the constructor count from 1900, and the constructor does not clip.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>

class ZinthString;

// 0–20 (128 + 0–15 the UTC forms), 256 the constructor, 257 Date.UTC.
void classicDateNative(NativeCallInfo* call);
// "Invalid Date" for NaN, else "Thu Jan 1 01:00:00 GMT+0100 1970".
void classicDateToString(double t, ZinthString* out);

namespace classicdate {

// The method index the native table passes: the local forms, the UTC forms at
// kUTCForm plus the local index, the constructor and Date.UTC.
enum DateIndex : uintptr_t {
    kGetFullYear = 0,
    kGetYear = 1,
    kGetMonth = 2,
    kGetDate = 3,
    kGetDay = 4,
    kGetHours = 5,
    kGetMinutes = 6,
    kGetSeconds = 7,
    kGetMilliseconds = 8,
    kSetFullYear = 9,
    kSetMonth = 10,
    kSetDate = 11,
    kSetHours = 12,
    kSetMinutes = 13,
    kSetSeconds = 14,
    kSetMilliseconds = 15,
    kGetTime = 16,
    kSetTime = 17,
    kGetTimezoneOffset = 18,
    kToString = 19,
    kSetYear = 20,
    kUTCForm = 128,
    kConstructor = 256,
    kDateUTC = 257,
};

inline constexpr double kMsPerDay = 86400000.0;

double Day(double t);
// Each field is the non-negative remainder of its unit, also before 1970.
double msFromTime(double t);
double SecFromTime(double t);
double MinFromTime(double t);
// Half a millisecond is added before dividing.
double HourFromTime(double t);
double WeekDay(double t);
double daysInYear(double year);
double DayFromYear(double year);
double MonthFromTime(double t);
double DateFromTime(double t);
// The ECMAScript year of a time value (a finite t).
double YearFromTime(double t);
double MakeTime(double hours, double minutes, double seconds, double ms);
double MakeDay(double year, double month, double date);
double MakeDate(double day, double time);
// local(t) = t + standard offset + daylight saving at t; utcTime its inverse.
double localTime(double t);
double utcTime(double t);
// Minutes, positive west of UTC.
double timeZoneOffsetMinutes(double t);
// NaN, an infinity or a magnitude above 8.64e15 give NaN; otherwise the
// value truncated toward zero, -0 as +0.
double timeClip(double t);

}  // namespace classicdate
