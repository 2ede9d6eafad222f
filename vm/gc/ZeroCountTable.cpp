#include "vm/gc/ZeroCountTable.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCCallback.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/RCObject.h"

#include <type_traits>

namespace Krgc {

namespace {

// How many entries ahead of the one being reaped the reap asks for an
// object's header.
constexpr ptrdiff_t kReapPrefetchDistance = 8;

RCObject**& blockLink(RCObject** block)
{
    return *reinterpret_cast<RCObject***>(block);
}

}  // namespace

void ZeroCountTable::init(GC* owner, GCHeap* pageHeap)
{
    collector = owner;
    heap = pageHeap;
    blockTable = static_cast<Block*>(heap->alloc(kZctBlockPages, GCHeap::kExpand | GCHeap::kZero));
    Block first = static_cast<Block>(heap->alloc(kZctBlockPages, GCHeap::kExpand | GCHeap::kZero));
    blockTable[0] = first;
    nextBlockEntry = 1;
    makeCurrent(first, first);
    growthAllowance = 0;
}

void ZeroCountTable::destroy()
{
    dropKeepChain();
    for (uint32_t i = 0; i < nextBlockEntry; ++i)
        heap->free(blockTable[i]);
    nextBlockEntry = 0;
    releaseFreeBlocks();
    if (blockTable)
        heap->free(blockTable);
    blockTable = nullptr;
    blockBase = top = limit = nullptr;
    origin = 0;
}

void ZeroCountTable::makeCurrent(Block block, RCObject** blockTop)
{
    blockBase = block;
    top = blockTop;
    limit = block + kZctSlotsPerBlock;
    origin = reinterpret_cast<uintptr_t>(block) - uintptr_t{nextBlockEntry - 1} * kZctSlotsPerBlock * sizeof(RCObject*);
}

void ZeroCountTable::setIndex(RCObject* object, uint32_t index)
{
    object->setZCTIndex(index, reaping);
}

bool ZeroCountTable::storeInCurrentArea(RCObject* object)
{
    if (sweepMode) {
        if (sweepTop == sweepLimit)
            return false;
        *sweepTop++ = object;
        setIndex(object, sweepCount++);
        return true;
    }
    uint32_t scaledIndex;
    if (!tryPush(object, &scaledIndex))
        return false;
    setIndex(object, scaledIndex >> kSlotShift);
    return true;
}

ZeroCountTable::Block ZeroCountTable::takeBlock()
{
    if (Block block = freeBlocks) {
        freeBlocks = blockLink(block);
        blockLink(block) = nullptr;
        return block;
    }
    return static_cast<Block>(heap->alloc(kZctBlockPages, GCHeap::kExpand | GCHeap::kCanFail));
}

void ZeroCountTable::retireBlock(Block block)
{
    blockLink(block) = freeBlocks;
    freeBlocks = block;
}

bool ZeroCountTable::grow()
{
    if (slotsUsed() + kZctSlotsPerBlock > kZctCapacity)
        return false;
    Block block = takeBlock();
    if (!block)
        return false;
    blockTable[nextBlockEntry++] = block;
    if (growthAllowance)
        --growthAllowance;
    if (sweepMode) {
        sweepBlockBase = block;
        sweepTop = block;
        sweepLimit = block + kZctSlotsPerBlock;
    } else {
        makeCurrent(block, block);
    }
    return true;
}

void ZeroCountTable::add(RCObject* object)
{
    // The sweep frees unmarked objects itself.
    if (collector->isFinishing() && !GC::isMarked(object))
        return;
    for (;;) {
        if (storeInCurrentArea(object))
            return;
        if (!reaping && !(growthAllowance != 0 && slotsUsed() + kZctSlotsPerBlock <= kZctCapacity)) {
            // A full table is reaped; the next time it fills it grows.
            reap(true);
            growthAllowance = 1;
            if (storeInCurrentArea(object))
                return;
        }
        // A table at its limit, or without a page, leaves the object out:
        // only a collection can free it.
        if (!grow())
            return;
    }
}

void ZeroCountTable::reap(bool scanStack)
{
    if (collector->isFinishing() || reaping || count() == 0)
        return;
    reaping = true;
    // Declared before the exit below clears reaping: the pseudo-frame is
    // popped last.
    const SamplerPhaseScope phase(collector->sampler(), HeapSampler::kPhaseReap);
    CollectionPolicy& policy = collector->policy();
    policy.recordEvent(CollectionPolicy::ReapBegin);
    const uint64_t start = policy.phaseStart;
    const size_t pagesBefore = policy.pagesInUse;

    collector->pinConservativeRoots(scanStack);

    // Callbacks and destructors are the clients' code: an exception out of
    // them (an out-of-memory abort has restored the table through the
    // collector's guard already) leaves the table as the abort would.
    ReapTally reaped;
    try {
        for (GCCallback* callback = collector->callbacks(); callback; callback = callback->next)
            callback->beforeReap();

        keepCursor = keepLimit = nullptr;
        keepCount = 0;
        keepFirstBlock = keepLastBlock = nullptr;
        reaped = reapEntries();
        if (keepFirstBlock)
            installKeepChain();

        for (GCCallback* callback = collector->callbacks(); callback; callback = callback->next)
            callback->afterReap();
    } catch (...) {
        restoreAfterAbort();
        policy.currentEvent = CollectionPolicy::kNoEvent;
        throw;
    }

    if (reaped.objects != 0 && collector->memoryStatisticsOn()) {
        const size_t pagesAfter = policy.pagesInUse;
        const size_t pages = pagesBefore > pagesAfter ? pagesBefore - pagesAfter : 0;
        collector->logMessage("[mem] DRC reaped %u objects (%u kb) freeing %u pages (%u kb) in %.2f millis (%.4f s)\n",
                              static_cast<unsigned>(reaped.objects), static_cast<unsigned>(reaped.bytes >> 10),
                              static_cast<unsigned>(pages), static_cast<unsigned>(pages * 4),
                              GCClock::milliseconds(policy.now() - start), policy.secondsSinceCreation());
    }
    reaping = false;
    policy.recordEvent(CollectionPolicy::ReapEnd);
}

ZeroCountTable::ReapTally ZeroCountTable::reapEntries()
{
    // The reaped objects and bytes only go into the statistics line: the
    // common loop does not carry the tally's test.
    return collector->memoryStatisticsOn() ? reapEntriesTallied<true>() : reapEntriesTallied<false>();
}

template <bool kTallied>
ZeroCountTable::ReapTally ZeroCountTable::reapEntriesTallied()
{
    ReapTally tally;
    // The collector never changes: held in a register, not read again after
    // every destructor.
    GC* const gc = collector;
    while (top != reinterpret_cast<RCObject**>(origin)) {
        if (top == blockBase) {
            // The current block is used up: the one before it becomes current.
            retireBlock(blockBase);
            blockTable[--nextBlockEntry] = nullptr;
            Block previous = blockTable[nextBlockEntry - 1];
            makeCurrent(previous, previous + kZctSlotsPerBlock);
        }
        // A run down the current block with the cursor in a register. The
        // table in memory is brought up to date after every entry, before any
        // call that may enter objects (the sampler, a listener, a destructor);
        // a call that moved the top ends the run, and the loop above reads the
        // table again. While the top stays where the run left it nothing
        // entered (an entry moves the top, a growth replaces the block, a
        // nested reap is refused), so the run goes on.
        RCObject** cursor = top;
        RCObject** const base = blockBase;
        // Reaps the entry below the cursor; false when a call moved the top.
        // The entries below are reaped next, and the objects of a large dead
        // structure are scattered over the heap: with kPrefetch it starts
        // bringing in the header of the one kReapPrefetchDistance entries
        // below (a stale or null entry only costs the hint).
        auto reapOne = [&](auto kPrefetch) __attribute__((always_inline)) -> bool {
            if (gc->samplesMayBeDue()) [[unlikely]] {
                gc->takePendingSamples();
                if (top != cursor)
                    return false;
            }
            RCObject* object = *--cursor;
            top = cursor;
            if constexpr (decltype(kPrefetch)::value)
                __builtin_prefetch(cursor[-kReapPrefetchDistance], 1);
            if (!object)
                return true;
            if (object->m_composite & RCObject::kPinned) {
                keep(object);
                return true;
            }
            object->m_composite &= RCObject::kKeepWithPin;
            // The statistics and the listeners are both rare. The listeners
            // are read for every object: a destructor may add or remove one.
            if (kTallied || gc->reapListeners() != 0) [[unlikely]] {
                if constexpr (kTallied) {
                    ++tally.objects;
                    tally.bytes += GC::Size(object);
                }
                if (gc->reapListeners() != 0) {
                    for (GCCallback* callback = gc->callbacks(); callback; callback = callback->next) {
                        if (callback->hearsReapedObjects())
                            callback->beforeReapObject(object);
                    }
                }
            }
            // The destructor may count other objects down to zero: they enter
            // the table above the cursor and are reaped in this pass.
            delete object;
            return top == cursor;
        };
        // The entries with one kReapPrefetchDistance below them in the block
        // take the hint without a test of the cursor; the last few none.
        RCObject** const prefetchFloor = base + kReapPrefetchDistance;
        while (cursor > prefetchFloor && reapOne(std::true_type{})) {
        }
        if (top == cursor) {
            while (cursor != base && reapOne(std::false_type{})) {
            }
        }
    }
    return tally;
}

void ZeroCountTable::keep(RCObject* object)
{
    if (keepCursor == keepLimit) {
        Block block = takeBlock();
        if (!block) {
            // Without a keep block the object leaves the table, still pinned.
            object->m_composite &= RCObject::kKeepWithPin;
            return;
        }
        // The link word counts as a slot that stays empty.
        blockLink(block) = nullptr;
        if (keepLastBlock)
            blockLink(keepLastBlock) = block;
        else
            keepFirstBlock = block;
        keepLastBlock = block;
        keepCursor = block + 1;
        keepLimit = block + kZctSlotsPerBlock;
        ++keepCount;
    }
    *keepCursor++ = object;
    object->m_composite = (object->m_composite & RCObject::kKeepWithoutPin) | (keepCount << RCObject::kIndexShift)
                          | RCObject::kInZeroCountTable;
    ++keepCount;
}

void ZeroCountTable::installKeepChain()
{
    // The table is empty: its one remaining block makes way for the chain.
    retireBlock(blockBase);
    nextBlockEntry = 0;
    for (Block block = keepFirstBlock; block;) {
        Block next = blockLink(block);
        blockLink(block) = nullptr;
        blockTable[nextBlockEntry++] = block;
        block = next;
    }
    // The chain's slots run on from index 0, its link words empty slots:
    // the kept objects' indices name them.
    assert(keepCount == (nextBlockEntry - 1) * kZctSlotsPerBlock + static_cast<size_t>(keepCursor - keepLastBlock));
    makeCurrent(keepLastBlock, keepCursor);
    keepFirstBlock = keepLastBlock = nullptr;
    keepCursor = keepLimit = nullptr;
    keepCount = 0;
}

void ZeroCountTable::dropKeepChain()
{
    for (Block block = keepFirstBlock; block;) {
        Block next = blockLink(block);
        // The objects kept so far leave the table: their indices would name
        // slots of blocks that are reused.
        for (RCObject** slot = block + 1; slot < block + kZctSlotsPerBlock; ++slot) {
            if (block == keepLastBlock && slot >= keepCursor)
                break;
            if (*slot)
                (*slot)->m_composite &= RCObject::kKeepWithPin;
        }
        retireBlock(block);
        block = next;
    }
    keepFirstBlock = keepLastBlock = nullptr;
    keepCursor = keepLimit = nullptr;
    keepCount = 0;
}

void ZeroCountTable::enterSweepMode()
{
    sweepMode = true;
    sweepBlockBase = blockBase;
    sweepTop = top;
    sweepLimit = limit;
    sweepCount = count();
    top = limit;
}

void ZeroCountTable::leaveSweepMode()
{
    if (!sweepMode)
        return;
    // The entries of the sweep carried on the table's indices.
    assert(sweepLimit == sweepBlockBase + kZctSlotsPerBlock);
    makeCurrent(sweepBlockBase, sweepTop);
    assert(count() == sweepCount);
    sweepMode = false;
}

void ZeroCountTable::releaseFreeBlocks()
{
    while (Block block = freeBlocks) {
        freeBlocks = blockLink(block);
        heap->free(block);
    }
}

void ZeroCountTable::restoreAfterAbort()
{
    leaveSweepMode();
    dropKeepChain();
    reaping = false;
}

size_t ZeroCountTable::freeBlockCount() const
{
    size_t blocks = 0;
    for (Block block = freeBlocks; block; block = blockLink(block))
        ++blocks;
    return blocks;
}

}  // namespace Krgc
