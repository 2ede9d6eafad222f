#include "vm/core/ElapsedClock.h"

#include <cmath>
#include <ctime>

uint64_t ElapsedClock::monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

ElapsedClock& ElapsedClock::process() {
    static ElapsedClock clock;
    return clock;
}

void ElapsedClock::setSource(NanosecondSource source) {
    m_source.store(source ? source : &monotonicNanoseconds, std::memory_order_relaxed);
}

uint64_t ElapsedClock::microseconds() const {
    // Integer division of the 64-bit nanosecond count: no timebase ratio is
    // truncated, so the clock neither drifts nor loses precision over time.
    return m_source.load(std::memory_order_relaxed)() / 1000u;
}

void ElapsedClock::init() {
    uint64_t unset = 0;
    m_startMicroseconds.compare_exchange_strong(unset, microseconds(), std::memory_order_relaxed);
}

namespace {

int wrappedMilliseconds(uint64_t elapsedMicroseconds) {
    constexpr double period = static_cast<double>(kElapsedClockPeriod);
    // Taking the remainder is exact in double and equals subtracting the
    // period until the value falls below it.
    const double ms = std::fmod(static_cast<double>(elapsedMicroseconds) * 0.001, period);
    // A value within half a millisecond of the period rounds up to it; that
    // reading is the wrap itself, so it becomes 0 rather than leaving the
    // clock's range.
    return static_cast<int>(std::lrint(ms) & static_cast<long>(kElapsedClockPeriod - 1));
}

}  // namespace

int ElapsedClock::elapsedMilliseconds() const {
    return wrappedMilliseconds(elapsedMicroseconds());
}

int ElapsedClock::coarseElapsedMilliseconds() const {
    const NanosecondSource source = m_source.load(std::memory_order_relaxed);
    uint64_t nanoseconds = 0;
    if (source == &monotonicNanoseconds) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        nanoseconds = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
    } else {
        nanoseconds = source();
    }
    // The coarse clock may lag a start taken from the fine one.
    const uint64_t micro = nanoseconds / 1000u;
    const uint64_t start = startMicroseconds();
    return wrappedMilliseconds(micro > start ? micro - start : 0);
}

uint64_t getMicroseconds() {
    return ElapsedClock::process().microseconds();
}

void initElapsedClock() {
    ElapsedClock::process().init();
}

int getElapsedMilliseconds() {
    return ElapsedClock::process().elapsedMilliseconds();
}

int getCoarseElapsedMilliseconds() {
    return ElapsedClock::process().coarseElapsedMilliseconds();
}
