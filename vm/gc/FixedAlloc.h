// One fixed-size class: equal items carved out of pages of the page heap.
// Blocks with free items are kept on a list of their own so that allocation
// takes the first of them without searching. All operations run under the
// class's spin lock; a "safe" class releases it while it takes a page from, or
// gives one to, the page heap.
//
// A block whose last item comes back goes back to the page heap, unless the
// class draws on a budget of spare blocks (the fixed heap's classes share
// one): then it stays, empty, for the next allocations, as long as the budget
// lasts. Classes of large items hold two items a page, and a batch of them
// would otherwise take and give back a page for every other item. The fixed
// heap gives its spare blocks back at the end of every collection and
// whenever the page heap needs memory.
#pragma once

#include "vm/gc/AllocFlags.h"
#include "vm/gc/FixedBlock.h"
#include "vm/gc/BiasedSpinLock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Krgc {

class GCHeap;

class FixedAlloc {
public:
    FixedAlloc() = default;
    // A class of its own for one item size.
    FixedAlloc(GCHeap* heap, size_t itemSize, bool isFixedAllocSafe) { init(heap, itemSize, isFixedAllocSafe); }

    // Pages a class may keep as spare empty blocks; shared by the classes
    // that draw on it.
    class SpareBudget {
    public:
        explicit SpareBudget(size_t pages = 0) : m_pages(pages) {}
        void reset(size_t pages) { m_pages.store(pages, std::memory_order_relaxed); }
        bool take()
        {
            size_t pages = m_pages.load(std::memory_order_relaxed);
            while (pages && !m_pages.compare_exchange_weak(pages, pages - 1, std::memory_order_relaxed)) {
            }
            return pages != 0;
        }
        void giveBack() { m_pages.fetch_add(1, std::memory_order_relaxed); }
        size_t pages() const { return m_pages.load(std::memory_order_relaxed); }

    private:
        std::atomic<size_t> m_pages;
    };
    ~FixedAlloc();
    FixedAlloc(const FixedAlloc&) = delete;
    FixedAlloc& operator=(const FixedAlloc&) = delete;

    // spares: the budget of spare blocks the class draws on (none: every
    // empty block goes back at once).
    void init(GCHeap* heap, size_t itemSize, bool isFixedAllocSafe, SpareBudget* spares = nullptr);

    // An item, or null when memory is short and kAllocCanFail is given;
    // kAllocZero clears it.
    void* alloc(int flags = 0)
    {
        m_lock.lock();
        FixedBlock* block = m_firstFree;
        if (!block) [[unlikely]] {
            block = refill(flags);
            if (!block)
                return nullptr;
        }
        void* item = block->firstFree();
        const uint32_t inUse = block->numAlloc + 1u;
        if (inUse == 1 && m_spareBlocks) [[unlikely]]
            reuseSpareBlock();
        if (item) {
            block->setFirstFree(*static_cast<void**>(item));
        } else {
            item = block->nextItem();
            block->setNextItem(inUse == m_itemsPerBlock ? nullptr : block->nextItem() + m_itemSize);
        }
        block->numAlloc = static_cast<uint16_t>(inUse);
        if (inUse == m_itemsPerBlock)
            unlinkFullBlock(block);
        m_lock.unlock();
        if (flags & kAllocZero)
            std::memset(item, 0, m_itemSize);
        return item;
    }

    // Returns an item of this class; a block whose last item comes back goes
    // back to the page heap.
    void free(void* item)
    {
        FixedBlock* block = FixedBlock::of(item);
        m_lock.lock();
        const bool wasFull = block->numAlloc == m_itemsPerBlock;
        *static_cast<void**>(item) = block->firstFree();
        block->setFirstFree(item);
        if (wasFull)
            linkFreeBlock(block);
        if (--block->numAlloc == 0) [[unlikely]] {
            if (keepSpareBlock()) {
                m_lock.unlock();
                return;
            }
            releaseEmptyBlockAndUnlock(block);
            return;
        }
        m_lock.unlock();
    }

    // Gives every spare block back to the page heap.
    void releaseSpareBlocks();
    size_t spareBlocks() const { return m_spareBlocks; }

    // Under the class's lock: adds a block (false when no page could be had).
    bool createBlock(bool mayFail);
    // Under the class's lock: gives a block's page back to the page heap.
    void freeBlock(FixedBlock* block);
    void freeAllBlocks();

    static FixedAlloc* of(const void* item) { return FixedBlock::of(item)->alloc; }

    size_t itemSize() const { return m_itemSize; }
    uint32_t itemsPerBlock() const { return m_itemsPerBlock; }
    size_t numBlocks() const { return m_numBlocks; }
    bool isFixedAllocSafe() const { return m_isFixedAllocSafe; }
    // Items in use over all blocks (under the lock).
    size_t itemsInUse();
    FixedBlock* firstBlock() const { return m_firstBlock; }
    FixedBlock* firstFreeBlock() const { return m_firstFree; }

private:
    FixedBlock* refill(int flags);
    void unlinkFullBlock(FixedBlock* block)
    {
        m_firstFree = block->nextFree();
        if (m_firstFree)
            m_firstFree->setPrevFree(nullptr);
        block->setNextFree(nullptr);
        block->setPrevFree(nullptr);
    }
    void linkFreeBlock(FixedBlock* block)
    {
        block->setPrevFree(nullptr);
        block->setNextFree(m_firstFree);
        if (m_firstFree)
            m_firstFree->setPrevFree(block);
        m_firstFree = block;
    }
    void unlinkBlock(FixedBlock* block);
    // Under the lock: an empty block stays as a spare when the budget allows.
    bool keepSpareBlock();
    // Under the lock: a spare block takes an item again.
    void reuseSpareBlock();
    void releaseEmptyBlockAndUnlock(FixedBlock* block);
    void releasePage(FixedBlock* block);

    GCHeap* m_heap = nullptr;
    uint32_t m_itemsPerBlock = 0;
    uint32_t m_itemSize = 0;
    FixedBlock* m_firstBlock = nullptr;
    FixedBlock* m_lastBlock = nullptr;
    FixedBlock* m_firstFree = nullptr;
    size_t m_numBlocks = 0;
    bool m_isFixedAllocSafe = true;
    // Empty blocks kept for reuse, and the budget they were drawn from.
    uint32_t m_spareBlocks = 0;
    SpareBudget* m_spareBudget = nullptr;
    BiasedSpinLock m_lock;
};

}  // namespace Krgc
