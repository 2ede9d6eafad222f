/*
 * Moves small items in batches between per-thread caches and the shared size classes, and serves
 * large requests as whole pages of the page heap. A cache is active while its thread is inside a
 * heap and parked afterwards; one exchange on its state decides whether the thread takes it up
 * again or the heap empties it. One process-wide lock guards the cache lists, and emptied items go
 * back to the classes after it is released. Shutdown depends on order: caches first, then returns
 * still under way, then the blocks.
 */
#include "vm/gc/FixedHeap.h"

#include "vm/gc/GCHeap.h"

#include <cassert>

namespace Krgc {

std::atomic<FixedHeap*> FixedHeap::s_instance{nullptr};

namespace {

// Guards every heap's list of attached caches and each cache's attachment;
// process-wide, so that a thread's exit can take it whether or not its heap
// still exists.
SpinLock s_fixedCacheListLock;

// Returns the calling thread's cache when the thread ends with it attached.
struct FixedCacheExitReturn {
    ~FixedCacheExitReturn() { FixedHeap::returnThreadCache(); }
};

}  // namespace

// Unlinks the caches still listed, so that no thread keeps a pointer to a dead heap. Their items
// are dropped rather than returned, because the blocks that hold them belong to the classes.
FixedHeap::~FixedHeap()
{
    SpinLockHolder holder(s_fixedCacheListLock);
    while (m_caches) {
        CacheLists forgotten;
        takeCacheLocked(*m_caches, forgotten, true);
    }
}

void FixedHeap::attachThreadCache()
{
    FixedThreadCache& cache = fixedThreadCache();
    // Nested attachments only count: after three calls the cache parks at the third
    // detachThreadCache().
    if (cache.active.load(std::memory_order_relaxed) == this) {
        ++cache.depth;
        return;
    }
    // The cache this thread parked here: taken up again unless the heap took
    // it back meanwhile. The heap changes only after the state left
    // "parked", so a won exchange means the cache is still this heap's.
    if (cache.heap.load(std::memory_order_relaxed) == this) {
        uint32_t parked = FixedThreadCache::kParked;
        if (cache.state.compare_exchange_strong(parked, FixedThreadCache::kActive, std::memory_order_acquire,
                                                std::memory_order_relaxed)) {
            // The list lock is not needed here, since a parked cache stays linked in m_caches with
            // its items in the bins.
            cache.depth = 1;
            cache.active.store(this, std::memory_order_relaxed);
            return;
        }
    }
    attachThreadCacheSlow(cache);
}

void FixedHeap::attachThreadCacheSlow(FixedThreadCache& cache)
{
    // Armed once per thread: its destructor runs when the thread ends.
    static thread_local FixedCacheExitReturn exitReturn;
    (void)exitReturn;
    // The thread is inside another heap, which keeps the cache. This entry is not counted, and the
    // matching detachThreadCache() returns at its first test without touching the depth.
    if (cache.active.load(std::memory_order_relaxed))
        return;
    CacheLists lists;
    FixedHeap* previousHeap = nullptr;
    {
        SpinLockHolder holder(s_fixedCacheListLock);
        if (FixedHeap* parkedWith = cache.heap.load(std::memory_order_relaxed)) {
            // Still parked (nobody else changes it under this lock): with
            // another heap, its items go back there.
            if (parkedWith->takeCacheLocked(cache, lists, false))
                previousHeap = parkedWith;
        }
        cache.depth = 1;
        for (int index = 0; index < kNumFixedSizeClasses; ++index)
            cache.bins[index].limit = kFixedCacheLimits.ofClass[index];
        cache.previous = nullptr;
        cache.next = m_caches;
        if (m_caches)
            m_caches->previous = &cache;
        m_caches = &cache;
        cache.heap.store(this, std::memory_order_relaxed);
        cache.state.store(FixedThreadCache::kActive, std::memory_order_relaxed);
        cache.active.store(this, std::memory_order_relaxed);
        // Counted in the same hold of the lock that unlinked the cache, so that the previous
        // heap's destroy() sees either the cache on its list or a return under way, with no gap
        // between the two.
        if (previousHeap)
            previousHeap->m_returning.fetch_add(1, std::memory_order_relaxed);
    }
    if (previousHeap)
        previousHeap->returnCacheListsCounted(lists);
}

void FixedHeap::detachThreadCache()
{
    FixedThreadCache& cache = fixedThreadCache();
    if (cache.active.load(std::memory_order_relaxed) != this || --cache.depth != 0)
        return;
    // Cleared before the exchange, because from then on another thread may take the cache and
    // write to it.
    cache.active.store(nullptr, std::memory_order_relaxed);
    // Publishes the bins to whoever takes the cache next. Fails only when the
    // heap's destruction took the cache while the thread was inside.
    uint32_t active = FixedThreadCache::kActive;
    cache.state.compare_exchange_strong(active, FixedThreadCache::kParked, std::memory_order_release,
                                        std::memory_order_relaxed);
}

void FixedHeap::returnThreadCache()
{
    FixedThreadCache& cache = fixedThreadCache();
    CacheLists lists;
    FixedHeap* heap;
    {
        SpinLockHolder holder(s_fixedCacheListLock);
        heap = cache.heap.load(std::memory_order_relaxed);
        // The thread never attached a cache, or a heap has already taken it back.
        if (!heap)
            return;
        // The thread's own cache: taken whatever its state.
        heap->takeCacheLocked(cache, lists, true);
        // Keeps the heap usable once the lock is released: destroy() waits for this count to reach
        // 0 before it frees the blocks.
        heap->m_returning.fetch_add(1, std::memory_order_relaxed);
    }
    heap->returnCacheListsCounted(lists);
}

// Empties one parked cache per hold of the list lock and answers how many it took. Each round
// starts again at the head, since the list can change while the items go back. Active caches are
// passed over.
size_t FixedHeap::reclaimParkedCaches()
{
    size_t caches = 0;
    for (;;) {
        CacheLists lists;
        {
            SpinLockHolder holder(s_fixedCacheListLock);
            FixedThreadCache* cache = m_caches;
            while (cache && !takeCacheLocked(*cache, lists, false))
                cache = cache->next;
            if (!cache)
                return caches;
        }
        returnCacheLists(lists);
        ++caches;
    }
}

// The order matters: returned cache items can empty blocks that their class then keeps as spares,
// and the second step gives those pages back too.
void FixedHeap::releaseFreeMemory()
{
    reclaimParkedCaches();
    releaseSpareBlocks();
}

// The caller holds the list lock, and the cache is on this heap's list. Hands over the chain of
// each bin in lists, overwriting what was there, and unlinks the cache. Answers false, with
// nothing changed, only when the cache is not parked and force is not set.
bool FixedHeap::takeCacheLocked(FixedThreadCache& cache, CacheLists& lists, bool force)
{
    uint32_t parked = FixedThreadCache::kParked;
    // The acquire pairs with the release in detachThreadCache(), so the bins are seen as their
    // thread left them.
    if (!cache.state.compare_exchange_strong(parked, FixedThreadCache::kDetached, std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
        if (!force)
            return false;
        cache.state.store(FixedThreadCache::kDetached, std::memory_order_relaxed);
    }
    for (int index = 0; index < kNumFixedSizeClasses; ++index) {
        FixedCacheBin& bin = cache.bins[index];
        lists[index] = bin.head;
        bin.head = nullptr;
        bin.count.store(0, std::memory_order_relaxed);
    }
    if (cache.previous)
        cache.previous->next = cache.next;
    else
        m_caches = cache.next;
    if (cache.next)
        cache.next->previous = cache.previous;
    cache.next = cache.previous = nullptr;
    cache.heap.store(nullptr, std::memory_order_relaxed);
    cache.active.store(nullptr, std::memory_order_relaxed);
    return true;
}

void FixedHeap::returnCacheLists(const CacheLists& lists)
{
    // Outside the cache list's lock: a page given back may call out.
    for (int index = 0; index < kNumFixedSizeClasses; ++index)
        m_allocs[index].freeBatch(lists[index]);
}

void FixedHeap::returnCacheListsCounted(const CacheLists& lists)
{
    returnCacheLists(lists);
    // The release pairs with the acquire load in destroy(): a count of 0 there means the items are
    // back in their blocks. The heap may be gone after this line, so nothing may follow it.
    m_returning.fetch_sub(1, std::memory_order_release);
}

// Called with an empty bin, whose head is overwritten. Asks for half the limit, which leaves room
// for later frees: with a limit of 16, up to 8 items come, one goes out and 7 wait. The item is
// not cleared, even with kAllocZero.
void* FixedHeap::refillCacheAndTake(FixedCacheBin& bin, int index, int flags)
{
    void* list;
    const size_t taken = m_allocs[index].allocBatch(list, kFixedCacheLimits.ofClass[index] / 2, flags);
    if (!taken)
        return nullptr;
    // The first goes out; the rest wait in the bin.
    bin.head = *static_cast<void**>(list);
    bin.count.store(static_cast<uint32_t>(taken - 1), std::memory_order_relaxed);
    return list;
}

// Splits the first count items off the bin; count must be from 1 to the number held. With A B C D
// E and a count of 3, the walk stops at C, D becomes the head, C's link is cut, and A B C go back
// under one hold of the class's lock.
void FixedHeap::drainCache(FixedCacheBin& bin, int index, uint32_t count)
{
    void* list = bin.head;
    void* last = list;
    for (uint32_t i = 1; i < count; ++i)
        last = *static_cast<void**>(last);
    bin.head = *static_cast<void**>(last);
    *static_cast<void**>(last) = nullptr;
    bin.count.store(bin.count.load(std::memory_order_relaxed) - count, std::memory_order_relaxed);
    m_allocs[index].freeBatch(list);
}

// The lock keeps the list steady but not the bins, so the sum is a snapshot while other threads
// allocate.
size_t FixedHeap::cachedItems(int index) const
{
    SpinLockHolder holder(s_fixedCacheListLock);
    size_t items = 0;
    for (const FixedThreadCache* cache = m_caches; cache; cache = cache->next)
        items += cache->bins[index].count.load(std::memory_order_relaxed);
    return items;
}

size_t FixedHeap::attachedThreadCaches() const
{
    SpinLockHolder holder(s_fixedCacheListLock);
    size_t caches = 0;
    for (const FixedThreadCache* cache = m_caches; cache; cache = cache->next)
        ++caches;
    return caches;
}

size_t FixedHeap::parkedThreadCaches() const
{
    SpinLockHolder holder(s_fixedCacheListLock);
    size_t caches = 0;
    for (const FixedThreadCache* cache = m_caches; cache; cache = cache->next)
        caches += cache->state.load(std::memory_order_relaxed) == FixedThreadCache::kParked;
    return caches;
}

void FixedHeap::init(GCHeap* heap)
{
    m_heap = heap;
    m_profiling.store(false, std::memory_order_relaxed);
    // Passing true makes the classes let go of their lock around page heap calls, so that spare
    // blocks can be reclaimed from them during such a call.
    for (int i = 0; i < kNumFixedSizeClasses; ++i)
        m_allocs[i].init(heap, fixedItemSizeOfClass(i), true, &m_spareBudget);
    m_spareBudget.reset(kFixedSpareBlockPages);
    // A class that finds the budget spent makes the others give up their spares. The lambda
    // captures nothing, as Reclaim is a plain function pointer, and gets the heap as its context.
    m_spareBudget.setReclaim(
        [](void* context, FixedAlloc* asking) { static_cast<FixedHeap*>(context)->releaseSpareBlocks(asking); },
        this);
    m_largeLock.reset();
    m_largePages.store(0, std::memory_order_relaxed);
}

void* FixedHeap::allocArray(size_t count, size_t size, int flags)
{
    // The product is formed in 128 bits so that it cannot wrap: 65536 items of 65536 bytes make
    // 2^32, which is refused, where 32 bits would give 0.
    const unsigned __int128 bytes = static_cast<unsigned __int128>(count) * size;
    if (bytes > UINT32_MAX)
        m_heap->abortObjectTooLarge();
    return alloc(static_cast<size_t>(bytes), flags);
}

void* FixedHeap::allocLarge(size_t size, int flags)
{
    if (size >= kLargestLargeRequest)
        m_heap->abortObjectTooLarge();
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes take 2 pages and 4096 take 1.
    const size_t pages = (size + kBlockSize - 1) / kBlockSize;
    int pageFlags = GCHeap::kExpand;
    if (flags & kAllocZero)
        pageFlags |= GCHeap::kZero;
    if (flags & kAllocCanFail)
        pageFlags |= GCHeap::kCanFail;
    void* item = m_heap->alloc(pages, pageFlags);
    if (!item)
        return nullptr;
    if (profilingOn())
        reportAllocationToProfiler(item, pages * kBlockSize);
    // Counted only after the page heap has delivered, so a failed request leaves the total
    // unchanged.
    SpinLockHolder holder(m_largeLock);
    m_largePages.fetch_add(pages, std::memory_order_relaxed);
    return item;
}

void FixedHeap::freeLarge(void* item)
{
    // Asked while the item is still allocated, since the page count and the profiler both need the
    // size.
    const size_t bytes = m_heap->blockSize(item);
    {
        SpinLockHolder holder(m_largeLock);
        m_largePages.fetch_sub(bytes / kBlockSize, std::memory_order_relaxed);
    }
    if (profilingOn())
        reportFreeToProfiler(item, bytes);
    m_heap->free(item, false, true);
}

size_t FixedHeap::size(const void* item)
{
    // A page-aligned address can only be a large item: in a class's page the 32-byte header comes
    // first, so no fixed item starts at offset 0.
    if ((reinterpret_cast<uintptr_t>(item) & (kBlockSize - 1)) == 0)
        return m_heap->blockSize(item);
    return FixedAlloc::of(item)->itemSize();
}

size_t FixedHeap::totalPages()
{
    size_t pages = largePages();
    for (FixedAlloc& sizeClass : m_allocs)
        pages += sizeClass.numBlocks();
    return pages;
}

size_t FixedHeap::itemBytesInUse()
{
    size_t bytes = 0;
    for (int index = 0; index < kNumFixedSizeClasses; ++index) {
        FixedAlloc& sizeClass = m_allocs[index];
        // Items waiting in the threads' caches are free memory, although
        // their blocks count them as handed out.
        const size_t outOfBlocks = sizeClass.itemsInUse();
        const size_t cached = cachedItems(index);
        // The two counts are taken at different moments, so cached can exceed outOfBlocks; the
        // test then gives 0 instead of a wrapped difference. With 10 out, 3 cached and 64-byte
        // items, 448 bytes are in use.
        bytes += (outOfBlocks > cached ? outOfBlocks - cached : 0) * sizeClass.itemSize();
    }
    return bytes;
}

size_t FixedHeap::bytesInUse()
{
    return itemBytesInUse() + largePages() * kBlockSize;
}

void FixedHeap::releaseSpareBlocks(const FixedAlloc* except)
{
    for (FixedAlloc& sizeClass : m_allocs) {
        // A class without spares is passed over without its lock.
        if (&sizeClass != except && sizeClass.spareBlocks() != 0)
            sizeClass.releaseSpareBlocks();
    }
}

size_t FixedHeap::spareBlocks() const
{
    size_t blocks = 0;
    for (const FixedAlloc& sizeClass : m_allocs)
        blocks += sizeClass.spareBlocks();
    return blocks;
}

// Answers the bytes still in use once the caches are emptied, measured before the blocks go. Large
// items are included in that figure but are not freed here.
size_t FixedHeap::destroy()
{
    for (;;) {
        CacheLists lists;
        {
            SpinLockHolder holder(s_fixedCacheListLock);
            if (!m_caches)
                break;
            takeCacheLocked(*m_caches, lists, true);
        }
        returnCacheLists(lists);
    }
    // A thread that took its own cache off the list (its end, its entry into
    // another heap) may still be returning the items to the classes.
    for (uint32_t round = 0; m_returning.load(std::memory_order_acquire) != 0; ++round)
        spinPause(round);
    const size_t bytes = bytesInUse();
    for (FixedAlloc& sizeClass : m_allocs)
        sizeClass.freeAllBlocks();
    return bytes;
}

void* fixedAlloc(size_t size)
{
    FixedHeap* heap = FixedHeap::instance();
    assert(heap && "fixed memory needs the page heap");
    // No flags are passed, so callers must not count on cleared memory.
    return heap->alloc(size, 0);
}

void fixedFree(void* item)
{
    FixedHeap* heap = FixedHeap::instance();
    assert(heap && "fixed memory needs the page heap");
    heap->free(item);
}

}  // namespace Krgc
