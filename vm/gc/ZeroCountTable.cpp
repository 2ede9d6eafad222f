#include "vm/gc/ZeroCountTable.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCCallback.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCPlatform.h"
#include "vm/gc/RCObject.h"

namespace Krgc {

namespace {

RCObject**& blockLink(RCObject** block)
{
    return *reinterpret_cast<RCObject***>(block);
}

}  // namespace

void ZeroCountTable::init(GC* gc, GCHeap* heap)
{
    m_gc = gc;
    m_heap = heap;
    m_blockTable = static_cast<Block*>(heap->alloc(kZctBlockPages, GCHeap::kExpand | GCHeap::kZero));
    Block first = static_cast<Block>(heap->alloc(kZctBlockPages, GCHeap::kExpand | GCHeap::kZero));
    m_blockTable[0] = first;
    m_nextBlockEntry = 1;
    m_blockBase = first;
    m_top = first;
    m_limit = first + kZctSlotsPerBlock;
    m_count = 0;
    m_growthAllowance = 0;
}

void ZeroCountTable::destroy()
{
    dropKeepChain();
    for (uint32_t i = 0; i < m_nextBlockEntry; ++i)
        m_heap->free(m_blockTable[i]);
    m_nextBlockEntry = 0;
    releaseFreeBlocks();
    if (m_blockTable)
        m_heap->free(m_blockTable);
    m_blockTable = nullptr;
    m_blockBase = m_top = m_limit = nullptr;
    m_count = 0;
}

void ZeroCountTable::setIndex(RCObject* object, uint32_t index)
{
    object->setZCTIndex(index, m_reaping);
}

bool ZeroCountTable::storeInCurrentArea(RCObject* object)
{
    if (m_sweepMode) {
        if (m_sweepTop == m_sweepLimit)
            return false;
        *m_sweepTop++ = object;
        setIndex(object, m_sweepCount++);
        return true;
    }
    uint32_t index;
    if (!tryPush(object, &index))
        return false;
    setIndex(object, index);
    return true;
}

ZeroCountTable::Block ZeroCountTable::takeBlock()
{
    if (Block block = m_freeBlocks) {
        m_freeBlocks = blockLink(block);
        blockLink(block) = nullptr;
        return block;
    }
    return static_cast<Block>(m_heap->alloc(kZctBlockPages, GCHeap::kExpand | GCHeap::kCanFail));
}

void ZeroCountTable::retireBlock(Block block)
{
    blockLink(block) = m_freeBlocks;
    m_freeBlocks = block;
}

bool ZeroCountTable::grow()
{
    if (count() + kZctSlotsPerBlock > kZctCapacity)
        return false;
    Block block = takeBlock();
    if (!block)
        return false;
    m_blockTable[m_nextBlockEntry++] = block;
    if (m_growthAllowance)
        --m_growthAllowance;
    if (m_sweepMode) {
        m_sweepBlockBase = block;
        m_sweepTop = block;
        m_sweepLimit = block + kZctSlotsPerBlock;
    } else {
        m_blockBase = block;
        m_top = block;
        m_limit = block + kZctSlotsPerBlock;
    }
    return true;
}

void ZeroCountTable::add(RCObject* object)
{
    // The sweep frees unmarked objects itself.
    if (m_gc->isFinishing() && !GC::isMarked(object))
        return;
    for (;;) {
        if (storeInCurrentArea(object))
            return;
        if (!m_reaping && !(m_growthAllowance != 0 && count() + kZctSlotsPerBlock <= kZctCapacity)) {
            // A full table is reaped; the next time it fills it grows.
            reap(true);
            m_growthAllowance = 1;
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
    if (m_gc->isFinishing() || m_reaping || m_count == 0)
        return;
    m_reaping = true;
    CollectionPolicy& policy = m_gc->policy();
    policy.recordEvent(CollectionPolicy::kReapBegin);
    const uint64_t start = policy.phaseStart;
    const size_t pagesBefore = policy.pagesInUse;

    if (scanStack) {
        callWithRegistersSaved([](void* stackAddress, void* gc) { static_cast<GC*>(gc)->pinFromStack(stackAddress); },
                               m_gc);
    }
    m_gc->pinFromRootSegments();

    for (GCCallback* callback = m_gc->callbacks(); callback; callback = callback->next)
        callback->beforeReap();

    m_keepCursor = m_keepLimit = nullptr;
    m_keepCount = 0;
    m_keepFirstBlock = m_keepLastBlock = nullptr;
    const ReapTally reaped = reapEntries();
    if (m_keepFirstBlock)
        installKeepChain();

    for (GCCallback* callback = m_gc->callbacks(); callback; callback = callback->next)
        callback->afterReap();

    if (reaped.objects != 0 && m_gc->memoryStatisticsOn()) {
        const size_t pagesAfter = policy.pagesInUse;
        const size_t pages = pagesBefore > pagesAfter ? pagesBefore - pagesAfter : 0;
        m_gc->logMessage("[mem] DRC reaped %u objects (%u kb) freeing %u pages (%u kb) in %.2f millis (%.4f s)\n",
                         static_cast<unsigned>(reaped.objects), static_cast<unsigned>(reaped.bytes >> 10),
                         static_cast<unsigned>(pages), static_cast<unsigned>(pages * 4),
                         GCClock::milliseconds(policy.now() - start), policy.secondsSinceCreation());
    }
    m_reaping = false;
    policy.recordEvent(CollectionPolicy::kReapEnd);
}

ZeroCountTable::ReapTally ZeroCountTable::reapEntries()
{
    ReapTally tally;
    while (m_count > 0) {
        if (m_top == m_blockBase) {
            // The current block is used up: the one before it becomes current.
            retireBlock(m_blockBase);
            m_blockTable[--m_nextBlockEntry] = nullptr;
            m_blockBase = m_blockTable[m_nextBlockEntry - 1];
            m_limit = m_blockBase + kZctSlotsPerBlock;
            m_top = m_limit;
        }
        RCObject* object = *--m_top;
        --m_count;
        if (!object)
            continue;
        if (object->m_composite & RCObject::kPinned) {
            keep(object);
            continue;
        }
        object->m_composite &= RCObject::kKeepWithPin;
        ++tally.objects;
        tally.bytes += GC::Size(object);
        for (GCCallback* callback = m_gc->callbacks(); callback; callback = callback->next)
            callback->beforeReapObject(object);
        // The destructor may count other objects down to zero: they enter
        // the table above the cursor and are reaped in this pass.
        delete object;
    }
    return tally;
}

void ZeroCountTable::keep(RCObject* object)
{
    if (m_keepCursor == m_keepLimit) {
        Block block = takeBlock();
        if (!block) {
            // Without a keep block the object leaves the table, still pinned.
            object->m_composite &= RCObject::kKeepWithPin;
            return;
        }
        // The link word counts as a slot that stays empty.
        blockLink(block) = nullptr;
        if (m_keepLastBlock)
            blockLink(m_keepLastBlock) = block;
        else
            m_keepFirstBlock = block;
        m_keepLastBlock = block;
        m_keepCursor = block + 1;
        m_keepLimit = block + kZctSlotsPerBlock;
        ++m_keepCount;
    }
    *m_keepCursor++ = object;
    object->m_composite = (object->m_composite & RCObject::kKeepWithoutPin) | (m_keepCount << RCObject::kIndexShift)
                          | RCObject::kInZCT;
    ++m_keepCount;
}

void ZeroCountTable::installKeepChain()
{
    // The table is empty: its one remaining block makes way for the chain.
    retireBlock(m_blockBase);
    m_nextBlockEntry = 0;
    for (Block block = m_keepFirstBlock; block;) {
        Block next = blockLink(block);
        blockLink(block) = nullptr;
        m_blockTable[m_nextBlockEntry++] = block;
        block = next;
    }
    m_blockBase = m_keepLastBlock;
    m_top = m_keepCursor;
    m_limit = m_keepLimit;
    m_count = m_keepCount;
    m_keepFirstBlock = m_keepLastBlock = nullptr;
    m_keepCursor = m_keepLimit = nullptr;
    m_keepCount = 0;
}

void ZeroCountTable::dropKeepChain()
{
    for (Block block = m_keepFirstBlock; block;) {
        Block next = blockLink(block);
        // The objects kept so far leave the table: their indices would name
        // slots of blocks that are reused.
        for (RCObject** slot = block + 1; slot < block + kZctSlotsPerBlock; ++slot) {
            if (block == m_keepLastBlock && slot >= m_keepCursor)
                break;
            if (*slot)
                (*slot)->m_composite &= RCObject::kKeepWithPin;
        }
        retireBlock(block);
        block = next;
    }
    m_keepFirstBlock = m_keepLastBlock = nullptr;
    m_keepCursor = m_keepLimit = nullptr;
    m_keepCount = 0;
}

void ZeroCountTable::enterSweepMode()
{
    m_sweepMode = true;
    m_sweepBlockBase = m_blockBase;
    m_sweepTop = m_top;
    m_sweepLimit = m_limit;
    m_sweepCount = m_count;
    m_top = m_limit;
}

void ZeroCountTable::leaveSweepMode()
{
    if (!m_sweepMode)
        return;
    m_blockBase = m_sweepBlockBase;
    m_top = m_sweepTop;
    m_limit = m_sweepLimit;
    m_count = m_sweepCount;
    m_sweepMode = false;
}

void ZeroCountTable::releaseFreeBlocks()
{
    while (Block block = m_freeBlocks) {
        m_freeBlocks = blockLink(block);
        m_heap->free(block);
    }
}

void ZeroCountTable::restoreAfterAbort()
{
    leaveSweepMode();
    dropKeepChain();
    m_reaping = false;
}

size_t ZeroCountTable::freeBlockCount() const
{
    size_t blocks = 0;
    for (Block block = m_freeBlocks; block; block = blockLink(block))
        ++blocks;
    return blocks;
}

}  // namespace Krgc
