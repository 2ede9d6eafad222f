// Non-collected records of the runtime: 41 fixed-size classes for requests up
// to 2032 bytes and whole page runs for larger ones. The fixed heap lives
// inside the page heap and is published with it.
#pragma once

#include "vm/gc/AllocFlags.h"
#include "vm/gc/FixedAlloc.h"
#include "vm/gc/FixedSizeClasses.h"
#include "vm/gc/GCLayout.h"
#include "vm/gc/SpinLock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Krgc {

class GCHeap;

// Report allocations and releases to the sampler of the collector entered on
// the calling thread (callers test the heap-profiling flag first).
void reportAllocationToProfiler(const void* address, size_t size);
void reportFreeToProfiler(const void* address, size_t size);

class FixedHeap {
public:
    FixedHeap() = default;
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
        FixedAlloc& sizeClass = m_allocs[fixedSizeClassFor(size)];
        void* item = sizeClass.alloc(flags);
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
    size_t destroy();

    // Gives the classes' spare empty blocks back to the page heap (those of
    // all classes but except).
    void releaseSpareBlocks(const FixedAlloc* except = nullptr);
    size_t spareBlocks() const;

private:
    bool profilingOn() const { return m_profiling.load(std::memory_order_relaxed); }

    static std::atomic<FixedHeap*> s_instance;

    GCHeap* m_heap = nullptr;
    FixedAlloc m_allocs[kNumFixedSizeClasses];
    SpinLock m_largeLock;
    std::atomic<size_t> m_largePages{0};
    std::atomic<bool> m_profiling{false};
    // The empty blocks the classes may keep between two releases.
    FixedAlloc::SpareBudget m_spareBudget;
};

// Fixed memory from the process-wide fixed heap.
void* fixedAlloc(size_t size);
void fixedFree(void* item);

}  // namespace Krgc
