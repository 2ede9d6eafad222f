// The zero-count table of a collector: the reference-counted objects whose
// count fell to zero. They are not freed at once, since references held on
// the stack and in registers are not counted; a reap frees those that neither
// the stack nor a root segment still refers to.
//
// The table is a list of blocks of kZctSlotsPerBlock slots; an object's index
// (kept in its composite word) names its block and slot, so that counting an
// object up again clears its slot directly. A slot holds an object or null.
#pragma once

#include "vm/gc/GCLayout.h"

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace Krgc {

class GC;
class GCHeap;
class RCObject;

class ZeroCountTable {
public:
    ZeroCountTable() = default;
    ZeroCountTable(const ZeroCountTable&) = delete;
    ZeroCountTable& operator=(const ZeroCountTable&) = delete;

    // Takes the block table and the first block (must succeed).
    void init(GC* gc, GCHeap* heap);
    // Returns every block and the block table to the page heap.
    void destroy();

    // The inline part of entering: stores the object in the current block
    // when it has a free slot and answers its index, else answers false.
    bool tryPush(RCObject* object, uint32_t* index)
    {
        if (m_top == m_limit) [[unlikely]]
            return false;
        *m_top++ = object;
        *index = m_count++;
        return true;
    }
    // The slow path of entering: reaps or grows the table as needed; an
    // object that cannot be entered stays at zero outside the table.
    void add(RCObject* object);
    // Clears the slot of an object that leaves the table.
    void clearSlot(uint32_t index)
    {
        assert(index >> 10 < m_nextBlockEntry);
        m_blockTable[index / kZctSlotsPerBlock][index % kZctSlotsPerBlock] = nullptr;
    }

    // Frees every object of the table that is still at zero and not pinned.
    void reap(bool scanStack);

    // During a sweep every entry takes the slow path into a saved area.
    void enterSweepMode();
    void leaveSweepMode();
    bool inSweepMode() const { return m_sweepMode; }
    // Gives the blocks kept for reuse back to the page heap.
    void releaseFreeBlocks();
    // After an out-of-memory abort: sweep mode restored, an unfinished reap's
    // keep chain dropped.
    void restoreAfterAbort();

    bool isReaping() const { return m_reaping; }
    // Slots in use (null slots included).
    uint32_t count() const { return m_sweepMode ? m_sweepCount : m_count; }
    uint32_t blockCount() const { return m_nextBlockEntry; }
    size_t freeBlockCount() const;
    // The object in a slot (null for an emptied slot).
    RCObject* at(uint32_t index) const { return m_blockTable[index / kZctSlotsPerBlock][index % kZctSlotsPerBlock]; }

private:
    using Block = RCObject**;

    struct ReapTally {
        uint64_t objects = 0;
        uint64_t bytes = 0;
    };

    bool storeInCurrentArea(RCObject* object);
    bool grow();
    Block takeBlock();
    void retireBlock(Block block);
    ReapTally reapEntries();
    void keep(RCObject* object);
    void installKeepChain();
    void dropKeepChain();
    void setIndex(RCObject* object, uint32_t index);

    GC* m_gc = nullptr;
    GCHeap* m_heap = nullptr;
    Block* m_blockTable = nullptr;
    uint32_t m_nextBlockEntry = 0;
    bool m_reaping = false;
    uint32_t m_growthAllowance = 0;

    Block m_blockBase = nullptr;
    RCObject** m_top = nullptr;
    RCObject** m_limit = nullptr;
    uint32_t m_count = 0;

    bool m_sweepMode = false;
    Block m_sweepBlockBase = nullptr;
    RCObject** m_sweepTop = nullptr;
    RCObject** m_sweepLimit = nullptr;
    uint32_t m_sweepCount = 0;

    RCObject** m_keepCursor = nullptr;
    RCObject** m_keepLimit = nullptr;
    uint32_t m_keepCount = 0;
    Block m_keepFirstBlock = nullptr;
    Block m_keepLastBlock = nullptr;

    // Emptied blocks kept for reuse, linked through their first word.
    Block m_freeBlocks = nullptr;

    friend class GCTestAccess;
};

static_assert(kZctSlotsPerBlock * sizeof(void*) <= kZctBlockPages * kBlockSize);
static_assert(kZctMaxBlocks * sizeof(void*) <= kZctBlockPages * kBlockSize);
static_assert(kZctCapacity - 1 <= 0xFFFFF, "indices fit 20 bits of the composite word");

}  // namespace Krgc
