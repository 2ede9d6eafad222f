#include "GCHeapTestAccess.h"

#include <set>

namespace Krgc {

size_t GCHeapTestAccess::clientPagesInUse(GCHeap& heap)
{
    // Items of the threads' parked caches are free memory the fixed heap
    // keeps for reuse: taken back, their blocks are empty again.
    heap.m_fixedHeap.reclaimParkedCaches();
    OwnerSpinLockHolder holder(heap.m_lock);
    size_t tablePages = 0;
    for (size_t i = 0; i < heap.m_numBlocks; ++i) {
        const GCHeap::HeapBlock& block = heap.m_blocks[i];
        if (block.size != 0 && block.inUse() && heap.holdsHeapTables(block))
            tablePages += block.size;
    }
    // The fixed heap's spare empty blocks are memory kept for reuse, not
    // memory a client holds.
    return heap.m_pagesInUse - tablePages - heap.m_fixedHeap.spareBlocks();
}

std::string GCHeapTestAccess::check(GCHeap& heap)
{
    OwnerSpinLockHolder holder(heap.m_lock);
    using Block = GCHeap::HeapBlock;

    // Every free block is on the list its size belongs to, and lists of mixed
    // sizes are in ascending order.
    std::set<const Block*> listed;
    size_t freeCommittedPages = 0;
    for (uint32_t i = 0; i < kNumFreeLists; ++i) {
        Block* list = &heap.m_freeLists[i];
        uint32_t previousSize = 0;
        for (Block* b = list->next; b != list; b = b->next) {
            if (b->next->prev != b)
                return "broken free-list links";
            if (GCHeap::freeListIndex(b->size) != i)
                return "block on the wrong free list";
            if (i >= kUniqueSizeLists && b->size < previousSize)
                return "free list not in ascending order";
            previousSize = b->size;
            listed.insert(b);
            if (b->committed)
                freeCommittedPages += b->size;
        }
    }

    // Walk the table block by block: records inside blocks are empty, block
    // sizes and previous sizes agree, and neighbouring free blocks of the same
    // state have been merged.
    size_t decommitted = 0;
    size_t index = 0;
    const Block* previous = nullptr;
    while (index < heap.m_numBlocks) {
        const Block* b = &heap.m_blocks[index];
        if (b->size == 0 || !b->baseAddr)
            return "empty record where a block should start";
        for (size_t inner = index + 1; inner < index + b->size; ++inner) {
            if (heap.m_blocks[inner].size != 0)
                return "record inside a block is not empty";
        }
        const bool contiguous = previous && previous->endAddr() == b->baseAddr;
        if (contiguous && b->sizePrevious != previous->size)
            return "size of previous block is wrong";
        if (!contiguous && b->sizePrevious != 0)
            return "first block after a gap has a previous size";
        if (!b->inUse() && !listed.count(b))
            return "free block missing from the free lists";
        if (contiguous && !b->inUse() && !previous->inUse() && b->committed == previous->committed)
            return "neighbouring free blocks not merged";
        if (!b->committed) {
            decommitted += b->size;
            if (b->inUse())
                return "uncommitted block in use";
        }
        previous = b;
        index += b->size;
    }
    if (index != heap.m_numBlocks)
        return "blocks overrun the table";
    if (heap.m_numBlocks && previous && heap.m_blocks[heap.m_numBlocks].sizePrevious != previous->size)
        return "end record does not carry the last block's size";
    if (decommitted != heap.m_numDecommitted)
        return "decommitted page count is wrong";
    if (heap.committedPagesLocked() - heap.m_pagesInUse != freeCommittedPages)
        return "free pages do not match committed minus in use";

    // Every region's records lie in the table, and every page of the arena
    // that a region holds is reserved there.
    size_t reserved = 0;
    for (GCHeap::Region* r = heap.m_regions; r; r = r->next) {
        reserved += static_cast<size_t>(r->reserveTop - r->reserveBase) / kBlockSize;
        if (r->blockId >= 0) {
            const size_t pages = static_cast<size_t>(r->commitTop - r->reserveBase) / kBlockSize;
            if (static_cast<size_t>(r->blockId) + pages > heap.m_numBlocks)
                return "region records outside the table";
        }
    }
    if (reserved > heap.m_arena.reservedPages())
        return "regions hold pages the arena does not have reserved";
    return "";
}

}  // namespace Krgc
