// The large-object allocator of a collector: every object over the largest
// size class gets its own run of whole pages, with a header in front of it in
// the first page. The allocator keeps its blocks on one list, newest first.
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

    LargeBlock* firstBlock() const { return m_blocks; }
    bool inFinalizePass() const { return m_inFinalizePass; }
    // Usable bytes of all objects.
    size_t bytesInUse() const;
    size_t numBlocks() const;

private:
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
    GC* m_gc;
};

}  // namespace Krgc
