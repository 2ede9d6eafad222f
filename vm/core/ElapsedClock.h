// The monotonic time base of the player.
//
// Time is kept in 64-bit microseconds read from a nanosecond source (the
// system's monotonic clock unless a test injects another). The common elapsed
// clock that timers, time-outs and budgets use is an int count of milliseconds
// that wraps to 0 after 2^31 ms (about 24.8 days); compare its readings only
// with the wrap-safe helpers below, never with plain subtraction or '<'.
#pragma once

#include <atomic>
#include <cstdint>

class ElapsedClock {
public:
    // A source of monotonic time in nanoseconds.
    using NanosecondSource = uint64_t (*)();

    // The system's monotonic clock (CLOCK_MONOTONIC) in nanoseconds.
    static uint64_t monotonicNanoseconds();

    explicit ElapsedClock(NanosecondSource source = &monotonicNanoseconds) : m_source(source) {}

    // The clock that getMicroseconds and getElapsedMilliseconds read.
    static ElapsedClock& process();

    // Replaces the time source; null restores the system's monotonic clock.
    void setSource(NanosecondSource source);

    // The source's time in whole microseconds.
    uint64_t microseconds() const;

    // Fixes the start of the elapsed clock at the current time, once: a
    // second call does not move it.
    void init();

    uint64_t startMicroseconds() const { return m_startMicroseconds.load(std::memory_order_relaxed); }

    // Microseconds since the start (since the source's origin before init).
    uint64_t elapsedMicroseconds() const { return microseconds() - startMicroseconds(); }

    // Milliseconds since the start, wrapped into [0, 2^31).
    int elapsedMilliseconds() const;
    // The same from the system's coarse monotonic clock (a reading that
    // costs a few nanoseconds, up to a scheduler tick behind); an injected
    // source is read as it is.
    int coarseElapsedMilliseconds() const;

private:
    std::atomic<NanosecondSource> m_source;
    std::atomic<uint64_t> m_startMicroseconds{0};
};

// The process clock's readings.
uint64_t getMicroseconds();
void initElapsedClock();
int getElapsedMilliseconds();
// For readings taken very often where a few milliseconds do not matter.
int getCoarseElapsedMilliseconds();

// The elapsed clock's period: readings run from 0 to kElapsedClockPeriod - 1.
constexpr uint32_t kElapsedClockPeriod = 0x80000000u;

// Milliseconds from the reading `earlier` to the later reading `later`,
// correct across one wrap of the clock.
constexpr int elapsedMillisecondsBetween(int earlier, int later) {
    return static_cast<int>((static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier)) &
                            (kElapsedClockPeriod - 1));
}

// True when at least `timeout` ms (non-negative) passed from `start` to `now`.
constexpr bool elapsedTimeoutExpired(int start, int now, int timeout) {
    return elapsedMillisecondsBetween(start, now) >= timeout;
}

// The reading `delay` ms (0 to 2^30) after `now`.
constexpr int elapsedDeadlineAfter(int now, int delay) {
    return static_cast<int>((static_cast<uint32_t>(now) + static_cast<uint32_t>(delay)) &
                            (kElapsedClockPeriod - 1));
}

// True when `now` is at or past `deadline`. Readings up to half the clock's
// period (about 12 days) apart are ordered correctly across the wrap.
constexpr bool elapsedDeadlineReached(int now, int deadline) {
    return static_cast<uint32_t>(elapsedMillisecondsBetween(deadline, now)) < kElapsedClockPeriod / 2;
}
