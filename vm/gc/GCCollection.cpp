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

// UINT64_MAX - b cannot wrap, whereas testing a + b afterwards would be too late. With a =
// UINT64_MAX - 5 and b = 10 the sum stops at UINT64_MAX, so a deadline lies far ahead instead of
// wrapping into the past and ending the increment early.
uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The integer part of a non-negative figure for a "%d" of the log.
int printableWhole(double value)
{
    // The negated test also catches NaN, whose conversion to int is undefined.
    if (!(value > 0))
        return 0;
    return value >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int>(value);
}

}  // namespace

// Runs a whole collection in one call: reap, then start a cycle unless one is under way, then
// finish it. A cycle begun by earlier increments is completed, not restarted.
void GC::collect(bool scanStackToo)
{
    if (m_collectionDisabled || m_markerBusy || m_finishing || m_zct.isReaping())
        return;
    m_zct.reap(scanStackToo);
    if (!m_marking)
        startCycle();
    if (m_marking)
        finishMarking(scanStackToo);
    // A call turned away by the guard above never gets here, so a queued request stays queued.
    m_policy.fullCollectionQueued = false;
}

// m_marking goes up before any root is marked, because the write barriers test it and would ignore
// stores made earlier. Without incremental marking the roots are left to finishMarking.
void GC::startCycle()
{
    m_policy.recordEvent(CollectionPolicy::StartCycleBegin);
    // Lets the log number increments within the cycle: 40 at the start and 43 when logging prints
    // mark(3).
    m_markIncrementsAtCycleStart = static_cast<uint32_t>(m_policy.eventCount[CollectionPolicy::kMarkIncrement]);
    m_stackCleanDone = false;
    m_marking = true;
    prepareAllocatorsForMarking();
    if (m_incremental)
        markRoots(false);
    m_policy.recordEvent(CollectionPolicy::StartCycleEnd);
    if (m_incremental)
        markIncrement();
}

// In incremental mode each call advances the cycle by one step: start it, mark a slice, or finish
// once the major budget is spent.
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
    // Barrier items are taken over only when the mark stack has run dry and more than the
    // threshold wait: 4598 items stay put, 4599 are flushed. False therefore means nothing worth
    // scanning now, not that marking is complete.
    auto refill = [this] {
        if (m_markStack.isEmpty() && m_barrierStack.count() > kBarrierFlushThreshold)
            flushBarrierStack();
        return !m_markStack.isEmpty();
    };
    if (!refill()) {
        m_policy.recordEvent(CollectionPolicy::MarkIncrementBegin);
        m_policy.recordEvent(CollectionPolicy::MarkIncrementEnd);
        return;
    }

    const uint64_t objectsBefore = m_policy.objectsMarkedThisCycle;
    const uint64_t bytesBefore = m_policy.bytesMarkedThisCycle;
    const SamplerPhaseScope phase(m_sampler, HeapSampler::kPhaseMark);
    // While this is non-zero collect() returns at once, so nothing called from the scan can start
    // a full collection in the middle of it.
    ++m_markerBusy;
    m_policy.recordEvent(CollectionPolicy::MarkIncrementBegin);
    const uint64_t start = m_policy.phaseStart;
    const uint64_t deadline = saturatingAdd(m_policy.now(), slice * GCClock::kTicksPerMillisecond);
    // The clock is read after each batch, so even a zero slice scans one batch, and an increment
    // can overrun its deadline by up to one batch.
    do {
        if (!refill())
            break;
        scanFromMarkStack(kItemsPerClockCheck);
        takePendingSamples();
    } while (m_policy.now() < deadline);
    m_policy.recordEvent(CollectionPolicy::MarkIncrementEnd);
    --m_markerBusy;

    if (!memoryStatisticsOn())
        return;
    const double milliseconds = GCClock::milliseconds(m_policy.lastIncrementEnd - start);
    const uint64_t kilobytes = (m_policy.bytesMarkedThisCycle - bytesBefore) >> 10;
    // Kilobytes per millisecond are roughly megabytes per second: 2048 kb in 4 ms logs as 512. A
    // span of zero ticks logs 0 instead of dividing by zero.
    const double rate = milliseconds > 0 ? static_cast<double>(kilobytes) / milliseconds : 0;
    logMessage("[mem] mark(%d) %d objects (%d kb %d mb/s) in %.2f millis (%.4f s)\n",
               static_cast<int>(m_policy.eventCount[CollectionPolicy::kMarkIncrement] - m_markIncrementsAtCycleStart),
               static_cast<int>(m_policy.objectsMarkedThisCycle - objectsBefore), static_cast<int>(kilobytes),
               printableWhole(rate), milliseconds, m_policy.secondsSinceCreation());
}

void GC::finishMarking(bool scanStackToo)
{
    if (m_zct.isReaping())
        return;
    // The flag is cleared before the recovery, since a push that fails during it sets the flag
    // again and asks for another round. Doing this ahead of FinalMarkBegin keeps the work out of
    // the final mark phase.
    while (m_markStackOverflow) {
        m_markStackOverflow = false;
        recoverFromOverflow();
        flushBarrierStack();
        drain();
    }

    m_finalMarkStartTime = m_policy.now();
    m_policy.recordEvent(CollectionPolicy::FinalMarkBegin);
    flushBarrierStack();
    // Roots marked at the start of an incremental cycle may have changed between increments, so
    // they are marked again. For a non-incremental cycle this is the first root marking.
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

    m_policy.recordEvent(CollectionPolicy::FinalMarkEnd);
    m_policy.recordEvent(CollectionPolicy::SweepBegin);
    sweep();
    m_policy.recordEvent(CollectionPolicy::SweepEnd);
}

}  // namespace Krgc
