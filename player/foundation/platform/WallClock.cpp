/*
 * Reads the system's real-time clock and converts between its two time scales, so results jump
 * whenever that clock is set.
 */
#include "player/foundation/platform/WallClock.h"

#include <ctime>

double currentAbsoluteTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) - kAbsoluteTimeIntervalSince1970 +
           static_cast<double>(now.tv_nsec) * 1e-9;
}

double getEpochMilliseconds() {
    return absoluteTimeToEpochMilliseconds(currentAbsoluteTime());
}

double epochMillisecondsToAbsoluteTime(double milliseconds) {
    // Scaled before shifting: 978307201000 ms becomes 978307201 s, then 1.0.
    return milliseconds / 1000.0 - kAbsoluteTimeIntervalSince1970;
}

double absoluteTimeToEpochMilliseconds(double seconds) {
    return (seconds + kAbsoluteTimeIntervalSince1970) * 1000.0;
}
