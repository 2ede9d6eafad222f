#include "vm/gc/GCLargeAlloc.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <cassert>

namespace Krgc {

GCLargeAlloc::~GCLargeAlloc()
{
    while (LargeBlock* block = m_blocks) {
        m_blocks = block->nextLarge();
        const size_t pages = block->pages();
        m_gc->clearBlockPages(block, pages);
        m_gc->releaseBlock(block, pages);
    }
}

void* GCLargeAlloc::alloc(size_t size, int flags)
{
    assert(size % kObjectAlignment == 0);
    // The usable size of an object is a 32-bit figure.
    if (size + kLargeObjectOffset + kBlockSize - 1 > UINT32_MAX)
        m_gc->heap()->abortObjectTooLarge();
    const size_t pages = (size + kLargeObjectOffset + kBlockSize - 1) / kBlockSize;
    const size_t usable = pages * kBlockSize - kLargeObjectOffset;

    CollectionPolicy& policy = m_gc->policy();
    policy.remainingMinorBudget -= static_cast<int64_t>(usable);
    if (policy.remainingMinorBudget < 0)
        m_gc->allocationBudgetExhausted();

    int pageFlags = GCHeap::kExpand;
    if (flags & (GC::kZero | GC::kContainsPointers))
        pageFlags |= GCHeap::kZero;
    if (flags & GC::kCanFail)
        pageFlags |= GCHeap::kCanFail;
    auto* block = static_cast<LargeBlock*>(m_gc->heap()->alloc(pages, pageFlags));
    if (!block)
        return nullptr;

    m_gc->recordBlockPages(block, 1, kPageLargeFirst);
    if (pages > 1)
        m_gc->recordBlockPages(reinterpret_cast<char*>(block) + kBlockSize, pages - 1, kPageLargeContinuation);

    block->gc = m_gc;
    block->alloc = this;
    block->next = m_blocks;
    block->bits = &block->state;
    block->size = static_cast<uint32_t>(usable);
    block->sizeShift = kBlockShift;
    block->containsPointers = flags & GC::kContainsPointers;
    block->rcobject = flags & GC::kRCObject;
    block->state = static_cast<uint8_t>(flags & kItemFinalize);
    if (m_gc->isFinishing() && !m_inFinalizePass)
        block->state |= kItemMarked;
    block->flags = 0;
    m_blocks = block;

    void* object = block->object();
    if (m_gc->heap()->isHeapProfilingOn()) [[unlikely]]
        reportAllocationToProfiler(object, usable);
    return object;
}

bool GCLargeAlloc::unlink(LargeBlock* block)
{
    for (LargeBlock** link = &m_blocks; *link; link = reinterpret_cast<LargeBlock**>(&(*link)->next)) {
        if (*link == block) {
            *link = block->nextLarge();
            block->next = nullptr;
            return true;
        }
    }
    return false;
}

void GCLargeAlloc::free(void* item)
{
    LargeBlock* block = LargeBlock::of(item);
    if (m_gc->isMarking()
        && (m_gc->isFinishing() || (block->state & kItemQueued) || (block->flags & LargeBlock::kSplitInProgress))) {
        block->state &= static_cast<uint8_t>(~kItemFinalize);
        if (block->state & kItemHasWeakRef)
            m_gc->clearWeakRef(item, true);
        return;
    }
    m_gc->policy().remainingMinorBudget += block->size;
    if (m_gc->heap()->isHeapProfilingOn()) [[unlikely]]
        reportFreeToProfiler(item, block->size);
    if (block->state & kItemHasWeakRef)
        m_gc->clearWeakRef(item, true);
    if (!unlink(block))
        return;
    const size_t pages = block->pages();
    m_gc->clearBlockPages(block, pages);
    m_gc->releaseBlock(block, pages);
}

void GCLargeAlloc::finalize()
{
    m_inFinalizePass = true;
    const bool profiling = m_gc->heap()->isHeapProfilingOn();
    // Destructors may allocate large objects: those go on the emptied list
    // and are not part of this pass. The lists of the pass are members, so
    // that an abort in a destructor finds every block.
    m_passBlocks = m_blocks;
    m_blocks = nullptr;
    m_keptBlocks = nullptr;
    m_keptTail = &m_keptBlocks;
    while (LargeBlock* block = m_passBlocks) {
        m_passBlocks = block->nextLarge();
        block->next = nullptr;
        if (block->state & kItemMarked) {
            block->state &= static_cast<uint8_t>(~kItemMarkBits);
            keep(block);
            continue;
        }
        m_finalizingBlock = block;
        void* object = block->object();
        m_gc->finalizeDeadObject(object, &block->state);
        m_finalizingBlock = nullptr;
        if (profiling)
            reportFreeToProfiler(object, block->size);
        m_gc->pushDeadLargeBlock(block);
    }
    relinkPassBlocks();
    m_inFinalizePass = false;
}

void GCLargeAlloc::keep(LargeBlock* block)
{
    *m_keptTail = block;
    m_keptTail = reinterpret_cast<LargeBlock**>(&block->next);
}

void GCLargeAlloc::relinkPassBlocks()
{
    // Newest first: the objects born during the pass, then the survivors.
    LargeBlock** tail = &m_blocks;
    while (*tail)
        tail = reinterpret_cast<LargeBlock**>(&(*tail)->next);
    *tail = m_keptBlocks;
    m_keptBlocks = nullptr;
    m_keptTail = &m_keptBlocks;
}

void GCLargeAlloc::abandonFinalizePass()
{
    if (!m_inFinalizePass)
        return;
    // The object whose destructor was interrupted and those the pass had not
    // reached stay allocated; a later cycle finds them dead again.
    if (LargeBlock* block = m_finalizingBlock)
        keep(block);
    m_finalizingBlock = nullptr;
    while (LargeBlock* block = m_passBlocks) {
        m_passBlocks = block->nextLarge();
        block->next = nullptr;
        keep(block);
    }
    relinkPassBlocks();
    m_inFinalizePass = false;
}

void GCLargeAlloc::clearMarks()
{
    for (LargeBlock* block = m_blocks; block; block = block->nextLarge())
        block->state &= static_cast<uint8_t>(~kItemMarkBits);
}

size_t GCLargeAlloc::bytesInUse() const
{
    size_t bytes = 0;
    for (LargeBlock* block = m_blocks; block; block = block->nextLarge())
        bytes += block->size;
    return bytes;
}

size_t GCLargeAlloc::numBlocks() const
{
    size_t count = 0;
    for (LargeBlock* block = m_blocks; block; block = block->nextLarge())
        ++count;
    return count;
}

}  // namespace Krgc
