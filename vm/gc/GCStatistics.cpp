// The collector's block of the page heap's memory statistics.
#include "vm/gc/GC.h"

#include "vm/gc/GCHeap.h"
#include "vm/gc/StatisticsFigures.h"

namespace Krgc {

namespace {

// Counted is tested first: such an allocator reports rc whether or not its items are scanned.
const char* kindName(const GCAlloc& allocator)
{
    if (allocator.isCounted())
        return "rc";
    return allocator.isScanned() ? "gc" : "opaque";
}

}  // namespace

void GC::reportMemoryStatistics()
{
    const uint64_t managedBytes = uint64_t{m_policy.pagesInUse} * kBlockSize;
    const uint64_t used = usedBytes();
    // Held at zero, since the unsigned difference would wrap if used exceeded the managed pages.
    // With 100 pages managed (409600 bytes) and 307200 used, the overhead is 102400 bytes, printed
    // as 25 pages, 100K and 25%.
    const uint64_t overhead = managedBytes > used ? managedBytes - used : 0;
    const unsigned percent = managedBytes ? statisticsPrintable(overhead * 100 / managedBytes) : 0;
    const char* label = "[mem] \tmanaged overhead ";
    if (overhead <= kStatisticsMegabyte)
        tracePrint("%s %u (%uK) %u%%\n", label, statisticsPrintable(overhead / kBlockSize), statisticsPrintable(overhead / 1024), percent);
    else
        tracePrint("%s %u (%.1fM) %u%%\n", label, statisticsPrintable(overhead / kBlockSize),
                   static_cast<double>(overhead) / kStatisticsMegabyte, percent);

    const uint64_t markTicks =
        m_policy.phaseTime[CollectionPolicy::kStartCycle] + m_policy.phaseTime[CollectionPolicy::kMarkIncrement];
    const uint64_t markMilliseconds = markTicks / GCClock::kTicksPerMillisecond;
    // Includes the running cycle, whose bytes are counted apart from the total.
    const uint64_t marked = m_policy.bytesMarkedTotal + m_policy.bytesMarkedThisCycle;
    // Marking that took under a millisecond rounds to 0 and would divide by zero below. Bytes per
    // millisecond over 1024 come close to megabytes per second: 8388608 bytes in 4 ms print 2048.
    if (markMilliseconds != 0 && marked != 0)
        tracePrint("[mem] \tmark rate %u mb/s\n", statisticsPrintable(marked / (markMilliseconds * 1024)));
    tracePrint("[mem] \tmark increments %d\n",
               static_cast<int>(m_policy.eventCount[CollectionPolicy::kMarkIncrement]));
    tracePrint("[mem] \tsweeps %d \n", static_cast<int>(m_sweepCount));

    const bool detailed = m_heap->config().verbose;
    uint64_t totalOverhead = 0;
    forEachAllocator([&](GCAlloc& allocator) {
        const uint64_t inUse = uint64_t{allocator.itemsInUse()} * allocator.itemSize();
        const uint64_t capacity = uint64_t{allocator.itemCapacity()} * allocator.itemSize();
        // Added before the early return, so the closing total also counts allocators that print no
        // line of their own: those with nothing in use, and all of them when verbose is off.
        totalOverhead += capacity - inUse;
        if (inUse == 0 || !detailed)
            return;
        // 300 items of 16 bytes in use out of 400 are 4800 of 6400 bytes, or 75%.
        const int efficiency = capacity ? static_cast<int>(inUse * 100 / capacity) : 100;
        tracePrint("[mem] gc[%d] %s allocator:   %d%% efficiency %d bytes (%d kb) in use out of %d bytes (%d kb)\n",
                   static_cast<int>(allocator.itemSize()), kindName(allocator), efficiency, static_cast<int>(inUse),
                   static_cast<int>(inUse >> 10), static_cast<int>(capacity), static_cast<int>(capacity >> 10));
    });
    tracePrint("Overhead %u bytes (%u kb)\n", statisticsPrintable(totalOverhead), statisticsPrintable(totalOverhead >> 10));
}

}  // namespace Krgc
