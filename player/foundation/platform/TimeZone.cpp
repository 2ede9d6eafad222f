#include "player/foundation/platform/TimeZone.h"

#include <cmath>
#include <ctime>

namespace {

constexpr double kOneHourMilliseconds = 3600000.0;
// Instants beyond this many seconds from 1970 (about 2.9 million years) are
// not asked of the C library: the broken-down year would overflow.
constexpr double kLargestZoneQuerySeconds = 9.0e13;

// The zone's answer for one second, kept per thread: callers ask the same
// instant several times in a row (a date's getters each ask for local time,
// and local time asks for both offsets), and the C library's query is the
// costly part. The answer is reused only for the same second under the same
// zone as the C library holds it: the names and the standard offset that
// tzset took from TZ. (The C library itself sees a new TZ only at tzset;
// two zones with the same names and standard offset that differ in their
// rules could, at the same second, share the cached answer.)
struct ZoneAnswer {
    bool valid = false;
    double seconds = 0;
    const char* names[2] = {nullptr, nullptr};
    long westSeconds = 0;
    int hasDaylight = 0;
    long gmtOffset = 0;
    bool daylight = false;
};

thread_local ZoneAnswer lastAnswer;

bool isCurrentZone(const ZoneAnswer& answer) {
    return answer.names[0] == tzname[0] && answer.names[1] == tzname[1] && answer.westSeconds == timezone &&
           answer.hasDaylight == ::daylight;
}

// The zone's full offset (seconds east) and daylight flag at the instant;
// false when the instant is out of range or the zone cannot tell.
bool zoneAt(double epochMilliseconds, long* gmtOffset, bool* daylight) {
    const double seconds = std::floor(epochMilliseconds / 1000.0);
    if (!(std::fabs(seconds) <= kLargestZoneQuerySeconds)) {
        return false;  // NaN, infinite or out of the calendar's range
    }
    ZoneAnswer& answer = lastAnswer;
    if (!answer.valid || answer.seconds != seconds || !isCurrentZone(answer)) {
        answer.valid = false;
        const time_t when = static_cast<time_t>(seconds);
        tm local{};
        if (!localtime_r(&when, &local)) {
            return false;
        }
        answer.seconds = seconds;
        answer.names[0] = tzname[0];
        answer.names[1] = tzname[1];
        answer.westSeconds = timezone;
        answer.hasDaylight = ::daylight;
        answer.gmtOffset = local.tm_gmtoff;
        answer.daylight = local.tm_isdst > 0;
        answer.valid = true;
    }
    *gmtOffset = answer.gmtOffset;
    *daylight = answer.daylight;
    return true;
}

}  // namespace

double getDaylightSavingOffset(double epochMilliseconds) {
    long gmtOffset = 0;
    bool daylight = false;
    if (!zoneAt(epochMilliseconds, &gmtOffset, &daylight)) {
        return 0.0;
    }
    return daylight ? kOneHourMilliseconds : 0.0;
}

double getStandardTimeOffset(double epochMilliseconds) {
    long gmtOffset = 0;
    bool daylight = false;
    if (!zoneAt(epochMilliseconds, &gmtOffset, &daylight)) {
        return 0.0;
    }
    return static_cast<double>(gmtOffset) * 1000.0 - (daylight ? kOneHourMilliseconds : 0.0);
}

void getZoneOffsets(double epochMilliseconds, double* standard, double* saving) {
    long gmtOffset = 0;
    bool daylight = false;
    if (!zoneAt(epochMilliseconds, &gmtOffset, &daylight)) {
        *standard = 0.0;
        *saving = 0.0;
        return;
    }
    *saving = daylight ? kOneHourMilliseconds : 0.0;
    *standard = static_cast<double>(gmtOffset) * 1000.0 - *saving;
}
