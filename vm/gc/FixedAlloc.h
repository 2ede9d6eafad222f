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

// Aligned to two cache lines: the classes' locks never share a line, and a
// thread cache finds an item's class index from its record with a shift.
class alignas(128) FixedAlloc {
public:
    FixedAlloc() = default;
    // A class of its own for one item size.
    FixedAlloc(GCHeap* heap, size_t itemSize, bool isFixedAllocSafe) { init(heap, itemSize, isFixedAllocSafe); }

    // Pages a class may keep as spare empty blocks; shared by the classes
    // that draw on it.
    class SpareBudget {
    public:
        // Gives back the spare blocks of the classes other than the one named,
        // so that it can keep its own.
        using Reclaim = void (*)(void* context, FixedAlloc* asking);

        explicit SpareBudget(size_t pages = 0) : m_pages(pages) {}
        void reset(size_t pages) { m_pages.store(pages, std::memory_order_relaxed); }
        void setReclaim(Reclaim reclaim, void* context)
        {
            m_reclaim = reclaim;
            m_context = context;
        }
        // Called by a class that found the budget spent.
        void reclaimFor(FixedAlloc* asking)
        {
            if (m_reclaim)
                m_reclaim(m_context, asking);
        }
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
        Reclaim m_reclaim = nullptr;
        void* m_context = nullptr;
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
        void* item = takeItemLocked(flags);
        if (!item) [[unlikely]]
            return nullptr;
        m_lock.unlock();
        if (flags & kAllocZero)
            std::memset(item, 0, m_itemSize);
        return item;
    }

    // Returns an item of this class; a block whose last item comes back goes
    // back to the page heap.
    void free(void* item)
    {
        m_lock.lock();
        if (putItemLocked(item)) [[likely]]
            m_lock.unlock();
    }

    // Up to count (at least 1) items under one hold of the lock, linked
    // through their first word into list (the last link null); answers how
    // many. Only the first item may make a new block: the rest come from
    // blocks that have free items. 0 only when memory is short and
    // kAllocCanFail is given. The items are not cleared.
    size_t allocBatch(void*& list, size_t count, int flags = 0);
    // Returns the items of a list linked through their first word (the last
    // link null) under one hold of the lock, as free does one by one.
    void freeBatch(void* list);

    // Gives every spare block back to the page heap.
    void releaseSpareBlocks();
    // Changed under the lock; read without it by the fixed heap.
    size_t spareBlocks() const { return m_spareBlocks.load(std::memory_order_relaxed); }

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
    // Under the lock: the next item of the class (the item freed last, still
    // in the processor's cache, first). Null, with the lock released, when
    // no block could be made.
    void* takeItemLocked(int flags)
    {
        // The item freed last goes out first; its block holds at least that
        // one free item.
        FixedBlock* block = m_lastFreed;
        if (block) {
            m_lastFreed = nullptr;
        } else {
            block = m_firstFree;
            if (!block) [[unlikely]] {
                block = refill(flags);
                if (!block)
                    return nullptr;
            }
        }
        const uint32_t inUse = block->numAlloc + 1u;
        // An empty block that has free items is a spare (its items were all
        // freed); a new block has none yet. The two can both be on the list
        // when another thread kept a spare while this one let the lock go to
        // make a new block.
        if (inUse == 1 && block->firstFreeOffset && spareBlocks()) [[unlikely]]
            reuseSpareBlock();
        void* item;
        if (block->firstFreeOffset) [[likely]] {
            item = block->popFree();
        } else {
            item = block->nextItem();
            block->setNextItem(inUse == m_itemsPerBlock ? nullptr : block->nextItem() + m_itemSize);
        }
        block->numAlloc = static_cast<uint16_t>(inUse);
        if (inUse == m_itemsPerBlock)
            unlinkFullBlock(block);
        return item;
    }
    // Under the lock: puts an item back on its block's free list. Answers
    // false when the block became empty and was kept or released: the lock
    // is released then.
    bool putItemLocked(void* item)
    {
        FixedBlock* block = FixedBlock::of(item);
        const bool wasFull = block->numAlloc == m_itemsPerBlock;
        block->pushFree(item);
        if (wasFull)
            linkFreeBlock(block);
        if (--block->numAlloc == 0) [[unlikely]] {
            m_lastFreed = nullptr;
            releaseOrKeepEmptyBlockAndUnlock(block);
            return false;
        }
        m_lastFreed = block;
        return true;
    }
    FixedBlock* refill(int flags);
    // Takes a block that has just filled up off the free-block list. It is
    // mostly the head: the first block with free items, or the block the
    // last free found full and linked there (unless a new block was linked
    // in front of it while the lock was let go around the page heap).
    void unlinkFullBlock(FixedBlock* block)
    {
        if (block != m_firstFree) [[unlikely]] {
            unlinkFromFreeList(block);
            return;
        }
        m_firstFree = block->nextFree();
        if (m_firstFree)
            m_firstFree->prevFreeDistance = 0;
        block->nextFreeDistance = 0;
    }
    void linkFreeBlock(FixedBlock* block)
    {
        block->prevFreeDistance = 0;
        if (FixedBlock* head = m_firstFree) {
            block->setNextFree(head);
            head->setPrevFree(block);
        } else {
            block->nextFreeDistance = 0;
        }
        m_firstFree = block;
    }
    void unlinkBlock(FixedBlock* block);
    void unlinkFromFreeList(FixedBlock* block);
    // Under the lock, which it releases: an empty block stays as a spare when
    // the budget allows, else goes back to the page heap; a spent budget is
    // then won back from the other classes' spares.
    void releaseOrKeepEmptyBlockAndUnlock(FixedBlock* block);
    void setSpareBlocks(size_t blocks) { m_spareBlocks.store(static_cast<uint32_t>(blocks), std::memory_order_relaxed); }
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
    // The block of the item freed last while that item is still free, so
    // that the next allocation takes the item while it is in the cache; the
    // blocks with free items otherwise go out in list order. Only a block
    // that keeps items in use, and cleared when a block leaves the class.
    FixedBlock* m_lastFreed = nullptr;
    size_t m_numBlocks = 0;
    bool m_isFixedAllocSafe = true;
    // Empty blocks kept for reuse, and the budget they were drawn from.
    std::atomic<uint32_t> m_spareBlocks{0};
    SpareBudget* m_spareBudget = nullptr;
    BiasedSpinLock m_lock;
};

static_assert(sizeof(FixedAlloc) == 128, "a class record fills two cache lines exactly");

}  // namespace Krgc
