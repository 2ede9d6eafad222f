/*
 * Holds a date as one double, milliseconds since the start of 1970 in UTC, and computes the date
 * methods from it. classicDateNative finds that double through dateBlock, shifts it to local time
 * unless a UTC form was called, and splits it with the FromTime functions. A setter rebuilds it
 * with MakeDay, MakeTime and MakeDate, and a local one goes back through utcTime; timeClip comes
 * last, before storing. NaN stands for an invalid date and passes through the arithmetic.
 */
#include "player/classic/natives/ClassicDate.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/natives/ClassicConversionNatives.h"
#include "player/classic/natives/ClassicHelpers.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/platform/TimeZone.h"
#include "player/foundation/platform/WallClock.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/dates/DateArithmetic.h"

#include <cmath>
#include <limits>

namespace classicdate {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
constexpr double kMaxTime = 8.64e15;

// The cumulative day counts of the months, normal and leap year.
constexpr int kMonthStarts[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// Integers of this magnitude and below are exact in a double and in 64 bits.
constexpr double kLargestExactInteger = 9007199254740992.0;

// The remainder of a by b (a whole number) raised by b when negative; whole
// values take the integer remainder, which is exact and much cheaper.
double positiveMod(double a, double b) {
    // NaN and infinities fail the first test and reach fmod, which gives NaN, so they are not cast
    // to an integer. For -1 by 1000 the remainder -1 is raised to 999.
    if (std::fabs(a) < kLargestExactInteger && a == std::trunc(a)) {
        const auto divisor = static_cast<int64_t>(b);
        const int64_t r = static_cast<int64_t>(a) % divisor;
        return static_cast<double>(r < 0 ? r + divisor : r);
    }
    const double r = std::fmod(a, b);
    return r < 0 ? r + b : r;
}

int leapIndex(double year) {
    return daysInYear(year) == 366 ? 1 : 0;
}

// The day within the year of t and the kind of its year.
double dayWithinYear(double t, int* leap) {
    const double year = YearFromTime(t);
    *leap = leapIndex(year);
    return Day(t) - DayFromYear(year);
}

// The month (0 to 11) a day within the year falls in.
int monthOfDay(double day, int leap) {
    int month = 0;
    // Day 59 is 1 March in a normal year, whose March starts at 59, but 29 February in a leap
    // year, where March starts at 60. The bound of 11 makes December the last answer.
    while (month < 11 && day >= kMonthStarts[leap][month + 1]) {
        ++month;
    }
    return month;
}

}  // namespace

double Day(double t) {
    // Floor, not truncation, puts t = -1 on day -1, the last day of 1969.
    return std::floor(t / kMsPerDay);
}

double msFromTime(double t) {
    // A stored time may have a fraction, as construct keeps a single number unclipped; 1234.5
    // gives 234.
    return std::trunc(positiveMod(t, kMsPerSecond));
}

double SecFromTime(double t) {
    return positiveMod(std::floor(t / kMsPerSecond), 60);
}

double MinFromTime(double t) {
    return positiveMod(std::floor(t / kMsPerMinute), 60);
}

double HourFromTime(double t) {
    // The added half millisecond matters only for a time with a fraction: 3599999.5 gives hour 1,
    // 3599999 hour 0.
    return positiveMod(std::floor((t + 0.5) / kMsPerHour), 24);
}

double WeekDay(double t) {
    // Day 0, 1 January 1970, was a Thursday, which is 4 with Sunday as 0.
    return positiveMod(Day(t) + 4, 7);
}

double daysInYear(double year) {
    const bool leap = positiveMod(year, 4) == 0 && (positiveMod(year, 100) != 0 || positiveMod(year, 400) == 0);
    return leap ? 366 : 365;
}

double DayFromYear(double year) {
    // 365 days a year plus the leap days passed since 1970. For 1973 that is 1095 + 1 - 0 + 0 =
    // 1096: the leap day of 1972 counts from the following year on.
    return 365 * (year - 1970) + std::floor((year - 1969) / 4) - std::floor((year - 1901) / 100) +
           std::floor((year - 1601) / 400);
}

double YearFromTime(double t) {
    if (!std::isfinite(t)) {
        return kNaN;
    }
    return tolvane::yearFromTime(t);
}

double MonthFromTime(double t) {
    // Without this test NaN would come out as month 0, since monthOfDay's comparison fails on it.
    if (!std::isfinite(t)) {
        return kNaN;
    }
    int leap = 0;
    const double day = dayWithinYear(t, &leap);
    return monthOfDay(day, leap);
}

double DateFromTime(double t) {
    if (!std::isfinite(t)) {
        return kNaN;
    }
    int leap = 0;
    const double day = dayWithinYear(t, &leap);
    return day - kMonthStarts[leap][monthOfDay(day, leap)] + 1;
}

double MakeTime(double hours, double minutes, double seconds, double ms) {
    // No range is enforced, so 25 hours carry into the next day once MakeDate adds them.
    return std::trunc(hours) * kMsPerHour + std::trunc(minutes) * kMsPerMinute + std::trunc(seconds) * kMsPerSecond +
           std::trunc(ms);
}

double MakeDay(double year, double month, double date) {
    const double y = std::trunc(year);
    const double m = std::trunc(month);
    const double dt = std::trunc(date);
    // Months outside 0 to 11 carry into the year: 14 gives March of the next year, -1 December of
    // the year before.
    const double mn = positiveMod(m, 12);
    // Written as a negation so that a NaN month fails as well; this keeps the table index in
    // range.
    if (!(mn >= 0 && mn <= 11) || !std::isfinite(y) || !std::isfinite(dt)) {
        return kNaN;
    }
    // The year is stored as a 32-bit integer: saturated, never wrapped.
    const double ym = saturatingTruncateToInt32(y + std::floor(m / 12));
    return DayFromYear(ym) + kMonthStarts[leapIndex(ym)][static_cast<int>(mn)] + dt - 1;
}

double MakeDate(double day, double time) {
    return day * kMsPerDay + time;
}

double localTime(double t) {
    // The standard offset and the daylight saving of t, from one query.
    double standard = 0;
    double saving = 0;
    getZoneOffsets(t, &standard, &saving);
    return t + standard + saving;
}

double utcTime(double t) {
    // t is local, so the standard offset comes off first and the daylight saving is asked for at
    // the resulting time.
    const double standard = getLocalTimeZoneOffset(t);
    return t - standard - getDaylightSavingOffset(t - standard);
}

double timeZoneOffsetMinutes(double t) {
    // Negative east of UTC: a zone one hour ahead gives -60.
    return (t - localTime(t)) / kMsPerMinute;
}

double timeClip(double t) {
    if (!std::isfinite(t) || std::fabs(t) > kMaxTime) {
        return kNaN;
    }
    // Adding 0.0 turns the -0 that trunc makes of -0.5 into +0.
    return std::trunc(t) + 0.0;
}

}  // namespace classicdate

using namespace classicdate;

void classicDateToString(double t, ZinthString* out) {
    static constexpr char kDays[] = "SunMonTueWedThuFriSat";
    static constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (std::isnan(t)) {
        *out = "Invalid Date";
        return;
    }
    const double l = localTime(t);
    const double month = MonthFromTime(l);
    const double weekDay = WeekDay(l);
    // The negated tests also catch NaN, which an infinite t leads to, before the values are used
    // as offsets into the name tables.
    if (!(month >= 0 && month <= 11) || !(weekDay >= 0 && weekDay <= 6)) {
        *out = "Invalid Date";
        return;
    }
    // The sign is taken before the magnitude is split, so 330 minutes print as +0530 and -210 as
    // -0330.
    int offset = saturatingTruncateToInt32((l - t) / 60000);
    const char sign = offset >= 0 ? '+' : '-';
    offset = offset < 0 ? -offset : offset;
    out->format("%3 %3 %d %2:%2:%2 GMT%c%2%2 %d", kDays + 3 * static_cast<int>(weekDay),
                kMonths + 3 * static_cast<int>(month), static_cast<int>(DateFromTime(l)),
                static_cast<int>(HourFromTime(l)), static_cast<int>(MinFromTime(l)), static_cast<int>(SecFromTime(l)),
                sign, offset / 60, offset % 60, static_cast<int>(YearFromTime(l)));
}

namespace {


constexpr uint8_t kDateKind = ScriptObject::kKindConvertsToString;
constexpr int kMaxFields = 7;
constexpr int kRoundedNowVersion = 8;
constexpr int kPositiveTimeOfDayVersion = 8;
constexpr int kMonthLengthVersion = 7;

// The arguments as numbers, up to seven; the first undefined one ends them.
struct Fields {
    double value[kMaxFields];
    int count = 0;

    Fields(ClassicPlayer* player, const NativeCallInfo* call, double missing) {
        for (double& v : value) {
            v = missing;
        }
        // The arguments (2020, undefined, 5) give count 1 and the 5 is ignored, so the given
        // fields are an unbroken run from the first.
        for (uint32_t i = 0; i < call->argc && i < kMaxFields && !call->argv[i].isUndefined(); ++i) {
            value[i] = classicNumberOf(player, call->argv[i]);
            count = static_cast<int>(i) + 1;
        }
    }
    bool given(int i) const { return i < count; }
    double orElse(int i, double fallback) const { return given(i) ? value[i] : fallback; }
};

// MakeDate of the seven fields of the constructor and Date.UTC.
double dateOfFields(const Fields& f, int given) {
    static constexpr double kDefaults[kMaxFields] = {0, 0, 1, 0, 0, 0, 0};
    double v[kMaxFields];
    for (int i = 0; i < kMaxFields; ++i) {
        v[i] = i < given ? f.value[i] : kDefaults[i];
    }
    // Years below 100, negative ones included, count from 1900: 99 becomes 1999, -1 becomes 1899.
    if (v[0] < 100) {
        v[0] += 1900;
    }
    return MakeDate(MakeDay(v[0], v[1], v[2]), MakeTime(v[3], v[4], v[5], v[6]));
}

double* dateBlock(ScriptObject* object) {
    // The kind is tested first because the native data of another kind need not be a double.
    if (!object || object->kind() != kDateKind) {
        return nullptr;
    }
    return reinterpret_cast<double*>(object->info()->nativeData);
}

int contentVersion(const NativeCallInfo* call) {
    return call->thread ? call->player->timelineMovieVersion(call->thread) : call->player->currentVersion();
}

void construct(NativeCallInfo* call, int version) {
    ClassicPlayer* player = call->player;
    ScriptObject* object = player->atomToObject(call->thisAtom);
    if (!object) {
        return;
    }
    const Fields f(player, call, 0);
    double t;
    if (f.count == 0) {
        t = getEpochMilliseconds();
        if (version >= kRoundedNowVersion) {
            t = std::floor(t + 0.5);
        }
    } else if (f.count == 1) {
        // One number is the time itself, in UTC; two or more are local fields and need utcTime.
        t = f.value[0];
    } else {
        t = utcTime(dateOfFields(f, f.count));
    }
    if (double* held = dateBlock(object)) {
        *held = t;
        return;
    }
    // A receiver with native data of its own keeps it (and its destructor).
    if (object->info()->nativeData) {
        return;
    }
    // The object owns this block through the destructor set below, and the kind is what lets
    // dateBlock find it later.
    auto* block = static_cast<double*>(Krgc::systemAlloc(sizeof(double), Krgc::kSystemAllocZero));
    *block = t;
    object->setNativeData(reinterpret_cast<uintptr_t>(block));
    object->setKind(kDateKind);
    object->setNativeDataDestructor(freeNativeBlock);
}

double getterValue(uintptr_t index, double t2) {
    switch (index) {
    case kGetFullYear:
        return YearFromTime(t2);
    case kGetYear:
        return YearFromTime(t2) - 1900;
    case kGetMonth:
        return MonthFromTime(t2);
    case kGetDate:
        return DateFromTime(t2);
    case kGetDay:
        return WeekDay(t2);
    case kGetHours:
        return HourFromTime(t2);
    case kGetMinutes:
        return MinFromTime(t2);
    case kGetSeconds:
        return SecFromTime(t2);
    default:
        return msFromTime(t2);
    }
}

double daysInMonth(double year, int month) {
    const int leap = daysInYear(year) == 366 ? 1 : 0;
    // month must be 0 to 11; for 11 this reads entry 12, the length of the year.
    return kMonthStarts[leap][month + 1] - kMonthStarts[leap][month];
}

// The new local (or, for the UTC forms, universal) value of a setter.
double setterValue(uintptr_t index, const Fields& f, double t2, int version) {
    double timeOfDay = std::fmod(t2, kMsPerDay);
    // fmod keeps the sign of t2. At t2 = -1, version 8 combines day -1 with 86399999 and keeps the
    // clock time; older content keeps the -1, so the result lies one day earlier.
    if (timeOfDay < 0 && version >= kPositiveTimeOfDayVersion) {
        timeOfDay += kMsPerDay;
    }
    const auto withDate = [&](double year, double month, double date) {
        return MakeDate(MakeDay(year, month, date), timeOfDay);
    };
    switch (index) {
    case kSetYear: {
        double year = f.orElse(0, std::numeric_limits<double>::quiet_NaN());
        // Only this setter maps 0 to 99 to 1900 to 1999; kSetFullYear takes 95 as the year 95.
        if (year >= 0 && year <= 99) {
            year += 1900;
        }
        return withDate(year, f.orElse(1, MonthFromTime(t2)), f.orElse(2, DateFromTime(t2)));
    }
    case kSetFullYear:
        return withDate(f.orElse(0, std::numeric_limits<double>::quiet_NaN()), f.orElse(1, MonthFromTime(t2)),
                        f.orElse(2, DateFromTime(t2)));
    case kSetMonth: {
        double month = f.orElse(0, 0);
        // A missing or NaN month means January here instead of an invalid date.
        if (std::isnan(month)) {
            month = 0;
        }
        const double year = YearFromTime(t2);
        double date = f.orElse(1, DateFromTime(t2));
        // From 31 January 2023, month 1 alone gives 28 February from version 7 on; in older
        // content the 31 carries over to 3 March. The range tests keep daysInMonth inside its
        // table.
        if (!f.given(1) && version >= kMonthLengthVersion && month >= 0 && month <= 11 && date >= 1 && date <= 31) {
            const double days = daysInMonth(year, static_cast<int>(month));
            if (date >= days) {
                date = days;
            }
        }
        return withDate(year, month, date);
    }
    case kSetDate:
        return withDate(YearFromTime(t2), MonthFromTime(t2), f.orElse(0, std::numeric_limits<double>::quiet_NaN()));
    case kSetHours:
        return MakeDate(Day(t2), MakeTime(f.orElse(0, std::numeric_limits<double>::quiet_NaN()),
                                          f.orElse(1, MinFromTime(t2)), f.orElse(2, SecFromTime(t2)),
                                          f.orElse(3, msFromTime(t2))));
    case kSetMinutes: {
        // Each field as a 32-bit integer first: NaN counts as 0.
        const double minutes = saturatingTruncateToInt32(f.orElse(0, 0));
        const double seconds = saturatingTruncateToInt32(f.orElse(1, SecFromTime(t2)));
        const double ms = saturatingTruncateToInt32(f.orElse(2, msFromTime(t2)));
        return MakeDate(Day(t2), MakeTime(HourFromTime(t2), minutes, seconds, ms));
    }
    case kSetSeconds:
        return MakeDate(Day(t2), MakeTime(HourFromTime(t2), MinFromTime(t2),
                                          f.orElse(0, std::numeric_limits<double>::quiet_NaN()),
                                          f.orElse(1, msFromTime(t2))));
    default:  // kSetMilliseconds
        return MakeDate(Day(t2), MakeTime(HourFromTime(t2), MinFromTime(t2), SecFromTime(t2),
                                          f.orElse(0, std::numeric_limits<double>::quiet_NaN())));
    }
}

}  // namespace

void classicDateNative(NativeCallInfo* call) {
    ClassicPlayer* player = call->player;
    const int version = contentVersion(call);
    const uintptr_t index = call->methodIndex;
    if (index == kConstructor) {
        if (call->isConstructor) {
            construct(call, version);
            return;
        }
        // Called as a plain function, this gives the current time as text, whatever the arguments.
        ZinthString text;
        classicDateToString(getEpochMilliseconds(), &text);
        call->result.setZinthString(player, text, version);
        return;
    }
    if (index == kDateUTC) {
        const Fields f(player, call, 0);
        // Fewer than two fields leave the result unset. The fields are already UTC, so utcTime is
        // not applied, and no object is changed.
        if (f.count < 2) {
            return;
        }
        call->result.setDouble(dateOfFields(f, f.count), player);
        return;
    }
    const bool utc = index >= kUTCForm && index <= kUTCForm + kSetMilliseconds;
    // A UTC form has its base method's index moved up by kUTCForm, so the code below serves both.
    const uintptr_t base = utc ? index - kUTCForm : index;
    if (base > kSetYear) {
        return;
    }
    double* held = dateBlock(player->atomToObject(call->thisAtom));
    if (!held) {
        return;
    }
    const double t = *held;
    switch (base) {
    case kGetTime:
        call->result.setDouble(t, player);
        return;
    case kSetTime:
        *held = timeClip(call->argc >= 1 ? classicNumberOf(player, call->argv[0]) : std::nan(""));
        call->result.setDouble(*held, player);
        return;
    case kGetTimezoneOffset:
        call->result.setDouble(timeZoneOffsetMinutes(t), player);
        return;
    case kToString: {
        ZinthString text;
        classicDateToString(t, &text);
        call->result.setZinthString(player, text, version);
        return;
    }
    default:
        break;
    }
    const double t2 = utc ? t : localTime(t);
    // Base indexes up to kGetMilliseconds are getters, the rest setters. An invalid date stays
    // invalid through these setters, as its NaN enters the rebuilt value; kSetTime replaces it.
    if (base <= kGetMilliseconds) {
        call->result.setDouble(std::isnan(t) ? t : getterValue(base, t2), player);
        return;
    }
    const Fields f(player, call, std::numeric_limits<double>::quiet_NaN());
    double value = setterValue(base, f, t2, version);
    if (!utc) {
        value = utcTime(value);
    }
    *held = timeClip(value);
    call->result.setDouble(*held, player);
}
