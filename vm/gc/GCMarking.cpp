// Marking: scanning work items, splitting large ones, the root pass, the
// recovery from mark-stack overflow, and the conservative scan of the stack.
//
// Every aligned word of a scanned range is a candidate pointer whatever it
// holds. The functions that read scanned memory read stack frames whole,
// including the redzones that AddressSanitizer puts between locals, so they
// are not instrumented.
#include "vm/gc/GC.h"

#include "vm/gc/GCPlatform.h"
#include "vm/gc/GCScan.h"
#include "vm/gc/RCObject.h"

#include <algorithm>
#include <cassert>

namespace Krgc {

namespace {

constexpr uint32_t kScanChunk = static_cast<uint32_t>(kLargestSmallItem);

const uintptr_t* alignedWord(uintptr_t address)
{
    return reinterpret_cast<const uintptr_t*>((address + kTagMask) & ~kTagMask);
}

}  // namespace

bool GC::pushWorkItem(GCWorkItem item)
{
    if (m_markStack.push(item)) [[likely]]
        return true;
    m_markStackOverflow = true;
    return false;
}

// Inline in scanItem's loop: every candidate word of every scanned object
// comes here, and the call would cost as much as the test of a word that
// names an object already marked.
__attribute__((always_inline, no_sanitize_address, no_sanitize("thread"))) inline void GC::scanObjectWord(
        uintptr_t value, const GCWorkItem& item)
{
    const bool conservative = item.isConservative();
    const uintptr_t target = conservative ? value : (value & ~kTagMask);
    const PageKind kind = m_pageMap.kindOf(value);
    if (kind == kPageSmallBlock) {
        SmallBlock* block = SmallBlock::of(reinterpret_cast<void*>(target));
        // An exact word counts only as an item's start, and the state byte at
        // its page offset is then that item's: a word whose byte shows a mark
        // bit names a marked, queued or free item or no item at all, and is
        // passed over before the item's start is worked out. Most exact words
        // name objects marked already.
        if (!conservative && (*block->stateByte(reinterpret_cast<void*>(target)) & kItemMarkBits))
            return;
        const auto items = reinterpret_cast<uintptr_t>(block->items);
        if (target < items)
            return;
        const uintptr_t start = items + uintptr_t{block->itemIndex(target - items)} * block->size;
        if (!conservative && start != target)
            return;
        uint8_t* state = block->stateByte(reinterpret_cast<void*>(start));
        if (*state & kItemMarkBits)
            return;
        if (!block->containsPointers) {
            *state |= kItemMarked;
            ++m_policy.objectsMarkedThisCycle;
            m_policy.bytesMarkedThisCycle += block->size;
            return;
        }
        const GCWorkItem object = GCWorkItem::object(reinterpret_cast<void*>(start), block->size);
        if ((start ^ item.pointer) < kBlockSize && m_recursionBudget) {
            // An object in the same page is scanned at once.
            --m_recursionBudget;
            scanItem(object);
            ++m_recursionBudget;
            return;
        }
        *state |= kItemQueued;
        if (!pushWorkItem(object)) {
            *state &= static_cast<uint8_t>(~kItemQueued);
            return;
        }
        // The item is popped soon: start bringing its words in.
        __builtin_prefetch(reinterpret_cast<void*>(start));
        return;
    }

    LargeBlock* block;
    if (kind == kPageLargeFirst) {
        const uintptr_t offset = value & (kBlockSize - 1);
        if (conservative ? offset < kLargeObjectOffset : (offset & ~kTagMask) != kLargeObjectOffset)
            return;
        block = LargeBlock::of(reinterpret_cast<void*>(value));
    } else if (kind == kPageLargeContinuation && conservative) {
        block = LargeBlock::of(findObjectStart(reinterpret_cast<void*>(value)));
    } else {
        return;
    }
    markLargeObject(block);
}

// Conservative scanning reads every word of a range, including words that
// other threads change (atomics on a scanned stack, for one): a word only ever
// counts as a possible pointer, so neither sanitizer checks these reads.
__attribute__((no_sanitize_address, no_sanitize("thread"))) void GC::scanItem(GCWorkItem item)
{
    uint32_t size = item.size();
    if (size > kScanChunk && splitLargeItem(item, size))
        return;

    ++m_policy.objectsMarkedThisCycle;
    m_policy.bytesMarkedThisCycle += size;
    if (item.isGCObject()) {
        uint8_t* state = stateByteOf(item.start());
        *state = static_cast<uint8_t>((*state | kItemMarked) & ~kItemQueued);
    }

    const uintptr_t low = m_pageMap.low();
    const uintptr_t high = m_pageMap.high();
    const uintptr_t* end = reinterpret_cast<const uintptr_t*>((item.pointer + size) & ~kTagMask);
    for (const uintptr_t* word = alignedWord(item.pointer); word < end; ++word) {
        const uintptr_t value = *word;
        if (value < low || value >= high || !m_pageMap.hasTableFor(value))
            continue;
        scanObjectWord(value, item);
    }
}

void GC::markLargeObject(LargeBlock* block)
{
    if (block->state & kItemMarkBits)
        return;
    if (!block->containsPointers) {
        block->state |= kItemMarked;
        ++m_policy.objectsMarkedThisCycle;
        m_policy.bytesMarkedThisCycle += block->size;
        return;
    }
    // Large objects are never scanned recursively.
    block->state |= kItemQueued;
    if (!pushWorkItem(GCWorkItem::object(block->object(), block->size)))
        block->state &= static_cast<uint8_t>(~kItemQueued);
}

bool GC::splitLargeItem(GCWorkItem item, uint32_t& size)
{
    if (item.isSentinel()) {
        const uintptr_t tag = item.pointer & GCWorkItem::kSentinelTagMask;
        const uintptr_t target = item.pointer - tag;
        if (tag == GCWorkItem::kLargeObjectSentinel)
            LargeBlock::of(reinterpret_cast<void*>(target))->flags &= static_cast<uint8_t>(~LargeBlock::kSplitInProgress);
        else if (tag == GCWorkItem::kRootSentinel)
            reinterpret_cast<GCRoot*>(target)->markStackSentinel = nullptr;
        return true;
    }
    if (item.isGCObject()) {
        // The sentinel lies below the parts: it is popped only after the last
        // part has been scanned.
        LargeBlock::of(item.start())->flags |= LargeBlock::kSplitInProgress;
        pushWorkItem(GCWorkItem::sentinel(item.start(), GCWorkItem::kLargeObjectSentinel));
    }
    const GCWorkItem rest{item.pointer + kScanChunk, (size - kScanChunk) | (item.sizeWord & GCWorkItem::kConservative)};
    if (!pushWorkItem(rest) && item.isGCObject())
        *stateByteOf(item.start()) &= static_cast<uint8_t>(~kItemQueued);
    size = kScanChunk;
    return false;
}

void GC::cancelRootScan(GCRoot* root)
{
    GCWorkItem* sentinel = root->markStackSentinel;
    root->markStackSentinel = nullptr;
    if (!sentinel)
        return;
    // The rest of the root's range lies above its sentinel: right above it
    // when pushed, but a scan that popped items above the rest before it (the
    // prefetch ring of scanFromMarkStack) can push their children below the
    // rest's next part. Every part still pending ends where the range ends
    // (the root pass scans the range without the size's two low bits).
    const uintptr_t rootEnd =
            reinterpret_cast<uintptr_t>(root->object) + (root->size & ~size_t{GCWorkItem::kFlagBits});
    for (GCWorkItem* above = m_markStack.itemAbove(sentinel); above; above = m_markStack.itemAbove(above)) {
        if (!above->isSentinel() && !above->isGCObject() && above->pointer + above->size() == rootEnd)
            *above = GCWorkItem::cancelled();
    }
    *sentinel = GCWorkItem::cancelled();
}

void GC::markRoots(bool deep)
{
    SpinLockHolder lock(m_rootLock);
    ++m_markerBusy;
    for (GCRoot* root = m_roots; root; root = root->next) {
        if (!root->object)
            continue;
        assert(root->size <= UINT32_MAX - GCWorkItem::kFlagBits);
        const auto size = static_cast<uint32_t>(root->size & ~size_t{GCWorkItem::kFlagBits});
        if (size > kScanChunk) {
            if (pushWorkItem(GCWorkItem::sentinel(root, GCWorkItem::kRootSentinel))) {
                GCWorkItem* sentinel = m_markStack.topItem();
                if (root->markStackSentinel)
                    cancelRootScan(root);
                root->markStackSentinel = sentinel;
            }
        }
        scanItem(GCWorkItem::range(root->object, size, false));
        if (deep)
            drain();
    }
    --m_markerBusy;
}

size_t GC::scanFromMarkStack(size_t limit)
{
    // Popped items wait a few turns in a small ring while their first words
    // come in from memory: the graph's objects are scattered, and a popped
    // object's words would otherwise miss the cache right when they are read.
    // A sentinel is popped only when the ring is empty, so that every part
    // pushed above it has been scanned before it is.
    constexpr size_t kRing = 16;
    static_assert((kRing & (kRing - 1)) == 0);
    GCWorkItem ring[kRing];
    size_t first = 0;
    size_t waiting = 0;
    size_t popped = 0;
    for (;;) {
        while (waiting < kRing && popped < limit && !m_markStack.isEmpty() && !m_markStack.peek().isSentinel()) {
            const GCWorkItem item = m_markStack.pop();
            __builtin_prefetch(reinterpret_cast<const void*>(item.pointer));
            ring[(first + waiting++) & (kRing - 1)] = item;
            ++popped;
        }
        if (waiting) {
            const GCWorkItem item = ring[first];
            first = (first + 1) & (kRing - 1);
            --waiting;
            scanItem(item);
            continue;
        }
        if (popped == limit || m_markStack.isEmpty())
            return popped;
        scanItem(m_markStack.pop());
        ++popped;
    }
}

void GC::drain()
{
    ++m_markerBusy;
    scanFromMarkStack(SIZE_MAX);
    --m_markerBusy;
}

void GC::scanMarkedObjects()
{
    for (GCAlloc* const* family : {m_scannedAllocs, m_countedAllocs}) {
        for (int sizeClass = 0; sizeClass < kNumSizeClasses; ++sizeClass) {
            GCAlloc* allocator = family[sizeClass];
            const uint32_t itemSize = allocator->itemSize();
            for (SmallBlock* block = allocator->firstBlock(); block; block = block->nextBlock()) {
                char* item = block->items;
                for (uint32_t i = 0; i < allocator->itemsPerBlock(); ++i, item += itemSize) {
                    if ((*block->stateByte(item) & kItemMarkBits) != kItemMarked)
                        continue;
                    scanItem(GCWorkItem::object(item, itemSize));
                    drain();
                }
            }
        }
    }
    for (LargeBlock* block = m_largeAlloc->firstBlock(); block; block = block->nextLarge()) {
        if (!(block->state & kItemMarked) || !block->containsPointers)
            continue;
        scanItem(GCWorkItem::object(block->object(), block->size));
        drain();
    }
}

void GC::recoverFromOverflow()
{
    markRoots(true);
    ++m_markerBusy;
    scanMarkedObjects();
    --m_markerBusy;
}

void GC::scanStack()
{
    callWithRegistersSaved(
        [](void* stackAddress, void* argument) {
            static_cast<GC*>(argument)->scanStackFrom(stackAddress);
        },
        this);
}

void GC::scanStackFrom(void* lowest)
{
    void* highest = m_stackTop ? static_cast<void*>(m_stackTop) : currentThreadStackBase();
    const auto lower = reinterpret_cast<uintptr_t>(lowest);
    const auto upper = reinterpret_cast<uintptr_t>(highest);
    assert(upper > lower && upper - lower < UINT32_MAX && "the scan starts inside the entered stack");
    m_highestScannedStackPointer = std::max(m_highestScannedStackPointer, lower);
    pushWorkItem(GCWorkItem::range(lowest, static_cast<uint32_t>(upper - lower), true));
    drain();
}

void GC::drainMarkStack(bool scanStackToo)
{
    if (scanStackToo)
        scanStack();
    else
        drain();
}

void GC::flushBarrierStack()
{
    const size_t segments = m_barrierStack.count() / kMarkSegmentItems;
    for (size_t i = 0; i < segments; ++i) {
        if (!m_markStack.takeSegmentFrom(m_barrierStack))
            break;
    }
    while (!m_barrierStack.isEmpty()) {
        const GCWorkItem item = m_barrierStack.pop();
        if (!pushWorkItem(item) && item.isGCObject())
            *stateByteOf(item.start()) &= static_cast<uint8_t>(~kItemQueued);
    }
}

void GC::prepareAllocatorsForMarking()
{
    forEachAllocator([](GCAlloc& allocator) { allocator.flushFastList(); });
    forEachAllocator([](GCAlloc& allocator) { allocator.sweepPendingBlocks(); });
}

void GC::keepObjectAlive(const void* object)
{
    if (!object || findObjectStart(object) != object)
        return;
    // An exact word seen from nowhere in particular: marked, or queued and
    // pushed (a failed push sets the overflow flag).
    scanObjectWord(reinterpret_cast<uintptr_t>(object), GCWorkItem{0, 0});
}

void* GC::findObjectStart(const void* address) const
{
    const auto value = reinterpret_cast<uintptr_t>(address);
    return m_pageMap.covers(value) ? findCoveredObjectStart(value) : nullptr;
}

void* GC::findCoveredObjectStart(uintptr_t value) const
{
    const auto* address = reinterpret_cast<const void*>(value);
    switch (m_pageMap.kindOf(value)) {
    case kPageSmallBlock: {
        SmallBlock* block = SmallBlock::of(address);
        if (value < reinterpret_cast<uintptr_t>(block->items))
            return nullptr;
        return static_cast<const GCAlloc*>(block->alloc)->itemStart(block, address);
    }
    case kPageLargeFirst:
        if ((value & (kBlockSize - 1)) < kLargeObjectOffset)
            return nullptr;
        return LargeBlock::of(address)->object();
    case kPageLargeContinuation:
        do
            value -= kBlockSize;
        while (m_pageMap.kindOf(value) == kPageLargeContinuation);
        return LargeBlock::of(reinterpret_cast<void*>(value))->object();
    case kPageNone:
        break;
    }
    return nullptr;
}

// ---- Pinning for the reap

void GC::pinConservativeRoots(bool scanStack)
{
    scanConservativeRoots(scanStack, PinVisitor{});
}

}  // namespace Krgc
