#include "vm/gc/GCLargeAlloc.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCPlatform.h"

#include <cassert>
#include <cstring>

namespace Krgc {

GCLargeAlloc::~GCLargeAlloc()
{
    releaseKeptBlocks();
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
    size_t pages = (size + kLargeObjectOffset + kBlockSize - 1) / kBlockSize;
    size_t usable = pages * kBlockSize - kLargeObjectOffset;

    CollectionPolicy& policy = m_gc->policy();
    policy.remainingMinorBudget -= static_cast<int64_t>(usable);
    if (policy.remainingMinorBudget < 0)
        m_gc->allocationBudgetExhausted();

    const bool zero = flags & (GC::kZero | GC::kContainsPointers);
    size_t keptPages = pages;
    // A kept run adds nothing to the committed pages, so a request that may
    // fail (script strings) takes one too; outside the normal memory status
    // nothing is kept or taken.
    LargeBlock* block = takeKept(&keptPages);
    if (block) {
        unpoisonMemory(block, keptPages * kBlockSize);
        // A larger run debits its extra pages too, as its free credits them.
        policy.remainingMinorBudget -= static_cast<int64_t>((keptPages - pages) * kBlockSize);
        pages = keptPages;
        usable = pages * kBlockSize - kLargeObjectOffset;
        // The header is written below; the object had a previous owner.
        if (zero)
            std::memset(block->object(), 0, usable);
    } else {
        int pageFlags = GCHeap::kExpand;
        if (zero)
            pageFlags |= GCHeap::kZero;
        if (flags & GC::kCanFail)
            pageFlags |= GCHeap::kCanFail;
        block = static_cast<LargeBlock*>(m_gc->heap()->alloc(pages, pageFlags));
        if (!block)
            return nullptr;
    }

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
    m_gc->policy().creditFreedBytes(block->size);
    if (m_gc->heap()->isHeapProfilingOn()) [[unlikely]]
        reportFreeToProfiler(item, block->size);
    if (block->state & kItemHasWeakRef)
        m_gc->clearWeakRef(item, true);
    if (!unlink(block))
        return;
    const size_t pages = block->pages();
    m_gc->clearBlockPages(block, pages);
    retire(block, pages);
}

void GCLargeAlloc::retire(LargeBlock* block, size_t pages)
{
    GCHeap* heap = m_gc->heap();
    if (pages < kLargeAllocPages || pages > kMaxKeptPages || heap->status() != kMemoryNormal) {
        m_gc->releaseBlock(block, pages);
        return;
    }
    // Room for the new run: the oldest kept ones go first.
    while (m_keptCount == kMaxKeptBlocks || m_keptPages + pages > kMaxKeptPages)
        releaseKeptAt(0);
    // The pages leave the collector's use here (releaseBlock's share of the
    // accounting) and stay the page heap's.
    assert(m_gc->policy().pagesInUse >= pages);
    m_gc->policy().pagesInUse -= pages;
    poisonMemory(block, pages * kBlockSize);
    m_kept[m_keptCount++] = {block, pages, m_epoch};
    m_keptPages += pages;
}

LargeBlock* GCLargeAlloc::takeKept(size_t* pages)
{
    if (m_keptCount == 0 || m_gc->heap()->status() != kMemoryNormal)
        return nullptr;
    const size_t wanted = *pages;
    size_t best = m_keptCount;
    for (size_t i = 0; i < m_keptCount; ++i) {
        const size_t have = m_kept[i].pages;
        if (have >= wanted && have <= wanted + wanted / 8 && (best == m_keptCount || have < m_kept[best].pages))
            best = i;
    }
    if (best == m_keptCount)
        return nullptr;
    LargeBlock* block = m_kept[best].block;
    *pages = m_kept[best].pages;
    m_keptPages -= *pages;
    for (size_t i = best + 1; i < m_keptCount; ++i)
        m_kept[i - 1] = m_kept[i];
    --m_keptCount;
    return block;
}

void GCLargeAlloc::releaseKeptAt(size_t index)
{
    assert(index < m_keptCount);
    const KeptBlock kept = m_kept[index];
    for (size_t i = index + 1; i < m_keptCount; ++i)
        m_kept[i - 1] = m_kept[i];
    --m_keptCount;
    m_keptPages -= kept.pages;
    unpoisonMemory(kept.block, kept.pages * kBlockSize);
    // The collector's figures left the pages when they were kept.
    m_gc->heap()->free(kept.block);
}

void GCLargeAlloc::ageKeptBlocks()
{
    for (size_t i = m_keptCount; i-- > 0;) {
        if (m_kept[i].epoch != m_epoch)
            releaseKeptAt(i);
    }
    ++m_epoch;
}

size_t GCLargeAlloc::releaseKeptBlocks()
{
    const size_t pages = m_keptPages;
    while (m_keptCount != 0)
        releaseKeptAt(m_keptCount - 1);
    return pages;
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
