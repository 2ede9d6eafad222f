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

// The wrapped milliseconds from start (microseconds) to a coarse reading
// (nanoseconds); the coarse clock may lag a start taken from the fine one.
int sinceStart(uint64_t nanoseconds, uint64_t start) {
    const uint64_t micro = nanoseconds / 1000u;
    return wrappedMilliseconds(micro > start ? micro - start : 0);
}

}  // namespace

int ElapsedClock::elapsedMilliseconds() const {
    return wrappedMilliseconds(elapsedMicroseconds());
}

int ElapsedClock::coarseElapsedMilliseconds() const {
    const NanosecondSource source = m_source.load(std::memory_order_relaxed);
    const uint64_t start = startMicroseconds();
    if (source == &monotonicNanoseconds) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        // The coarse clock moves once a scheduler tick, and it is read before
        // every listener call: a reading of the same tick against the same
        // start is the one worked out last on this thread.
        thread_local struct {
            time_t seconds = -1;
            long nanoseconds = 0;
            uint64_t start = 0;
            int milliseconds = 0;
        } last;
        if (now.tv_sec == last.seconds && now.tv_nsec == last.nanoseconds && start == last.start)
            return last.milliseconds;
        const uint64_t nanoseconds =
            static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
        last.seconds = now.tv_sec;
        last.nanoseconds = now.tv_nsec;
        last.start = start;
        last.milliseconds = sinceStart(nanoseconds, start);
        return last.milliseconds;
    }
    return sinceStart(source(), start);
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
