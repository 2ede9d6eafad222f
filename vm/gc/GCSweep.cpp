// The finishing phase of a cycle: before-sweep callbacks, the last of the
// marking, weak references to dead objects, the finalise passes of the
// allocators and the release of wholly free pages. Partly dead blocks are left
// pending and swept lazily by their allocators.
#include "vm/gc/GC.h"

#include "vm/gc/GCCallback.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCWeakRef.h"

#include <algorithm>

namespace Krgc {

void GC::sweep()
{
    const bool statistics = memoryStatisticsOn();
    if (statistics)
        logMessage("[mem] sweep-start\n");
    forEachAllocator([](GCAlloc& allocator) { allocator.flushFastList(); });

    m_finishing = true;
    m_zct.enterSweepMode();
    ++m_sweepCount;
    const uint64_t heapPagesBefore = statistics ? m_heap->pagesInUse() : 0;
    const SamplerPhaseScope phase(m_sampler, HeapSampler::kPhaseSweep);

    // The callbacks and the destructors are code of the collector's clients.
    // An out-of-memory abort has left the collector idle through its guard by
    // the time it passes here; any other exception leaves it idle here.
    try {
        m_presweeping = true;
        for (GCCallback* callback = m_callbacks; callback; callback = callback->next)
            callback->beforeSweep();
        m_presweeping = false;
        takePendingSamples();

        do {
            if (m_markStackOverflow) {
                m_markStackOverflow = false;
                recoverFromOverflow();
            }
            drain();
        } while (m_markStackOverflow);
        takePendingSamples();

        finalize();
        takePendingSamples();
    } catch (...) {
        m_policy.currentEvent = CollectionPolicy::kNoEvent;
        abandonCycle();
        throw;
    }
    // Runs kept since before the previous sweep go back before this sweep's
    // dead runs are kept.
    m_largeAlloc->ageKeptBlocks();
    const size_t released = releaseSmallBlocks() + releaseLargeBlocks();
    takePendingSamples();

    if (m_heap->config().eagerSweeping)
        forEachAllocator([](GCAlloc& allocator) { allocator.sweepPendingBlocks(); });
    m_heap->decommitFreeMemoryKeepingRecentPeak();

    m_finishing = false;
    m_marking = false;
    m_zct.leaveSweepMode();

    for (GCCallback* callback = m_callbacks; callback; callback = callback->next)
        callback->afterSweep();

    if (!statistics)
        return;
    // The page heap's drop already holds the pages released above: it adds
    // only what the sweep freed beyond them (eager sweeping, destructors that
    // gave back other pages).
    const uint64_t heapPagesAfter = m_heap->pagesInUse();
    const uint64_t heapDrop = heapPagesBefore > heapPagesAfter ? heapPagesBefore - heapPagesAfter : 0;
    const uint64_t reclaimed = std::max<uint64_t>(released, heapDrop);
    logMessage("[mem] sweep(%d) reclaimed %d whole pages (%d kb) in %.2f millis (%.4f s)\n",
               static_cast<int>(m_sweepCount), static_cast<int>(reclaimed), static_cast<int>(reclaimed * 4),
               GCClock::milliseconds(m_policy.now() - m_finalMarkStartTime), m_policy.secondsSinceCreation());
}

void GC::finalize()
{
    sweepWeakRefs();
    forEachAllocator([](GCAlloc& allocator) { allocator.finalize(); });
    m_largeAlloc->finalize();
    m_sweepParity ^= 1;
    forEachAllocator([](GCAlloc& allocator) { allocator.setFinalizedThisCycle(false); });
}

void GC::finalizeDeadObject(void* item, uint8_t* state)
{
    if (*state & kItemFinalize) {
        *state &= static_cast<uint8_t>(~kItemFinalize);
        // An object whose construction never set its virtual table has no
        // destructor to run.
        if (*static_cast<void**>(item))
            static_cast<GCFinalizedObject*>(item)->~GCFinalizedObject();
    }
    if (*state & kItemHasWeakRef)
        clearWeakRef(item, false);
}

void GC::sweepWeakRefs()
{
    // The fill of the cycle, before the dead go: the capacity that held it
    // is kept for the next cycle, which would otherwise grow the table back
    // step by step, copying every entry at each step.
    const uint32_t filled = m_weakRefs.count();
    m_weakRefs.sweep([](GCHashtable::Entry& entry) {
        auto* ref = reinterpret_cast<GCWeakRef*>(entry.value);
        auto* referent = reinterpret_cast<const void*>(entry.key);
        uint8_t* referentState = stateByteOf(referent);
        if (ref && (*stateByteOf(ref) & kItemMarked) && (*referentState & kItemMarked))
            return true;
        // A dead referent: its reference reads null from now on (written
        // only when the reference itself lives on). A dead reference: the
        // referent gets a new one when it asks again.
        if (ref && (*stateByteOf(ref) & kItemMarked))
            ref->m_referent = nullptr;
        *referentState &= static_cast<uint8_t>(~kItemHasWeakRef);
        return false;
    });
    if (m_weakRefs.deleted() == 0)
        return;
    uint32_t capacity = m_weakRefs.capacity();
    // A table the cycle used below an eighth of gives half back.
    if (capacity > GCHashtable::kInitialCapacity && uint64_t{filled} * 8 < capacity &&
        uint64_t{m_weakRefs.live()} * 4 < uint64_t{capacity / 2} * 3)
        capacity /= 2;
    m_weakRefs.rebuild(capacity);
}

size_t GC::releaseSmallBlocks()
{
    size_t pages = 0;
    while (SmallBlock* block = m_emptySmallBlocks) {
        m_emptySmallBlocks = block->nextFree;
        block->nextFree = nullptr;
        // The finalise pass found no live item in the block: its other items
        // are dead. Freed items of plain and scanned blocks were cleared;
        // counted ones keep what their destructor left and are cleared whole
        // as the page goes back.
        releaseSmallBlockPage(block, !block->rcobject);
        ++pages;
    }
    return pages;
}

size_t GC::releaseLargeBlocks()
{
    size_t released = 0;
    while (LargeBlock* block = m_deadLargeBlocks) {
        m_deadLargeBlocks = block->nextLarge();
        const size_t pages = block->pages();
        m_pageMap.clear(block, pages);
        m_largeAlloc->retire(block, pages);
        released += pages;
    }
    return released;
}

void GC::clearMarks()
{
    forEachAllocator([](GCAlloc& allocator) { allocator.flushFastList(); });
    forEachAllocator([](GCAlloc& allocator) { allocator.clearMarks(); });
    m_largeAlloc->clearMarks();
    m_markStackOverflow = false;
}

}  // namespace Krgc
