#include "vm/gc/FixedHeap.h"

#include "vm/gc/GCHeap.h"

#include <cassert>

namespace Krgc {

std::atomic<FixedHeap*> FixedHeap::s_instance{nullptr};

void FixedHeap::init(GCHeap* heap)
{
    m_heap = heap;
    m_profiling.store(false, std::memory_order_relaxed);
    for (int i = 0; i < kNumFixedSizeClasses; ++i)
        m_allocs[i].init(heap, fixedItemSizeOfClass(i), true, &m_spareBudget);
    m_spareBudget.reset(kFixedSpareBlockPages);
    m_spareBudget.setReclaim(
        [](void* context, FixedAlloc* asking) { static_cast<FixedHeap*>(context)->releaseSpareBlocks(asking); },
        this);
    m_largeLock.reset();
    m_largePages.store(0, std::memory_order_relaxed);
}

void* FixedHeap::allocArray(size_t count, size_t size, int flags)
{
    const unsigned __int128 bytes = static_cast<unsigned __int128>(count) * size;
    if (bytes > UINT32_MAX)
        m_heap->abortObjectTooLarge();
    return alloc(static_cast<size_t>(bytes), flags);
}

void* FixedHeap::allocLarge(size_t size, int flags)
{
    if (size >= kLargestLargeRequest)
        m_heap->abortObjectTooLarge();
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
    SpinLockHolder holder(m_largeLock);
    m_largePages.fetch_add(pages, std::memory_order_relaxed);
    return item;
}

void FixedHeap::freeLarge(void* item)
{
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
    for (FixedAlloc& sizeClass : m_allocs)
        bytes += sizeClass.itemsInUse() * sizeClass.itemSize();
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

size_t FixedHeap::destroy()
{
    const size_t bytes = bytesInUse();
    for (FixedAlloc& sizeClass : m_allocs)
        sizeClass.freeAllBlocks();
    return bytes;
}

void* fixedAlloc(size_t size)
{
    FixedHeap* heap = FixedHeap::instance();
    assert(heap && "fixed memory needs the page heap");
    return heap->alloc(size, 0);
}

void fixedFree(void* item)
{
    FixedHeap* heap = FixedHeap::instance();
    assert(heap && "fixed memory needs the page heap");
    heap->free(item);
}

}  // namespace Krgc
