#include "vm/gc/FixedAlloc.h"

#include "vm/gc/GCHeap.h"

#include <cassert>

namespace Krgc {

namespace {

// Releases the class's lock at the end of a scope unless dismissed first
// (so also when the scope is left by an abort).
class UnlockOnUnwind {
public:
    explicit UnlockOnUnwind(BiasedSpinLock& lock) : m_lock(lock) {}
    ~UnlockOnUnwind()
    {
        if (m_armed)
            m_lock.unlock();
    }
    void dismiss() { m_armed = false; }

private:
    BiasedSpinLock& m_lock;
    bool m_armed = true;
};

}  // namespace

FixedAlloc::~FixedAlloc()
{
    if (m_firstBlock)
        freeAllBlocks();
}

void FixedAlloc::init(GCHeap* heap, size_t itemSize, bool isFixedAllocSafe, SpareBudget* spares)
{
    assert(itemSize >= kMinFixedItemSize && itemSize <= kLargestFixedItem);
    assert(itemSize % alignof(void*) == 0);
    m_heap = heap;
    m_itemSize = static_cast<uint32_t>(itemSize);
    m_itemsPerBlock = fixedItemsPerBlock(itemSize);
    m_firstBlock = m_lastBlock = m_firstFree = m_lastFreed = nullptr;
    m_numBlocks = 0;
    m_isFixedAllocSafe = isFixedAllocSafe;
    m_spareBlocks.store(0, std::memory_order_relaxed);
    m_spareBudget = spares;
    m_lock.reset();
}

void FixedAlloc::releaseOrKeepEmptyBlockAndUnlock(FixedBlock* block)
{
    if (!m_spareBudget) {
        releaseEmptyBlockAndUnlock(block);
        return;
    }
    if (m_spareBudget->take()) {
        setSpareBlocks(spareBlocks() + 1);
        m_lock.unlock();
        return;
    }
    releaseEmptyBlockAndUnlock(block);
    // Classes that emptied blocks earlier may sit on the whole budget while
    // this one needs it now.
    m_spareBudget->reclaimFor(this);
}

void FixedAlloc::reuseSpareBlock()
{
    // Only a spare can be empty with free items on the free-block list: a
    // new block takes its first item in the call that made it.
    setSpareBlocks(spareBlocks() - 1);
    m_spareBudget->giveBack();
}

size_t FixedAlloc::allocBatch(void*& list, size_t count, int flags)
{
    list = nullptr;
    m_lock.lock();
    void* item = takeItemLocked(flags);
    if (!item)
        return 0;
    list = item;
    size_t taken = 1;
    while (taken < count && (m_lastFreed || m_firstFree)) {
        void* next = takeItemLocked(flags);
        *static_cast<void**>(item) = next;
        item = next;
        ++taken;
    }
    m_lock.unlock();
    *static_cast<void**>(item) = nullptr;
    return taken;
}

void FixedAlloc::freeBatch(void* list)
{
    if (!list)
        return;
    m_lock.lock();
    do {
        void* item = list;
        // Read before the block's free list overwrites the item's first bytes.
        list = *static_cast<void**>(item);
        if (!putItemLocked(item)) [[unlikely]] {
            if (!list)
                return;
            m_lock.lock();
        }
    } while (list);
    m_lock.unlock();
}

void FixedAlloc::releaseSpareBlocks()
{
    m_lock.lock();
    while (spareBlocks()) {
        FixedBlock* block = m_firstFree;
        while (block && block->numAlloc != 0)
            block = block->nextFree();
        if (!block)
            break;
        setSpareBlocks(spareBlocks() - 1);
        m_spareBudget->giveBack();
        // The lock is let go around the page heap; the list is searched
        // afresh for the next one.
        freeBlock(block);
    }
    m_lock.unlock();
}

FixedBlock* FixedAlloc::refill(int flags)
{
    const bool mayFail = flags & kAllocCanFail;
    createBlock(mayFail);
    if (m_firstFree)
        return m_firstFree;
    m_lock.unlock();
    if (!mayFail) {
        // The page heap aborts by itself when it cannot give a page.
        m_heap->abortInconsistentState("Failed to abort");
    }
    return nullptr;
}

bool FixedAlloc::createBlock(bool mayFail)
{
    const int flags = GCHeap::kExpand | (mayFail ? GCHeap::kCanFail : 0);
    void* page;
    if (m_isFixedAllocSafe) {
        m_lock.unlock();
        page = m_heap->alloc(1, flags);
        m_lock.lock();
    } else {
        UnlockOnUnwind unlockOnAbort(m_lock);
        page = m_heap->alloc(1, flags);
        unlockOnAbort.dismiss();
    }
    if (!page)
        return false;

    // Counted only once the page is there, so that a failed attempt does not
    // leave a block that does not exist in the count.
    ++m_numBlocks;
    auto* block = static_cast<FixedBlock*>(page);
    block->alloc = this;
    block->firstFreeOffset = 0;
    block->setNextItem(block->items());
    block->numAlloc = 0;
    block->size = static_cast<uint16_t>(m_itemSize);

    block->setNext(nullptr);
    block->setPrev(m_lastBlock);
    if (m_lastBlock)
        m_lastBlock->setNext(block);
    else
        m_firstBlock = block;
    m_lastBlock = block;

    linkFreeBlock(block);
    return true;
}

void FixedAlloc::unlinkBlock(FixedBlock* block)
{
    --m_numBlocks;
    if (m_lastFreed == block)
        m_lastFreed = nullptr;
    FixedBlock* next = block->next();
    FixedBlock* prev = block->prev();
    if (prev)
        prev->setNext(next);
    else
        m_firstBlock = next;
    if (next)
        next->setPrev(prev);
    else
        m_lastBlock = prev;

    unlinkFromFreeList(block);
    block->setNext(nullptr);
    block->setPrev(nullptr);
}

void FixedAlloc::unlinkFromFreeList(FixedBlock* block)
{
    FixedBlock* nextFree = block->nextFree();
    FixedBlock* prevFree = block->prevFree();
    if (prevFree)
        prevFree->setNextFree(nextFree);
    else if (m_firstFree == block)
        m_firstFree = nextFree;
    if (nextFree)
        nextFree->setPrevFree(prevFree);
    block->setNextFree(nullptr);
    block->setPrevFree(nullptr);
}

void FixedAlloc::releasePage(FixedBlock* block)
{
    m_heap->free(block, false, true);
}

void FixedAlloc::freeBlock(FixedBlock* block)
{
    unlinkBlock(block);
    if (m_isFixedAllocSafe) {
        m_lock.unlock();
        releasePage(block);
        m_lock.lock();
        return;
    }
    UnlockOnUnwind unlockOnAbort(m_lock);
    releasePage(block);
    unlockOnAbort.dismiss();
}

void FixedAlloc::releaseEmptyBlockAndUnlock(FixedBlock* block)
{
    unlinkBlock(block);
    if (m_isFixedAllocSafe) {
        m_lock.unlock();
        releasePage(block);
        return;
    }
    // The lock is held across the call and released at the end, also when
    // the call aborts.
    UnlockOnUnwind unlockAtEnd(m_lock);
    releasePage(block);
}

void FixedAlloc::freeAllBlocks()
{
    // No holder here: an abort while a page goes back leaves the lock
    // released already (freeBlock sees to it).
    m_lock.lock();
    while (m_firstBlock)
        freeBlock(m_firstBlock);
    if (m_spareBudget) {
        for (; spareBlocks(); setSpareBlocks(spareBlocks() - 1))
            m_spareBudget->giveBack();
    }
    m_lock.unlock();
}

size_t FixedAlloc::itemsInUse()
{
    m_lock.lock();
    size_t items = 0;
    for (FixedBlock* block = m_firstBlock; block; block = block->next())
        items += block->numAlloc;
    m_lock.unlock();
    return items;
}

}  // namespace Krgc
