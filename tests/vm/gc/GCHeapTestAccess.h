// Test-only view of the page heap's internals (the heap names this class its
// friend). It reads the free lists, blocks and regions and checks the heap's
// invariants.
#pragma once

#include "vm/gc/GCHeap.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Krgc {

class GCHeapTestAccess {
public:
    struct FreeBlock {
        uint32_t list;
        char* base;
        size_t pages;
        bool committed;
        bool dirty;
    };
    struct RegionInfo {
        char* reserveBase;
        char* reserveTop;
        char* commitTop;
        intptr_t blockId;
    };
    struct BlockInfo {
        bool found;
        size_t pages;
        bool inUse;
        bool committed;
        bool dirty;
    };

    static uint32_t freeListIndex(size_t pages) { return GCHeap::freeListIndex(pages); }

    static std::vector<FreeBlock> freeBlocks(GCHeap& heap)
    {
        OwnerSpinLockHolder holder(heap.m_lock);
        std::vector<FreeBlock> blocks;
        for (uint32_t i = 0; i < kNumFreeLists; ++i) {
            GCHeap::HeapBlock* list = &heap.m_freeLists[i];
            for (GCHeap::HeapBlock* b = list->next; b != list; b = b->next)
                blocks.push_back({i, b->baseAddr, b->size, b->committed, b->dirty});
        }
        return blocks;
    }

    static std::vector<RegionInfo> regions(GCHeap& heap)
    {
        OwnerSpinLockHolder holder(heap.m_lock);
        std::vector<RegionInfo> result;
        for (GCHeap::Region* r = heap.m_regions; r; r = r->next)
            result.push_back({r->reserveBase, r->reserveTop, r->commitTop, r->blockId});
        return result;
    }

    static BlockInfo block(GCHeap& heap, const void* address)
    {
        OwnerSpinLockHolder holder(heap.m_lock);
        GCHeap::HeapBlock* b = heap.blockAt(address);
        if (!b)
            return {false, 0, false, false, false};
        return {true, b->size, b->inUse(), b->committed, b->dirty};
    }

    // The page's own flag: it may hold old data.
    static bool pageDirty(GCHeap& heap, const void* page)
    {
        OwnerSpinLockHolder holder(heap.m_lock);
        GCHeap::Region* region = heap.regionFor(page);
        const size_t index = static_cast<size_t>(region->blockId)
                             + static_cast<size_t>(static_cast<const char*>(page) - region->reserveBase) / kBlockSize;
        return heap.m_blocks[index].pageDirty;
    }
    static size_t numBlocks(GCHeap& heap) { return heap.m_numBlocks; }
    static size_t tableCapacity(GCHeap& heap)
    {
        return heap.blockAt(heap.m_blocks)->size * kBlockSize / sizeof(GCHeap::HeapBlock);
    }
    static VMArena& arena(GCHeap& heap) { return heap.m_arena; }
    static size_t enterCount(GCHeap& heap) { return heap.m_enterCount; }
    static void setAllowDecommit(GCHeap& heap, bool allow) { heap.m_config.allowDecommit = allow; }
    static void setReleaseWholeRegions(GCHeap& heap, bool release) { heap.m_config.releaseWholeRegions = release; }
    static void setOOMExitCode(GCHeap& heap, int code) { heap.m_config.OOMExitCode = code; }

    // Pages in use that are not the heap's own tables (block table, region
    // records) nor the fixed heap's spare empty blocks: what the heap's
    // clients hold.
    static size_t clientPagesInUse(GCHeap& heap);

    // Checks the block table, the free lists and the page accounting;
    // answers a description of the first broken invariant, or "".
    static std::string check(GCHeap& heap);
};

}  // namespace Krgc
