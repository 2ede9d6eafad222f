#include "vm/core/ElapsedClock.h"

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
    // Whole milliseconds rounded to nearest, ties to even (as lrint rounds),
    // in integers: exact at any age of the clock, and cheap enough for the
    // readings taken before every listener call. The period is a power of
    // two, so the mask takes the remainder; a value that rounds up to the
    // period is the wrap itself and becomes 0.
    static_assert((kElapsedClockPeriod & (kElapsedClockPeriod - 1)) == 0, "the period is a power of two");
    uint64_t ms = elapsedMicroseconds / 1000u;
    const uint64_t rest = elapsedMicroseconds % 1000u;
    if (rest > 500u || (rest == 500u && (ms & 1u)))
        ++ms;
    return static_cast<int>(ms & (kElapsedClockPeriod - 1));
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
