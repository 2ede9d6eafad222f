// One size-class allocator of a collector: equal items carved out of pages of
// the page heap. Allocation pops a fast free list that holds the free items of
// whole blocks; the fast lists of all allocators together hide at most the
// collector's fast-list budget from the blocks. The allocator also keeps the
// list of blocks that still hold dead items from the last collection, which it
// sweeps lazily when it needs a block.
#pragma once

#include "vm/gc/FixedHeap.h"
#include "vm/gc/GCAllocBase.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCSizeClasses.h"
#include "vm/gc/SmallBlock.h"

#include <atomic>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Krgc {

class GC;

// Item index of a byte offset d past a block's first item: (d * multiple) >>
// shift, for the largest multiple below 8192 of the form 2^shift / size + 1.
struct ItemIndexReciprocal {
    uint16_t multiple;
    uint16_t shift;
};

constexpr ItemIndexReciprocal itemIndexReciprocal(uint32_t itemSize)
{
    ItemIndexReciprocal result{};
    for (uint32_t k = 1; k < 32; ++k) {
        const uint64_t multiple = (uint64_t{1} << k) / itemSize + 1;
        if (multiple >= 8192)
            break;
        result = {static_cast<uint16_t>(multiple), static_cast<uint16_t>(k)};
    }
    return result;
}

constexpr uint32_t sizeShiftOf(uint32_t itemSize)
{
    return static_cast<uint32_t>(std::bit_width(itemSize)) - 1;
}

// State bytes of a block: one per (page offset >> size shift), rounded up so
// that a spare buffer can hold the link of its free list.
constexpr uint32_t stateByteCount(uint32_t itemSize)
{
    constexpr uint32_t link = sizeof(void*);
    return ((static_cast<uint32_t>(kBlockSize) >> sizeShiftOf(itemSize)) + link - 1) & ~(link - 1);
}

// The reciprocal gives the exact index for every offset inside the items of a
// page, for every class.
constexpr bool reciprocalsAreExact()
{
    for (int16_t classSize : kSizeClasses) {
        const auto size = static_cast<uint32_t>(classSize);
        const ItemIndexReciprocal r = itemIndexReciprocal(size);
        for (uint32_t d = 0; d < itemsPerSmallBlock(size) * size; ++d) {
            if (((d * r.multiple) >> r.shift) != d / size)
                return false;
        }
    }
    return true;
}
static_assert(reciprocalsAreExact());

class GCAlloc final : public GCAllocBase {
public:
    GCAlloc(GC* gc, int sizeClass, bool scanned, bool counted);
    // The collector whose heap this allocator carves.
    GC* owner() const { return m_gc; }
    ~GCAlloc() override;

    static GCAlloc* of(const void* item) { return static_cast<GCAlloc*>(GCBlockHeader::of(item)->alloc); }

    // Flags as GC::alloc. Null only with the may-fail flag.
    void* alloc(int flags)
    {
        if ((*m_budget -= m_itemSize) < 0) [[unlikely]]
            budgetExhausted();
        if (!m_fastList) [[unlikely]]
            return allocSlow(flags);
        return popFastList(flags);
    }
    void* allocSlow(int flags);
    bool createBlock(bool mayFail);
    void flushFastList();

    // The common path pushes the cleared item on the fast free list, also
    // while marking runs when the marker cannot still look at the item; for
    // blocks with flags, under the heap profiler, for an item the marker may
    // still reach and for a free item (a double free, which the full path
    // reports) the full path decides.
    void free(void* item) override { freeItem(item, m_counted); }
    // The free of an item of a counted allocator (an RCObject's delete): the
    // same without the test for the allocator's kind. Debug and sanitizer
    // builds check that kind: an item of another allocator would go back
    // uncleared.
    void freeCounted(void* item)
    {
#if KRGC_DEBUG_CHECKS
        if (!m_counted)
            reportCountedFreeOfUncountedItem(item);
#endif
        freeItem(item, true);
    }
    void freeSlow(void* item);
#if KRGC_DEBUG_CHECKS
    [[noreturn]] static void reportCountedFreeOfUncountedItem(const void* item);
#endif
    void freeToPendingBlock(SmallBlock* block, void* item);

    // Sweeping (the allocator's part of a collection).
    void finalize();
    // Leaves a finalise pass that a destructor's abort interrupted: the block
    // being finalised back on the free-block list, no pass under way.
    void abandonFinalizePass();
    bool sweepBlock(SmallBlock* block);
    void sweepPendingBlocks();
    // Resets every mark of the allocator's blocks.
    void clearMarks();
    // The start of the item that holds address, which lies at or above the
    // block's first item.
    void* itemStart(const SmallBlock* block, const void* address) const
    {
        const auto offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(block->items);
        return block->items + itemIndex(offset) * m_itemSize;
    }
    uint32_t itemIndex(uintptr_t offset) const
    {
        return static_cast<uint32_t>((offset * m_multiple) >> m_shift);
    }

    // Releasing a block: out of the allocator, back to the page heap.
    void releaseBlock(SmallBlock* block);
    // Takes a block out of the allocator's lists and counts (the finalize pass
    // hands such blocks to the collector's list of empty blocks).
    void removeBlock(SmallBlock* block);

    // Gives up fast-list budget on behalf of another allocator.
    void obtainFastListBudget();

    uint32_t itemSize() const { return m_itemSize; }
    uint32_t itemsPerBlock() const { return m_itemsPerBlock; }
    uint32_t numStateBytes() const { return m_numBits; }
    int sizeClass() const { return m_sizeClass; }
    bool stateBytesInPage() const { return m_bitsInPage; }
    bool isScanned() const { return m_scanned; }
    bool isCounted() const { return m_counted; }
    size_t numBlocks() const { return m_numBlocks; }
    size_t itemCapacity() const { return m_itemCapacity; }
    bool finalizedThisCycle() const { return m_finalizedThisCycle; }
    void setFinalizedThisCycle(bool finalized) { m_finalizedThisCycle = finalized; }
    ItemIndexReciprocal reciprocal() const { return {m_multiple, m_shift}; }
    int32_t fastListBudgetRemaining() const { return m_fastBudgetSpare + 1; }
    int32_t fastListBudgetObtained() const { return m_fastBudgetObtained; }

    SmallBlock* firstBlock() const { return m_firstBlock; }
    SmallBlock* firstFreeBlock() const { return m_firstFree; }
    SmallBlock* firstPendingBlock() const { return m_firstPending; }
    // Items on the fast free list.
    size_t fastListLength() const;
    // Blocks whose every item is on the block's own free list (counted as
    // they become so).
    size_t whollyFreeBlocks() const { return m_whollyFreeBlocks; }
    // Items handed out and not returned (dead items waiting for a sweep
    // included), from running counts.
    size_t itemsInUse() const;

private:
    friend class GCTestAccess;

    void* popFastList(int flags)
    {
        void* item = m_fastList;
        m_fastList = *static_cast<void**>(item);
        *static_cast<void**>(item) = nullptr;
        *GCBlockHeader::of(item)->stateByte(item) = static_cast<uint8_t>(flags & kItemFinalize);
        if (profiling()) [[unlikely]]
            reportAllocationToProfiler(item, m_itemSize);
        ++m_fastBudgetSpare;
        return item;
    }
    // The common path of both frees. Counted items keep what their
    // destructor left.
    [[gnu::always_inline]] void freeItem(void* item, bool counted)
    {
        SmallBlock* block = SmallBlock::of(item);
        uint8_t* state = block->stateByte(item);
        const bool marking = *m_marking;
        if (!takesFastFree(block, *state, marking)) [[unlikely]] {
            freeSlow(item);
            return;
        }
        if (!counted)
            std::memset(item, 0, m_itemSize);
        // The block made no weak reference: nothing else of the byte counts.
        *state = kItemFree;
        *static_cast<void**>(item) = m_fastList;
        m_fastList = item;
        creditBudget(marking);
        if (--m_fastBudgetSpare < 0) [[unlikely]]
            obtainFastListBudget();
    }
    // Whether a free takes the common path: not for a block with flags,
    // under the heap profiler, for an item the marker may still look at
    // (queued, or the sweep is finishing) or for an item that is free already
    // (free is marked and queued: the queued bit covers both).
    bool takesFastFree(const SmallBlock* block, uint8_t state, bool marking) const
    {
        if (block->flags != 0 || (state & kItemQueued) || profiling())
            return false;
        return !(marking && *m_finishing);
    }
    bool profiling() const { return m_profiling->load(std::memory_order_relaxed); }
    // A freed item pays for as much allocation: at once between cycles, after
    // the sweep while a cycle marks (CollectionPolicy::creditFreedBytes).
    void creditBudget(bool marking) { *(marking ? m_creditAfterSweep : m_budget) += m_itemSize; }
    void budgetExhausted();
    uint8_t* takeStateBytes();
    void linkFree(SmallBlock* block);
    void unlinkFree(SmallBlock* block);
    void clearBlockMarks(SmallBlock* block);
    static void prefetchBlock(const SmallBlock* block);

    // The fields of the common paths share the first cache line.
    void* m_fastList = nullptr;
    int64_t* m_budget;
    const bool* m_marking;
    // The page heap's profiling flag, read on every allocation and free.
    const std::atomic<bool>* m_profiling;
    int64_t* m_creditAfterSweep;
    // The fast-list budget left, less one: a free that uses the last of it
    // takes the spare below zero, which the decrement's own sign flag tells.
    int32_t m_fastBudgetSpare = -1;
    uint32_t m_itemSize;
    bool m_counted;

    GCHeap* m_heap;

    int32_t m_fastBudgetObtained = 0;
    uint32_t m_itemsPerBlock;
    uint32_t m_numBits;
    int m_sizeClass;
    bool m_bitsInPage;
    bool m_scanned;
    bool m_finalizedThisCycle = false;
    bool m_inFinalizePass = false;
    bool m_finalizingBlockWasFree = false;
    uint32_t m_sizeShift;
    uint16_t m_multiple;
    uint16_t m_shift;
    SmallBlock* m_firstBlock = nullptr;
    SmallBlock* m_lastBlock = nullptr;
    SmallBlock* m_firstFree = nullptr;
    SmallBlock* m_firstPending = nullptr;
    // The block whose items the finalise pass is visiting.
    SmallBlock* m_finalizingBlock = nullptr;
    size_t m_itemCapacity = 0;
    // The free items of all blocks (their free lists), so that the items in
    // use are known without a walk over the blocks.
    size_t m_freeInBlocks = 0;
    // The blocks all of whose items are on their own free list: while there
    // is none, a flush has no block to release and skips its walk.
    size_t m_whollyFreeBlocks = 0;
    size_t m_numBlocks = 0;
    GC* m_gc;
    // Read by a free only while marking runs.
    const bool* m_finishing;
};

}  // namespace Krgc
