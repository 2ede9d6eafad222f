// The collection cycle's control: full collections, the start of a cycle, the
// time-bounded mark increments and the final marking that ends in the sweep.
#include "vm/gc/GC.h"

#include <algorithm>

namespace Krgc {

namespace {

// Barrier items wait for the final phase unless they fill this many items.
constexpr size_t kBarrierFlushThreshold = 4598;
// Items scanned between two readings of the clock.
constexpr size_t kItemsPerClockCheck = 100;

}  // namespace

void GC::collect(bool scanStackToo)
{
    if (m_collectionDisabled || m_markerBusy || m_finishing || m_zct.isReaping())
        return;
    m_zct.reap(scanStackToo);
    if (!m_marking)
        startCycle();
    if (m_marking)
        finishMarking(scanStackToo);
    m_policy.fullCollectionQueued = false;
}

void GC::startCycle()
{
    m_policy.recordEvent(CollectionPolicy::kStartCycleBegin);
    m_markIncrementsAtCycleStart = static_cast<uint32_t>(m_policy.eventCount[CollectionPolicy::kMarkIncrement]);
    m_stackCleanDone = false;
    m_marking = true;
    prepareAllocatorsForMarking();
    if (m_incremental)
        markRoots(false);
    m_policy.recordEvent(CollectionPolicy::kStartCycleEnd);
    if (m_incremental)
        markIncrement();
}

void GC::allocationBudgetExhausted()
{
    if (m_collectionDisabled)
        return;
    if (!m_incremental) {
        collect(true);
        return;
    }
    if (m_finishing || m_zct.isReaping())
        return;
    if (!m_marking) {
        startCycle();
        return;
    }
    // A NaN budget counts as spent.
    if (!(m_policy.remainingMajorBudget > 0))
        finishMarking(true);
    else
        markIncrement();
}

void GC::markIncrement()
{
    const uint64_t slice = m_policy.markSliceMilliseconds();
    auto refill = [this] {
        if (m_markStack.isEmpty() && m_barrierStack.count() > kBarrierFlushThreshold)
            flushBarrierStack();
        return !m_markStack.isEmpty();
    };
    if (!refill()) {
        m_policy.recordEvent(CollectionPolicy::kMarkIncrementBegin);
        m_policy.recordEvent(CollectionPolicy::kMarkIncrementEnd);
        return;
    }

    ++m_markerBusy;
    m_policy.recordEvent(CollectionPolicy::kMarkIncrementBegin);
    const uint64_t deadline = CollectionPolicy::now() + slice * CollectionPolicy::kTicksPerSecond / 1000;
    do {
        if (!refill())
            break;
        const size_t items = std::min(m_markStack.count(), kItemsPerClockCheck);
        for (size_t i = 0; i < items; ++i)
            scanItem(m_markStack.pop());
    } while (CollectionPolicy::now() < deadline);
    m_policy.recordEvent(CollectionPolicy::kMarkIncrementEnd);
    --m_markerBusy;
}

void GC::finishMarking(bool scanStackToo)
{
    if (m_zct.isReaping())
        return;
    while (m_markStackOverflow) {
        m_markStackOverflow = false;
        recoverFromOverflow();
        flushBarrierStack();
        drain();
    }

    m_finalMarkStartTime = CollectionPolicy::now();
    m_policy.recordEvent(CollectionPolicy::kFinalMarkBegin);
    flushBarrierStack();
    markRoots(false);
    drainMarkStack(scanStackToo);
    while (m_markStackOverflow) {
        m_markStackOverflow = false;
        recoverFromOverflow();
        flushBarrierStack();
        drainMarkStack(scanStackToo);
    }

    clearRootSentinels();
    m_markStack.releaseSpare();
    m_barrierStack.releaseSpare();
    m_zct.releaseFreeBlocks();

    m_policy.recordEvent(CollectionPolicy::kFinalMarkEnd);
    m_policy.recordEvent(CollectionPolicy::kSweepBegin);
    sweep();
    m_policy.recordEvent(CollectionPolicy::kSweepEnd);
}

}  // namespace Krgc
