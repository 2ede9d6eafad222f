// The finishing phase of a cycle: before-sweep callbacks, the last of the
// marking, weak references to dead objects, the finalise passes of the
// allocators and the release of wholly free pages. Partly dead blocks are left
// pending and swept lazily by their allocators.
#include "vm/gc/GC.h"

#include "vm/gc/GCCallback.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/GCWeakRef.h"

namespace Krgc {

void GC::sweep()
{
    forEachAllocator([](GCAlloc& allocator) { allocator.flushFastList(); });

    m_finishing = true;
    m_zct.enterSweepMode();
    ++m_sweepCount;

    m_presweeping = true;
    for (GCCallback* callback = m_callbacks; callback; callback = callback->next)
        callback->beforeSweep();
    m_presweeping = false;

    do {
        if (m_markStackOverflow) {
            m_markStackOverflow = false;
            recoverFromOverflow();
        }
        drain();
    } while (m_markStackOverflow);

    finalize();
    releaseSmallBlocks();
    releaseLargeBlocks();

    if (m_heap->config().eagerSweeping)
        forEachAllocator([](GCAlloc& allocator) { allocator.sweepPendingBlocks(); });
    m_heap->decommitFreeMemory();

    m_finishing = false;
    m_marking = false;
    m_zct.leaveSweepMode();

    for (GCCallback* callback = m_callbacks; callback; callback = callback->next)
        callback->afterSweep();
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
    m_weakRefs.forEach([this](GCHashtable::Entry& entry) {
        const auto* ref = reinterpret_cast<const GCWeakRef*>(entry.value);
        const void* referent = ref ? ref->peek() : nullptr;
        if (referent && !(*stateByteOf(referent) & kItemMarked))
            clearWeakRef(referent, false);
    });
    if (uint64_t{m_weakRefs.live()} * 5 < m_weakRefs.capacity())
        m_weakRefs.rehash(true);
}

void GC::releaseSmallBlocks()
{
    while (SmallBlock* block = m_emptySmallBlocks) {
        m_emptySmallBlocks = block->nextFree;
        block->nextFree = nullptr;
        releaseSmallBlockPage(block);
    }
}

void GC::releaseLargeBlocks()
{
    while (LargeBlock* block = m_deadLargeBlocks) {
        m_deadLargeBlocks = block->nextLarge();
        const size_t pages = block->pages();
        m_pageMap.clear(block, pages);
        releaseBlock(block, pages);
    }
}

void GC::clearMarks()
{
    forEachAllocator([](GCAlloc& allocator) { allocator.flushFastList(); });
    forEachAllocator([](GCAlloc& allocator) { allocator.clearMarks(); });
    m_largeAlloc->clearMarks();
    m_markStackOverflow = false;
}

}  // namespace Krgc
