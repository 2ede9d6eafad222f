// The collection policy of one collector: what a cycle measures (time per
// phase, bytes marked, pages in use, external memory) and how it sizes the
// allocation budgets that pace the incremental marking. The allocation path
// debits remainingMinorBudget; when it goes below zero the collector takes its
// next collection step.
//
// Budgets are 64-bit: an allocation of up to 4 GiB debited from a 32-bit
// budget would wrap it to a large positive value and no collection would ever
// be triggered again. Times are ticks of the policy's clock (nanoseconds).
#pragma once

#include "vm/gc/GCClock.h"

#include <cstddef>
#include <cstdint>

namespace Krgc {

class GC;
class GCHeap;
class GCHeapConfig;

class CollectionPolicy {
public:
    enum Event : int {
        kNoEvent = 0,
        StartCycleBegin = 1,
        StartCycleEnd = 2,
        MarkIncrementBegin = 3,
        MarkIncrementEnd = 4,
        FinalMarkBegin = 5,
        FinalMarkEnd = 6,
        SweepBegin = 7,
        SweepEnd = 8,
        ReapBegin = 9,
        ReapEnd = 10,
    };
    enum Phase : int { kStartCycle, kMarkIncrement, kFinalMark, kSweep, kReap, kNumPhases };

    // The first budget of a cycle, and the allocation budget of the greedy
    // mode that makes every allocation exhaust it.
    static constexpr int64_t kFirstCycleBudget = 1048576;
    static constexpr int64_t kGreedyBudget = -1073741823;
    static constexpr double kMinimumMarkRate = 10485760.0;
    static constexpr double kInitialMarkRate = 104857600.0;
    static constexpr uint32_t kDefaultMinimumHeapPages = 256;

    // Fills the fixed values and the first budgets; the clock is the
    // system's and the creation time is read from it.
    void init(GC* collector, GCHeap* heap, const GCHeapConfig& config);

    uint64_t now() const { return clock->now(); }
    // Seconds from the collector's creation to now.
    double secondsSinceCreation() const;

    void recordEvent(Event event);
    void planNextCycle();

    // Slice length of the next mark increment, in milliseconds.
    uint32_t markSliceMilliseconds() const;

    // Freed memory (items, large objects, external memory) pays for as much
    // allocation, but memory freed while a cycle marks pays only after its
    // sweep. While a cycle marks, the budget paces its increments by what is
    // allocated and nothing else: a program that frees as much as it
    // allocates (a tree replaced by a new one every round, an old buffer
    // freed after its larger copy was reported) would otherwise keep the
    // budget above zero for good, and the cycle would never finish, never
    // sweep, and leave every free on the marking path. The credit is kept and
    // added to the budget planned after the sweep, so that what a program
    // frees delays the next cycle the same whether it freed it during a cycle
    // or between two.
    void creditFreedBytes(size_t bytes)
    {
        *(collectorMarking() ? &creditAfterSweep : &remainingMinorBudget) += static_cast<int64_t>(bytes);
    }

    // Per phase totals and longest pauses (ticks) and event counts.
    uint64_t phaseTime[kNumPhases] = {};
    uint64_t longestPause[kNumPhases] = {};
    uint64_t longestPauseThisCycle[kNumPhases] = {};
    uint64_t eventCount[kNumPhases] = {};

    uint64_t cycleGcTime = 0;
    uint64_t lastCycleElapsed = 0;
    uint64_t reapTimeThisCycle = 0;

    GC* collector = nullptr;
    GCHeap* heap = nullptr;
    GCClock* clock = GCClock::system();

    uint64_t lastIncrementEnd = 0;
    uint64_t cycleStart = 0;
    uint64_t lastCycleEnd = 0;

    // Pages the collector holds from the page heap, and the most it held.
    size_t pagesInUse = 0;
    size_t maxPagesInUse = 0;
    // Bytes held outside the heap on behalf of collected objects.
    int64_t externalBytes = 0;

    uint64_t objectsMarkedTotal = 0;
    uint64_t objectsMarkedThisCycle = 0;
    uint64_t bytesMarkedTotal = 0;
    uint64_t bytesMarkedThisCycle = 0;

    uint64_t phaseStart = 0;
    Event currentEvent = kNoEvent;

    uint32_t minimumHeapPages = kDefaultMinimumHeapPages;
    bool fullCollectionQueued = false;
    bool reapStatsStale = false;

    double markTimeSlice = 0.005;
    double markRate = kInitialMarkRate;
    const double* loadTable = nullptr;
    const double* loadBands = nullptr;
    int loadTableSize = 0;
    double load = 0;
    double minorShare = 0;
    double gcTimeShare = 0;
    double loadCeiling = 0;

    double remainingMajorBudget = 0;
    int64_t minorBudget = 0;
    int64_t remainingMinorBudget = 0;
    // Bytes freed while the current cycle marks (creditFreedBytes).
    int64_t creditAfterSweep = 0;

    uint64_t markTimeStart = 0;
    uint64_t markTimeTotal = 0;

    uint64_t creationTime = 0;

private:
    bool collectorMarking() const;
    void rearmMinorBudget();
    bool isGreedy() const;
    bool isIncremental() const;
};

}  // namespace Krgc
