// The small platform helpers of the core: the wall clock in milliseconds
// since 1970 (as an integer and as a double) and the process environment.
#pragma once

#include <cstdint>

namespace tolvane {

// Seconds × 1000 + microseconds / 1000 of the wall clock.
int64_t getTimeMilliseconds();
// (seconds + microseconds / 1000000) × 1000 of the same clock, without
// fraction.
double getTimeMillisecondsDouble();
// The value of an environment variable, or null.
const char* getEnvironment(const char* name);

// The two conversions of a wall-clock reading.
int64_t millisecondsFromTime(int64_t seconds, int64_t microseconds);
double millisecondsDoubleFromTime(int64_t seconds, int64_t microseconds);

}  // namespace tolvane
