// The collector's log: its "[mem]" lines, each followed by the page heap's
// memory statistics while those are switched on.
#include "vm/gc/GC.h"

#include "vm/gc/GCHeap.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace Krgc {

namespace {

std::atomic<GC::LogCallback> s_logCallback{nullptr};
// Set while a statistics dump that a log line started is printing, so that
// the dump's own output does not start another.
std::atomic<bool> s_dumpInProgress{false};

}  // namespace

bool GC::memoryStatisticsOn() const
{
    return m_heap->config().gcstats;
}

void GC::setLogCallback(LogCallback callback)
{
    s_logCallback.store(callback, std::memory_order_release);
}

void GC::logMessage(const char* format, ...)
{
    char buffer[kLogBufferSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (LogCallback callback = s_logCallback.load(std::memory_order_acquire))
        callback(buffer);
    else
        std::printf("%s", buffer);

    const bool dumping = s_dumpInProgress.exchange(true, std::memory_order_acq_rel);
    if (!dumping && !m_destroying)
        m_heap->dumpMemoryStats();
    s_dumpInProgress.store(dumping, std::memory_order_release);
}

}  // namespace Krgc
