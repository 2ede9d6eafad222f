// Entering and leaving a collector, the release of a half-done collection when
// an out-of-memory abort unwinds the entry, and the reaction to the page
// heap's requests to free memory.
#include "vm/gc/GC.h"

#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCLargeAlloc.h"
#include "vm/gc/HeapEntryFrame.h"
#include "vm/gc/OwnerSpinLock.h"

namespace Krgc {

namespace {

// The current collector of a thread that has no registered entry frame.
thread_local GC* t_currentCollector = nullptr;

void setCurrentCollector(GC* gc)
{
    if (HeapEntryFrame* frame = HeapEntryFrame::current())
        frame->setCollector(gc);
    else
        t_currentCollector = gc;
}

}  // namespace

GC* GC::current()
{
    if (HeapEntryFrame* frame = HeapEntryFrame::current())
        return frame->collector();
    return t_currentCollector;
}

bool GC::threadEnter(GCAutoEnter* record, bool doCollectionWork, bool tryOnly)
{
    if (!m_entryLock.tryLock()) {
        if (tryOnly)
            return false;
        if (m_entryOwner.load(std::memory_order_relaxed) != currentThreadId())
            m_entryLock.lock();
    }
    setCurrentCollector(this);
    if (m_enterCount++ != 0)
        return true;

    if (HeapEntryFrame* frame = HeapEntryFrame::current())
        frame->addAbortUnwindObject(record);
    m_stackTop = record;
    m_entryOwner.store(currentThreadId(), std::memory_order_relaxed);
    if (doCollectionWork && !m_destroying)
        collectionEdgeWork();
    return true;
}

void GC::threadLeave(bool doCollectionWork, GC* previous)
{
    if (m_enterCount == 1) {
        if (doCollectionWork && !m_destroying)
            collectionEdgeWork();
        if (HeapEntryFrame* frame = HeapEntryFrame::current(); frame && m_stackTop)
            frame->removeAbortUnwindObject(m_stackTop);
    }
    setCurrentCollector(previous);
    if (--m_enterCount == 0) {
        m_highestScannedStackPointer = 0;
        m_stackTop = nullptr;
        m_entryOwner.store(0, std::memory_order_relaxed);
        m_entryLock.unlock();
    }
}

void GC::collectionEdgeWork()
{
    if (m_policy.fullCollectionQueued)
        collect(false);
    else
        m_zct.reap(false);
    // Stack cleaning: nothing to do on this host beyond noting the edge.
    if (!m_stackCleanDone && m_highestScannedStackPointer != 0)
        m_stackCleanDone = true;
}

void GC::releaseAfterAbort()
{
    m_policy.currentEvent = CollectionPolicy::kNoEvent;
    m_zct.restoreAfterAbort();
    if (m_finishing || m_marking)
        abandonCycle();
    if (GCAutoEnter* guard = m_stackTop; guard && guard->m_gc) {
        threadLeave(false, guard->m_previous);
        guard->m_gc = nullptr;
        guard->m_previous = nullptr;
    }
}

void GC::memoryStatusChange(int /*oldStatus*/, int newStatus)
{
    // Status 0 is the page heap's request to free memory; the soft limit
    // asks for no collection but ends the keeping of large runs, which are
    // free memory already and go back first on either road.
    const bool request = newStatus == 0;
    if (!request && newStatus != kMemorySoftLimit)
        return;
    if (m_entryOwner.load(std::memory_order_relaxed) == currentThreadId()) {
        m_largeAlloc->releaseKeptBlocks();
        if (request)
            collect(true);
        return;
    }
    if (current() == this)
        return;
    GCAutoEnter enter(this, true);
    if (enter.entered()) {
        m_largeAlloc->releaseKeptBlocks();
        if (request)
            collect(false);
    }
}

}  // namespace Krgc
