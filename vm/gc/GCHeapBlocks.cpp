// The page heap's blocks: the block table, the free lists, carving and
// merging, and the search for a run of pages.
#include "vm/gc/GCHeap.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace Krgc {

// List 15 already mixes sizes: 16 to 23 pages all land there, since (23 - 16) / 8 + 15 = 15, while
// 24 pages give 16 and 127 give 28.
uint32_t GCHeap::freeListIndex(size_t pages)
{
    // A run of n pages belongs to list n - 1 for n <= 16, to list
    // ((n - 16) / 8) + 15 for 16 < n < 128, and to the last list above.
    constexpr size_t kExactSizes = kUniqueSizeLists + 1;
    assert(pages > 0);
    if (pages <= kExactSizes)
        return static_cast<uint32_t>(pages - 1);
    if (pages < kHugeBlockPages)
        return static_cast<uint32_t>((pages - kExactSizes) / kFreeListBandPages + kUniqueSizeLists);
    return kNumFreeLists - 1;
}
static_assert((kHugeBlockPages - 1 - (kUniqueSizeLists + 1)) / kFreeListBandPages + kUniqueSizeLists
              == kNumFreeLists - 2, "the bands end just below the last list");

// Counts the pages to skip until the address is a multiple of the alignment. With alignment 4, a
// block two pages past a boundary needs (4 - 2) = 2 pages of padding.
size_t GCHeap::alignmentPadding(const char* address, size_t alignment)
{
    if (alignment <= 1)
        return 0;
    const size_t alignBytes = alignment * kBlockSize;
    const size_t offset = reinterpret_cast<uintptr_t>(address) % alignBytes;
    return offset == 0 ? 0 : (alignBytes - offset) / kBlockSize;
}

GCHeap::HeapBlock* GCHeap::blockAfter(HeapBlock* block)
{
    const size_t index = blockIndex(block) + block->size;
    if (index >= m_numBlocks)
        return nullptr;
    HeapBlock* next = &m_blocks[index];
    // Neighbours in the table need not be neighbours in memory, as records of different regions
    // sit side by side. The address comparison keeps a merge from crossing such a gap.
    return next->baseAddr == block->endAddr() ? next : nullptr;
}

GCHeap::HeapBlock* GCHeap::blockBefore(HeapBlock* block)
{
    if (block->sizePrevious == 0)
        return nullptr;
    HeapBlock* previous = block - block->sizePrevious;
    assert(previous >= m_blocks);
    return previous->endAddr() == block->baseAddr ? previous : nullptr;
}

// Empties a record that no longer starts a block. Callers add its size to the absorbing block
// first, because the size is lost here.
void GCHeap::clearRecord(HeapBlock* record)
{
    // The page's own flag outlives the block that started at it.
    const bool pageDirty = record->pageDirty;
    *record = HeapBlock{};
    record->pageDirty = pageDirty;
}

void GCHeap::markPages(HeapBlock* block, bool dirty)
{
    for (uint32_t i = 0; i < block->size; ++i)
        block[i].pageDirty = dirty;
}

// The block's flag is only a summary, so the page flags decide. If 3 dirty pages were merged with
// 5 zeroed ones, a request carved from those 5 is still reported as not dirty.
GCHeap::Allocation GCHeap::handOut(HeapBlock* block)
{
    bool dirty = false;
    for (uint32_t i = 0; block->dirty && i < block->size && !dirty; ++i)
        dirty = block[i].pageDirty;
    return {block->baseAddr, dirty};
}

void GCHeap::setEndRecord(HeapBlock* block)
{
    // The record after the block's last page carries the block's size when
    // it starts a contiguous block, and always for the table's end record.
    HeapBlock* after = block + block->size;
    assert(blockIndex(after) <= m_numBlocks);
    // A zero here marks the first block of a region and must stay zero, or blockBefore would step
    // back into another region's records.
    if (blockIndex(after) == m_numBlocks || after->sizePrevious != 0)
        after->sizePrevious = block->size;
}

// Cuts a block in two and returns the rear part. The block must be off its free list, since its
// size selects the list. The rear record is filled field by field, so its pageDirty survives, and
// both parts count as in use until they are listed.
GCHeap::HeapBlock* GCHeap::split(HeapBlock* block, size_t pages)
{
    assert(pages > 0 && pages < block->size);
    HeapBlock* rest = block + pages;
    rest->baseAddr = block->baseAddr + pages * kBlockSize;
    rest->size = block->size - static_cast<uint32_t>(pages);
    rest->sizePrevious = static_cast<uint32_t>(pages);
    rest->committed = block->committed;
    rest->dirty = block->dirty;
    rest->prev = rest->next = nullptr;
    setEndRecord(rest);
    block->size = static_cast<uint32_t>(pages);
    return rest;
}

// The list is found from the size, so a block has to be unlinked before its size changes. Clearing
// the links is also what makes inUse() true.
void GCHeap::removeFromList(HeapBlock* block)
{
    assert(!block->inUse());
    block->prev->next = block->next;
    block->next->prev = block->prev;
    block->prev = block->next = nullptr;
    const uint32_t list = freeListIndex(block->size);
    // The lists are circular through their heads, so a head that points to itself means that the
    // list is empty and its mask bit must go.
    if (m_freeLists[list].next == &m_freeLists[list])
        m_nonEmptyLists &= ~(1u << list);
}

void GCHeap::insertInList(HeapBlock* block)
{
    HeapBlock* list = &m_freeLists[freeListIndex(block->size)];
    // Inserting before the head appends at the tail. That is the result for single-size lists, and
    // for mixed lists when no block is at least as large.
    HeapBlock* before = list;
    // Lists of mixed sizes stay in ascending order.
    if (block->size > kUniqueSizeLists) {
        for (HeapBlock* p = list->next; p != list; p = p->next) {
            if (p->size >= block->size) {
                before = p;
                break;
            }
        }
    }
    block->next = before;
    block->prev = before->prev;
    block->prev->next = block;
    before->prev = block;
    m_nonEmptyLists |= 1u << freeListIndex(block->size);
}

// Merges the block with its free neighbours and lists the result. One look to either side is
// enough because neighbours were merged in the same way when they were freed. Blocks whose
// committed state differs stay apart, since one flag describes the whole block.
void GCHeap::addToFreeList(HeapBlock* block)
{
    assert(block->inUse() && block->size > 0);
    HeapBlock* previous = blockBefore(block);
    if (previous && !previous->inUse() && previous->committed == block->committed) {
        removeFromList(previous);
        previous->size += block->size;
        previous->dirty = previous->dirty || block->dirty;
        clearRecord(block);
        block = previous;
    }
    HeapBlock* next = blockAfter(block);
    if (next && !next->inUse() && next->committed == block->committed) {
        removeFromList(next);
        block->size += next->size;
        block->dirty = block->dirty || next->dirty;
        clearRecord(next);
    }
    setEndRecord(block);
    insertInList(block);
}

void GCHeap::freeBlock(HeapBlock* block, bool zeroed)
{
    assert(m_pagesInUse >= block->size);
    m_pagesInUse -= block->size;
    // Pages that were handed out may hold data now, unless their user
    // cleared them.
    block->dirty = !zeroed;
    // The page flags are set before merging, while block->size still covers just the freed pages.
    markPages(block, !zeroed);
    addToFreeList(block);
}

// Cuts the request out of an unlinked block and frees what is left on both sides. From 10 pages, a
// request for 4 with padding 2 leaves 2 free pages in front and 4 behind.
GCHeap::HeapBlock* GCHeap::carve(HeapBlock* block, size_t pages, size_t padding)
{
    assert(block->inUse() && block->size >= pages + padding);
    if (padding) {
        HeapBlock* rest = split(block, padding);
        // The rest is still unlinked and so counts as in use, which keeps the padding from merging
        // straight back into it.
        addToFreeList(block);
        block = rest;
    }
    if (block->size > pages)
        addToFreeList(split(block, pages));
    return block;
}

// Tells whether the block and the free blocks directly after it add up to the request, committed
// or not. A block in use or the end of the contiguous memory stops the count.
bool GCHeap::coversWithFollowing(HeapBlock* block, size_t pages)
{
    size_t total = block->size;
    HeapBlock* last = block;
    while (total < pages) {
        last = blockAfter(last);
        if (!last || last->inUse())
            return false;
        total += last->size;
    }
    return true;
}

// Makes a decommitted free block usable, absorbing its successors if it is too short. The result
// starts at the same address, so the caller's padding stays valid, and it may be larger than
// needed. On failure the memory is back in the free lists and null is returned.
GCHeap::HeapBlock* GCHeap::allocFromFreeBlock(HeapBlock* block, size_t pages, size_t padding)
{
    // Commit at least an expansion step, so that a run of small requests
    // does not commit page by page.
    const size_t need = pages + padding;
    const size_t target = std::max(need, kMinHeapIncrement);
    removeFromList(block);

    if (block->size >= need) {
        if (block->size > target)
            addToFreeList(split(block, target));
        if (!m_arena.commit(block->baseAddr, block->size)) {
            // Relisting the block also merges it again with the tail split off above. The
            // decommitted count has not been touched yet, so it needs no correction.
            addToFreeList(block);
            return nullptr;
        }
        if (m_config.verbose)
            tracePrint("recommitted %d pages\n", static_cast<int>(block->size));
        m_numDecommitted -= block->size;
        block->committed = true;
        block->dirty = false;
        return block;
    }

    // Absorb the free blocks that follow until the request is covered.
    const bool atOnce = m_config.commitAbsorbedRunAtOnce;
    size_t uncommitted = block->size;
    bool dirty = false;
    bool failed = !atOnce && !m_arena.commit(block->baseAddr, block->size);
    while (!failed && block->size < need) {
        HeapBlock* next = blockAfter(block);
        // coversWithFollowing has already checked this run, so a free successor must exist until
        // the need is met.
        assert(next && !next->inUse());
        removeFromList(next);
        // Takes no more than the target. With 5 pages so far, a target of 32 and a successor of
        // 50, 27 are absorbed and 23 go back to the lists.
        if (block->size + next->size > target)
            addToFreeList(split(next, target - block->size));
        if (next->committed) {
            dirty = dirty || next->dirty;
        } else {
            uncommitted += next->size;
            if (!atOnce)
                failed = !m_arena.commit(next->baseAddr, next->size);
        }
        // This also runs after a failed commit, so that the failure path below covers the block
        // that could not be committed.
        block->size += next->size;
        clearRecord(next);
        setEndRecord(block);
    }
    if (!failed && atOnce)
        failed = !m_arena.commit(block->baseAddr, block->size);
    if (failed) {
        // Nothing in the run holds data: give all of it back decommitted.
        m_arena.decommit(block->baseAddr, block->size);
        // Only the absorbed pages that were committed are newly decommitted. A run of 32 with 5
        // uncommitted pages adds 27.
        m_numDecommitted += block->size - uncommitted;
        block->committed = false;
        block->dirty = false;
        markPages(block, false);
        addToFreeList(block);
        return nullptr;
    }
    if (m_config.verbose)
        tracePrint("recommitted %d pages\n", static_cast<int>(uncommitted));
    m_numDecommitted -= uncommitted;
    block->committed = true;
    block->dirty = dirty;
    return block;
}

// Takes the first committed block that fits, even if a decommitted candidate came earlier, because
// it needs no commit. The size is still checked, as a request for 20 pages starts at list 15,
// which also holds blocks of 16.
GCHeap::Allocation GCHeap::searchFreeLists(size_t pages, size_t alignment)
{
    HeapBlock* candidate = nullptr;
    size_t candidatePadding = 0;
    // Empty lists are skipped through the mask of lists that hold blocks.
    for (uint32_t lists = m_nonEmptyLists & ~((1u << freeListIndex(pages)) - 1); lists; lists &= lists - 1) {
        HeapBlock* list = &m_freeLists[__builtin_ctz(lists)];
        for (HeapBlock* block = list->next; block != list; block = block->next) {
            const size_t padding = alignmentPadding(block->baseAddr, alignment);
            if (block->committed) {
                if (block->size < pages + padding)
                    continue;
                // The block is unlinked before carving, because carve changes its size and expects
                // it to count as in use.
                removeFromList(block);
                return handOut(carve(block, pages, padding));
            }
            if (!candidate && coversWithFollowing(block, pages + padding)) {
                candidate = block;
                candidatePadding = padding;
            }
        }
    }
    if (!candidate)
        return {};
    HeapBlock* block = allocFromFreeBlock(candidate, pages, candidatePadding);
    if (!block)
        return {};
    return handOut(carve(block, pages, candidatePadding));
}

GCHeap::Allocation GCHeap::search(size_t pages, bool expand, size_t alignment)
{
    Allocation found = searchFreeLists(pages, alignment);
    if (found.address || !expand)
        return found;

    const uint64_t hardLimit = m_config.heapLimit;
    const uint64_t softLimit = m_config.heapSoftLimit;
    uint64_t committed = committedPagesLocked();
    if (committed + pages > hardLimit || (softLimit && committed + pages > softLimit)) {
        askCallbacksToFreePagesLocked(pages);
        // The count is read afresh because the callbacks may have led to pages being decommitted.
        // Only the hard limit refuses growth here; passing the soft limit does not.
        if (committedPagesLocked() + pages > hardLimit)
            return {};
    }

    if (pages >= kLargeAllocPages) {
        found = allocLargeMapping(pages, alignment);
    } else {
        // Expanding by the request plus the largest possible padding makes
        // sure that an aligned request fits the new memory.
        if (!expandHeapLocked(pages + alignment - 1))
            return {};
        found = searchFreeLists(pages, alignment);
    }
    // checkForStatusReturnToNormal compares the committed pages with this peak.
    m_maxCommittedPages = std::max(m_maxCommittedPages, committedPagesLocked());
    return found;
}

// Redirects links to records that have moved. The old addresses are only compared, never read.
// Links to list heads lie outside the range and stay, and null links are skipped because they mean
// a block in use.
void GCHeap::translateLinks(const HeapBlock* oldFirst, const HeapBlock* oldEnd, HeapBlock* newFirst)
{
    auto translate = [&](HeapBlock*& link) {
        if (link >= oldFirst && link < oldEnd)
            link = newFirst + (link - oldFirst);
    };
    for (size_t i = 0; i < m_numBlocks; ++i) {
        HeapBlock& record = m_blocks[i];
        if (record.prev)
            translate(record.prev);
        if (record.next)
            translate(record.next);
    }
    for (HeapBlock& list : m_freeLists) {
        translate(list.prev);
        translate(list.next);
    }
}

// Closes the hole left by records whose memory is gone. They must already be unlinked, because
// only links to moved records are corrected. Removing 3 records at 4 from a table of 10 moves
// records 7 to 10, the last being the end record, down to 4.
void GCHeap::removeBlockRecords(size_t first, size_t count)
{
    assert(first + count <= m_numBlocks);
    // Move the later records (and the end record) down over the removed ones.
    HeapBlock* from = &m_blocks[first + count];
    HeapBlock* end = &m_blocks[m_numBlocks + 1];
    std::memmove(&m_blocks[first], from, static_cast<size_t>(end - from) * sizeof(HeapBlock));
    m_numBlocks -= count;
    translateLinks(from, end, &m_blocks[first]);
    for (Region* region = m_regions; region; region = region->next) {
        // Large mappings have blockId -1 and never match.
        if (region->blockId >= static_cast<intptr_t>(first + count))
            region->blockId -= static_cast<intptr_t>(count);
    }

    // The record now at `first` follows a gap in the address space, unless it
    // is the table's end record, which carries the last block's size.
    HeapBlock* record = &m_blocks[first];
    record->sizePrevious = 0;
    if (first == m_numBlocks) {
        // Records inside a block have size 0, so the walk goes down to the block's first record.
        // If no block is left, the end record keeps 0.
        for (size_t i = first; i-- > 0;) {
            if (m_blocks[i].size != 0) {
                assert(i + m_blocks[i].size == first);
                record->sizePrevious = m_blocks[i].size;
                break;
            }
        }
    }
}

}  // namespace Krgc
