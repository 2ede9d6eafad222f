/*
 * Times the phases of a collection cycle and turns the measurements into allocation budgets.
 * init() sets the first budgets; after that recordEvent() drives everything, re-arming the minor
 * budget at the end of a mark increment and planning the next cycle at the end of a sweep. Begin
 * and end events must come in pairs without nesting, because they share one phaseStart. In greedy
 * mode a fixed negative budget replaces the computed remaining one.
 */
#include "vm/gc/CollectionPolicy.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCHeapConfig.h"

#include <algorithm>
#include <cmath>

namespace Krgc {

namespace {

// The integer part of a budget, kept inside the 64-bit range.
int64_t budgetBytes(double value)
{
    // Written as a negation so that NaN also gives 0. The upper bound lies below 2^63, since
    // converting a double outside the range of int64_t is undefined.
    if (!(value > 0))
        return 0;
    if (value >= 9.0e18)
        return INT64_C(9000000000000000000);
    return static_cast<int64_t>(value);
}

}  // namespace

double CollectionPolicy::secondsSinceCreation() const
{
    return static_cast<double>(now() - creationTime) / static_cast<double>(GCClock::kTicksPerSecond);
}

bool CollectionPolicy::isGreedy() const
{
    return collector->isGreedy();
}

bool CollectionPolicy::collectorMarking() const
{
    return collector->isMarking();
}

bool CollectionPolicy::isIncremental() const
{
    return collector->isIncremental();
}

void CollectionPolicy::init(GC* owner, GCHeap* pageHeap, const GCHeapConfig& config)
{
    *this = CollectionPolicy{};
    // Must be set before isIncremental() and isGreedy() are called below: both ask the collector.
    collector = owner;
    heap = pageHeap;
    loadTable = config.loadTable;
    loadBands = config.loadBands;
    loadTableSize = GCHeapConfig::kLoadTableSize;
    load = loadTable[0];
    // A load of 2 gives a share of 0.5, which splits the first 1048576 bytes into 524288 minor and
    // 524288 major.
    minorShare = 1.0 - 1.0 / loadTable[0];
    gcTimeShare = config.gcTimeShare;
    loadCeiling = config.loadCeiling;

    if (isIncremental()) {
        minorBudget = remainingMinorBudget = budgetBytes(minorShare * static_cast<double>(kFirstCycleBudget));
        remainingMajorBudget = static_cast<double>(kFirstCycleBudget - minorBudget);
    } else {
        remainingMinorBudget = kFirstCycleBudget;
        minorBudget = 0;
        remainingMajorBudget = 0;
    }
    if (isGreedy())
        remainingMinorBudget = kGreedyBudget;
    creationTime = now();
}

uint32_t CollectionPolicy::markSliceMilliseconds() const
{
    const double base = markTimeSlice * 1000.0;
    if (minorBudget <= 0)
        return static_cast<uint32_t>(base);
    // The slice grows with the part of the minor budget that was used: with a base of 5 ms, a
    // budget just used up gives 5 ms and one overdrawn by its own size 10 ms. Credit for freed
    // bytes can lift the remainder above minorBudget; the negative result then becomes 0.
    const double slice =
        base * static_cast<double>(minorBudget - remainingMinorBudget) / static_cast<double>(minorBudget);
    if (!(slice > 0))
        return 0;
    return slice >= static_cast<double>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(slice);
}

void CollectionPolicy::recordEvent(Event event)
{
    const uint64_t time = now();
    // Odd events begin a phase and even ones end it.
    if (event % 2 == 1) {
        if (event == StartCycleBegin) {
            cycleStart = time;
            cycleGcTime = 0;
            std::fill(std::begin(longestPauseThisCycle), std::end(longestPauseThisCycle), 0);
            objectsMarkedTotal += objectsMarkedThisCycle;
            bytesMarkedTotal += bytesMarkedThisCycle;
            objectsMarkedThisCycle = 0;
            bytesMarkedThisCycle = 0;
            markTimeStart = time;
        }
        if (event == MarkIncrementBegin || event == FinalMarkBegin)
            markTimeStart = time;
        // The reap figures of a finished cycle stay readable after its sweep, until the next cycle
        // or reap begins.
        if ((event == StartCycleBegin || event == ReapBegin) && reapStatsStale) {
            reapStatsStale = false;
            reapTimeThisCycle = 0;
            longestPauseThisCycle[kReap] = 0;
        }
        phaseStart = time;
        currentEvent = event;
        return;
    }

    currentEvent = kNoEvent;
    const uint64_t duration = time - phaseStart;
    // SweepEnd is 8, and (8 - 1) / 2 = 3 is kSweep.
    const int phase = (event - 1) / 2;
    ++eventCount[phase];
    phaseTime[phase] += duration;
    longestPause[phase] = std::max(longestPause[phase], duration);
    longestPauseThisCycle[phase] = std::max(longestPauseThisCycle[phase], duration);

    if (event == StartCycleEnd || event == MarkIncrementEnd || event == FinalMarkEnd) {
        markTimeTotal += time - markTimeStart;
        // With no measured time the earlier rate stands.
        if (markTimeTotal != 0) {
            markRate = static_cast<double>(bytesMarkedTotal)
                       / (static_cast<double>(markTimeTotal) / static_cast<double>(GCClock::kTicksPerSecond));
            if (markRate < kMinimumMarkRate)
                markRate = kMinimumMarkRate;
        }
        if (event == MarkIncrementEnd)
            lastIncrementEnd = time;
    }
    if (event == SweepEnd) {
        lastCycleEnd = time;
        lastCycleElapsed = time - cycleStart;
        reapStatsStale = true;
    }
    // Reap time is kept apart and does not enter cycleGcTime, so it does not push the load up.
    if (event == ReapEnd) {
        reapTimeThisCycle += duration;
        return;
    }
    // Added before planNextCycle(), which weighs the cycle's collection time with the sweep
    // included.
    cycleGcTime += duration;
    if (event == SweepEnd)
        planNextCycle();
    if (event == MarkIncrementEnd)
        rearmMinorBudget();
}

void CollectionPolicy::rearmMinorBudget()
{
    // An overdraft is charged to the major budget, from which the new minor budget is then taken
    // as well.
    if (remainingMinorBudget < 0) {
        remainingMajorBudget -= static_cast<double>(-remainingMinorBudget);
        remainingMinorBudget = 0;
    }
    // With a 0.005 s slice, a rate of 104857600 bytes per second, a minor share of 0.5 and a load
    // of 2, this is 524288 * 0.5 * 0.5 = 131072 bytes.
    minorBudget = remainingMinorBudget = budgetBytes(markTimeSlice * markRate * (1.0 - minorShare) * (load - 1.0) / load);
    remainingMajorBudget -= static_cast<double>(minorBudget);
    if (isGreedy())
        remainingMinorBudget = kGreedyBudget;
}

void CollectionPolicy::planNextCycle()
{
    const double inUse = static_cast<double>(collector->bytesInUse());
    int band = 0;
    // Stops at the first band whose limit in MiB exceeds the bytes in use; the last band takes all
    // larger heaps.
    while (band < loadTableSize - 1 && !(loadBands[band] > inUse / 1048576.0))
        ++band;

    const double bandLoad = loadTable[band];
    // Too much time spent collecting raises the load, by at most 1 per cycle. With a time share of
    // 0.25, 40 ticks of collection in 100 exceed 25, q is 1, and a load of 2 becomes 3. Otherwise
    // the load moves halfway back to that of its band. The zero test also protects the division
    // below.
    if (lastCycleElapsed != 0 && gcTimeShare * static_cast<double>(lastCycleElapsed) < static_cast<double>(cycleGcTime)) {
        const uint64_t q = cycleGcTime / lastCycleElapsed + 1;
        load += std::min(1.0, (load - 1.0) * static_cast<double>(q));
        if (loadCeiling != 0 && load > loadCeiling * bandLoad)
            load = loadCeiling * bandLoad;
    } else {
        load = (load + bandLoad) * 0.5;
    }

    // A load of 2 allows as many new bytes as are in use; a small heap may instead grow up to the
    // minimum size.
    const double budget =
        std::max((load - 1.0) * inUse, static_cast<double>(minimumHeapPages) * static_cast<double>(kBlockSize) - inUse);
    const int64_t minor = isIncremental() ? budgetBytes(budget * minorShare) : budgetBytes(budget);
    minorBudget = remainingMinorBudget = minor;
    remainingMajorBudget = budget - static_cast<double>(minor);
    // Only the remainder gets the credit; minorBudget stays the planned size that
    // markSliceMilliseconds() divides by.
    remainingMinorBudget += creditAfterSweep;
    creditAfterSweep = 0;
    if (isGreedy())
        remainingMinorBudget = kGreedyBudget;
}

}  // namespace Krgc
