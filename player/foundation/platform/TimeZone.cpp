#include "player/foundation/platform/TimeZone.h"

#include <cmath>
#include <ctime>

namespace {

constexpr double kOneHourMilliseconds = 3600000.0;
// Instants beyond this many seconds from 1970 (about 2.9 million years) are
// not asked of the C library: the broken-down year would overflow.
constexpr double kLargestZoneQuerySeconds = 9.0e13;

bool localTimeAt(double epochMilliseconds, tm* out) {
    const double seconds = std::floor(epochMilliseconds / 1000.0);
    if (!(std::fabs(seconds) <= kLargestZoneQuerySeconds)) {
        return false;  // NaN, infinite or out of the calendar's range
    }
    const time_t when = static_cast<time_t>(seconds);
    return localtime_r(&when, out) != nullptr;
}

}  // namespace

double getDaylightSavingOffset(double epochMilliseconds) {
    tm local{};
    if (!localTimeAt(epochMilliseconds, &local)) {
        return 0.0;
    }
    return local.tm_isdst > 0 ? kOneHourMilliseconds : 0.0;
}

double getStandardTimeOffset(double epochMilliseconds) {
    tm local{};
    if (!localTimeAt(epochMilliseconds, &local)) {
        return 0.0;
    }
    return static_cast<double>(local.tm_gmtoff) * 1000.0 - getDaylightSavingOffset(epochMilliseconds);
}
