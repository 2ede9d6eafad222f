#include "vm/gc/GCAlloc.h"

#include "vm/gc/GC.h"
#include "vm/gc/IntrusiveList.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Krgc {

namespace {

void* itemLink(void* item)
{
    return *static_cast<void**>(item);
}

void setItemLink(void* item, void* next)
{
    *static_cast<void**>(item) = next;
}

}  // namespace

GCAlloc::GCAlloc(GC* gc, int sizeClass, bool scanned, bool counted)
    : m_budget(&gc->policy().remainingMinorBudget),
      m_marking(gc->markingFlag()),
      m_profiling(gc->heap()->heapProfilingFlag()),
      m_creditAfterSweep(&gc->policy().creditAfterSweep),
      m_itemSize(static_cast<uint32_t>(kSizeClasses[sizeClass])),
      m_counted(counted),
      m_heap(gc->heap()),
      m_itemsPerBlock(itemsPerSmallBlock(static_cast<size_t>(kSizeClasses[sizeClass]))),
      m_numBits(stateByteCount(m_itemSize)),
      m_sizeClass(sizeClass),
      m_scanned(scanned),
      m_sizeShift(sizeShiftOf(m_itemSize)),
      m_multiple(itemIndexReciprocal(m_itemSize).multiple),
      m_shift(itemIndexReciprocal(m_itemSize).shift),
      m_gc(gc),
      m_finishing(gc->finishingFlag())
{
    assert(m_itemSize % kObjectAlignment == 0);
    // Plain blocks keep their state bytes apart from their items, so that
    // marking does not touch pages that are never scanned.
    m_bitsInPage = (scanned || counted) && kSmallBlockUsableBytes - m_itemsPerBlock * m_itemSize >= m_numBits;
    obtainFastListBudget();
}

GCAlloc::~GCAlloc()
{
    flushFastList();
    while (m_firstBlock)
        releaseBlock(m_firstBlock);
}

void GCAlloc::budgetExhausted()
{
    m_gc->allocationBudgetExhausted();
}

void GCAlloc::obtainFastListBudget()
{
    const int64_t unit = int64_t{m_itemsPerBlock} * m_itemSize;
    int64_t& budget = m_gc->fastListBudget();
    // The budget of all allocators together exceeds what they can keep at one
    // unit each, so at most one round of victims is needed.
    for (int round = 0; budget <= unit && round < kNumSmallAllocators; ++round)
        m_gc->flushNextVictim();
    budget -= unit;
    m_fastBudgetSpare += static_cast<int32_t>(m_itemsPerBlock);
    m_fastBudgetObtained += static_cast<int32_t>(m_itemsPerBlock);
}

using FreeBlockList = IntrusiveList<SmallBlock, &SmallBlock::nextFree, &SmallBlock::prevFree>;

void GCAlloc::linkFree(SmallBlock* block)
{
    FreeBlockList::linkAtHead(m_firstFree, block);
}

void GCAlloc::unlinkFree(SmallBlock* block)
{
    // The pending-sweep list shares the links.
    FreeBlockList::unlink(block->isPendingSweep() ? m_firstPending : m_firstFree, block);
}

void* GCAlloc::allocSlow(int flags)
{
    bool budgetObtained = false;
    SmallBlock* block;
    for (;;) {
        while (!m_firstFree) {
            if (m_firstPending && !m_gc->isFinishing()) {
                sweepBlock(m_firstPending);
                continue;
            }
            if (!createBlock(flags & GC::kCanFail))
                return nullptr;
        }
        block = m_firstFree;
        if (budgetObtained || fastListBudgetRemaining() >= block->numFree)
            break;
        // Obtaining budget may flush this allocator's own (empty) fast list,
        // which releases wholly free blocks: look at the free blocks again.
        budgetObtained = true;
        obtainFastListBudget();
    }

    assert(!m_fastList);
    if (block->numFree == static_cast<int16_t>(m_itemsPerBlock))
        --m_whollyFreeBlocks;
    m_fastList = block->firstFree;
    m_fastBudgetSpare -= block->numFree;
    m_freeInBlocks -= static_cast<size_t>(block->numFree);
    block->numFree = 0;
    block->firstFree = nullptr;
    unlinkFree(block);

    void* item = popFastList(flags);
    if (m_gc->isFinishing() || m_gc->isGreedy()) {
        // A block that has not had this cycle's finalise pass yet would take
        // the new item for dead: it is born marked.
        if (m_gc->isFinishing() && (block->parity & 1) != m_gc->sweepParity())
            *block->stateByte(item) |= kItemMarked;
        flushFastList();
    }
    return item;
}

uint8_t* GCAlloc::takeStateBytes()
{
    return m_gc->takeStateBytes(m_sizeClass, m_numBits);
}

bool GCAlloc::createBlock(bool mayFail)
{
    uint8_t* bits = nullptr;
    if (!m_bitsInPage)
        bits = takeStateBytes();

    int pageFlags = GCHeap::kExpand | GCHeap::kZero;
    if (mayFail)
        pageFlags |= GCHeap::kCanFail;
    auto* block = static_cast<SmallBlock*>(m_heap->alloc(1, pageFlags));
    if (!block) {
        if (bits)
            m_gc->giveBackStateBytes(m_sizeClass, bits, m_numBits);
        return false;
    }

    m_gc->recordBlockPages(block, 1, kPageSmallBlock);
    m_itemCapacity += m_itemsPerBlock;
    ++m_numBlocks;

    block->gc = m_gc;
    block->alloc = this;
    block->next = nullptr;
    block->bits = m_bitsInPage ? reinterpret_cast<uint8_t*>(block) + sizeof(SmallBlock) : bits;
    block->size = m_itemSize;
    block->sizeShift = static_cast<uint8_t>(m_sizeShift);
    block->containsPointers = m_scanned;
    block->rcobject = m_counted;
    block->flags = 0;
    block->indexMultiple = m_multiple;
    block->indexShift = m_shift;
    const uint8_t parity = m_gc->sweepParity();
    block->parity = m_gc->isFinishing() && m_finalizedThisCycle ? parity : (parity ^ 1);
    block->items = reinterpret_cast<char*>(block) + kBlockSize - size_t{m_itemsPerBlock} * m_itemSize;

    block->prev = m_lastBlock;
    if (m_lastBlock)
        m_lastBlock->next = block;
    else
        m_firstBlock = block;
    m_lastBlock = block;
    block->prevFree = block->nextFree = nullptr;
    linkFree(block);

    // Thread the items in address order.
    char* item = block->items;
    for (uint32_t i = 0; i + 1 < m_itemsPerBlock; ++i, item += m_itemSize)
        setItemLink(item, item + m_itemSize);
    setItemLink(item, nullptr);
    block->firstFree = block->items;
    block->numFree = static_cast<int16_t>(m_itemsPerBlock);
    m_freeInBlocks += m_itemsPerBlock;
    ++m_whollyFreeBlocks;
    std::memset(block->bits, kItemFree, m_numBits);
    return true;
}

void GCAlloc::flushFastList()
{
    const auto perBlock = static_cast<int32_t>(m_itemsPerBlock);
    void* item = m_fastList;
    m_fastList = nullptr;
    while (item) {
        void* next = itemLink(item);
        SmallBlock* block = SmallBlock::of(item);
        if (block->numFree == 0)
            linkFree(block);
        if (++block->numFree == perBlock)
            ++m_whollyFreeBlocks;
        ++m_freeInBlocks;
        setItemLink(item, block->firstFree);
        block->firstFree = item;
        item = next;
    }

    if (m_fastBudgetObtained > perBlock) {
        m_gc->fastListBudget() += int64_t{m_fastBudgetObtained - perBlock} * m_itemSize;
        m_fastBudgetObtained = perBlock;
    }
    m_fastBudgetSpare = m_fastBudgetObtained - 1;

    // Wholly free blocks go back to the page heap, from the first free block
    // on along the list of all blocks. Without a wholly free block the walk
    // would release nothing.
    if (m_inFinalizePass || m_whollyFreeBlocks == 0)
        return;
    for (SmallBlock* block = m_firstFree; block;) {
        SmallBlock* next = block->nextBlock();
        if (block->numFree == perBlock && !block->isPendingSweep())
            releaseBlock(block);
        block = next;
    }
}

void GCAlloc::freeSlow(void* item)
{
    SmallBlock* block = SmallBlock::of(item);
    uint8_t* state = block->stateByte(item);
    assert((*state & kItemMarkBits) != kItemFree && "double free");
    if (m_gc->isMarking() && (m_gc->isFinishing() || (*state & kItemQueued))) {
        // The marker may still look at the object: it stays allocated until a
        // sweep finds it dead, without its destructor.
        *state &= static_cast<uint8_t>(~kItemFinalize);
        if (*state & kItemHasWeakRef)
            m_gc->clearWeakRef(item, true);
        return;
    }
    if (m_heap->isHeapProfilingOn()) [[unlikely]]
        reportFreeToProfiler(item, m_itemSize);
    // Free; the weak-reference bit stays until the reference is cleared.
    *state = static_cast<uint8_t>(kItemFree | (*state & kItemHasWeakRef));

    if (block->flags != 0) {
        freeToPendingBlock(block, item);
        return;
    }
    if (!m_counted)
        std::memset(item, 0, m_itemSize);
    setItemLink(item, m_fastList);
    m_fastList = item;
    creditBudget(m_gc->isMarking());
    if (--m_fastBudgetSpare < 0)
        obtainFastListBudget();
}

#if KRGC_DEBUG_CHECKS
void GCAlloc::reportCountedFreeOfUncountedItem(const void* item)
{
    std::fprintf(stderr, "a counted free of %p, an item of an allocator that is not counted\n", item);
    std::abort();
}
#endif

void GCAlloc::freeToPendingBlock(SmallBlock* block, void* item)
{
    uint8_t* state = block->stateByte(item);
    if (*state & kItemHasWeakRef)
        m_gc->clearWeakRef(item, true);
    if (!m_counted)
        std::memset(item, 0, m_itemSize);
    if (block->isPendingSweep()) {
        setItemLink(item, block->firstFree);
        block->firstFree = item;
        if (++block->numFree == static_cast<int16_t>(m_itemsPerBlock))
            ++m_whollyFreeBlocks;
        ++m_freeInBlocks;
        void* fastList = m_fastList;
        m_fastList = nullptr;
        sweepBlock(block);
        m_fastList = fastList;
        return;
    }
    setItemLink(item, m_fastList);
    m_fastList = item;
    if (--m_fastBudgetSpare < 0)
        obtainFastListBudget();
}

void GCAlloc::removeBlock(SmallBlock* block)
{
    m_itemCapacity -= m_itemsPerBlock;
    m_freeInBlocks -= static_cast<size_t>(block->numFree);
    if (block->numFree == static_cast<int16_t>(m_itemsPerBlock))
        --m_whollyFreeBlocks;
    --m_numBlocks;
    if (block->prev)
        block->prev->next = block->next;
    else
        m_firstBlock = block->nextBlock();
    if (block->next)
        block->nextBlock()->prev = block->prev;
    else
        m_lastBlock = block->prev;
    block->next = nullptr;
    block->prev = nullptr;
    unlinkFree(block);
}

void GCAlloc::releaseBlock(SmallBlock* block)
{
    // Items of plain and scanned allocators are cleared when they are freed
    // and were zero when the block was made: a block whose every item is
    // free holds nothing but their links, its state bytes and its header.
    // Counted items keep what their destructor left.
    const bool itemsCleared = !m_counted && block->numFree == static_cast<int16_t>(m_itemsPerBlock);
    removeBlock(block);
    m_gc->releaseSmallBlockPage(block, itemsCleared);
}

void GCAlloc::finalize()
{
    m_finalizedThisCycle = true;
    // Destructors may allocate from this allocator: blocks created meanwhile
    // are appended after the last one and are not part of the pass, and no
    // block is released under the pass's feet.
    m_inFinalizePass = true;
    const uint8_t parity = m_gc->sweepParity();
    const bool profiling = m_heap->isHeapProfilingOn();
    SmallBlock* last = m_lastBlock;
    if (m_firstBlock)
        prefetchBlock(m_firstBlock);
    for (SmallBlock* block = m_firstBlock; block;) {
        SmallBlock* next = block == last ? nullptr : block->nextBlock();
        // The blocks are scattered over the heap: while this block's items
        // are visited, the next one's state bytes and the header after it
        // come in.
        if (next) {
            __builtin_prefetch(next->bits);
            __builtin_prefetch(next->bits + 64);
            if (next != last && next->next)
                prefetchBlock(next->nextBlock());
        }
        // A block with free items leaves the free-block list for its pass, so
        // that a destructor cannot take an item from it behind the count of
        // its live items. An abort in a destructor finds it here.
        const bool wasFree = !block->isPendingSweep() && block->numFree > 0;
        if (wasFree)
            unlinkFree(block);
        m_finalizingBlock = block;
        m_finalizingBlockWasFree = wasFree;

        uint32_t live = 0;
        block->forEachItem([&](char* item, uint8_t* state) {
            const uint8_t markBits = *state & kItemMarkBits;
            if (markBits == kItemMarked) {
                ++live;
                return;
            }
            if (markBits == kItemFree)
                return;
            if (profiling)
                reportFreeToProfiler(item, m_itemSize);
            // Most dead items have neither a destructor to run nor a weak
            // reference: they need no call.
            if (*state & (kItemFinalize | kItemHasWeakRef))
                m_gc->finalizeDeadObject(item, state);
        });
        m_finalizingBlock = nullptr;

        bool relink = wasFree;
        if (live == 0) {
            removeBlock(block);
            m_gc->pushEmptyBlock(block);
            relink = false;
        } else if (live == m_itemsPerBlock - static_cast<uint32_t>(block->numFree)) {
            clearBlockMarks(block);
        } else {
            if (!block->isPendingSweep()) {
                FreeBlockList::linkAtHead(m_firstPending, block);
                block->flags |= SmallBlock::kPendingSweep;
            }
            relink = false;
        }
        if (live != 0)
            block->parity = parity;
        if (relink)
            linkFree(block);
        block = next;
    }
    m_inFinalizePass = false;
}

void GCAlloc::prefetchBlock(const SmallBlock* block)
{
    __builtin_prefetch(block);
}

void GCAlloc::abandonFinalizePass()
{
    if (SmallBlock* block = m_finalizingBlock; block && m_finalizingBlockWasFree && block->numFree > 0)
        linkFree(block);
    m_finalizingBlock = nullptr;
    m_finalizingBlockWasFree = false;
    m_inFinalizePass = false;
    m_finalizedThisCycle = false;
}

void GCAlloc::clearBlockMarks(SmallBlock* block)
{
    // Eight state bytes at a time: the mark and queued bits of every byte are
    // cleared, except in the bytes of free items (both bits set), which stay
    // free. Free items are never touched, so their memory is not read.
    constexpr uint64_t kClearMarks = 0xFCFCFCFCFCFCFCFCull;
    constexpr uint64_t kLowBits = 0x0101010101010101ull;
    static_assert(uint8_t(kClearMarks) == uint8_t(~kItemMarkBits));
    static_assert(kItemFree == 3 && kItemMarked == 1);
    auto* words = reinterpret_cast<uint64_t*>(block->bits);
    for (uint32_t i = 0; i < m_numBits / sizeof(uint64_t); ++i) {
        const uint64_t word = words[i];
        const uint64_t free = word & (word >> 1) & kLowBits;
        words[i] = (word & kClearMarks) | (free * kItemFree);
    }
}

bool GCAlloc::sweepBlock(SmallBlock* block)
{
    assert(block->isPendingSweep());
    unlinkFree(block);
    block->flags &= static_cast<uint8_t>(~SmallBlock::kPendingSweep);

    int16_t numFree = block->numFree;
    void* firstFree = block->firstFree;
    block->forEachItem([&](char* item, uint8_t* state) {
        const uint8_t markBits = *state & kItemMarkBits;
        if (markBits == kItemFree)
            return;
        if (markBits != 0) {
            *state &= static_cast<uint8_t>(~kItemMarkBits);
            return;
        }
        ++numFree;
        *state = kItemFree;
        if (!m_counted)
            std::memset(item, 0, m_itemSize);
        setItemLink(item, firstFree);
        firstFree = item;
    });
    if (numFree == static_cast<int16_t>(m_itemsPerBlock) && block->numFree != numFree)
        ++m_whollyFreeBlocks;
    m_freeInBlocks += static_cast<size_t>(numFree - block->numFree);
    block->numFree = numFree;
    block->firstFree = firstFree;
    if (block->numFree == static_cast<int16_t>(m_itemsPerBlock)) {
        releaseBlock(block);
        return true;
    }
    if (block->numFree > 0)
        linkFree(block);
    return false;
}

void GCAlloc::sweepPendingBlocks()
{
    while (m_firstPending)
        sweepBlock(m_firstPending);
}

void GCAlloc::clearMarks()
{
    // Every block is waiting for the next cycle's finalise pass again, also
    // those that had the pass of a sweep that an abort interrupted.
    const uint8_t notFinalized = m_gc->sweepParity() ^ 1;
    for (SmallBlock* block = m_firstBlock; block;) {
        SmallBlock* next = block->nextBlock();
        if (block->isPendingSweep() && sweepBlock(block)) {
            block = next;
            continue;
        }
        clearBlockMarks(block);
        block->parity = notFinalized;
        block = next;
    }
}

size_t GCAlloc::fastListLength() const
{
    size_t length = 0;
    for (void* item = m_fastList; item; item = itemLink(item))
        ++length;
    return length;
}

size_t GCAlloc::itemsInUse() const
{
    // The fast list holds what it was given less what it handed out since.
    const auto fastList = static_cast<size_t>(m_fastBudgetObtained - fastListBudgetRemaining());
    return m_itemCapacity - m_freeInBlocks - fastList;
}

}  // namespace Krgc
