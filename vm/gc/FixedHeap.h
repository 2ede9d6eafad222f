// Non-collected records of the runtime: 41 fixed-size classes for requests up
// to 2032 bytes and whole page runs for larger ones. The fixed heap lives
// inside the page heap and is published with it.
//
// A thread inside the runtime (from its outermost entry frame until that
// frame leaves) keeps a small cache of free items per class in front of the
// classes' locks: it allocates from and frees into its own cache without a
// lock and refills or drains it a batch at a time under the class's lock. The
// classes count the items of a cache as handed out (block bookkeeping, spare
// blocks and pages change only when a batch enters or leaves a cache); the
// memory status subtracts them again. A thread outside the runtime, and an
// item of a class of its own, goes to its class directly.
//
// When the thread leaves the runtime its cache is parked, not emptied: it
// stays on the heap's list of caches with its items, and the next entry of
// the thread into the same heap takes it up again without a lock. A parked
// cache goes back to its classes when the thread ends, when it enters another
// heap, at the end of a collection's sweep and whenever the page heap needs
// memory; the heap's destruction takes back every cache before it frees its
// blocks. Whoever takes a parked cache wins its state word from "parked" to
// "detached"; a thread that wants to take up its cache again must win it
// from "parked" to "active", so that the two never both hold the items.
#pragma once

#include "vm/gc/AllocFlags.h"
#include "vm/gc/FixedAlloc.h"
#include "vm/gc/FixedSizeClasses.h"
#include "vm/gc/GCLayout.h"
#include "vm/gc/SpinLock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Krgc {

class GCHeap;
class FixedHeap;

// The free items one thread holds of one class, linked through their first
// word. Only the owning thread changes the list; the count is read by others
// for the memory status.
struct FixedCacheBin {
    void* head = nullptr;
    std::atomic<uint32_t> count{0};
    // The class's limit, copied here when the cache is attached.
    uint32_t limit = 0;
};

// A thread's cache of free fixed items, held for one fixed heap.
struct FixedThreadCache {
    enum : uint32_t {
        // On no heap's list; the bins are empty.
        kDetached = 0,
        // The owning thread is inside the runtime and uses the bins.
        kActive = 1,
        // On the heap's list with its items while the thread is outside the
        // runtime; whoever moves it out of this state owns the bins.
        kParked = 2,
    };

    // The heap whose allocations and frees on the owning thread go through
    // the bins without a lock. Written by the owning thread, and cleared by
    // the heap's destruction when it takes the cache.
    std::atomic<FixedHeap*> active{nullptr};
    // The heap whose list holds the cache (changed under the list's lock).
    std::atomic<FixedHeap*> heap{nullptr};
    std::atomic<uint32_t> state{kDetached};
    // Nested attachments of the thread (suspended entry frames); only the
    // owning thread reads and writes it.
    uint32_t depth = 0;
    // The heap's list of caches.
    FixedThreadCache* next = nullptr;
    FixedThreadCache* previous = nullptr;
    FixedCacheBin bins[kNumFixedSizeClasses];
};

// The calling thread's cache (constant-initialised, so every access is one
// thread-pointer-relative address).
inline FixedThreadCache& fixedThreadCache()
{
    static thread_local constinit FixedThreadCache cache;
    return cache;
}

// Items a thread may keep of a class: about 4 KB of them, from 4 to 64.
constexpr uint32_t fixedCacheLimitOfClass(int index)
{
    const size_t items = 4096 / fixedItemSizeOfClass(index);
    return static_cast<uint32_t>(items < 4 ? 4 : items > 64 ? 64 : items);
}

struct FixedCacheLimits {
    uint32_t ofClass[kNumFixedSizeClasses];
};

constexpr FixedCacheLimits makeFixedCacheLimits()
{
    FixedCacheLimits limits{};
    for (int i = 0; i < kNumFixedSizeClasses; ++i)
        limits.ofClass[i] = fixedCacheLimitOfClass(i);
    return limits;
}
inline constexpr FixedCacheLimits kFixedCacheLimits = makeFixedCacheLimits();

// Report allocations and releases to the sampler of the collector entered on
// the calling thread (callers test the heap-profiling flag first).
void reportAllocationToProfiler(const void* address, size_t size);
void reportFreeToProfiler(const void* address, size_t size);

class FixedHeap {
public:
    FixedHeap() = default;
    // A heap that goes without destroy() only forgets the caches still on
    // its list: their threads set up new ones and never touch its blocks.
    ~FixedHeap();
    FixedHeap(const FixedHeap&) = delete;
    FixedHeap& operator=(const FixedHeap&) = delete;

    // Sets up the classes on the page heap.
    void init(GCHeap* heap);
    // The page heap's heap-profiling flag, copied here so that every
    // allocation tests it with one load.
    void setProfiling(bool on) { m_profiling.store(on, std::memory_order_relaxed); }

    // The process-wide fixed heap, or null.
    static FixedHeap* instance() { return s_instance.load(std::memory_order_acquire); }
    static void setInstance(FixedHeap* heap) { s_instance.store(heap, std::memory_order_release); }

    // Flags: kAllocZero, kAllocCanFail.
    void* alloc(size_t size, int flags = 0)
    {
        if (size > kLargestFixedItem) [[unlikely]]
            return allocLarge(size, flags);
        const int index = fixedSizeClassFor(size);
        FixedAlloc& sizeClass = m_allocs[index];
        FixedThreadCache& cache = fixedThreadCache();
        void* item;
        if (cache.active.load(std::memory_order_relaxed) == this) [[likely]] {
            FixedCacheBin& bin = cache.bins[index];
            item = bin.head;
            if (item) [[likely]] {
                bin.head = *static_cast<void**>(item);
                bin.count.store(bin.count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
            } else {
                item = refillCacheAndTake(bin, index, flags);
                if (!item)
                    return nullptr;
            }
            if (flags & kAllocZero)
                std::memset(item, 0, sizeClass.itemSize());
        } else {
            item = sizeClass.alloc(flags);
        }
        if (profilingOn() && item) [[unlikely]]
            reportAllocationToProfiler(item, sizeClass.itemSize());
        return item;
    }

    // count * size bytes; a product beyond 32 bits is too large.
    void* allocArray(size_t count, size_t size, int flags = 0);

    void free(void* item)
    {
        if (!item)
            return;
        if ((reinterpret_cast<uintptr_t>(item) & (kBlockSize - 1)) == 0) [[unlikely]] {
            freeLarge(item);
            return;
        }
        FixedAlloc* sizeClass = FixedAlloc::of(item);
        if (profilingOn()) [[unlikely]]
            reportFreeToProfiler(item, sizeClass->itemSize());
        FixedThreadCache& cache = fixedThreadCache();
        // Only items of this heap's own classes enter the cache.
        const uintptr_t offset = reinterpret_cast<uintptr_t>(sizeClass) - reinterpret_cast<uintptr_t>(m_allocs);
        if (cache.active.load(std::memory_order_relaxed) == this && offset < sizeof m_allocs) [[likely]] {
            const size_t index = offset / sizeof(FixedAlloc);
            FixedCacheBin& bin = cache.bins[index];
            *static_cast<void**>(item) = bin.head;
            bin.head = item;
            const uint32_t count = bin.count.load(std::memory_order_relaxed) + 1;
            bin.count.store(count, std::memory_order_relaxed);
            if (count > bin.limit) [[unlikely]]
                drainCache(bin, static_cast<int>(index), count / 2);
            return;
        }
        sizeClass->free(item);
    }

    void* allocLarge(size_t size, int flags);
    void freeLarge(void* item);

    // The usable size of an item of this heap.
    size_t size(const void* item);

    FixedAlloc& sizeClass(int index) { return m_allocs[index]; }
    size_t largePages() const { return m_largePages.load(std::memory_order_relaxed); }
    // Pages held by the classes and the large allocations.
    size_t totalPages();
    // Bytes of items in use plus the large allocations' pages.
    size_t bytesInUse();
    // Bytes of the items in use of the size classes.
    size_t itemBytesInUse();
    // Frees every block of every class; answers the bytes that were in use.
    // Every thread's cache of this heap, parked or not, goes back first, and
    // a cache on its way back from its thread is waited for.
    size_t destroy();

    // The calling thread starts (or, nested, keeps) using a cache in front of
    // the classes: its cache parked with this heap becomes active again
    // without a lock; otherwise a new one is set up (a cache parked with
    // another heap goes back there first). A thread whose cache is active in
    // another heap is left as it is.
    void attachThreadCache();
    // Ends one attachment; the last parks the cache with its items.
    void detachThreadCache();
    // Returns the calling thread's cache to the heap that holds it, parked or
    // active, whatever its nesting (the end of a thread).
    static void returnThreadCache();
    // Takes the items of every parked cache back to their classes; their
    // threads set up a new cache at their next entry. Answers the caches.
    size_t reclaimParkedCaches();
    // Gives back what the fixed heap holds beyond its items in use: the
    // parked caches and then the classes' spare blocks (memory pressure, the
    // end of a collection's sweep).
    void releaseFreeMemory();
    // Items of a class held in the threads' caches (parked ones included).
    size_t cachedItems(int index) const;
    // Caches on this heap's list, active or parked.
    size_t attachedThreadCaches() const;
    // Of those, the ones parked by threads outside the runtime.
    size_t parkedThreadCaches() const;

    // Gives the classes' spare empty blocks back to the page heap (those of
    // all classes but except).
    void releaseSpareBlocks(const FixedAlloc* except = nullptr);
    size_t spareBlocks() const;

private:
    bool profilingOn() const { return m_profiling.load(std::memory_order_relaxed); }
    void* refillCacheAndTake(FixedCacheBin& bin, int index, int flags);
    // Returns count items from the head of a bin to their class.
    void drainCache(FixedCacheBin& bin, int index, uint32_t count);
    using CacheLists = void* [kNumFixedSizeClasses];
    void attachThreadCacheSlow(FixedThreadCache& cache);
    // Under the cache list's lock: takes a cache's lists and takes it off
    // the list. A cache of another thread is taken only when it is parked,
    // or in any state when force is given (the heap's destruction).
    bool takeCacheLocked(FixedThreadCache& cache, CacheLists& lists, bool force);
    // Returns the taken lists to their classes.
    void returnCacheLists(const CacheLists& lists);
    // Returns lists taken by a thread other than the destroying one, which
    // destroy() waits for.
    void returnCacheListsCounted(const CacheLists& lists);

    static std::atomic<FixedHeap*> s_instance;

    GCHeap* m_heap = nullptr;
    FixedAlloc m_allocs[kNumFixedSizeClasses];
    SpinLock m_largeLock;
    std::atomic<size_t> m_largePages{0};
    std::atomic<bool> m_profiling{false};
    // The empty blocks the classes may keep between two releases.
    FixedAlloc::SpareBudget m_spareBudget;
    // The threads' caches held for this heap, active or parked (under a
    // process-wide lock, which a thread's exit takes too).
    FixedThreadCache* m_caches = nullptr;
    // Caches taken off the list whose items are still on their way back.
    std::atomic<uint32_t> m_returning{0};
};

// Fixed memory from the process-wide fixed heap.
void* fixedAlloc(size_t size);
void fixedFree(void* item);

}  // namespace Krgc
