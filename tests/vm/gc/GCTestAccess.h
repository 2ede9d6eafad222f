// Test-only view of a collector's internals (the collector names this class
// its friend): lists, flags and the recursion budget of the marker.
#pragma once

#include "vm/gc/GC.h"
#include "vm/gc/ZeroCountTable.h"

#include <cstddef>

namespace Krgc {

// The setters overwrite single fields of a live collector, so a test can put it in a chosen state
// without running the phases that lead there. Nothing else in the collector is adjusted to match,
// so the test must pick a combination the collector can handle.
class GCTestAccess {
public:
    static void setMarking(GC& gc, bool marking) { gc.m_marking = marking; }
    static void setFinishing(GC& gc, bool finishing) { gc.m_finishing = finishing; }
    static void setPresweeping(GC& gc, bool presweeping) { gc.m_presweeping = presweeping; }
    static void setOverflow(GC& gc, bool overflow) { gc.m_markStackOverflow = overflow; }
    static void setRecursionBudget(GC& gc, uint32_t budget) { gc.m_recursionBudget = budget; }
    static void drain(GC& gc) { gc.drain(); }
    // Handed out by reference, so a test can assign the budget as well as read it.
    static int64_t& fastListBudget(GC& gc) { return gc.m_fastListBudget; }
    static bool pushWorkItem(GC& gc, GCWorkItem item) { return gc.pushWorkItem(item); }
    static uint32_t victimIndex(GC& gc) { return gc.m_victimIndex; }
    // The index is used unchecked, here and in the two accessors below.
    static GCAlloc* scanned(GC& gc, int sizeClass) { return gc.m_scannedAllocs[sizeClass]; }
    static GCAlloc* counted(GC& gc, int sizeClass) { return gc.m_countedAllocs[sizeClass]; }
    static GCAlloc* plain(GC& gc, int sizeClass) { return gc.m_plainAllocs[sizeClass]; }

    // Walks the chain of nextFree links up to null; an empty list gives 0.
    static size_t emptySmallBlocks(GC& gc)
    {
        size_t count = 0;
        for (SmallBlock* block = gc.m_emptySmallBlocks; block; block = block->nextFree)
            ++count;
        return count;
    }

    static void setFastListBudgetRemaining(GCAlloc& allocator, int32_t items)
    {
        // The field holds one less than the items still allowed: 3 items store 2, and 0 items
        // store -1.
        allocator.m_fastBudgetSpare = items - 1;
    }
    static void setVictimIndex(GC& gc, uint32_t index) { gc.m_victimIndex = index; }

    static uint32_t zctNextBlockEntry(ZeroCountTable& zct) { return zct.nextBlockEntry; }
    static uint32_t zctGrowthAllowance(ZeroCountTable& zct) { return zct.growthAllowance; }
};

}  // namespace Krgc
