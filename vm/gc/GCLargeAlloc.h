// The large-object allocator of a collector: every object over the largest
// size class gets its own run of whole pages, with a header in front of it in
// the first page. The allocator keeps its blocks on one list, newest first.
//
// Runs of kLargeAllocPages pages or more are mappings of their own in the
// page heap, given back to the system when freed, so that the next such
// object faults in every page again. The allocator therefore keeps a few
// such runs after their objects die (kMaxKeptBlocks, kMaxKeptPages) and gives
// one to the next object of the same size (up to an eighth larger). A kept
// run counts in the page heap's use but in none of the collector's figures;
// it goes back to the page heap when a whole collection passes without a
// request for it, when the page heap asks for memory, when the heap's memory
// status leaves normal, and with the allocator.
#pragma once

#include "vm/gc/GCAllocBase.h"
#include "vm/gc/LargeBlock.h"

#include <cstddef>
#include <cstdint>

namespace Krgc {

class GC;

class GCLargeAlloc final : public GCAllocBase {
public:
    explicit GCLargeAlloc(GC* gc) : m_gc(gc) {}
    // Releases every block still allocated.
    ~GCLargeAlloc() override;

    // size is already rounded up to a multiple of 8. Flags as GC::alloc.
    void* alloc(size_t size, int flags);
    void free(void* item) override;

    // The finalise pass: dead objects are finalised and handed to the
    // collector's list of dead large blocks; live ones lose their marks.
    void finalize();
    // Leaves a finalise pass that a destructor's abort interrupted: every
    // block the pass had not released is the allocator's again.
    void abandonFinalizePass();
    void clearMarks();

    // The run of a dead or freed object, its page-map records already
    // cleared: kept for reuse, or given back to the page heap.
    void retire(LargeBlock* block, size_t pages);
    // At the end of a sweep: runs kept since before the previous sweep go
    // back to the page heap.
    void ageKeptBlocks();
    // Every kept run goes back to the page heap; answers their pages.
    size_t releaseKeptBlocks();

    static constexpr size_t kMaxKeptBlocks = 4;
    static constexpr size_t kMaxKeptPages = 4096;
    size_t keptBlocks() const { return m_keptCount; }
    size_t keptPages() const { return m_keptPages; }

    LargeBlock* firstBlock() const { return m_blocks; }
    bool inFinalizePass() const { return m_inFinalizePass; }
    // Usable bytes of all objects.
    size_t bytesInUse() const;
    size_t numBlocks() const;

private:
    struct KeptBlock {
        LargeBlock* block;
        size_t pages;
        // The sweep count of the allocator when the run was kept.
        uint32_t epoch;
    };

    // A kept run of pages to pages + pages / 8 pages (the smallest), taken
    // off the kept list; its page count in *pages.
    LargeBlock* takeKept(size_t* pages);
    void releaseKeptAt(size_t index);
    bool unlink(LargeBlock* block);
    void keep(LargeBlock* block);
    // Appends the survivors of the pass to the allocator's list.
    void relinkPassBlocks();

    LargeBlock* m_blocks = nullptr;
    bool m_inFinalizePass = false;
    // The finalise pass: the blocks still to visit, the survivors so far and
    // the block whose destructor runs.
    LargeBlock* m_passBlocks = nullptr;
    LargeBlock* m_keptBlocks = nullptr;
    LargeBlock** m_keptTail = &m_keptBlocks;
    LargeBlock* m_finalizingBlock = nullptr;
    KeptBlock m_kept[kMaxKeptBlocks] = {};
    size_t m_keptCount = 0;
    size_t m_keptPages = 0;
    uint32_t m_epoch = 0;
    GC* m_gc;
};

}  // namespace Krgc
