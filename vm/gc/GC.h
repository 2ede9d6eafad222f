// One collected heap. A collector owns the size-class and large-object
// allocators, the page map of its pages, the mark and barrier stacks, the
// zero-count table of deferred reference counting, the lists of roots and
// callbacks, the weak-reference table, the root segments and alloca stack,
// and its collection policy. It marks incrementally, sweeps lazily and runs on
// one thread at a time: the thread that has entered it.
//
// Life of a collector:
//
//   Creation. new GC(heap, mode) on the process-wide page heap (the memory
//   comes from the system allocator). Modes: disabled (nothing is ever
//   collected), greedy (every allocation runs a full collection), incremental,
//   or anything else: each collection step is a full collection.
//
//   Entering. A thread enters with a GCAutoEnter guard before it touches the
//   heap; nested guards of that thread only count, other threads sleep until
//   its outermost guard ends (or, trying only, enter nothing). The outermost
//   entry and leave reap the zero-count table (or run a queued full
//   collection) without scanning the stack.
//
//   Allocation. alloc() debits the policy's allocation budget; when it runs
//   out, allocationBudgetExhausted() takes the next collection step. Counted
//   objects whose count falls to zero wait in the zero-count table; a reap
//   frees those that neither the stack nor a root segment still refers to.
//
//   A cycle (incremental mode):
//     start      - fast free lists flushed, last cycle's pending blocks
//                  swept, roots pushed, one mark increment;
//     increments - each time the budget runs out, marking for a time slice
//                  (5 ms, longer when the budget was overdrawn); write
//                  barriers re-queue scanned objects that receive pointers;
//     final mark - once the cycle's major budget is spent: the barrier stack,
//                  the roots and the stack are scanned and marking completes;
//     sweep      - before-sweep callbacks (weak reads there keep their
//                  referents), weak references to dead objects cleared,
//                  destructors of dead objects run, wholly empty pages given
//                  back; partly dead blocks are swept lazily by their
//                  allocators; after-sweep callbacks;
//     plan       - the policy measures the cycle, adjusts its load factor and
//                  sizes the budgets of the next cycle from the live bytes.
//   In the other modes collect() runs start, final mark and sweep at once.
//
//   Statistics. With the page heap's memory statistics switched on, every
//   increment, sweep and reap logs a "[mem]" line (logMessage), followed by
//   the page heap's statistics, this collector's block among them.
//
//   Abort. An out-of-memory abort that unwinds through the guard abandons a
//   half-done cycle (marks cleared, stacks emptied) and leaves the collector
//   idle and unlocked; no object is freed by it. Destructors may abort too:
//   a finaliser interrupts the sweep's finalise passes, which are left (the
//   blocks they emptied go back, the objects they had not reached stay to be
//   finalised later); a reaped destructor leaves the rest of the table for
//   the next reap.
//
//   Teardown. delete gc finalises every remaining object once, releases every
//   page, unlinks the roots and detaches the callbacks; when a destructor
//   aborts, the rest is released without being finalised and the abort goes
//   on once the collector is gone.
#pragma once

#include "vm/gc/CollectionPolicy.h"
#include "vm/gc/EntryLock.h"
#include "vm/gc/GCAlloc.h"
#include "vm/gc/GCBlockHeader.h"
#include "vm/gc/GCHashtable.h"
#include "vm/gc/GCLargeAlloc.h"
#include "vm/gc/GCMarkStack.h"
#include "vm/gc/GCPageMap.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCSizeClasses.h"
#include "vm/gc/GCWorkItem.h"
#include "vm/gc/HeapSampler.h"
#include "vm/gc/HeapStatisticsSource.h"
#include "vm/gc/OOMCallback.h"
#include "vm/gc/SpinLock.h"
#include "vm/gc/ZeroCountTable.h"

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace tolvane {
class StringCoreBase;
}

namespace Krgc {

class GCAutoEnter;
class GCCallback;
class GCHeap;
class GCWeakRef;

class GC final : public OOMCallback, public HeapStatisticsSource {
public:
    enum Mode : int {
        // No collection ever runs.
        kModeDisabled = 1,
        // Every allocation drives collection work; no fast free lists.
        kModeGreedy = 2,
        kModeIncremental = 3,
        // Any other value: every collection step is a full collection.
        kModeNonIncremental = 4,
    };

    // Flags of alloc().
    enum AllocFlags : int {
        // A large object's pages are cleared (small items always are, except
        // counted ones, which keep what their destructor left).
        kZero = 1,
        // The object holds pointers to heap objects and is scanned.
        kContainsPointers = 2,
        // The destructor runs when the object is found dead.
        kFinalize = 4,
        // Reference counted; always placed in scanned memory.
        kRCObject = 8,
        // Null instead of an abort when no memory can be had.
        kCanFail = 16,
        // The bits that choose an allocator family.
        kFamilyMask = kContainsPointers | kRCObject,
    };

    GC(GCHeap* heap, int mode);
    // Finalises every remaining object. An abort in one of the destructors
    // still releases everything the collector holds before it passes on.
    ~GC() noexcept(false) override;
    GC(const GC&) = delete;
    GC& operator=(const GC&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* memory);

    // ---- Allocation

    // An 8-byte-aligned object of at least size (>= 1) bytes.
    void* alloc(size_t size, int flags = 0)
    {
        assert(size >= 1);
        takePendingSamples();
        if (size <= kLargestSmallItem) [[likely]]
            return familyOf(flags)[kSizeClassTable.classOf[(size - 1) >> 3]]->alloc(flags);
        return allocLarge(size, flags);
    }
    // alloc of size + extra; a sum beyond 32 bits is too large. Inline, so
    // that the constant flags of a class's allocation fold as in alloc.
    void* allocWithExtra(size_t size, size_t extra, int flags = 0)
    {
        // A class's size is a constant: its test folds away, and one
        // comparison of the extra bytes is left.
        if (size > UINT32_MAX || extra > UINT32_MAX - size) [[unlikely]]
            m_heap->abortObjectTooLarge();
        return alloc(size + extra, flags);
    }

    // The small allocator that alloc(size, flags) takes, for a creator that
    // makes items of one size again and again and keeps it; null for a size
    // beyond the small items (or 0), which takes alloc.
    GCAlloc* smallAllocatorFor(size_t size, int flags) const
    {
        if (size == 0 || size > kLargestSmallItem)
            return nullptr;
        return familyOf(flags)[kSizeClassTable.classOf[(size - 1) >> 3]];
    }
    // alloc from an allocator kept from smallAllocatorFor with the same flags:
    // no size test and no size-class look-up.
    void* allocFrom(GCAlloc* allocator, int flags)
    {
#if KRGC_DEBUG_CHECKS
        // A creator that kept another collector's allocator would put this
        // collector's objects in the other's heap.
        assert(allocator->owner() == this);
#endif
        takePendingSamples();
        return allocator->alloc(flags);
    }

    // Returns an object to its allocator at once.
    static void freeObject(void* item)
    {
        GCBlockHeader* header = GCBlockHeader::of(item);
        if (!header->isLargeObject()) [[likely]]
            static_cast<GCAlloc*>(header->alloc)->free(item);
        else
            header->alloc->free(item);
    }
    // The same for a reference-counted object (RCObject's delete): a small
    // one takes its allocator's counted free.
    static void freeCountedObject(void* item)
    {
        GCBlockHeader* header = GCBlockHeader::of(item);
        if (!header->isLargeObject()) [[likely]]
            static_cast<GCAlloc*>(header->alloc)->freeCounted(item);
        else
            header->alloc->free(item);
    }

    // The collector of an object: the first word of the page of its start.
    static GC* GetGC(const void* item) { return GCBlockHeader::of(item)->gc; }
    // The item size of an object's class, or a large object's usable size.
    static size_t Size(const void* item) { return GCBlockHeader::of(item)->size; }
    static uint8_t* stateByteOf(const void* item) { return GCBlockHeader::of(item)->stateByte(item); }
    static bool isMarked(const void* item) { return *stateByteOf(item) & kItemMarked; }

    // Memory held outside the heap on behalf of heap objects.
    void signalExternalAlloc(size_t bytes);
    void signalExternalFree(size_t bytes);
    // Frees fixed memory that was accounted with signalExternalAlloc.
    void freeExternal(void* pointer);

    // The policy step when the allocation budget went below zero.
    void allocationBudgetExhausted();

    GCAlloc* allocator(int flags, int sizeClass) const { return m_allocFamilies[flags & kFamilyMask][sizeClass]; }
    // The family table's entry for flags, written out so that constant flags
    // fold to one member array.
    GCAlloc* const* familyOf(int flags) const
    {
        if (flags & kRCObject)
            return m_countedAllocs;
        return flags & kContainsPointers ? m_scannedAllocs : m_plainAllocs;
    }
    GCLargeAlloc* largeAllocator() const { return m_largeAlloc; }

    // ---- Collection

    // A full collection now (refused while one cannot run).
    void collect(bool scanStack = true);
    // Turns a collector of the ordinary (non-incremental) mode greedy from
    // now on, between collections: every allocation runs a full collection
    // and no fast free list is kept. For tests that build a large state
    // first and then want every value they lose freed at once.
    void becomeGreedy();
    // Starts a cycle: allocators prepared, roots pushed (incrementally).
    void startCycle();
    // One time-bounded slice of marking.
    void markIncrement();
    // Completes marking and sweeps.
    void finishMarking(bool scanStack);
    // The finishing phase: finalises dead objects, releases empty pages.
    void sweep();
    // Runs the finalise passes of all allocators.
    void finalize();
    // Clears every weak reference whose referent is unmarked.
    void sweepWeakRefs();
    // Resets every mark.
    void clearMarks();
    // Gives a run of the collector's pages back to the page heap (pages 0:
    // the run's size is looked up).
    void releaseBlock(void* address, size_t pages, bool profile = false);

    // Bytes of live items (fast-list items excluded), large objects and
    // external memory.
    size_t bytesInUse() const;

    // ---- Statistics and log

    // Whether the page heap's configuration asks for the collectors' "[mem]"
    // lines.
    bool memoryStatisticsOn() const;
    // Receives every log line in place of the standard output.
    using LogCallback = void (*)(const char* text);
    static void setLogCallback(LogCallback callback);
    // printf-like output of the collector (cut at kLogBufferSize bytes), then
    // the page heap's memory statistics unless a dump is already printing or
    // the collector is being destroyed.
    void logMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // HeapStatisticsSource.
    void reportMemoryStatistics() override;
    size_t usedBytes() const override;
    size_t ownedPages() const override { return m_policy.pagesInUse; }

    // ---- Marking

    void scanItem(GCWorkItem item);
    // Splits a work item over kLargestSmallItem bytes; true when it was a
    // sentinel (nothing left to scan).
    bool splitLargeItem(GCWorkItem item, uint32_t& size);
    void markRoots(bool deep);
    void recoverFromOverflow();
    void drainMarkStack(bool scanStack);
    void flushBarrierStack();
    void prepareAllocatorsForMarking();
    // The start of the collected object that holds address, or null.
    void* findObjectStart(const void* address) const;
    // The same for an address the page map covers (its caller tested that).
    void* findCoveredObjectStart(uintptr_t address) const;
    // Keeps an object through the sweep that follows although nothing the
    // marking scanned refers to it: marked, or queued to be scanned. Only a
    // word that is the start of a live collected object counts; any other
    // word is ignored.
    void keepObjectAlive(const void* object);

    // ---- Write barriers

    // The marking barrier on the object that holds the field (which must lie
    // in the first page of its object), then the store.
    static void writeBarrier(void* address, const void* value)
    {
        checkFieldInFirstPage(address);
        GC* gc = GetGC(address);
        if (gc->m_marking) [[unlikely]]
            gc->barrierOnContainer(containerOfField(address));
        *static_cast<const void**>(address) = value;
    }
    // The same for a field anywhere in the given container.
    static void writeBarrierInObject(GC* gc, const void* container, void* address, const void* value)
    {
        gc->barrierOnContainer(container);
        *static_cast<const void**>(address) = value;
    }
    static void writeBarrierNoStore(GC* gc, const void* address);
    static void movePointers(GC* gc, void* buffer, size_t destinationIndex, const void* source, size_t sourceIndex,
                             size_t count);
    static void reversePointers(GC* gc, void* buffer, size_t byteOffset, size_t count);
    static void writeBarrierCounted(void* address, uintptr_t value);
    static void writeBarrierCountedInObject(GC* gc, const void* container, void* address, uintptr_t value);
    static void writeBarrierCountedInit(void* address, uintptr_t value);
    static void clearCountedField(void* address);
    // The inline test of every barrier: a marked container becomes queued
    // again and is pushed for another scan.
    void barrierOnContainer(const void* container)
    {
        if (!m_marking)
            return;
        uint8_t* state = stateByteOf(container);
        if (*state & kItemMarked) [[unlikely]] {
            assert((*state & kItemMarkBits) != kItemFree && "a store into a free item");
            *state ^= kItemMarkBits;
            writeBarrierRescan(container);
        }
    }
    // The container of a field in the first page of its object.
    static const void* containerOfField(const void* address);
    // The address-only entry points read the collector from the field's page,
    // which serves only a field in the first page of its object. Debug builds
    // check that against the page map of the collector the thread entered.
#if KRGC_DEBUG_CHECKS
    static void checkFieldInFirstPage(const void* address);
#else
    static void checkFieldInFirstPage(const void*) {}
#endif
    void writeBarrierRescan(const void* container);

    // ---- Deferred reference counting

    ZeroCountTable& zct() { return m_zct; }
    // The reap's pinning: sets the pinned bit of the counted objects that
    // words of the root segments refer to, and of the calling thread's stack
    // (with the registers saved, up to the top of the entry or the stack's
    // base) when scanStack.
    void pinConservativeRoots(bool scanStack);
    // The conservative scan of those words (GCScan.h defines both and says
    // what a visitor gives): scanWords for the aligned words of a range.
    template <typename Visitor>
    void scanConservativeRoots(bool scanStack, const Visitor& visitor) const;
    template <typename Visitor>
    void scanWords(const void* start, const void* end, const Visitor& visitor) const;
    void reapZCT(bool scanStack) { m_zct.reap(scanStack); }

    // ---- Roots, callbacks, weak references

    void addRoot(GCRoot* root);
    void removeRoot(GCRoot* root);
    SpinLock& rootLock() { return m_rootLock; }
    GCRoot* roots() const { return m_roots; }
    void addCallback(GCCallback* callback);
    void removeCallback(GCCallback* callback);
    GCCallback* callbacks() const { return m_callbacks; }
    // The linked callbacks whose beforeReapObject the reap still calls.
    uint32_t reapListeners() const { return m_reapListeners; }
    void reapListenerLeft();

    // The one weak reference of an object.
    GCWeakRef* weakRefFor(const void* object);
    // Forgets the object's weak reference (its referent becomes null).
    void clearWeakRef(const void* object, bool allowShrink);
    GCHashtable& weakRefTable() { return m_weakRefs; }
    GCWeakRef* emptyWeakRef() const { return m_emptyWeakRef; }

    // ---- The attached sampler (HeapSampler.h)

    HeapSampler* sampler() const { return m_sampler; }
    void setSampler(HeapSampler* sampler)
    {
        m_sampler = sampler;
        m_sampleDue = sampler ? &sampler->sampleDue : &kNoSampleDue;
    }
    // Every allocation and every reaped entry asks: one flag read through
    // one pointer, the attached sampler's or one that is never raised.
    void takePendingSamples()
    {
        if (samplesMayBeDue()) [[unlikely]]
            m_sampler->takePendingSamples();
    }
    bool samplesMayBeDue() const { return m_sampleDue->load(std::memory_order_relaxed) != 0; }

    // ---- Root segments and the alloca stack

    // A root that covers memory allocated outside the heap; the memory starts
    // two words into its allocation, the first word pointing back here.
    class RCRootSegment : public GCRoot {
    public:
        RCRootSegment(GC* gc, void* memory, size_t size);
        ~RCRootSegment() override;

        void* memory;
        size_t memorySize;
        RCRootSegment* prevSegment = nullptr;
        RCRootSegment* nextSegment = nullptr;
    };

    // Zeroed memory of size bytes outside the heap, scanned as a root and for
    // pins at every reap.
    // With canFail, null when the memory cannot be had (instead of the
    // out-of-memory abort).
    void* allocRCRootSegment(size_t size, bool canFail = false);
    void freeRCRootSegment(void* memory);
    RCRootSegment* rootSegments() const { return m_rootSegments; }

    // What allocaPush hands back for allocaPopTo.
    struct AllocaRecord {
        GC* gc = nullptr;
        void* previousTop = nullptr;
    };
    // Temporary scanned memory on the collector's own stack of segments.
    void* allocaPush(size_t size, AllocaRecord& record);
    void allocaPopTo(void* top)
    {
        if (m_allocaSegment && top >= m_allocaSegment->start && top <= m_allocaSegment->limit) [[likely]]
            m_allocaTop = static_cast<char*>(top);
        else
            allocaPopToSlow(top);
    }
    void allocaPopAll();
    // The top of the alloca stack, which an exception frame restores.
    void* allocaTop() const { return m_allocaTop; }
    static constexpr size_t kAllocaSegmentBytes = 1000;

    // ---- Threads

    // Enters the collector on the calling thread; record is the guard (the
    // outermost one bounds the stack scans). False when tryOnly and another
    // thread (or this one) holds the entry lock.
    bool threadEnter(GCAutoEnter* record, bool doCollectionWork, bool tryOnly);
    void threadLeave(bool doCollectionWork, GC* previous);
    // Leaves the collector idle after an out-of-memory abort.
    void releaseAfterAbort();
    // The collector entered by the calling thread's entry frame, or null.
    static GC* current();
    void memoryStatusChange(int oldStatus, int newStatus) override;

    // ---- State

    GCHeap* heap() const { return m_heap; }
    CollectionPolicy& policy() { return m_policy; }
    const CollectionPolicy& policy() const { return m_policy; }
    const GCPageMap& pageMap() const { return m_pageMap; }
    GCMarkStack& markStack() { return m_markStack; }
    GCMarkStack& barrierStack() { return m_barrierStack; }
    bool markStackOverflow() const { return m_markStackOverflow; }
    bool isMarking() const { return m_marking; }
    bool isFinishing() const { return m_finishing; }
    bool isPresweeping() const { return m_presweeping; }
    bool isCollectionDisabled() const { return m_collectionDisabled; }
    bool isGreedy() const { return m_greedy; }
    bool isIncremental() const { return m_incremental; }
    bool isDestroying() const { return m_destroying; }
    uint32_t markerBusy() const { return m_markerBusy; }
    uint8_t sweepParity() const { return m_sweepParity; }
    uint32_t sweepCount() const { return m_sweepCount; }
    const void* stackTop() const { return m_stackTop; }
    uintptr_t highestScannedStackPointer() const { return m_highestScannedStackPointer; }
    uint32_t enterCount() const { return m_enterCount; }
    // The virtual machine core recorded in this collector (at most one), or
    // null. Heap objects find their core through their collector.
    tolvane::StringCoreBase* core() const { return m_core; }
    void setCore(tolvane::StringCoreBase* core) { m_core = core; }
    // The clock of the policy; null restores the system clock.
    void setClock(GCClock* clock) { m_policy.clock = clock ? clock : GCClock::system(); }
    // The policy's minimum heap size in pages (the core player may set it).
    void setMinimumHeapPages(uint32_t pages) { m_policy.minimumHeapPages = pages; }

private:
    friend class GCTestAccess;

    // ---- Internals of the allocators, the marker, the roots and the weak
    // references, which are the collector's friends.
    friend class GCAlloc;
    friend class GCLargeAlloc;
    friend class GCRoot;
    friend class GCWeakRef;

    void* allocLarge(size_t size, int flags);
    // A dead object's destructor (when its finalize bit is set and it has a
    // virtual table) and weak reference.
    void finalizeDeadObject(void* item, uint8_t* state);
    // Gives an empty size-class block's page and state bytes back, cleared,
    // as a zeroed page, so that its next user does not clear it again. With
    // itemsCleared the caller vouches that every free item of the page is
    // zero but for its free-list link and that every other item is dead: the
    // links and dead items are cleared by their state bytes. Without it the
    // items are cleared whole.
    void releaseSmallBlockPage(SmallBlock* block, bool itemsCleared = false);
    // Pushes on the mark stack; a failed push sets the overflow flag.
    bool pushWorkItem(GCWorkItem item);
    // Cancels the rest of a root's split scan still on the mark stack (the
    // caller holds the root lock).
    void cancelRootScan(GCRoot* root);
    const bool* markingFlag() const { return &m_marking; }
    const bool* finishingFlag() const { return &m_finishing; }
    // The fast-list budget shared by the allocators.
    int64_t& fastListBudget() { return m_fastListBudget; }
    // Flushes the fast list of the next victim allocator.
    void flushNextVictim();
    // State bytes of a block kept out of its page.
    uint8_t* takeStateBytes(int sizeClass, uint32_t bytes);
    void giveBackStateBytes(int sizeClass, uint8_t* bytes, uint32_t count);
    void recordBlockPages(const void* address, size_t pages, PageKind kind);
    void clearBlockPages(const void* address, size_t pages) { m_pageMap.clear(address, pages); }
    void pushEmptyBlock(SmallBlock* block);
    void pushDeadLargeBlock(LargeBlock* block);

    struct AllocaSegment {
        char* start;
        char* limit;
        // The top to restore when this segment is current again.
        char* restoreTop;
        AllocaSegment* previous;
    };

    void clearRootSentinels();
    // Drops a half-done cycle's work: stacks emptied, every mark cleared.
    void abandonMarking();
    // Leaves the collector idle after an abort in the middle of a cycle, a
    // sweep and its finalise passes included.
    void abandonCycle();
    void createAllocators();
    void deleteAllocators();
    void releaseStateBytePages();
    void unlinkAllRootsAndCallbacks();
    void allocaPopToSlow(void* top);
    void popAllocaSegment();
    void scanStack();
    void scanStackFrom(void* lowest);
    void collectionEdgeWork();
    void scanObjectWord(uintptr_t word, const GCWorkItem& item);
    void markLargeObject(LargeBlock* block);
    void scanMarkedObjects();
    // Pops and scans up to limit items (fewer when the stack empties);
    // answers how many.
    size_t scanFromMarkStack(size_t limit);
    void drain();
    // Release the blocks the finalise passes found empty; answer the pages.
    size_t releaseSmallBlocks();
    size_t releaseLargeBlocks();
    // Every size-class allocator, class by class: counted, scanned, plain.
    template <class Fn>
    void forEachAllocator(Fn&& fn)
    {
        for (int sizeClass = 0; sizeClass < kNumSizeClasses; ++sizeClass) {
            fn(*m_countedAllocs[sizeClass]);
            fn(*m_scannedAllocs[sizeClass]);
            fn(*m_plainAllocs[sizeClass]);
        }
    }

    // Mode flags and cycle state.
    bool m_collectionDisabled = false;
    bool m_greedy = false;
    bool m_incremental = false;
    bool m_destroying = false;
    bool m_marking = false;
    bool m_finishing = false;
    bool m_presweeping = false;
    bool m_markStackOverflow = false;
    bool m_stackCleanDone = true;
    uint32_t m_markerBusy = 0;
    uint32_t m_recursionBudget = kMarkRecursionBudget;
    uint32_t m_markIncrementsAtCycleStart = 0;
    uint32_t m_sweepCount = 0;
    uint64_t m_finalMarkStartTime = 0;

    RCRootSegment* m_rootSegments = nullptr;
    CollectionPolicy m_policy;

    GCWeakRef* m_emptyWeakRef = nullptr;
    HeapSampler* m_sampler = nullptr;
    // The attached sampler's due flag, or kNoSampleDue.
    const std::atomic<uint32_t>* m_sampleDue = &kNoSampleDue;
    static const std::atomic<uint32_t> kNoSampleDue;
    GCRoot* m_emptyWeakRefRoot = nullptr;

    // Entry.
    EntryLock m_entryLock;
    std::atomic<uintptr_t> m_entryOwner{0};
    uint32_t m_enterCount = 0;
    GCAutoEnter* m_stackTop = nullptr;
    uintptr_t m_highestScannedStackPointer = 0;

    // State bytes kept out of their pages: a free list per class and the page
    // buffers are carved from.
    uint8_t* m_freeStateBytes[kNumSizeClasses] = {};
    uint8_t* m_stateBytePage = nullptr;
    uint8_t* m_stateBytePageCursor = nullptr;

    GCHashtable m_weakRefs;

    GCMarkStack m_markStack;
    GCMarkStack m_barrierStack;

    GCAlloc* const* m_allocFamilies[kFamilyMask + 1] = {};
    tolvane::StringCoreBase* m_core = nullptr;

    GCPageMap m_pageMap;

    GCAlloc* m_scannedAllocs[kNumSizeClasses] = {};
    GCAlloc* m_countedAllocs[kNumSizeClasses] = {};
    GCAlloc* m_plainAllocs[kNumSizeClasses] = {};
    GCLargeAlloc* m_largeAlloc = nullptr;

    GCHeap* m_heap;

    uint8_t m_sweepParity = 1;
    SmallBlock* m_emptySmallBlocks = nullptr;
    LargeBlock* m_deadLargeBlocks = nullptr;

    int64_t m_fastListBudget = kFastListBudgetBytes;
    uint32_t m_victimIndex = 0;

    SpinLock m_rootLock;
    GCRoot* m_roots = nullptr;
    GCCallback* m_callbacks = nullptr;
    uint32_t m_reapListeners = 0;

    ZeroCountTable m_zct;

    AllocaSegment* m_allocaSegment = nullptr;
    char* m_allocaTop = nullptr;
};

}  // namespace Krgc
