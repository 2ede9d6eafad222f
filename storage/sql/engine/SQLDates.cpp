/*
 * Converts calendar fields to a count of milliseconds since the Julian epoch, and a real day
 * number back to fields; both directions work on whole milliseconds.
 */
#include "storage/sql/engine/SQLDates.h"

#include <cmath>

int64_t julianDayMilliseconds(int year, int month, int day, int hours, int minutes, double seconds)
{
    int y = year;
    int m = month;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // last. 2000-01-01 becomes month 13 of 1999: b is -13, x1 2452653 and x2 428, so the day
    // starts at 2451544.5, the half because Julian days begin at noon.
    if (m <= 2) {
        y--;
        m += 12;
    }
    int a = y / 100;
    int b = 2 - a + (a / 4);
    int64_t x1 = 36525 * (int64_t(y) + 4716) / 100;
    int64_t x2 = 306001 * (int64_t(m) + 1) / 10000;
    int64_t dayCount = int64_t((double(x1 + x2 + day + b) - 1524.5) * 86400000.0);
    dayCount += int64_t(hours) * 3600000 + int64_t(minutes) * 60000 + int64_t(std::llround(seconds * 1000.0));
    return dayCount;
}

void julianDayFields(double julianDay, double* year, double* month, double* day, double* hours, double* minutes,
                     double* seconds, double* milliseconds)
{
    // Rounds a non-negative day number to the nearest millisecond before the fields are split off.
    int64_t count = int64_t(julianDay * 86400000.0 + 0.5);
    // Calendar date.
    int z = int((count + 43200000) / 86400000);
    int alpha = int((z - 1867216.25) / 36524.25);
    int a = z + 1 + alpha - (alpha / 4);
    int b = a + 1524;
    int c = int((b - 122.1) / 365.25);
    int d = (36525 * (c & 32767)) / 100;
    int e = int((b - d) / 30.6001);
    int x1 = int(30.6001 * e);
    int dayOfMonth = b - d - x1;
    int monthOfYear = e < 14 ? e - 1 : e - 13;
    int yearNumber = monthOfYear > 2 ? c - 4716 : c - 4715;
    // Time of day, in whole milliseconds (the fraction of the seconds
    // times 1000, truncated, without the rounding of a real division).
    int64_t dayMs = (count + 43200000) % 86400000;
    int64_t wholeSeconds = dayMs / 1000;
    *year = yearNumber;
    *month = monthOfYear;
    *day = dayOfMonth;
    *hours = double(wholeSeconds / 3600);
    *minutes = double((wholeSeconds / 60) % 60);
    *seconds = double(wholeSeconds % 60);
    *milliseconds = double(dayMs % 1000);
}
