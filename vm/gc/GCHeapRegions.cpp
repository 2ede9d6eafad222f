// The page heap's regions: growth of the heap, large mappings of their own,
// and giving memory back to the system.
#include "vm/gc/GCHeap.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace Krgc {

namespace {

// Divides and multiplies, so step need not be a power of two: 130 with a step of 128 gives 256,
// 128 stays 128, and 0 stays 0.
size_t roundUp(size_t value, size_t step)
{
    return (value + step - 1) / step * step;
}

// Needs high >= low, since the difference becomes unsigned and a negative one would turn into a
// huge count. A partial page at the end is dropped.
size_t pagesBetween(const char* low, const char* high)
{
    return static_cast<size_t>(high - low) / kBlockSize;
}

}  // namespace

// Looks at the whole reserve, committed or not, so callers that need committed memory compare with
// commitTop themselves. The range is half open because a contiguous extension begins exactly at
// its predecessor's reserveTop.
GCHeap::Region* GCHeap::regionFor(const void* address) const
{
    const char* a = static_cast<const char*>(address);
    for (Region* region = m_regions; region; region = region->next) {
        if (a >= region->reserveBase && a < region->reserveTop)
            return region;
    }
    return nullptr;
}

// New regions are linked at the head, so the first one with a block id is the one whose pages end
// the block table. Large mappings carry -1 and are skipped. The result is null before the heap has
// its first block region.
GCHeap::Region* GCHeap::newestBlockRegion() const
{
    for (Region* region = m_regions; region; region = region->next) {
        if (region->blockId >= 0)
            return region;
    }
    return nullptr;
}

// Finds a block from its first page. regionOut is set even when the result is null, which lets
// freeLocked and blockSize recognise a large mapping, a region that has no block records.
GCHeap::HeapBlock* GCHeap::blockAt(const void* address, Region** regionOut) const
{
    Region* region = regionFor(address);
    if (regionOut)
        *regionOut = region;
    if (!region || region->blockId < 0 || static_cast<const char*>(address) >= region->commitTop)
        return nullptr;
    // Records run one per page from blockId: with blockId 100, an address three pages into the
    // region uses record 103. For a page inside a block the baseAddr comparison fails and the
    // result is null.
    const size_t index = static_cast<size_t>(region->blockId)
                         + pagesBetween(region->reserveBase, static_cast<const char*>(address));
    assert(index < m_numBlocks);
    HeapBlock* block = &m_blocks[index];
    return block->baseAddr == address ? block : nullptr;
}

// Records come from the list of returned ones or from the unused rest of the current records page.
// A rest too small for a whole Region does not count.
bool GCHeap::hasRegionRecord() const
{
    if (m_freeRegionRecords)
        return true;
    return m_nextRegionRecord
           && static_cast<size_t>(m_regionRecordsEnd - reinterpret_cast<char*>(m_nextRegionRecord)) >= sizeof(Region);
}

// Cannot fail, so callers must have made sure of a record beforehand: allocLargeMapping through
// ensureRegionRecord, expandHeapLocked by setting a page aside.
GCHeap::Region* GCHeap::takeRegionRecord()
{
    assert(hasRegionRecord());
    Region* region = m_freeRegionRecords;
    if (region) {
        m_freeRegionRecords = region->next;
    } else {
        region = m_nextRegionRecord++;
    }
    *region = Region{};
    return region;
}

// Reuses the next field for the list of spare records, so the region must already be unlinked from
// m_regions; otherwise the region list would run on into the spare ones.
void GCHeap::releaseRegionRecord(Region* region)
{
    region->next = m_freeRegionRecords;
    m_freeRegionRecords = region;
}

// Replaces the current range outright. Both callers do this when hasRegionRecord() is false, so no
// usable record is lost.
void GCHeap::setRegionRecordsPage(char* page)
{
    m_nextRegionRecord = reinterpret_cast<Region*>(page);
    m_regionRecordsEnd = page + kBlockSize;
}

// The address range is released and traced while the record still holds its bounds. The record is
// recycled after unlinking, and the dump comes last so that it no longer shows the region.
void GCHeap::releaseRegion(Region* region)
{
    m_arena.release(region->reserveBase, pagesBetween(region->reserveBase, region->reserveTop));
    if (m_config.verbose)
        tracePrint("unreserved region %p - %p (commitTop: %p)\n", static_cast<void*>(region->reserveBase),
                   static_cast<void*>(region->reserveTop), static_cast<void*>(region->commitTop));
    unlinkRegion(region);
    releaseRegionRecord(region);
    if (m_config.verbose)
        dumpHeapRep();
}

// Walks the links rather than the regions, so removing the head needs no special case.
void GCHeap::unlinkRegion(Region* region)
{
    for (Region** link = &m_regions; *link; link = &(*link)->next) {
        if (*link == region) {
            *link = region->next;
            return;
        }
    }
    assert(false && "region not in the list");
}

// Secures a record before any address space is reserved, so that a mapping already made is not
// left without one. The page search may itself grow the heap, and that growth can supply a records
// page, hence the second test below.
bool GCHeap::ensureRegionRecord()
{
    if (hasRegionRecord())
        return true;
    Allocation page = search(1, true, 1);
    if (!page.address)
        return false;
    // The page is counted as in use before either outcome: it is kept for records or handed to
    // freeBlock as an ordinary block in use.
    ++m_pagesInUse;
    unpoisonMemory(page.address, kBlockSize);
    if (!hasRegionRecord()) {
        setRegionRecordsPage(page.address);
        return true;
    }
    // Growing the heap for the page already made room for records.
    freeBlock(blockAt(page.address), false);
    return true;
}

bool GCHeap::expandHeap(size_t pages)
{
    OwnerSpinLockHolder holder(m_lock);
    return expandHeapLocked(pages);
}

// Works in three stages: settle the size, obtain the memory, then update the tables. Every failure
// return comes before the block table or region list is touched, so a false result leaves them as
// they were. The caller holds m_lock.
bool GCHeap::expandHeapLocked(size_t askPages)
{
    assert(askPages > 0);
    // The block table moves into the new memory when it has no room for the
    // new records (and the end record); a page for region records comes from
    // the new memory when none is left. Both are added to the request, which
    // is rounded again until it is stable.
    const bool needRecordsPage = !hasRegionRecord();
    const size_t tableBlockPages = m_blocks ? blockAt(m_blocks)->size : 0;
    // Example with an increment of 128: a request for 127 pages plus a records page makes 128. If
    // the table then needs 2 pages, the sum is 130 and is rounded to 256, and the table size is
    // worked out again for 256 pages.
    size_t pages = roundUp(askPages + (needRecordsPage ? 1 : 0), kMinHeapIncrement);
    size_t tablePages = 0;
    for (;;) {
        const size_t records = m_numBlocks + pages + 1;
        const size_t needed = (records * sizeof(HeapBlock) + kBlockSize - 1) / kBlockSize;
        // Done when the present table block is large enough, or when the last estimate repeats.
        // Both figures only grow from round to round.
        if (needed <= tableBlockPages || needed == tablePages)
            break;
        tablePages = needed;
        pages = roundUp(askPages + tablePages + (needRecordsPage ? 1 : 0), kMinHeapIncrement);
    }

    // Checked after the table and records pages are added, so they count against the limit too.
    if (committedPagesLocked() + pages > m_config.heapLimit)
        return false;

    // Find the new memory: in the newest region's reserve, in a reservation
    // that extends it contiguously, or in a new region elsewhere.
    Region* last = newestBlockRegion();
    char* base = nullptr;
    bool contiguous = false;
    char* newReserveBase = nullptr;
    size_t newReservePages = 0;
    if (last) {
        const size_t available = pagesBetween(last->commitTop, last->reserveTop);
        if (available >= pages) {
            base = last->commitTop;
        } else {
            // A small request reserves a full kRegionReservePages for later growth; a large one
            // reserves just what the last region's reserve lacks. The address asked for is used as
            // the new base below, so a successful reserve must lie exactly there.
            const size_t extra = pages < kRegionReservePages ? kRegionReservePages : pages - available;
            if (m_arena.reserve(extra, last->reserveTop)) {
                base = last->commitTop;
                newReserveBase = last->reserveTop;
                newReservePages = extra;
            }
        }
        contiguous = base != nullptr;
    }
    if (!base) {
        // Either there is no block region yet or its end could not be extended. The new region
        // then stands alone, with base equal to newReserveBase.
        newReservePages = std::max(pages, kRegionReservePages);
        newReserveBase = static_cast<char*>(m_arena.reserve(newReservePages));
        if (!newReserveBase)
            return false;
        base = newReserveBase;
    }
    if (!m_arena.commit(base, pages)) {
        // A contiguous range starts in the last region's reserve, which stays, so it is
        // decommitted explicitly. A separate reservation simply goes back as a whole.
        if (contiguous)
            m_arena.decommit(base, pages);
        if (newReserveBase)
            m_arena.release(newReserveBase, newReservePages);
        return false;
    }

    // Build the new block table.
    HeapBlock* oldTable = m_blocks;
    const size_t oldCount = m_numBlocks;
    HeapBlock* table = tablePages ? reinterpret_cast<HeapBlock*>(base) : oldTable;
    // The end record's sizePrevious holds the size of the last block. It must be read here,
    // because the memset below clears that record when it becomes the first new one.
    const uint32_t lastBlockSize = oldTable ? oldTable[oldCount].sizePrevious : 0;
    if (tablePages && oldTable) {
        // The copy includes the end record. Links between records are addresses inside the old
        // table, so they are translated before anything follows them.
        std::memcpy(table, oldTable, (oldCount + 1) * sizeof(HeapBlock));
        m_blocks = table;
        translateLinks(oldTable, oldTable + oldCount + 1, table);
    }
    m_blocks = table;
    // Clears the new records and the new end record. Pages inside a block thus start with size 0,
    // which dumpHeapRep relies on to find the start of a block.
    std::memset(static_cast<void*>(&table[oldCount]), 0, (pages + 1) * sizeof(HeapBlock));
    m_numBlocks = oldCount + pages;

    HeapBlock* fresh = &table[oldCount];
    fresh->baseAddr = base;
    fresh->size = static_cast<uint32_t>(pages);
    // A size of 0 says that no block directly precedes this one in memory, as in a separate
    // region.
    fresh->sizePrevious = contiguous ? lastBlockSize : 0;
    fresh->committed = true;
    fresh->dirty = false;
    table[m_numBlocks].sizePrevious = fresh->size;

    if (tablePages) {
        // The first pages now hold the table. They are not put on a free list and are counted in
        // use, while the rest carries on as the fresh block. The rest is not empty, since the
        // request counted askPages on top of the table.
        HeapBlock* rest = split(fresh, tablePages);
        fresh->dirty = true;
        m_pagesInUse += tablePages;
        fresh = rest;
    }
    if (needRecordsPage) {
        HeapBlock* rest = fresh->size > 1 ? split(fresh, 1) : nullptr;
        fresh->dirty = true;
        ++m_pagesInUse;
        // Must happen before takeRegionRecord below, which may need a record from this very page.
        setRegionRecordsPage(fresh->baseAddr);
        fresh = rest;
    }
    if (fresh)
        addToFreeList(fresh);

    // The old table can go once its records are copied and m_blocks points to the new one; blockAt
    // finds its block through the new table.
    if (tablePages && oldTable)
        freeBlock(blockAt(oldTable), false);

    // Record the memory in its region.
    if (newReserveBase) {
        Region* region = takeRegionRecord();
        region->reserveBase = newReserveBase;
        region->reserveTop = newReserveBase + newReservePages * kBlockSize;
        region->commitTop = base + pages * kBlockSize;
        // The id belongs to the first page of the new reserve, not to base. If the heap had 1000
        // records and 4 pages came from the end of the last region, the new region starts at
        // record 1004.
        region->blockId = static_cast<intptr_t>(oldCount + pagesBetween(base, newReserveBase));
        // An extension is made when the request exceeds what the last region had left, so that
        // region is now committed to its end.
        if (contiguous)
            last->commitTop = last->reserveTop;
        region->next = m_regions;
        m_regions = region;
        if (m_config.verbose)
            tracePrint("reserved new region, %p - %p %s\n", static_cast<void*>(region->reserveBase),
                       static_cast<void*>(region->reserveTop), contiguous ? "contiguous" : "non-contiguous");
    } else {
        last->commitTop = base + pages * kBlockSize;
    }

    if (m_config.verbose) {
        tracePrint("heap expanded by %d pages\n", static_cast<int>(pages));
        dumpHeapRep();
    }
    return true;
}

// Gives the request a region of its own without block records. The in-use count is left to the
// caller, while m_largeAllocPages is raised here.
GCHeap::Allocation GCHeap::allocLargeMapping(size_t pages, size_t alignment)
{
    if (!ensureRegionRecord())
        return {};
    size_t reserved = pages;
    char* reservation = static_cast<char*>(m_arena.reserve(reserved));
    if (reservation && alignmentPadding(reservation, alignment) != 0) {
        m_arena.release(reservation, reserved);
        // Enough for the worst padding: 10 pages aligned to 4 reserve 13, and at most 3 pages of
        // padding leave room for all 10. The first, exact reservation avoids this surplus when it
        // happens to be aligned.
        reserved = pages + alignment - 1;
        reservation = static_cast<char*>(m_arena.reserve(reserved));
    }
    if (!reservation)
        return {};
    char* address = reservation + alignmentPadding(reservation, alignment) * kBlockSize;
    if (!m_arena.commit(address, pages)) {
        m_arena.release(reservation, reserved);
        return {};
    }
    Region* region = takeRegionRecord();
    region->reserveBase = reservation;
    region->reserveTop = reservation + reserved * kBlockSize;
    // Marks the end of the usable pages, not of the reserve, so freeLargeMapping and blockSize can
    // compute the size from the address without the padding.
    region->commitTop = address + pages * kBlockSize;
    region->blockId = -1;
    region->next = m_regions;
    m_regions = region;
    m_largeAllocPages += pages;
    return {address, false};
}

// The address must be the one allocLargeMapping returned, because the page count is measured from
// it to commitTop.
void GCHeap::freeLargeMapping(Region* region, char* address)
{
    const size_t pages = pagesBetween(address, region->commitTop);
    assert(m_largeAllocPages >= pages && m_pagesInUse >= pages);
    m_largeAllocPages -= pages;
    // The pages were counted in use when they were handed out; they leave
    // that count too, or the free count would fall below zero.
    m_pagesInUse -= pages;
    releaseRegion(region);
}

void GCHeap::free(void* item, bool /*profile: reported by the caller*/, bool notify)
{
    OwnerSpinLockHolder holder(m_lock);
    freeLocked(item, notify, false);
}

void GCHeap::freeZeroed(void* item, bool /*profile: reported by the caller*/)
{
    OwnerSpinLockHolder holder(m_lock);
    freeLocked(item, true, true);
}

void GCHeap::freeLocked(void* item, bool notify, bool zeroed)
{
    // notify can switch notifications off for this free but not on again where they were already
    // disallowed. The earlier value is restored at the end.
    const bool savedNotification = m_notificationAllowed;
    m_notificationAllowed = savedNotification && notify;
    char* address = static_cast<char*>(item);
    Region* region = nullptr;
    HeapBlock* block = blockAt(address, &region);
    // Tested first because blockAt gives null for a large mapping.
    if (region && region->blockId < 0 && address < region->commitTop) {
        freeLargeMapping(region, address);
    } else if (block && block->inUse()) {
        const size_t bytes = size_t{block->size} * kBlockSize;
#if KRGC_DEBUG_CHECKS
        // Runs before the poisoning below, while the contents may still be read.
        if (zeroed) {
            const auto* words = reinterpret_cast<const uint64_t*>(block->baseAddr);
            for (size_t i = 0; i < bytes / sizeof(uint64_t); ++i) {
                if (words[i] != 0)
                    abortInconsistentState("a block freed as zeroed holds data");
            }
        }
#endif
        // Done while the block still describes exactly the freed memory, before freeBlock takes it
        // over.
        poisonMemory(block->baseAddr, bytes);
        freeBlock(block, zeroed);
    } else {
        abortInconsistentState("free of memory that is not a block in use");
    }
    m_notificationAllowed = savedNotification;
}

// Returns whole pages, so the figure can exceed the size first asked for. An address that is
// neither a block's start nor in a large mapping aborts.
size_t GCHeap::blockSize(const void* item)
{
    OwnerSpinLockHolder holder(m_lock);
    Region* region = nullptr;
    HeapBlock* block = blockAt(item, &region);
    if (region && region->blockId < 0)
        return static_cast<size_t>(region->commitTop - static_cast<const char*>(item));
    if (!block)
        abortInconsistentState("size of memory that is not a block");
    return size_t{block->size} * kBlockSize;
}

// Returns how many pages to give back, 0 for none. Free memory above a quarter of the heap comes
// first: with 1000 committed and 600 in use, 400 are free and 150 go back. Otherwise a crossed
// limit decides: 1000 committed against a limit of 900 gives 101, ending just below it, provided
// the use itself fits. inUse must not exceed committed.
size_t GCHeap::decommitTarget(uint64_t committed, uint64_t inUse, uint64_t hardLimit, uint64_t softLimit,
                              uint64_t initialSize, bool raiseToIncrement)
{
    const uint64_t free = committed - inUse;
    uint64_t target;
    if (free * 100 > committed * 25)
        target = (free * 100 - committed * 25) / 100;
    else if (committed > hardLimit && inUse <= hardLimit)
        target = committed - hardLimit + 1;
    else if (softLimit && committed > softLimit && inUse <= softLimit)
        target = committed - softLimit + 1;
    else
        return 0;

    // Avoids many tiny steps when plenty is free.
    if (raiseToIncrement && free > kMinHeapIncrement && target < kMinHeapIncrement)
        target = kMinHeapIncrement;
    // Keeps the heap from shrinking below its initial size: with 1000 committed, 900 initial and a
    // target of 150, the target becomes 100.
    if (committed < initialSize + target)
        target = committed > initialSize ? committed - initialSize : 0;
    return static_cast<size_t>(target);
}

void GCHeap::decommitFreeMemory()
{
    OwnerSpinLockHolder holder(m_lock);
    decommitFreeMemoryLocked();
}

void GCHeap::decommitFreeMemoryKeepingRecentPeak()
{
    OwnerSpinLockHolder holder(m_lock);
    // A peak counts for two calls: the one that ends its period and the next. The current peak
    // then restarts from the present use.
    const uint64_t recentPeak = std::max(m_peakPagesInUse, m_previousPeakPagesInUse);
    m_previousPeakPagesInUse = m_peakPagesInUse;
    m_peakPagesInUse = m_pagesInUse;
    decommitFreeMemoryLocked(recentPeak);
}

// A free block can span contiguous regions and so cover more than one; the first match in the list
// is returned. Large mappings have no blocks and are passed over.
GCHeap::Region* GCHeap::regionCoveredBy(const HeapBlock* block) const
{
    for (Region* region = m_regions; region; region = region->next) {
        if (region->blockId >= 0 && region->reserveBase >= block->baseAddr
            && region->reserveTop <= block->endAddr())
            return region;
    }
    return nullptr;
}

// Cuts the block down to the region and returns both ends to the free lists. If a 300-page block
// starts 20 pages before a 256-page region, 20 and 24 pages stay free and 256 leave the heap. The
// block must already be off its list.
void GCHeap::releaseRegionOfBlock(HeapBlock* block, Region* region)
{
    if (block->baseAddr < region->reserveBase) {
        HeapBlock* inside = split(block, pagesBetween(block->baseAddr, region->reserveBase));
        addToFreeList(block);
        block = inside;
    }
    if (block->endAddr() > region->reserveTop)
        addToFreeList(split(block, pagesBetween(block->baseAddr, region->reserveTop)));
    if (m_config.verbose)
        tracePrint("Removing block %p %d\n", static_cast<void*>(block->baseAddr), static_cast<int>(block->size));
    assert(static_cast<intptr_t>(blockIndex(block)) == region->blockId);
    // The records go before the region is released, since releaseRegion may dump the heap and that
    // walks the block table.
    removeBlockRecords(blockIndex(block), block->size);
    releaseRegion(region);
}

void GCHeap::decommitFreeMemoryLocked(uint64_t recentPeak)
{
    // The fixed heap's parked caches and spare blocks are free memory too.
    m_fixedHeap.releaseFreeMemory();
    if (!m_config.allowDecommit || !m_notificationAllowed)
        return;
    const uint64_t committed = committedPagesLocked();
    const uint64_t free = committed - m_pagesInUse;
    // Above a limit the memory goes back whatever was needed lately.
    const uint64_t hardLimit = m_config.heapLimit;
    const uint64_t softLimit = m_config.heapSoftLimit;
    const bool overLimit = committed > hardLimit || (softLimit && committed > softLimit);
    const bool keepPeak = !overLimit && recentPeak > m_pagesInUse;
    // Treats the recent peak as if it were still in use. The cap at committed keeps the
    // subtraction in decommitTarget from wrapping.
    const uint64_t inUse = keepPeak ? std::min<uint64_t>(recentPeak, committed) : m_pagesInUse;
    // While a peak is being kept, the target is not raised to the increment, as that could cut
    // into the pages kept for it.
    size_t remaining = decommitTarget(committed, inUse, hardLimit, softLimit, m_config.initialSize, !keepPeak);
    // Whole regions go back only when more than half the heap was free.
    const bool releaseRegions = m_config.releaseWholeRegions && free * 100 > committed * 50;

    for (uint32_t i = kNumFreeLists; i-- > 0 && remaining > 0;) {
        HeapBlock* list = &m_freeLists[i];
        while (remaining > 0) {
            // The largest committed block of the list; the list is walked
            // afresh after each step because merging changes it.
            HeapBlock* block = list->prev;
            while (block != list && !block->committed)
                block = block->prev;
            if (block == list)
                break;
            removeFromList(block);
            // Takes no more than needed: from a 100-page block with 30 remaining, 70 pages go back
            // on a list.
            if (block->size > remaining)
                addToFreeList(split(block, remaining));

            if (Region* region = releaseRegions ? regionCoveredBy(block) : nullptr) {
                const size_t pages = pagesBetween(region->reserveBase, region->reserveTop);
                releaseRegionOfBlock(block, region);
                // A region can be larger than what remained, so the subtraction stops at 0.
                remaining -= std::min(remaining, pages);
                continue;
            }
            if (!m_arena.decommit(block->baseAddr, block->size)) {
                // Pages that cannot be given back leave the free memory for
                // good: the block stays out of the lists, counted as in use.
                m_pagesInUse += block->size;
                continue;
            }
            if (m_config.verbose)
                tracePrint("decommitted %d page block from %p\n", static_cast<int>(block->size),
                           static_cast<void*>(block->baseAddr));
            block->committed = false;
            block->dirty = false;
            markPages(block, false);
            m_numDecommitted += block->size;
            remaining -= block->size;
            // The block stays available as uncommitted free memory. The walk above skips such
            // blocks, so it is not picked again.
            addToFreeList(block);
        }
    }
    if (!hasRecordedOwner())
        checkForStatusReturnToNormal();
}

}  // namespace Krgc
