// Replacements of the process clock (ElapsedClock::process()) for the
// duration of a scope. Only one may be active at a time; the system's
// monotonic clock returns when it goes.
//
// - ScopedFastClock: the clock runs `factor` times faster than real time from
//   the moment it is installed, so a wait of minutes passes in moments while
//   real sleeps still pace the code under test.
// - ScopedManualClock: the clock stands still until the test sets it.
// - ScopedSteppingClock: every reading is `step` nanoseconds after the one
//   before; the readings are counted.
#pragma once

#include <cstdint>

class ScopedFastClock {
public:
    explicit ScopedFastClock(uint64_t factor);
    ~ScopedFastClock();
    ScopedFastClock(const ScopedFastClock&) = delete;
    ScopedFastClock& operator=(const ScopedFastClock&) = delete;
};

class ScopedManualClock {
public:
    // Starts at the given nanoseconds of the source.
    explicit ScopedManualClock(uint64_t nanoseconds);
    ~ScopedManualClock();
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;

    void set(uint64_t nanoseconds);
    void advanceMilliseconds(uint64_t milliseconds);
    uint64_t nanoseconds() const;
};

class ScopedSteppingClock {
public:
    ScopedSteppingClock(uint64_t startNanoseconds, uint64_t stepNanoseconds);
    ~ScopedSteppingClock();
    ScopedSteppingClock(const ScopedSteppingClock&) = delete;
    ScopedSteppingClock& operator=(const ScopedSteppingClock&) = delete;

    uint64_t readings() const;
};
