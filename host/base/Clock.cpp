/*
 * Provides process-wide time through one replaceable function pointer: now calls whichever source
 * is installed. The virtual source returns a stored reading that moves when advance or advanceTo
 * is called, and both do nothing while another source is installed. The pointer and the reading
 * are atomics, so threads can read time while another changes it.
 */
#include "host/base/Clock.h"

#include <atomic>
#include <cmath>
#include <ctime>

namespace host {

namespace {

std::atomic<uint64_t> g_virtualReading{0};
std::atomic<Clock::Source> g_clockSource{&Clock::realNanoseconds};

}  // namespace

Nanoseconds secondsToNanoseconds(double seconds) {
    // Written as a negation because NaN fails every comparison.
    if (!(seconds > 0.0)) {
        return 0;  // negative, zero or NaN
    }
    const double nanoseconds = std::nearbyint(seconds * static_cast<double>(kNanosecondsPerSecond));
    // 2^63 is the first double beyond the type's range.
    if (nanoseconds >= 9223372036854775808.0) {
        return kForever;
    }
    return static_cast<Nanoseconds>(nanoseconds);
}

double nanosecondsToSeconds(Nanoseconds nanoseconds) {
    return static_cast<double>(nanoseconds) / static_cast<double>(kNanosecondsPerSecond);
}

uint64_t addSaturating(uint64_t base, Nanoseconds interval) {
    constexpr uint64_t limit = static_cast<uint64_t>(kForever);
    if (interval < 0) {
        // Negating the smallest int64_t would overflow, so 1 is added before and after: -5 becomes
        // 4, then 5.
        const uint64_t magnitude = static_cast<uint64_t>(-(interval + 1)) + 1;
        return magnitude >= base ? 0 : base - magnitude;
    }
    const uint64_t step = static_cast<uint64_t>(interval);
    // Compares with the room left below the limit, so the sum is formed only when it fits.
    return base >= limit || step >= limit - base ? limit : base + step;
}

uint64_t Clock::now() {
    return g_clockSource.load(std::memory_order_acquire)();
}

uint64_t Clock::realNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * static_cast<uint64_t>(kNanosecondsPerSecond) +
           static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t Clock::virtualNanoseconds() {
    return g_virtualReading.load(std::memory_order_acquire);
}

void Clock::useRealTime() {
    setSource(nullptr);
}

void Clock::useVirtualTime(uint64_t start) {
    // The reading is stored before the source, so a thread that sees the virtual clock installed
    // also sees its start.
    g_virtualReading.store(start, std::memory_order_release);
    g_clockSource.store(&Clock::virtualNanoseconds, std::memory_order_release);
}

void Clock::setSource(Source source) {
    g_clockSource.store(source ? source : &Clock::realNanoseconds, std::memory_order_release);
}

bool Clock::isVirtual() {
    return g_clockSource.load(std::memory_order_acquire) == &Clock::virtualNanoseconds;
}

void Clock::advance(Nanoseconds interval) {
    if (interval <= 0 || !isVirtual()) {
        return;
    }
    uint64_t reading = g_virtualReading.load(std::memory_order_acquire);
    // A failed exchange reloads reading, so the sum is redone from the new value and concurrent
    // advances add up.
    while (!g_virtualReading.compare_exchange_weak(reading, addSaturating(reading, interval),
                                                   std::memory_order_acq_rel)) {
    }
}

void Clock::advanceTo(uint64_t target) {
    if (!isVirtual()) {
        return;
    }
    uint64_t reading = g_virtualReading.load(std::memory_order_acquire);
    // Stops as soon as another thread has moved the clock to target or beyond, so it never goes
    // back.
    while (reading < target &&
           !g_virtualReading.compare_exchange_weak(reading, target, std::memory_order_acq_rel)) {
    }
}

}  // namespace host
