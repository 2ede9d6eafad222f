#include "vm/values/dates/DateArithmetic.h"

#include "vm/values/numbers/NumberFunctions.h"
#include "vm/values/numbers/SaturatingConversion.h"
#include "vm/values/numbers/SpecialDoubles.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace tolvane {

namespace {

constexpr int32_t kYearSearchSteps = 2200;
constexpr double kLargestSeconds = 9.2e18;
// Whole days whose civil year the closed form computes in int64 arithmetic.
constexpr double kLargestCivilDays = 1.0e15;

// Days before each month; the last entry is the year's length.
constexpr uint16_t kCommonYearDays[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr uint16_t kLeapYearDays[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

double day(double t)
{
    return std::floor(t / kMsPerDay);
}

double timeWithinDay(double t)
{
    const double within = std::fmod(t, kMsPerDay);
    return within < 0 ? within + kMsPerDay : within;
}

double dayFromYear(double y)
{
    return 365.0 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
           std::floor((y - 1601) / 400);
}

bool isLeapYear(int32_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

const uint16_t* cumulativeDays(int32_t year)
{
    return isLeapYear(year) ? kLeapYearDays : kCommonYearDays;
}

// A non-negative remainder of a finite value.
double positiveModulo(double value, double divisor)
{
    const double rest = std::fmod(value, divisor);
    return rest < 0 ? rest + divisor : rest;
}

int32_t monthFromTime(double t)
{
    const int32_t year = yearFromTime(t);
    const int32_t dayInYear = saturatingDoubleToInt32(day(t) - dayFromYear(year));
    const uint16_t* days = cumulativeDays(year);
    for (int32_t month = 0; month < 11; ++month) {
        if (days[month + 1] > dayInYear)
            return month;
    }
    return 11;
}

double hourFromTime(double t)
{
    return positiveModulo(std::floor((t + 0.5) / kMsPerHour), 24);
}

double minFromTime(double t)
{
    return positiveModulo(std::floor(t / kMsPerMinute), 60);
}

double secFromTime(double t)
{
    return positiveModulo(std::floor(t / kMsPerSecond), 60);
}

double msFromTime(double t)
{
    const double ms = std::trunc(std::fmod(t, kMsPerSecond));
    return ms < 0 ? ms + kMsPerSecond : ms;
}

double weekDay(double t)
{
    return positiveModulo(day(t) + 4, 7);
}

// The calendar field of a time value already in the wanted zone.
double fieldOf(double t, uint32_t field)
{
    switch (field) {
    case kDateFieldUTCFullYear:
        return yearFromTime(t);
    case kDateFieldUTCMonth:
        return monthFromTime(t);
    case kDateFieldUTCDate:
        return dateFromTime(t);
    case kDateFieldUTCDay:
        return weekDay(t);
    case kDateFieldUTCHours:
        return hourFromTime(t);
    case kDateFieldUTCMinutes:
        return minFromTime(t);
    case kDateFieldUTCSeconds:
        return secFromTime(t);
    case kDateFieldUTCMilliseconds:
        return msFromTime(t);
    default:
        return 0;
    }
}

// localtime_r of a time value's whole seconds; false when it fails.
bool localRecord(double t, struct tm* out)
{
    // Beyond time_t's range (only unclipped times get there) the library
    // cannot answer: no daylight saving.
    const double seconds = std::trunc(t / kMsPerSecond);
    if (!(std::fabs(seconds) < kLargestSeconds))
        return false;
    const auto whole = static_cast<time_t>(seconds);
    return localtime_r(&whole, out) != nullptr;
}

bool inDaylightSaving(double t)
{
    struct tm record {};
    return localRecord(t, &record) && record.tm_isdst > 0;
}

}  // namespace

double timeClip(double time)
{
    if (!std::isfinite(time) || std::fabs(time) > kMaxTimeValue)
        return kNaN;
    return doubleToInteger(time) + 0.0;
}

int32_t yearFromTime(double t)
{
    const double d = day(t);
    if (std::fabs(d) < kLargestCivilDays) {
        // The civil calendar's closed form over whole days (400-year eras of
        // 146,097 days counted from 0000-03-01): exact for every day that
        // fits an int64 with room, which covers all clipped times.
        const int64_t z = static_cast<int64_t>(d) + 719468;
        const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const int64_t doe = z - era * 146097;
        const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int64_t mp = (5 * doy + 2) / 153;
        const int64_t year = yoe + era * 400 + (mp >= 10 ? 1 : 0);
        return saturatingDoubleToInt32(static_cast<double>(year));
    }
    double lo;
    double hi;
    if (t < 0) {
        lo = std::floor(d / 365) + 1970;
        hi = std::ceil(d / 366) + 1970;
    } else {
        lo = std::floor(d / 366) + 1970;
        hi = std::ceil(d / 365) + 1970;
    }
    // Beyond 2^53 years neighbouring years are the same double and the
    // search cannot narrow; the bound ends it there (stored times are far
    // below that, but the function takes any finite time).
    for (int32_t step = 0; lo < hi && step < kYearSearchSteps; ++step) {
        const double mid = std::trunc((lo + hi) / 2);
        if (dayFromYear(mid) * kMsPerDay > t)
            hi = mid - 1;
        else if (dayFromYear(mid + 1) * kMsPerDay <= t)
            lo = mid + 1;
        else
            return saturatingDoubleToInt32(mid);
    }
    return saturatingDoubleToInt32(lo);
}

int32_t dateFromTime(double t)
{
    const int32_t year = yearFromTime(t);
    const int32_t dayInYear = saturatingDoubleToInt32(day(t) - dayFromYear(year));
    return dayInYear - cumulativeDays(year)[monthFromTime(t)] + 1;
}

double localTZA()
{
    // mktime reads the zone afresh (a look at its file) on every call, and
    // every local conversion asks for this offset: the answer is kept per
    // thread for the second it was worked out in, under the TZ text it was
    // worked out under. A new TZ text is seen at once, and its first
    // mktime brings the C library's rules in step with it.
    thread_local struct {
        bool valid = false;
        time_t now = 0;
        bool zoneSet = false;
        std::string zone;
        double offset = 0;
    } kept;
    const time_t now = time(nullptr);
    const char* zone = std::getenv("TZ");
    if (kept.valid && kept.now == now && kept.zoneSet == (zone != nullptr) && (!zone || kept.zone == zone))
        return kept.offset;
    struct tm local {};
    struct tm utc {};
    if (!localtime_r(&now, &local) || !gmtime_r(&now, &utc))
        return 0;
    kept.offset = static_cast<double>(mktime(&local) - mktime(&utc)) * kMsPerSecond;
    kept.now = now;
    kept.zoneSet = zone != nullptr;
    kept.zone = zone ? zone : "";
    kept.valid = true;
    return kept.offset;
}

double daylightSavingAdjustment(double time)
{
    return inDaylightSaving(time) ? kMsPerHour : 0;
}

double localTime(double time)
{
    return time + localTZA() + daylightSavingAdjustment(time);
}

double utcFromLocal(double time)
{
    const double zone = localTZA();
    const double dst = daylightSavingAdjustment(time - zone);
    // In the hour that the change to daylight saving skips, the local time
    // reads as standard time: move it an hour on first.
    if (dst != 0 && !inDaylightSaving(time - zone - kMsPerHour))
        time += kMsPerHour;
    return time - zone - dst;
}

double timezoneOffsetMinutes(double time)
{
    return -(localTZA() + daylightSavingAdjustment(time)) / kMsPerMinute;
}

double dateFieldFromTime(const double* time, uint32_t code)
{
    const double t = *time;
    if (!std::isfinite(t))
        return kNaN;
    if (code <= kDateFieldUTCMilliseconds)
        return fieldOf(t, code);
    if (code <= kDateFieldMilliseconds)
        return fieldOf(localTime(t), code - kDateFieldFullYear);
    if (code == kDateFieldTimezoneOffset)
        return timezoneOffsetMinutes(t);
    if (code == kDateFieldTime)
        return t;
    return 0;
}

double makeDay(double year, double month, double date)
{
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date))
        return kNaN;
    year = doubleToInteger(year);
    month = doubleToInteger(month);
    date = doubleToInteger(date);
    const double ym = year + std::floor(month / 12);
    const auto mn = static_cast<int32_t>(positiveModulo(month, 12));
    return dayFromYear(ym) + cumulativeDays(saturatingDoubleToInt32(ym))[mn] + date - 1;
}

double makeTime(double hours, double minutes, double seconds, double milliseconds)
{
    if (!std::isfinite(hours) || !std::isfinite(minutes) || !std::isfinite(seconds) || !std::isfinite(milliseconds))
        return kNaN;
    return doubleToInteger(hours) * kMsPerHour + doubleToInteger(minutes) * kMsPerMinute +
           doubleToInteger(seconds) * kMsPerSecond + doubleToInteger(milliseconds);
}

double makeDate(double day, double time)
{
    if (!std::isfinite(day) || !std::isfinite(time))
        return kNaN;
    return day * kMsPerDay + time;
}

void composeDateTime(double* out, double year, double month, double date, double hours, double minutes,
                     double seconds, double milliseconds, bool isUTC)
{
    if (year < 100)
        year += 1900;
    double t = makeDate(makeDay(year, month, date), makeTime(hours, minutes, seconds, milliseconds));
    if (!isUTC)
        t = utcFromLocal(t);
    *out = t;
}

void dateApplyFieldChanges(double* out, double year, double month, double date, double hours, double minutes,
                           double seconds, double milliseconds, bool isUTC)
{
    composeDateTime(out, year, month, date, hours, minutes, seconds, milliseconds, isUTC);
}

void setTimeFields(double* time, double hours, double minutes, double seconds, double milliseconds, bool isUTC)
{
    double t = *time;
    if (!isUTC)
        t = localTime(t);
    if (std::isnan(hours))
        hours = hourFromTime(t);
    if (std::isnan(minutes))
        minutes = minFromTime(t);
    if (std::isnan(seconds))
        seconds = secFromTime(t);
    if (std::isnan(milliseconds))
        milliseconds = msFromTime(t);
    double n = makeDate(day(t), makeTime(hours, minutes, seconds, milliseconds));
    if (!isUTC)
        n = utcFromLocal(n);
    *time = timeClip(n);
}

void setDateFields(double* time, double year, double month, double date, bool isUTC)
{
    const double t = *time;
    double d = isUTC ? t : localTime(t);
    if (std::isnan(t)) {
        if (std::isnan(year))
            return;
        d = 0;
    }
    if (std::isnan(year))
        year = yearFromTime(d);
    if (std::isnan(month))
        month = monthFromTime(d);
    if (std::isnan(date))
        date = dateFromTime(d);
    double n = makeDate(makeDay(year, month, date), timeWithinDay(d));
    if (!isUTC)
        n = utcFromLocal(n);
    *time = timeClip(n);
}

void currentTimeAsDouble(double* out)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec / 1000) / 1000000.0;
    *out = std::trunc(seconds * kMsPerSecond);
}

}  // namespace tolvane
