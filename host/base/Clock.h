// The host's monotonic clock in 64-bit nanoseconds.
//
// The clock reads one process-wide source. By default that is the system's
// monotonic clock; a virtual clock stands still until it is advanced, which is
// how headless runs and tests make time deterministic. The reading function
// `Clock::now` is a plain function pointer over that process-wide state, so it
// can be installed as the player's own time source as well (its elapsed clock
// takes a `uint64_t (*)()`), and both then read one time.
#pragma once

#include <cstdint>

namespace host {

// Nanosecond counts and intervals. Intervals are signed so that a negative
// request can be told from a large one; readings never go below 0.
using Nanoseconds = int64_t;

inline constexpr Nanoseconds kNanosecondsPerMillisecond = 1'000'000;
inline constexpr Nanoseconds kNanosecondsPerSecond = 1'000'000'000;
// An interval that never ends (the largest the type holds).
inline constexpr Nanoseconds kForever = INT64_MAX;

// Seconds given as a double (as the platform's timer and delay interfaces
// take them) in whole nanoseconds, rounded to the nearest. NaN and negative
// values give 0; values beyond the type's range give kForever.
Nanoseconds secondsToNanoseconds(double seconds);

// Nanoseconds as seconds in a double.
double nanosecondsToSeconds(Nanoseconds nanoseconds);

// `base + interval` without overflow: capped at kForever, floored at 0.
uint64_t addSaturating(uint64_t base, Nanoseconds interval);

class Clock {
public:
    using Source = uint64_t (*)();

    // The current reading of the installed source. Safe on any thread.
    static uint64_t now();

    // The system's monotonic clock (CLOCK_MONOTONIC), whatever is installed.
    static uint64_t realNanoseconds();

    // Installs the system's monotonic clock.
    static void useRealTime();
    // Installs the virtual clock, standing at `start` until advanced.
    static void useVirtualTime(uint64_t start = 0);
    // Installs another source (null restores the real clock).
    static void setSource(Source source);

    static bool isVirtual();

    // Moves the virtual clock forward by `interval` (never backward; a
    // negative interval does nothing). Has no effect on a real clock.
    static void advance(Nanoseconds interval);
    // Moves the virtual clock to `reading` when that is later than its
    // present reading. Has no effect on a real clock.
    static void advanceTo(uint64_t reading);

    // The virtual clock's reading function itself (what `now` calls while the
    // virtual clock is installed).
    static uint64_t virtualNanoseconds();
};

}  // namespace host
