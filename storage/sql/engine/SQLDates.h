// Dates as Julian day numbers, by the engine's own date arithmetic
// (proleptic Gregorian calendar, no time zone): the fields of a date to its
// day number and back. The day number's millisecond count is what the
// engine keeps exactly; the real day number is that count / 86400000.
#pragma once

#include <cstdint>

// The Julian day, in milliseconds, of the fields (seconds may carry the
// milliseconds as a fraction).
int64_t julianDayMilliseconds(int year, int month, int day, int hours, int minutes, double seconds);

// The fields of a Julian day number. All outputs are doubles: year, month,
// day, hours and minutes as they come, seconds as their integer part and
// milliseconds as the fraction of the seconds times 1000, truncated.
void julianDayFields(double julianDay, double* year, double* month, double* day, double* hours, double* minutes,
                     double* seconds, double* milliseconds);
