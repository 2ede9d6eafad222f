// One fixed-size class: equal items carved out of pages of the page heap.
// Blocks with free items are kept on a list of their own so that allocation
// takes the first of them without searching. All operations run under the
// class's spin lock; a "safe" class releases it while it takes a page from, or
// gives one to, the page heap.
#pragma once

#include "vm/gc/AllocFlags.h"
#include "vm/gc/FixedBlock.h"
#include "vm/gc/BiasedSpinLock.h"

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
    ~FixedAlloc();
    FixedAlloc(const FixedAlloc&) = delete;
    FixedAlloc& operator=(const FixedAlloc&) = delete;

    void init(GCHeap* heap, size_t itemSize, bool isFixedAllocSafe);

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
        void* item = block->firstFree;
        const uint32_t inUse = block->numAlloc + 1u;
        if (item) {
            block->firstFree = *static_cast<void**>(item);
        } else {
            item = block->nextItem;
            block->nextItem = inUse == m_itemsPerBlock ? nullptr : block->nextItem + m_itemSize;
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
        *static_cast<void**>(item) = block->firstFree;
        block->firstFree = item;
        if (wasFull)
            linkFreeBlock(block);
        if (--block->numAlloc == 0) [[unlikely]] {
            releaseEmptyBlockAndUnlock(block);
            return;
        }
        m_lock.unlock();
    }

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
        m_firstFree = block->nextFree;
        if (m_firstFree)
            m_firstFree->prevFree = nullptr;
        block->nextFree = block->prevFree = nullptr;
    }
    void linkFreeBlock(FixedBlock* block)
    {
        block->prevFree = nullptr;
        block->nextFree = m_firstFree;
        if (m_firstFree)
            m_firstFree->prevFree = block;
        m_firstFree = block;
    }
    void unlinkBlock(FixedBlock* block);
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
    BiasedSpinLock m_lock;
};

}  // namespace Krgc
