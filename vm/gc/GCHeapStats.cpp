// The page heap's memory statistics and its page-by-page representation.
#include "vm/gc/GCHeap.h"
#include "vm/gc/StatisticsFigures.h"

#include "vm/gc/HeapStatisticsSource.h"

#include <algorithm>

namespace Krgc {

namespace {

// One line of the gross statistics: pages, then kilobytes up to 1 MiB and
// megabytes above, then the share of the process's private memory.
void printFigure(const char* label, uint64_t bytes, uint64_t privateBytes)
{
    // Figures pass through statisticsPrintable because %u takes an unsigned int while the sums are
    // 64-bit. A private size of 0 gives 0 percent instead of a division by zero.
    const unsigned pages = statisticsPrintable(bytes / kBlockSize);
    const unsigned percent = privateBytes ? statisticsPrintable(bytes * 100 / privateBytes) : 0;
    // Exactly 1 MiB still prints as 1024K; one and a half prints as 1.5M.
    if (bytes <= kStatisticsMegabyte)
        tracePrint("%s %u (%uK) %u%%\n", label, pages, statisticsPrintable(bytes / 1024), percent);
    else
        tracePrint("%s %u (%.1fM) %u%%\n", label, pages, static_cast<double>(bytes) / kStatisticsMegabyte, percent);
}

// The operands are unsigned, so a plain subtraction would wrap to a huge figure when b is larger.
uint64_t differenceOrZero(uint64_t a, uint64_t b)
{
    return a > b ? a - b : 0;
}

}  // namespace

// Holds the lock throughout, so the heap's own counters belong to one moment. The collectors
// report first because the managed totals are summed from them.
void GCHeap::dumpMemoryStats()
{
    OwnerSpinLockHolder holder(m_lock);

    uint64_t collectorsUsed = 0;
    uint64_t managedPages = 0;
    {
        HeapPointerList<HeapStatisticsSource>::Walk walk(m_collectors);
        // extent() bounds the slots, and some of them may be empty.
        for (uint32_t slot = 0; slot < m_collectors.extent(); ++slot) {
            HeapStatisticsSource* collector = m_collectors.at(slot);
            if (!collector)
                continue;
            // The cast to void yields the address of the complete object, even if this base does
            // not lie at its start.
            tracePrint("[mem] GC %p\n", dynamic_cast<const void*>(collector));
            collector->reportMemoryStatistics();
            collectorsUsed += collector->usedBytes();
            managedPages += collector->ownedPages();
        }
    }

    const uint64_t privateBytes = uint64_t{privatePageCount()} * vmPageSize();
    const uint64_t heapBytes = committedPagesLocked() * kBlockSize;
    const uint64_t fixedBytes = uint64_t{m_fixedHeap.totalPages()} * kBlockSize;
    const uint64_t largeFixedBytes = uint64_t{m_fixedHeap.largePages()} * kBlockSize;
    const uint64_t fixedItemBytes = m_fixedHeap.itemBytesInUse();
    const uint64_t managedBytes = managedPages * kBlockSize;
    const uint64_t freeBytes = (committedPagesLocked() - m_pagesInUse) * kBlockSize;

    tracePrint("[mem] ------- gross stats -----\n");
    printFigure("[mem] private", privateBytes, privateBytes);
    printFigure("[mem]\t krgc", heapBytes, privateBytes);
    printFigure("[mem]\t\t unmanaged", fixedBytes, privateBytes);
    printFigure("[mem]\t\t managed", managedBytes, privateBytes);
    printFigure("[mem]\t\t free", freeBytes, privateBytes);
    // Committed pages that were never touched are not resident, so the heap
    // can exceed the private memory; such differences print as 0.
    printFigure("[mem]\t other", differenceOrZero(privateBytes, heapBytes), privateBytes);
    // What the fixed heap holds beyond live items and large allocations. With 100 KiB of pages, 60
    // KiB of items and 20 KiB of large pages, 20 KiB is overhead.
    printFigure("[mem] \tunmanaged overhead ",
                differenceOrZero(fixedBytes, fixedItemBytes + largeFixedBytes), privateBytes);
    printFigure("[mem] \tmanaged overhead ", differenceOrZero(managedBytes, collectorsUsed), privateBytes);
    tracePrint("[mem] number of collectors %u\n", m_collectors.count());
    tracePrint("[mem] -------- gross stats end -----\n");

    if (m_config.verbose)
        dumpHeapRep();
}

// Takes no lock itself but walks the region list and block table, so the caller must hold m_lock,
// as dumpMemoryStats does.
void GCHeap::dumpHeapRep()
{
    tracePrint("Heap representation format: \n");
    tracePrint("region base address - commitTop/reserveTop\n");
    tracePrint("[0 == free, 1 == committed, - = uncommitted]*\n");

    // Regions in address order, without allocating.
    const char* printedUpTo = nullptr;
    // Each round picks the lowest region at or above the end of the last one printed. This rescans
    // the list every time but needs no sorted copy.
    for (;;) {
        Region* region = nullptr;
        for (Region* r = m_regions; r; r = r->next) {
            if ((!printedUpTo || r->reserveBase >= printedUpTo) && (!region || r->reserveBase < region->reserveBase))
                region = r;
        }
        if (!region)
            break;
        printedUpTo = region->reserveTop;
        tracePrint("%p -  %p/%p\n", static_cast<void*>(region->reserveBase), static_cast<void*>(region->commitTop),
                   static_cast<void*>(region->reserveTop));

        char line[kTraceBufferSize];
        size_t length = 0;
        // Flushes when one byte is left, which is kept for the terminator. A region with more
        // pages than the buffer holds therefore goes out in several pieces.
        auto put = [&](char c) {
            line[length++] = c;
            if (length == sizeof line - 1) {
                line[length] = '\0';
                tracePrint("%s", line);
                length = 0;
            }
        };

        // Stays null for a large mapping, whose pages below commitTop print as 1.
        const HeapBlock* block = nullptr;
        if (region->blockId >= 0) {
            // The block that holds the region's first page may start before it.
            size_t index = static_cast<size_t>(region->blockId);
            // Records inside a block have size 0, so stepping back reaches the block's first
            // record: if a block starts at 98 and the region at 100, the walk goes from 100 to 98.
            while (m_blocks[index].size == 0)
                --index;
            block = &m_blocks[index];
        }
        for (const char* page = region->reserveBase; page < region->reserveTop; page += kBlockSize) {
            if (page >= region->commitTop) {
                put('-');
                continue;
            }
            if (!block) {
                put('1');
                continue;
            }
            // The record of the next block lies size records further on, as there is one record
            // per page.
            while (page >= block->endAddr())
                block = block + block->size;
            // An uncommitted block prints as a dash even though it is on a free list; 0 means free
            // and committed.
            put(!block->committed ? '-' : block->inUse() ? '1' : '0');
        }
        // Ends whatever is left since the last flush, possibly an empty string, and the trace
        // below supplies the line break.
        line[length] = '\0';
        tracePrint("%s\n", line);
    }
}

}  // namespace Krgc
