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
    void init(GC* owner, GCHeap* pageHeap);
    // Returns every block and the block table to the page heap.
    void destroy();

    // The inline part of entering: stores the object in the current block
    // when it has a free slot and answers its index times the slot size
    // (the composite word holds the index shifted, so the caller shifts this
    // once), else answers false. The index is the slot's distance from the
    // origin: no count is kept beside the top.
    bool tryPush(RCObject* object, uint32_t* scaledIndex)
    {
        RCObject** const slot = top;
        if (slot == limit) [[unlikely]]
            return false;
        top = slot + 1;
        *slot = object;
        *scaledIndex = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot) - origin);
        return true;
    }
    static constexpr uint32_t kSlotShift = 3;
    static_assert(sizeof(RCObject*) == 1u << kSlotShift);
    // The slow path of entering: reaps or grows the table as needed; an
    // object that cannot be entered stays at zero outside the table.
    void add(RCObject* object);
    // Clears the slot of an object that leaves the table.
    void clearSlot(uint32_t index)
    {
        assert(index >> 10 < nextBlockEntry);
        blockTable[index / kZctSlotsPerBlock][index % kZctSlotsPerBlock] = nullptr;
    }

    // Frees every object of the table that is still at zero and not pinned.
    void reap(bool scanStack);

    // During a sweep every entry takes the slow path into a saved area.
    void enterSweepMode();
    void leaveSweepMode();
    bool inSweepMode() const { return sweepMode; }
    // Gives the blocks kept for reuse back to the page heap.
    void releaseFreeBlocks();
    // After an out-of-memory abort: sweep mode restored, an unfinished reap's
    // keep chain dropped.
    void restoreAfterAbort();

    bool isReaping() const { return reaping; }
    // Slots in use (null slots included).
    uint32_t slotsUsed() const { return sweepMode ? sweepCount : count(); }
    uint32_t blockCount() const { return nextBlockEntry; }
    size_t freeBlockCount() const;
    // The object in a slot (null for an emptied slot).
    RCObject* at(uint32_t index) const { return blockTable[index / kZctSlotsPerBlock][index % kZctSlotsPerBlock]; }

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
    // The loop of reapEntries, with the statistics tally compiled in or out.
    // The deleting destructor is called through the virtual table as it is:
    // a guess at one likely class would only add a test to every other entry.
    template <bool kTallied>
    __attribute__((optimize("no-devirtualize-speculatively"))) ReapTally reapEntriesTallied();
    void keep(RCObject* object);
    void installKeepChain();
    void dropKeepChain();
    void setIndex(RCObject* object, uint32_t index);

    // The fields carry the names of the table's description.
    GC* collector = nullptr;
    GCHeap* heap = nullptr;
    // One page of pointers to the table's blocks.
    Block* blockTable = nullptr;
    uint32_t nextBlockEntry = 0;
    bool reaping = false;
    uint32_t growthAllowance = 0;

    // The current block. The origin is where slot 0 would lie if every
    // block of the table lay below the current one, end to end: a slot's
    // index is its distance from it (blockBase less the slots of the blocks
    // before it), and the top's distance is the next index.
    Block blockBase = nullptr;
    RCObject** top = nullptr;
    RCObject** limit = nullptr;
    uintptr_t origin = 0;
    // The next index (the slots in use outside a sweep).
    uint32_t count() const { return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(top) - origin) >> kSlotShift); }
    // Makes block, the last of the block table, current with its top at
    // blockTop, and sets the origin from the blocks below it.
    void makeCurrent(Block block, RCObject** blockTop);

    // During a sweep every entry fills this saved area instead.
    bool sweepMode = false;
    Block sweepBlockBase = nullptr;
    RCObject** sweepTop = nullptr;
    RCObject** sweepLimit = nullptr;
    uint32_t sweepCount = 0;

    // The chain of blocks a reap moves pinned objects into.
    RCObject** keepCursor = nullptr;
    RCObject** keepLimit = nullptr;
    uint32_t keepCount = 0;
    Block keepFirstBlock = nullptr;
    Block keepLastBlock = nullptr;

    // Emptied blocks kept for reuse, linked through their first word.
    Block freeBlocks = nullptr;

    friend class GCTestAccess;
};

static_assert(kZctSlotsPerBlock * sizeof(void*) <= kZctBlockPages * kBlockSize);
static_assert(kZctMaxBlocks * sizeof(void*) <= kZctBlockPages * kBlockSize);
static_assert(kZctCapacity - 1 <= 0xFFFFF, "indices fit 20 bits of the composite word");

}  // namespace Krgc
