#include "vm/core/PlatformHelpers.h"

#include <sys/time.h>

#include <cmath>
#include <cstdlib>

namespace tolvane {

namespace {

constexpr int64_t kMicrosecondsPerMillisecond = 1000;
constexpr double kMicrosecondsPerSecond = 1000000.0;
constexpr double kMillisecondsPerSecond = 1000.0;

timeval wallClock()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return now;
}

}  // namespace

int64_t millisecondsFromTime(int64_t seconds, int64_t microseconds)
{
    return seconds * 1000 + microseconds / kMicrosecondsPerMillisecond;
}

double millisecondsDoubleFromTime(int64_t seconds, int64_t microseconds)
{
    const double milliseconds =
        (static_cast<double>(seconds) + static_cast<double>(microseconds) / kMicrosecondsPerSecond)
        * kMillisecondsPerSecond;
    double whole;
    std::modf(milliseconds, &whole);
    return whole;
}

int64_t getTimeMilliseconds()
{
    const timeval now = wallClock();
    return millisecondsFromTime(now.tv_sec, now.tv_usec);
}

double getTimeMillisecondsDouble()
{
    const timeval now = wallClock();
    return millisecondsDoubleFromTime(now.tv_sec, now.tv_usec);
}

const char* getEnvironment(const char* name)
{
    return std::getenv(name);
}

}  // namespace tolvane
