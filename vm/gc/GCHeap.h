// The process-wide page heap: the one source of 4096-byte pages for every
// collector, for fixed-size memory and for the collectors' own tables.
//
// It reserves address space in regions (all inside one arena), hands out runs
// of pages as blocks, keeps free blocks in 30 size-bucketed lists, gives
// memory back to the system when too much of it is free, enforces the hard
// and soft limits, tells its out-of-memory callbacks about memory-status
// changes and, when memory cannot be had, aborts the thread's entry into the
// runtime. Every operation runs under one spin lock that a thread holding it
// may take again.
#pragma once

#include "vm/gc/FixedHeap.h"
#include "vm/gc/GCHeapConfig.h"
#include "vm/gc/GCLayout.h"
#include "vm/gc/GCPlatform.h"
#include "vm/gc/HeapPointerList.h"
#include "vm/gc/OwnerSpinLock.h"
#include "vm/gc/SpinLock.h"
#include "vm/gc/VMArena.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Krgc {

class HeapEntryFrame;
class HeapStatisticsSource;
class OOMCallback;

enum MemoryStatus : int {
    kMemoryNormal = 1,
    // The soft limit is exceeded.
    kMemorySoftLimit = 2,
    // An out-of-memory abort is under way (for good).
    kMemoryAbort = 3,
};

class GCHeap {
public:
    // Flags of alloc().
    enum PageFlags : int {
        // The heap may grow.
        kExpand = 1,
        kZero = 2,
        // Passed on to free.
        kProfile = 4,
        // Null instead of an abort, and null under the soft limit.
        kCanFail = 8,
        // No memory-status notification during the call.
        kNoOOMNotify = 16,
    };

    // Prepares the process-wide lock that serialises entry-frame registration
    // against the heap's destruction.
    static void initGlobalLock();
    // Builds the heap in static storage and publishes it (and its fixed heap).
    // False when the heap cannot start: no thread-local key or no arena.
    static bool initInstance(const GCHeapConfig& config);
    // Destroys the heap; answers the bytes of fixed memory still in use.
    static size_t destroyInstance();
    static GCHeap* instance() { return s_instance.load(std::memory_order_acquire); }

    // A run of pages aligned to a multiple of alignment pages, or null.
    void* alloc(size_t pages, int flags = kExpand, size_t alignment = 1);
    void free(void* item, bool profile = false, bool notify = true);
    // The same for a block the caller left all zero: a kZero allocation that
    // takes its pages again hands them out without clearing them. Checked
    // builds verify the zeros.
    void freeZeroed(void* item, bool profile = false);
    // The bytes of the block (or large mapping) that starts at item.
    size_t blockSize(const void* item);

    bool expandHeap(size_t pages);
    void decommitFreeMemory();
    // The decommitting pass at the end of a collection. The pages in use at
    // the peak of the last two periods between such passes count as in use,
    // so that pages that one cycle frees and the next needs again stay
    // committed instead of going back to the system and faulting in again.
    // Once the peak has fallen for two passes the target is decommitFreeMemory's;
    // above a limit it is decommitFreeMemory's at once.
    void decommitFreeMemoryKeepingRecentPeak();
    // The pages a decommitting pass gives back: the free pages above a
    // quarter of the heap (or what exceeds a limit), at least 32 when more
    // than 32 are free, never taking the heap below its initial size.
    // Without raiseToIncrement a target below 32 pages stays as it is (the
    // pass that keeps the recent peak leaves the slack above it alone).
    static size_t decommitTarget(uint64_t committed, uint64_t inUse, uint64_t hardLimit, uint64_t softLimit,
                                 uint64_t initialSize, bool raiseToIncrement = true);
    void dumpMemoryStats();

    // Limits and status.
    const GCHeapConfig& config() const { return m_config; }
    void setHeapLimit(uint64_t pages);
    void setHeapSoftLimit(uint64_t pages);
    void setVerbose(bool verbose);
    // The two collection flags of the configuration: the collectors'
    // statistics lines, and sweeping every pending block at the end of a
    // collection.
    void setGCStats(bool gcstats);
    void setEagerSweeping(bool eagerSweeping);
    MemoryStatus status() const { return static_cast<MemoryStatus>(m_status.load(std::memory_order_relaxed)); }

    void addOOMCallback(OOMCallback* callback);
    void removeOOMCallback(OOMCallback* callback);
    void addCollector(HeapStatisticsSource* collector);
    void removeCollector(HeapStatisticsSource* collector);
    void askCallbacksToFreePages(size_t pages);
    // The process-wide form: bytes, -1 for as much as the callbacks can free.
    static void askCallbacksToFreeBytes(int64_t bytes);

    [[noreturn]] void abortOutOfMemory();
    [[noreturn]] void abortObjectTooLarge();
    [[noreturn]] void abortInconsistentState(const char* text);

    // Called when a registered entry frame ends.
    void leaveEntryFrame();
    // True when the calling thread must not enter the runtime (no heap, or an
    // abort under way and the thread has no active frame).
    static bool mustNotEnter();

    // Page accounting, each read under the lock.
    uint64_t committedPages();
    uint64_t pagesInUse();
    uint64_t freePages();
    uint64_t decommittedPages();
    uint64_t largeAllocPages();
    uint64_t maxCommittedPages();

    FixedHeap& fixedHeap() { return m_fixedHeap; }

    // The sampler switches heap profiling.
    bool isHeapProfilingOn() const { return m_heapProfiling.load(std::memory_order_relaxed); }
    // The flag itself, for allocators that test it on every allocation.
    const std::atomic<bool>* heapProfilingFlag() const { return &m_heapProfiling; }
    void setHeapProfiling(bool on)
    {
        m_heapProfiling.store(on, std::memory_order_relaxed);
        m_fixedHeap.setProfiling(on);
    }

    // While not 0, an abort does not destroy the heap when its last entry
    // frame leaves; its owner destroys it instead.
    void setDestructionGate(int gate) { m_destructionGate = gate; }

    // The arena all heap pages lie in: page maps index it by (address - base).
    char* arenaBase() const { return m_arena.base(); }
    size_t arenaBytes() const { return m_arena.bytes(); }
    bool isArenaAddress(const void* address) const { return m_arena.contains(address); }

    // The thread recorded as the heap's owner while it may call back into the
    // heap with the lock released (0 when none).
    bool hasRecordedOwner() const { return m_owner.load(std::memory_order_relaxed) != 0; }

    // Holds the heap's lock re-entrantly with the calling thread recorded as
    // the lock's owner, for changes of the collector and callback lists.
    class OwnerScope {
    public:
        explicit OwnerScope(GCHeap& heap);
        ~OwnerScope();
        OwnerScope(const OwnerScope&) = delete;
        OwnerScope& operator=(const OwnerScope&) = delete;

    private:
        GCHeap& m_heap;
        OwnerSpinLockHolder m_holder;
        uintptr_t m_previousOwner;
    };

    // An empty hook that some releases of the player call with 0xED.
    static void fillFreedMemory(GCHeap* heap, void* address, size_t size, uint8_t fill);

    // The key through which the thread's current entry frame can be read.
    ThreadKey entryFrameKey() const { return m_entryFrameKey; }

private:
    friend class GCHeapTestAccess;
    friend class HeapEntryFrame;

    // One record per page of the block table; the records of the second and
    // later pages of a block stay empty.
    struct HeapBlock {
        char* baseAddr;
        // Links of the free list; both null while the block is in use.
        HeapBlock* prev;
        HeapBlock* next;
        uint32_t size;
        // The previous block's size (0 for the first block of a region).
        uint32_t sizePrevious;
        bool committed;
        // The pages may hold old data.
        bool dirty;
        // This one page may hold old data. Kept in every record of a free
        // block, also when merging empties the record, so that a page carved
        // from a dirty run that was freed zeroed is not cleared again; set
        // when the page is freed, cleared when it is decommitted.
        bool pageDirty;

        bool inUse() const { return prev == nullptr; }
        char* endAddr() const { return baseAddr + size_t{size} * kBlockSize; }
    };

    struct Region {
        Region* next;
        char* reserveBase;
        char* reserveTop;
        char* commitTop;
        // Index of the record of the page at reserveBase; -1 for a large
        // mapping without blocks.
        intptr_t blockId;
    };

    struct Allocation {
        char* address = nullptr;
        bool dirty = false;
    };

    GCHeap() = default;
    ~GCHeap() = default;
    bool start(const GCHeapConfig& config);
    size_t destroyHeap();
    // Whether a block in use holds the block table or region records.
    bool holdsHeapTables(const HeapBlock& block) const;

    // Page accounting without the lock.
    uint64_t committedPagesLocked() const { return m_numBlocks - m_numDecommitted + m_largeAllocPages; }

    // Blocks and free lists (GCHeapBlocks.cpp).
    static uint32_t freeListIndex(size_t pages);
    static size_t alignmentPadding(const char* address, size_t alignment);
    size_t blockIndex(const HeapBlock* block) const { return static_cast<size_t>(block - m_blocks); }
    HeapBlock* blockAfter(HeapBlock* block);
    HeapBlock* blockBefore(HeapBlock* block);
    HeapBlock* split(HeapBlock* block, size_t pages);
    void removeFromList(HeapBlock* block);
    void insertInList(HeapBlock* block);
    void addToFreeList(HeapBlock* block);
    void freeBlock(HeapBlock* block, bool zeroed);
    // Sets the page flags of the block's pages.
    static void markPages(HeapBlock* block, bool dirty);
    // The allocation of a block carved for a request: dirty when one of its
    // pages may hold old data.
    static Allocation handOut(HeapBlock* block);
    void freeLocked(void* item, bool notify, bool zeroed);
    HeapBlock* carve(HeapBlock* block, size_t pages, size_t padding);
    Allocation searchFreeLists(size_t pages, size_t alignment);
    bool coversWithFollowing(HeapBlock* block, size_t pages);
    HeapBlock* allocFromFreeBlock(HeapBlock* block, size_t pages, size_t padding);
    Allocation search(size_t pages, bool expand, size_t alignment);
    void setEndRecord(HeapBlock* block);
    void clearRecord(HeapBlock* record);
    void translateLinks(const HeapBlock* oldFirst, const HeapBlock* oldEnd, HeapBlock* newFirst);
    void removeBlockRecords(size_t first, size_t count);

    // Regions and growth (GCHeapRegions.cpp).
    Region* regionFor(const void* address) const;
    Region* newestBlockRegion() const;
    bool hasRegionRecord() const;
    Region* takeRegionRecord();
    void releaseRegionRecord(Region* region);
    void unlinkRegion(Region* region);
    // Gives a region's reservation back to the arena and forgets the region.
    void releaseRegion(Region* region);
    bool ensureRegionRecord();
    bool expandHeapLocked(size_t pages);
    Allocation allocLargeMapping(size_t pages, size_t alignment);
    void freeLargeMapping(Region* region, char* address);
    HeapBlock* blockAt(const void* address, Region** region = nullptr) const;
    // recentPeak: pages counted in use at least, unless a limit is exceeded.
    void decommitFreeMemoryLocked(uint64_t recentPeak = 0);
    Region* regionCoveredBy(const HeapBlock* block) const;
    void releaseRegionOfBlock(HeapBlock* block, Region* region);
    void setRegionRecordsPage(char* page);

    // Limits and status (GCHeapLimits.cpp).
    void statusChange(MemoryStatus newStatus);
    void checkForStatusReturnToNormal();
    void checkLimitsAfterAllocation();
    bool refusesMayFailAllocation();
    void askCallbacksToFreePagesLocked(size_t pages);

    // Statistics (GCHeapStats.cpp).
    void dumpHeapRep();

    // Registers a frame as the thread's current one (under the process-wide
    // lock, so that registration and the heap's destruction do not overlap).
    static void registerEntryFrame(HeapEntryFrame* frame);

    static std::atomic<GCHeap*> s_instance;
    // The process-wide lock of entry-frame registration and destruction.
    static SpinLock s_globalLock;

    size_t m_pageSize = 0;
    Region* m_regions = nullptr;
    FixedHeap m_fixedHeap;

    Region* m_freeRegionRecords = nullptr;
    Region* m_nextRegionRecord = nullptr;
    // End of the page the unused records are carved from.
    char* m_regionRecordsEnd = nullptr;

    HeapBlock* m_blocks = nullptr;
    size_t m_numBlocks = 0;
    size_t m_numDecommitted = 0;

    HeapBlock m_freeLists[kNumFreeLists];
    // Bit i is set while free list i holds a block.
    uint32_t m_nonEmptyLists = 0;
    static_assert(kNumFreeLists <= 32, "one bit per free list");

    size_t m_pagesInUse = 0;
    // The most pages in use since the last decommitting pass at the end of a
    // collection, and in the period before it.
    size_t m_peakPagesInUse = 0;
    size_t m_previousPeakPagesInUse = 0;

    OwnerSpinLock m_lock;
    std::atomic<uintptr_t> m_owner{0};

    GCHeapConfig m_config;

    HeapPointerList<HeapStatisticsSource> m_collectors;
    HeapPointerList<OOMCallback> m_callbacks;

    ThreadKey m_entryFrameKey{};
    bool m_entryFrameKeyCreated = false;

    std::atomic<int> m_status{kMemoryNormal};
    size_t m_enterCount = 0;
    int m_destructionGate = 0;

    bool m_notificationAllowed = true;
    uint64_t m_maxCommittedPages = 0;

    size_t m_largeAllocPages = 0;

    std::atomic<bool> m_heapProfiling{false};
    bool m_abortNotified = false;

    VMArena m_arena;
};

}  // namespace Krgc
