// The collector's construction and teardown, and the small services that live
// on the collector object itself: allocator bookkeeping, state-byte storage,
// external memory and the release of pages.
#include "vm/gc/GC.h"

#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCCallback.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/HeapEntryFrame.h"
#include "vm/gc/IntrusiveList.h"
#include "vm/gc/SystemAlloc.h"

#include <cassert>
#include <cstring>
#include <exception>
#include <new>

namespace Krgc {

namespace {

// A large object made at construction and left for the first sweep.
constexpr size_t kStartupLargeObjectBytes = 2048;
static_assert(kStartupLargeObjectBytes > kLargestSmallItem);

template <class T, class... Args>
T* newInSystemMemory(Args&&... args)
{
    return new (systemAlloc(sizeof(T))) T(std::forward<Args>(args)...);
}

template <class T>
void deleteInSystemMemory(T* object)
{
    if (!object)
        return;
    object->~T();
    systemFree(object);
}

}  // namespace

void* GC::operator new(size_t size)
{
    return systemAlloc(size);
}

void GC::operator delete(void* memory)
{
    systemFree(memory);
}

const std::atomic<uint32_t> GC::kNoSampleDue{0};

GC::GC(GCHeap* heap, int mode)
    : m_heap(heap)
{
    m_collectionDisabled = mode == kModeDisabled;
    m_greedy = mode == kModeGreedy;
    m_incremental = mode == kModeIncremental;
    m_policy.init(this, heap, heap->config());

    m_markStack.init(heap);
    m_barrierStack.init(heap);
    m_pageMap.init(heap);
    m_zct.init(this, heap);
    createAllocators();

    m_stateBytePage = static_cast<uint8_t*>(heap->alloc(1, GCHeap::kExpand | GCHeap::kZero));
    m_stateBytePageCursor = m_stateBytePage;
    ++m_policy.pagesInUse;

    AllocaRecord record;
    allocaPush(0, record);

    m_emptyWeakRefRoot = new GCRoot(this, &m_emptyWeakRef, sizeof(m_emptyWeakRef));
    {
        GCAutoEnter enter(this);
        m_emptyWeakRef = new (this, 0) GCWeakRef(nullptr);
        alloc(kStartupLargeObjectBytes, 0);

        // Both lists are changed under the page heap's lock, held with this
        // thread recorded as its owner.
        GCHeap::OwnerScope owner(*heap);
        heap->addCollector(this);
        heap->addOOMCallback(this);
    }
}

void GC::becomeGreedy()
{
    assert(!m_incremental && !m_collectionDisabled && !m_marking && !m_finishing);
    m_greedy = true;
    m_policy.remainingMinorBudget = CollectionPolicy::kGreedyBudget;
    forEachAllocator([](GCAlloc& allocator) { allocator.flushFastList(); });
}

void GC::createAllocators()
{
    for (int sizeClass = 0; sizeClass < kNumSizeClasses; ++sizeClass) {
        m_scannedAllocs[sizeClass] = newInSystemMemory<GCAlloc>(this, sizeClass, true, false);
        m_countedAllocs[sizeClass] = newInSystemMemory<GCAlloc>(this, sizeClass, true, true);
        m_plainAllocs[sizeClass] = newInSystemMemory<GCAlloc>(this, sizeClass, false, false);
    }
    m_largeAlloc = newInSystemMemory<GCLargeAlloc>(this);
    m_allocFamilies[0] = m_plainAllocs;
    m_allocFamilies[kContainsPointers] = m_scannedAllocs;
    m_allocFamilies[kRCObject] = m_countedAllocs;
    m_allocFamilies[kRCObject | kContainsPointers] = m_countedAllocs;
}

GC::~GC() noexcept(false)
{
    allocaPopAll();

    if (GCAutoEnter* guard = m_stackTop; guard && guard->m_gc) {
        threadLeave(false, guard->m_previous);
        guard->m_gc = nullptr;
        guard->m_previous = nullptr;
    }

    {
        GCHeap::OwnerScope owner(*m_heap);
        m_heap->removeCollector(this);
        if (HeapEntryFrame* frame = HeapEntryFrame::current(); frame && frame->collector() == this)
            frame->setCollector(nullptr);
        m_heap->removeOOMCallback(this);
    }

    m_destroying = true;
    std::exception_ptr interrupted;
    try {
        GCAutoEnter enter(this);
        abandonMarking();
        // Nothing is marked: every object is finalised and freed.
        m_marking = true;
        sweep();
    } catch (...) {
        // A destructor aborted (the guard's release has already run when the
        // abort came through an entry frame). The objects not finalised yet
        // go with their pages; the teardown completes before the abort
        // goes on.
        interrupted = std::current_exception();
        abandonCycle();
    }

    deleteAllocators();
    releaseStateBytePages();
    m_pageMap.destroy();
    unlinkAllRootsAndCallbacks();
    m_zct.destroy();
    m_markStack.destroy();
    m_barrierStack.destroy();
    m_weakRefs.destroy();
    if (interrupted)
        std::rethrow_exception(interrupted);
}

void GC::deleteAllocators()
{
    for (int sizeClass = 0; sizeClass < kNumSizeClasses; ++sizeClass) {
        deleteInSystemMemory(m_scannedAllocs[sizeClass]);
        deleteInSystemMemory(m_countedAllocs[sizeClass]);
        deleteInSystemMemory(m_plainAllocs[sizeClass]);
        m_scannedAllocs[sizeClass] = m_countedAllocs[sizeClass] = m_plainAllocs[sizeClass] = nullptr;
    }
    deleteInSystemMemory(m_largeAlloc);
    m_largeAlloc = nullptr;
}

void GC::releaseStateBytePages()
{
    // Every block is gone, so every buffer is on a free list: those that
    // start a page stand for the page. A page nothing was carved from is the
    // current one. Buffers of one page lie on several lists, so no page goes
    // back before every list has been read: the pages are first chained
    // through the links of their first buffers, which have been read by then.
    uint8_t* pages = nullptr;
    for (uint8_t*& list : m_freeStateBytes) {
        for (uint8_t* buffer = list; buffer;) {
            uint8_t* next = *reinterpret_cast<uint8_t**>(buffer);
            if ((reinterpret_cast<uintptr_t>(buffer) & (kBlockSize - 1)) == 0) {
                *reinterpret_cast<uint8_t**>(buffer) = pages;
                pages = buffer;
            }
            buffer = next;
        }
        list = nullptr;
    }
    if (m_stateBytePage && m_stateBytePageCursor == m_stateBytePage) {
        *reinterpret_cast<uint8_t**>(m_stateBytePage) = pages;
        pages = m_stateBytePage;
    }
    while (uint8_t* page = pages) {
        pages = *reinterpret_cast<uint8_t**>(page);
        m_heap->free(page);
        --m_policy.pagesInUse;
    }
    m_stateBytePage = m_stateBytePageCursor = nullptr;
}

void GC::unlinkAllRootsAndCallbacks()
{
    delete m_emptyWeakRefRoot;
    m_emptyWeakRefRoot = nullptr;
    m_emptyWeakRef = nullptr;
    {
        SpinLockHolder lock(m_rootLock);
        while (GCRoot* root = m_roots) {
            m_roots = root->next;
            root->next = root->prev = nullptr;
            root->gc = nullptr;
            root->object = nullptr;
            root->size = 0;
            root->markStackSentinel = nullptr;
        }
    }
    while (GCCallback* callback = m_callbacks)
        callback->detach();
}

void GC::clearRootSentinels()
{
    SpinLockHolder lock(m_rootLock);
    for (GCRoot* root = m_roots; root; root = root->next)
        root->markStackSentinel = nullptr;
}

void GC::abandonMarking()
{
    clearRootSentinels();
    m_markStack.clear();
    m_barrierStack.clear();
    clearMarks();
}

void GC::abandonCycle()
{
    if (m_finishing) {
        // A destructor aborted the sweep: every finalise pass is left, and
        // the blocks the passes emptied (their destructors have all run) go
        // back. The objects the passes had not reached stay allocated, still
        // to be finalised, and so does the one whose destructor aborted.
        forEachAllocator([](GCAlloc& allocator) { allocator.abandonFinalizePass(); });
        m_largeAlloc->abandonFinalizePass();
        releaseSmallBlocks();
        releaseLargeBlocks();
        m_zct.leaveSweepMode();
    }
    abandonMarking();
    m_markStackOverflow = false;
    m_finishing = false;
    m_presweeping = false;
    m_marking = false;
    m_markerBusy = 0;
}

// ---- Allocation services

void* GC::allocLarge(size_t size, int flags)
{
    if (size + (kObjectAlignment - 1) > UINT32_MAX)
        m_heap->abortObjectTooLarge();
    return m_largeAlloc->alloc((size + kObjectAlignment - 1) & ~kTagMask, flags);
}

void GC::signalExternalAlloc(size_t bytes)
{
    m_policy.externalBytes += static_cast<int64_t>(bytes);
    m_policy.remainingMinorBudget -= static_cast<int64_t>(bytes);
    if (m_policy.remainingMinorBudget < 0)
        allocationBudgetExhausted();
}

void GC::signalExternalFree(size_t bytes)
{
    m_policy.externalBytes -= static_cast<int64_t>(bytes);
    m_policy.creditFreedBytes(bytes);
}

void GC::freeExternal(void* pointer)
{
    // A null pointer has no size: asking the page heap for one would abort.
    if (!pointer)
        return;
    FixedHeap& fixed = m_heap->fixedHeap();
    signalExternalFree(fixed.size(pointer));
    fixed.free(pointer);
}

void GC::flushNextVictim()
{
    GCAlloc* const* families[kNumAllocatorFamilies] = {m_scannedAllocs, m_countedAllocs, m_plainAllocs};
    GCAlloc* victim = families[m_victimIndex % kNumAllocatorFamilies][m_victimIndex / kNumAllocatorFamilies];
    m_victimIndex = (m_victimIndex + 1) % kNumSmallAllocators;
    // Allocators are created one by one; those still missing hold nothing.
    if (victim)
        victim->flushFastList();
}

uint8_t* GC::takeStateBytes(int sizeClass, uint32_t bytes)
{
    if (uint8_t* buffer = m_freeStateBytes[sizeClass]) {
        m_freeStateBytes[sizeClass] = *reinterpret_cast<uint8_t**>(buffer);
        *reinterpret_cast<uint8_t**>(buffer) = nullptr;
        return buffer;
    }
    const size_t left = static_cast<size_t>(m_stateBytePage + kBlockSize - m_stateBytePageCursor);
    if (left < bytes) {
        // The tail serves the first plain class that keeps its state bytes
        // apart and whose buffers fit in it.
        if (left >= sizeof(void*)) {
            for (int other = 0; other < kNumSizeClasses; ++other) {
                GCAlloc* plain = m_plainAllocs[other];
                if (plain && !plain->stateBytesInPage() && plain->numStateBytes() <= left) {
                    giveBackStateBytes(other, m_stateBytePageCursor, static_cast<uint32_t>(left));
                    break;
                }
            }
        }
        m_stateBytePage = static_cast<uint8_t*>(m_heap->alloc(1, GCHeap::kExpand | GCHeap::kZero));
        m_stateBytePageCursor = m_stateBytePage;
        ++m_policy.pagesInUse;
        if (m_policy.pagesInUse > m_policy.maxPagesInUse)
            m_policy.maxPagesInUse = m_policy.pagesInUse;
    }
    uint8_t* buffer = m_stateBytePageCursor;
    m_stateBytePageCursor += bytes;
    return buffer;
}

void GC::giveBackStateBytes(int sizeClass, uint8_t* bytes, uint32_t count)
{
    assert(count >= sizeof(void*));
    std::memset(bytes, 0, count);
    *reinterpret_cast<uint8_t**>(bytes) = m_freeStateBytes[sizeClass];
    m_freeStateBytes[sizeClass] = bytes;
}

void GC::recordBlockPages(const void* address, size_t pages, PageKind kind)
{
    m_policy.pagesInUse += pages;
    if (m_policy.pagesInUse > m_policy.maxPagesInUse)
        m_policy.maxPagesInUse = m_policy.pagesInUse;
    m_pageMap.record(address, pages, kind);
}

void GC::releaseBlock(void* address, size_t pages, bool profile)
{
    if (pages == 0)
        pages = m_heap->blockSize(address) / kBlockSize;
    assert(m_policy.pagesInUse >= pages);
    m_policy.pagesInUse -= pages;
    m_heap->free(address, profile);
}

namespace {

// Clears a range of whole words, a page's items at most, with 16-byte stores
// (the range is aligned to a word only), four to a turn.
void clearWords(uint64_t* word, uint64_t* end)
{
    using Lanes = uint64_t __attribute__((vector_size(16), aligned(alignof(uint64_t))));
    constexpr ptrdiff_t kTurn = 4 * sizeof(Lanes) / sizeof(uint64_t);
    const Lanes zero = {};
    for (; end - word >= kTurn; word += kTurn) {
        auto* lanes = reinterpret_cast<Lanes*>(word);
        lanes[0] = zero;
        lanes[1] = zero;
        lanes[2] = zero;
        lanes[3] = zero;
    }
    for (; word < end; ++word)
        *word = 0;
}

}  // namespace

void GC::releaseSmallBlockPage(SmallBlock* block, bool itemsCleared)
{
    auto* page = reinterpret_cast<uint8_t*>(block);
    GCAlloc* owner = static_cast<GCAlloc*>(block->alloc);
    const bool bitsInPage = block->bits >= page && block->bits < page + kBlockSize;
    // The items are packed against the end of the page.
    char* const itemsEnd = reinterpret_cast<char*>(page) + kBlockSize;
    if (itemsCleared) {
        // The items are cleared by their state bytes, before the bytes go back.
        for (char* item = block->items; item < itemsEnd; item += block->size) {
            if ((*block->stateByte(item) & kItemMarkBits) == kItemFree)
                *reinterpret_cast<void**>(item) = nullptr;
            else
                std::memset(item, 0, block->size);
        }
    } else {
        // Nothing is known of what the items hold (a counted item keeps what
        // its destructor left): they are cleared whole, while the finalise
        // pass or the last free has just brought their lines in.
        clearWords(reinterpret_cast<uint64_t*>(block->items), reinterpret_cast<uint64_t*>(itemsEnd));
    }
    if (!bitsInPage)
        giveBackStateBytes(owner->sizeClass(), block->bits, owner->numStateBytes());
    m_pageMap.clear(block, 1);
    if (bitsInPage)
        std::memset(block->bits, 0, owner->numStateBytes());
    std::memset(static_cast<void*>(block), 0, sizeof(SmallBlock));
    assert(m_policy.pagesInUse >= 1);
    --m_policy.pagesInUse;
    m_heap->freeZeroed(page);
}

void GC::pushEmptyBlock(SmallBlock* block)
{
    block->nextFree = m_emptySmallBlocks;
    m_emptySmallBlocks = block;
}

void GC::pushDeadLargeBlock(LargeBlock* block)
{
    block->next = m_deadLargeBlocks;
    m_deadLargeBlocks = block;
}

size_t GC::bytesInUse() const
{
    size_t bytes = 0;
    for (int sizeClass = 0; sizeClass < kNumSizeClasses; ++sizeClass) {
        for (GCAlloc* allocator : {m_countedAllocs[sizeClass], m_scannedAllocs[sizeClass], m_plainAllocs[sizeClass]})
            bytes += allocator->itemsInUse() * allocator->itemSize();
    }
    bytes += m_largeAlloc->bytesInUse();
    if (m_policy.externalBytes > 0)
        bytes += static_cast<size_t>(m_policy.externalBytes);
    return bytes;
}

size_t GC::usedBytes() const
{
    const size_t external = m_policy.externalBytes > 0 ? static_cast<size_t>(m_policy.externalBytes) : 0;
    return bytesInUse() - external;
}

// ---- Roots and callbacks

void GC::addRoot(GCRoot* root)
{
    SpinLockHolder lock(m_rootLock);
    IntrusiveList<GCRoot>::linkAtHead(m_roots, root);
}

void GC::removeRoot(GCRoot* root)
{
    SpinLockHolder lock(m_rootLock);
    IntrusiveList<GCRoot>::unlink(m_roots, root);
}

void GC::addCallback(GCCallback* callback)
{
    IntrusiveList<GCCallback>::linkAtHead(m_callbacks, callback);
    if (callback->hearsReapedObjects())
        ++m_reapListeners;
}

void GC::removeCallback(GCCallback* callback)
{
    IntrusiveList<GCCallback>::unlink(m_callbacks, callback);
    if (callback->hearsReapedObjects())
        --m_reapListeners;
}

void GC::reapListenerLeft()
{
    assert(m_reapListeners > 0);
    --m_reapListeners;
}

}  // namespace Krgc
