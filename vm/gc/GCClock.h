// The clock of a collector's policy: a monotonic count of nanoseconds. Every
// phase time, pause, mark rate and increment deadline of the collection cycle
// is read from it. The system clock serves by default; tests put a clock of
// their own in its place to drive the policy's arithmetic exactly.
#pragma once

#include <cstdint>

namespace Krgc {

class GCClock {
public:
    static constexpr uint64_t kTicksPerSecond = 1000000000;
    static constexpr uint64_t kTicksPerMillisecond = kTicksPerSecond / 1000;

    virtual ~GCClock() = default;

    // Ticks since an arbitrary start; never decreases.
    virtual uint64_t now() = 0;

    static double milliseconds(uint64_t ticks)
    {
        return static_cast<double>(ticks) / static_cast<double>(kTicksPerMillisecond);
    }

    // The process-wide clock over CLOCK_MONOTONIC.
    static GCClock* system();
};

}  // namespace Krgc
