/*
 * Reads the wall clock through an atomic function pointer, so a replaced source reaches readers on
 * other threads.
 */
#include "platform/localconnection/LcdClock.h"

#include <atomic>
#include <ctime>

namespace lcd {
namespace {

uint32_t systemClock()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    // The cast keeps the low 32 bits, which wrap about every 49.7 days.
    return static_cast<uint32_t>(ms);
}

std::atomic<MillisecondSource> g_source{&systemClock};

}  // namespace

uint32_t getSystemMilliseconds()
{
    return g_source.load(std::memory_order_acquire)();
}

void setMillisecondSource(MillisecondSource source)
{
    g_source.store(source ? source : &systemClock, std::memory_order_release);
}

}  // namespace lcd
