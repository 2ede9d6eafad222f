// The page heap's life, its allocation entry points and its lists.
#include "vm/gc/GCHeap.h"

#include "vm/gc/HeapEntryFrame.h"
#include "vm/gc/HeapStatisticsSource.h"
#include "vm/gc/OOMCallback.h"
#include "vm/gc/SpinLock.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace Krgc {

namespace {

// Static storage lets the heap object be built before any allocator exists. Placement new starts
// its life here and an explicit destructor call ends it, so it must never be passed to delete.
alignas(GCHeap) unsigned char s_heapStorage[sizeof(GCHeap)];

}  // namespace

std::atomic<GCHeap*> GCHeap::s_instance{nullptr};
SpinLock GCHeap::s_globalLock;

void GCHeap::initGlobalLock()
{
    s_globalLock.reset();
}

// The instance is published last, by a release store, so a thread that acquires the pointer sees a
// fully started heap. If start fails nothing has been published and the storage can be used again.
bool GCHeap::initInstance(const GCHeapConfig& config)
{
    assert(!instance() && "the page heap exists already");
    auto* heap = new (s_heapStorage) GCHeap();
    if (!heap->start(config)) {
        heap->~GCHeap();
        return false;
    }
    FixedHeap::setInstance(&heap->m_fixedHeap);
    s_instance.store(heap, std::memory_order_release);
    return true;
}

// Returns the bytes still in use in the fixed heap, or 0 when there is no heap. The global lock
// makes a second concurrent call wait and then find no instance.
size_t GCHeap::destroyInstance()
{
    SpinLockHolder holder(s_globalLock);
    GCHeap* heap = instance();
    if (!heap)
        return 0;
    return heap->destroyHeap();
}

bool GCHeap::start(const GCHeapConfig& config)
{
    m_pageSize = vmPageSize();
    m_config = config;
    // Every heap page lies in the arena.
    assert(m_config.useVirtualMemory);

    // Without its thread-local key the heap could not find the threads'
    // entry frames: it does not start.
    if (!threadKeyCreate(&m_entryFrameKey))
        return false;
    m_entryFrameKeyCreated = true;
    threadLocalSet(m_entryFrameKey, nullptr);

    // A failed start must give the key back itself, as initInstance then only runs the destructor
    // and not destroyHeap.
    if (!m_arena.init(kArenaMaxBytes)) {
        threadLocalDelete(m_entryFrameKey);
        m_entryFrameKeyCreated = false;
        return false;
    }

    for (HeapBlock& list : m_freeLists) {
        list = HeapBlock{};
        // Each list head is a ring of one block linked to itself, which stands for an empty list
        // and spares insertion and removal a null test.
        list.prev = list.next = &list;
        list.committed = true;
        list.dirty = true;
    }

    {
        OwnerSpinLockHolder holder(m_lock);
        if (m_config.initialSize > 0 && !expandHeapLocked(static_cast<size_t>(m_config.initialSize)))
            abortOutOfMemory();
    }
    m_fixedHeap.init(this);
    return true;
}

// The order matters: the fixed heap goes while its pages still exist, the leak report reads the
// block table before the arena holding it is released, and the thread key outlives the lookup of
// the current entry frame.
size_t GCHeap::destroyHeap()
{
    m_collectors.destroy();
    m_callbacks.destroy();

    FixedHeap::setInstance(nullptr);
    const size_t fixedBytesInUse = m_fixedHeap.destroy();

    if (m_config.verbose && status() != kMemoryAbort) {
        // The heap's own tables are the blocks that hold the block table and
        // the region records.
        for (size_t i = 0; i < m_numBlocks; ++i) {
            HeapBlock& block = m_blocks[i];
            if (block.size != 0 && block.inUse() && !holdsHeapTables(block))
                tracePrint("Block %p not freed\n", static_cast<void*>(block.baseAddr));
        }
    }

    // Releasing the arena releases every region.
    m_regions = nullptr;
    m_blocks = nullptr;
    m_numBlocks = 0;
    m_arena.destroy();

    s_instance.store(nullptr, std::memory_order_release);
    m_lock.reset();
    // The frame outlives the heap, so its pointer is cleared to keep it from reaching a destroyed
    // one.
    if (HeapEntryFrame* frame = HeapEntryFrame::current())
        frame->m_heap = nullptr;
    if (m_entryFrameKeyCreated)
        threadLocalDelete(m_entryFrameKey);
    this->~GCHeap();
    // The count sits in a local, since the members are gone after the destructor call.
    return fixedBytesInUse;
}

// Tells the heap's own bookkeeping blocks from leaked ones, so that the report at teardown does
// not list them.
bool GCHeap::holdsHeapTables(const HeapBlock& block) const
{
    auto inside = [&](const void* address) {
        return address >= block.baseAddr && address < block.endAddr();
    };
    // m_regionRecordsEnd points one past the last record and may equal the start of the next
    // block; stepping back one record tests an address that really belongs to the table.
    if (inside(m_blocks) || (m_nextRegionRecord && inside(m_regionRecordsEnd - 1)))
        return true;
    for (Region* region = m_regions; region; region = region->next) {
        if (inside(region))
            return true;
    }
    for (Region* region = m_freeRegionRecords; region; region = region->next) {
        if (inside(region))
            return true;
    }
    return false;
}

// Searches once, asks the callbacks to free pages, then searches once more. A second miss returns
// null with kCanFail and otherwise aborts. The lock covers the search and the counters; clearing
// the pages happens after it is released, when they already belong to the caller.
void* GCHeap::alloc(size_t pages, int flags, size_t alignment)
{
    assert(pages > 0 && alignment > 0);
    Allocation found;
    {
        OwnerSpinLockHolder holder(m_lock);
        const bool savedNotification = m_notificationAllowed;
        // The flag can only switch notification off: if an outer allocation has already disallowed
        // it, it stays disallowed. Both the failing and the successful return restore the saved
        // value.
        m_notificationAllowed = savedNotification && !(flags & kNoOOMNotify);

        found = search(pages, flags & kExpand, alignment);
        if (!found.address) {
            askCallbacksToFreePagesLocked(pages);
            found = search(pages, flags & kExpand, alignment);
        }
        if (!found.address) {
            if (!(flags & kCanFail))
                abortOutOfMemory();
            m_notificationAllowed = savedNotification;
            return nullptr;
        }
        m_pagesInUse += pages;
        // With 100 pages in use and a peak of 110, taking 5 more gives 105 and leaves the peak
        // alone.
        m_peakPagesInUse = std::max(m_peakPagesInUse, m_pagesInUse);
        if (m_notificationAllowed)
            checkLimitsAfterAllocation();
        m_notificationAllowed = savedNotification;
    }

    unpoisonMemory(found.address, pages * kBlockSize);
    // Clean pages (fresh or recommitted) hold only zeros already.
    if ((flags & kZero) && found.dirty)
        std::memset(found.address, 0, pages * kBlockSize);

    // The refusal comes after the pages were found and counted, so they go back through free
    // before null is returned.
    if ((flags & kCanFail) && refusesMayFailAllocation()) {
        free(found.address, flags & kProfile, true);
        return nullptr;
    }
    return found.address;
}

void GCHeap::addOOMCallback(OOMCallback* callback)
{
    OwnerScope scope(*this);
    // The list may need memory to grow. A callback that could not be registered would silently
    // never be called, so failure aborts.
    if (!m_callbacks.add(callback))
        abortOutOfMemory();
}

void GCHeap::removeOOMCallback(OOMCallback* callback)
{
    OwnerScope scope(*this);
    m_callbacks.remove(callback);
}

void GCHeap::addCollector(HeapStatisticsSource* collector)
{
    OwnerScope scope(*this);
    if (!m_collectors.add(collector))
        abortOutOfMemory();
}

void GCHeap::removeCollector(HeapStatisticsSource* collector)
{
    OwnerScope scope(*this);
    m_collectors.remove(collector);
}

// Records the calling thread as the owner for as long as the lock is held. The earlier owner is
// kept, not assumed to be none, so that ending a scope puts back exactly what it found.
GCHeap::OwnerScope::OwnerScope(GCHeap& heap)
    : m_heap(heap), m_holder(heap.m_lock), m_previousOwner(heap.m_owner.load(std::memory_order_relaxed))
{
    m_heap.m_owner.store(currentThreadId(), std::memory_order_relaxed);
}

GCHeap::OwnerScope::~OwnerScope()
{
    // The destructor body runs before the members are destroyed, so the owner is restored while
    // m_holder still has the lock.
    m_heap.m_owner.store(m_previousOwner, std::memory_order_relaxed);
}

// Only stores the limit, counted in pages. Pages already in use are not checked against it here.
void GCHeap::setHeapLimit(uint64_t pages)
{
    OwnerSpinLockHolder holder(m_lock);
    m_config.heapLimit = pages;
}

void GCHeap::setHeapSoftLimit(uint64_t pages)
{
    OwnerSpinLockHolder holder(m_lock);
    m_config.heapSoftLimit = pages;
}

void GCHeap::setVerbose(bool verbose)
{
    OwnerSpinLockHolder holder(m_lock);
    m_config.verbose = verbose;
}

void GCHeap::setGCStats(bool gcstats)
{
    OwnerSpinLockHolder holder(m_lock);
    m_config.gcstats = gcstats;
}

void GCHeap::setEagerSweeping(bool eagerSweeping)
{
    OwnerSpinLockHolder holder(m_lock);
    m_config.eagerSweeping = eagerSweeping;
}

uint64_t GCHeap::committedPages()
{
    OwnerSpinLockHolder holder(m_lock);
    return committedPagesLocked();
}

uint64_t GCHeap::pagesInUse()
{
    OwnerSpinLockHolder holder(m_lock);
    return m_pagesInUse;
}

// Both figures are read under one hold of the lock. Subtracting the results of committedPages()
// and pagesInUse() could mix two moments and, being unsigned, wrap around. With 500 committed and
// 420 in use the result is 80.
uint64_t GCHeap::freePages()
{
    OwnerSpinLockHolder holder(m_lock);
    return committedPagesLocked() - m_pagesInUse;
}

uint64_t GCHeap::decommittedPages()
{
    OwnerSpinLockHolder holder(m_lock);
    return m_numDecommitted;
}

uint64_t GCHeap::largeAllocPages()
{
    OwnerSpinLockHolder holder(m_lock);
    return m_largeAllocPages;
}

uint64_t GCHeap::maxCommittedPages()
{
    OwnerSpinLockHolder holder(m_lock);
    return m_maxCommittedPages;
}

void GCHeap::fillFreedMemory(GCHeap*, void*, size_t, uint8_t) {}

}  // namespace Krgc
