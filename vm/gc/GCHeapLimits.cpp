// Heap limits, the memory status, the out-of-memory callbacks and the abort
// paths of the page heap, and the registration of entry frames.
#include "vm/gc/GCHeap.h"

#include "vm/gc/HeapEntryFrame.h"
#include "vm/gc/OOMCallback.h"
#include "vm/gc/SpinLock.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace Krgc {

void GCHeap::statusChange(MemoryStatus newStatus)
{
    if ((hasRecordedOwner() && status() == newStatus) || !m_notificationAllowed)
        return;
    m_owner.store(currentThreadId(), std::memory_order_relaxed);
    const MemoryStatus oldStatus = status();
    m_status.store(newStatus, std::memory_order_relaxed);
    {
        HeapPointerList<OOMCallback>::Walk walk(m_callbacks);
        for (uint32_t slot = 0; slot < m_callbacks.extent(); ++slot) {
            OOMCallback* callback = m_callbacks.at(slot);
            if (!callback)
                continue;
            OwnerSpinLockReleaser unlocked(m_lock);
            callback->memoryStatusChange(oldStatus, newStatus);
        }
    }
    m_owner.store(0, std::memory_order_relaxed);
    checkForStatusReturnToNormal();
}

void GCHeap::checkForStatusReturnToNormal()
{
    const MemoryStatus current = status();
    if (current == kMemoryNormal || current == kMemoryAbort)
        return;
    const uint64_t committed = committedPagesLocked();
    const uint64_t softLimit = m_config.heapSoftLimit;
    if (softLimit && current == kMemorySoftLimit) {
        if (committed <= softLimit)
            statusChange(kMemoryNormal);
        return;
    }
    if (committed * 10 < m_maxCommittedPages * 9)
        statusChange(kMemoryNormal);
}

void GCHeap::checkLimitsAfterAllocation()
{
    if (status() == kMemoryAbort || hasRecordedOwner())
        return;
    const uint64_t hardLimit = m_config.heapLimit;
    const uint64_t softLimit = m_config.heapSoftLimit;
    uint64_t committed = committedPagesLocked();
    if (softLimit && committed > softLimit)
        askCallbacksToFreePagesLocked(static_cast<size_t>(committed - softLimit));
    else if (committed > hardLimit)
        askCallbacksToFreePagesLocked(static_cast<size_t>(committed - hardLimit * 9 / 10));

    committed = committedPagesLocked();
    if (committed > hardLimit)
        abortOutOfMemory();
    if (softLimit && status() == kMemoryNormal && committed > softLimit && !hasRecordedOwner())
        statusChange(kMemorySoftLimit);
}

bool GCHeap::refusesMayFailAllocation()
{
    OwnerSpinLockHolder holder(m_lock);
    const uint64_t committed = committedPagesLocked();
    const uint64_t softLimit = m_config.heapSoftLimit;
    return status() == kMemorySoftLimit || (softLimit && committed > softLimit) || committed > m_config.heapLimit;
}

void GCHeap::askCallbacksToFreePages(size_t pages)
{
    OwnerSpinLockHolder holder(m_lock);
    askCallbacksToFreePagesLocked(pages);
}

void GCHeap::askCallbacksToFreePagesLocked(size_t pages)
{
    if (hasRecordedOwner() || status() != kMemoryNormal || !m_notificationAllowed)
        return;
    m_fixedHeap.releaseFreeMemory();
    m_owner.store(currentThreadId(), std::memory_order_relaxed);
    const uint64_t startCommitted = committedPagesLocked();
    {
        HeapPointerList<OOMCallback>::Walk walk(m_callbacks);
        const uint32_t slots = m_callbacks.extent();
        const uint32_t start = slots ? m_callbacks.cursor() % slots : 0;
        uint32_t next = start;
        for (uint32_t asked = 0; asked < slots; ++asked) {
            const uint32_t slot = (start + asked) % slots;
            next = (slot + 1) % slots;
            if (OOMCallback* callback = m_callbacks.at(slot)) {
                OwnerSpinLockReleaser unlocked(m_lock);
                callback->memoryStatusChange(0, 0);
            }
            decommitFreeMemoryLocked();
            const uint64_t committed = committedPagesLocked();
            if (committed < startCommitted && startCommitted - committed > pages)
                break;
        }
        m_callbacks.setCursor(next);
    }
    m_owner.store(0, std::memory_order_relaxed);
}

void GCHeap::askCallbacksToFreeBytes(int64_t bytes)
{
    GCHeap* heap = instance();
    if (!heap)
        return;
    OwnerSpinLockHolder holder(heap->m_lock);
    const size_t pages = bytes < 0 ? SIZE_MAX : static_cast<size_t>((static_cast<uint64_t>(bytes) + kBlockSize - 1) / kBlockSize);
    heap->askCallbacksToFreePagesLocked(pages);
}

void GCHeap::abortOutOfMemory()
{
    m_status.store(kMemoryAbort, std::memory_order_relaxed);
    HeapEntryFrame* frame = HeapEntryFrame::current();
    m_notificationAllowed = true;
    m_owner.store(0, std::memory_order_relaxed);

    tracePrint("error: out of memory\n");
    // The process may end below: the message must not stay in a buffer.
    std::fflush(stdout);

    m_lock.unlockIfHeld();

    if (m_config.OOMExitCode != 0)
        std::exit(m_config.OOMExitCode);

    if (frame && frame->m_heap) {
        while (AbortUnwindObject* object = frame->m_abortUnwindList) {
            object->unwind();
            if (frame->m_abortUnwindList == object)
                frame->removeAbortUnwindObject(object);
        }
        throw OutOfMemoryUnwind{};
    }
    std::abort();
}

void GCHeap::abortObjectTooLarge()
{
    tracePrint("Implementation limit exceeded: attempting to allocate too-large object\n");
    abortOutOfMemory();
}

void GCHeap::abortInconsistentState(const char* text)
{
    tracePrint("Inconsistent heap state: %s\n", text);
    abortOutOfMemory();
}

void GCHeap::leaveEntryFrame()
{
    // The thread leaves the runtime (or one nested entry of it): the last
    // leave parks its fixed-size cache for the thread's next entry.
    m_fixedHeap.detachThreadCache();
    // The lock is taken only when an abort may be waiting to be told: the
    // status reaches abort once and never leaves it. A thread that aborted
    // stored the status itself before unwinding to this frame, so its own
    // relaxed read sees it (program order). Another thread's abort that this
    // read misses is told by that thread's own leave (an abort without a
    // registered frame ends the process), and the heap is destroyed only
    // after that leave, so missing it here changes nothing. The flag that
    // says the callbacks were told is set under the lock.
    if (status() == kMemoryAbort) [[unlikely]] {
        OwnerSpinLockHolder holder(m_lock);
        if (status() == kMemoryAbort && !m_abortNotified) {
            m_abortNotified = true;
            statusChange(kMemoryAbort);
        }
    }
    SpinLockHolder holder(s_globalLock);
    HeapEntryFrame* frame = HeapEntryFrame::current();
    assert(frame && !frame->m_heap && "frames leave in the order they registered");
    HeapEntryFrame::setCurrent(frame ? frame->m_previous : nullptr);
    if (m_entryFrameKeyCreated)
        threadLocalSet(m_entryFrameKey, HeapEntryFrame::current());
    --m_enterCount;
    if (status() == kMemoryAbort && m_enterCount == 0 && m_abortNotified && m_destructionGate == 0)
        destroyHeap();
}

void GCHeap::registerEntryFrame(HeapEntryFrame* frame)
{
    SpinLockHolder holder(s_globalLock);
    GCHeap* heap = instance();
    if (!heap)
        return;
    frame->m_heap = heap;
    ++heap->m_enterCount;
    heap->m_fixedHeap.attachThreadCache();
    HeapEntryFrame::setCurrent(frame);
    if (heap->m_entryFrameKeyCreated)
        threadLocalSet(heap->m_entryFrameKey, frame);
}

bool GCHeap::mustNotEnter()
{
    GCHeap* heap = instance();
    if (!heap)
        return true;
    if (heap->status() != kMemoryAbort)
        return false;
    HeapEntryFrame* frame = HeapEntryFrame::current();
    return !(frame && !frame->isSuspended());
}

}  // namespace Krgc
