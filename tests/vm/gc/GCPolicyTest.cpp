// The collection policy driven by a clock the tests move by hand: the length
// of mark increments, the measured mark rate and the allocation allowed
// between increments, the load factor and budgets planned after a cycle, the
// minimum heap, greedy collection, and requests refused while a collection
// step runs.
#include "GCTestSupport.h"

#include "vm/gc/GCCallback.h"
#include "vm/gc/GCRoot.h"

#include <cmath>
#include <memory>
#include <vector>

namespace Krgc {
namespace {

constexpr uint64_t kMillisecond = GCClock::kTicksPerMillisecond;
constexpr double kMegabyte = 1048576.0;

class PolicyTest : public GCTest {
protected:
    PolicyTest() : GCTest(GC::kModeIncremental) {}

    void SetUp() override
    {
        GCTest::SetUp();
        gc->setClock(&clock);
        // No cycle starts on its own while a test sets its scene.
        policy().remainingMinorBudget = INT64_C(1) << 40;
        policy().remainingMajorBudget = 1e12;
    }

    CollectionPolicy& policy() { return gc->policy(); }

    // Scanned objects without pointers, queued on the mark stack as a write
    // barrier would queue them.
    std::vector<Node*> queueNodes(size_t count, GCMarkStack& stack)
    {
        std::vector<Node*> nodes(count);
        for (Node*& node : nodes) {
            node = new (gc) Node;
            *GC::stateByteOf(node) |= kItemQueued;
            EXPECT_TRUE(stack.push(GCWorkItem::object(node, static_cast<uint32_t>(GC::Size(node)))));
        }
        return nodes;
    }

    ManualClock clock;
};

TEST_F(PolicyTest, AnIncrementMarksForItsSliceAndReadsTheClockEveryHundredItems)
{
    struct Case {
        int64_t minorBudget;
        int64_t remaining;
        uint64_t stepMilliseconds;
        // Rounds of 100 items before the clock passes the deadline.
        size_t rounds;
    };
    const Case cases[] = {
        {100000, 0, 1, 5},         // an unspent budget: the 5 ms slice
        {100000, -100000, 1, 10},  // overdrawn by the budget: twice the slice
        {100000, -50000, 1, 7},    // 7.5 ms, cut to whole milliseconds
        {100000, 0, 2, 3},         // a coarser clock: the first reading past 5 ms
        {100000, 0, 50, 1},        // one round before the clock is read at all
    };
    gc->startCycle();
    for (const Case& c : cases) {
        policy().remainingMinorBudget = INT64_C(1) << 40;
        queueNodes(1200, gc->markStack());
        const size_t queued = gc->markStack().count();
        const uint64_t increments = policy().eventCount[CollectionPolicy::kMarkIncrement];
        policy().minorBudget = c.minorBudget;
        policy().remainingMinorBudget = c.remaining;
        clock.step = c.stepMilliseconds * kMillisecond;

        gc->markIncrement();

        EXPECT_EQ(queued - gc->markStack().count(), 100 * c.rounds) << c.remaining << " " << c.stepMilliseconds;
        EXPECT_EQ(policy().eventCount[CollectionPolicy::kMarkIncrement], increments + 1);
        EXPECT_EQ(gc->markerBusy(), 0u);
        clock.step = 0;
        gc->drainMarkStack(false);
    }
    gc->finishMarking(false);
}

TEST_F(PolicyTest, AnIncrementWithNothingToMarkMovesTheBarrierStackOnlyWhenItIsLong)
{
    struct Case {
        size_t barrierItems;
        bool moved;
    };
    clock.step = 10 * kMillisecond;
    for (Case c : {Case{0, false}, {4598, false}, {4599, true}}) {
        gc->startCycle();
        gc->drainMarkStack(false);
        policy().remainingMinorBudget = INT64_C(1) << 40;
        queueNodes(c.barrierItems, gc->barrierStack());
        const uint64_t increments = policy().eventCount[CollectionPolicy::kMarkIncrement];
        const uint64_t marked = policy().objectsMarkedThisCycle;

        gc->markIncrement();

        EXPECT_EQ(policy().eventCount[CollectionPolicy::kMarkIncrement], increments + 1) << c.barrierItems;
        if (c.moved) {
            EXPECT_TRUE(gc->barrierStack().isEmpty());
            EXPECT_EQ(gc->markStack().count(), c.barrierItems - 100) << "one round, then the clock ran out";
            EXPECT_EQ(policy().objectsMarkedThisCycle - marked, 100u);
        } else {
            EXPECT_EQ(gc->barrierStack().count(), c.barrierItems) << "the items wait for the final phase";
            EXPECT_TRUE(gc->markStack().isEmpty());
            EXPECT_EQ(policy().objectsMarkedThisCycle, marked) << "no work";
        }
        gc->finishMarking(false);
        EXPECT_TRUE(gc->barrierStack().isEmpty());
    }
}

TEST_F(PolicyTest, TheMarkRateSetsTheAllocationAllowedBetweenIncrements)
{
    struct Case {
        double bytesMarked;
        uint64_t markMilliseconds;
        double rate;
        // 5 ms of marking at the rate, times (1 - 0.6) * (2.5 - 1) / 2.5.
        int64_t minorBudget;
    };
    const Case cases[] = {
        {100 * kMegabyte, 1000, 104857600.0, 125829},
        {50 * kMegabyte, 250, 209715200.0, 251658},
        {kMegabyte, 1000, 10485760.0, 12582},  // below 10 MB/s: the floor
        {0, 500, 10485760.0, 12582},
    };
    ASSERT_EQ(policy().load, 2.5);
    ASSERT_DOUBLE_EQ(policy().minorShare, 0.6);
    for (const Case& c : cases) {
        policy().bytesMarkedTotal = static_cast<uint64_t>(c.bytesMarked);
        policy().markTimeTotal = 0;
        policy().remainingMinorBudget = -1000;
        policy().remainingMajorBudget = 1e6;

        policy().recordEvent(CollectionPolicy::MarkIncrementBegin);
        clock.advanceMilliseconds(c.markMilliseconds);
        policy().recordEvent(CollectionPolicy::MarkIncrementEnd);

        EXPECT_DOUBLE_EQ(policy().markRate, c.rate) << c.bytesMarked;
        EXPECT_EQ(policy().minorBudget, c.minorBudget) << c.bytesMarked;
        EXPECT_EQ(policy().remainingMinorBudget, c.minorBudget);
        EXPECT_DOUBLE_EQ(policy().remainingMajorBudget, 1e6 - 1000 - static_cast<double>(c.minorBudget))
            << "the overdraft and the new minor budget come off the major budget";
        EXPECT_EQ(policy().lastIncrementEnd, clock.time);
    }
}

TEST_F(PolicyTest, WithoutMeasuredTimeTheMarkRateStands)
{
    policy().bytesMarkedTotal = 12345;
    policy().markTimeTotal = 0;
    const double rate = policy().markRate;
    policy().recordEvent(CollectionPolicy::MarkIncrementBegin);
    policy().recordEvent(CollectionPolicy::MarkIncrementEnd);
    EXPECT_EQ(policy().markRate, rate) << "no division by a zero time";
    EXPECT_TRUE(std::isfinite(policy().markRate));
}

// Moves the clock while the sweep's callbacks run.
class SweepTime : public GCCallback {
public:
    SweepTime(GC* gc, ManualClock& clock, uint64_t milliseconds) : GCCallback(gc), m_clock(clock), m_ms(milliseconds) {}
    void beforeSweep() override { m_clock.advanceMilliseconds(m_ms); }

private:
    ManualClock& m_clock;
    uint64_t m_ms;
};

TEST_F(PolicyTest, TheLoadFactorFollowsTheShareOfTimeSpentCollecting)
{
    struct Case {
        uint64_t mutatorMilliseconds;
        uint64_t sweepMilliseconds;
        double loadBefore;
        double ceiling;
        double load;
    };
    const Case cases[] = {
        // A quarter or less of the cycle collecting: halfway to the band's 2.5.
        {1000, 100, 1.5, 1.0, 2.0},
        {300, 100, 1.5, 1.0, 2.0},
        // More than a quarter: grows by (load - 1) * q, at most 1.0 ...
        {100, 400, 1.5, 1.0, 2.0},
        {100, 400, 2.5, 0.0, 3.5},
        // ... with q = 2 when the whole cycle was collecting ...
        {0, 400, 1.25, 0.0, 1.75},
        // ... and never above the band's load times the ceiling.
        {100, 400, 2.5, 1.0, 2.5},
        {100, 400, 2.5, 2.0, 3.5},
        {100, 400, 2.2, 1.2, 3.0},
    };
    for (const Case& c : cases) {
        policy().load = c.loadBefore;
        policy().loadCeiling = c.ceiling;
        SweepTime sweepTime(gc, clock, c.sweepMilliseconds);
        gc->startCycle();
        clock.advanceMilliseconds(c.mutatorMilliseconds);
        gc->finishMarking(false);

        EXPECT_EQ(policy().lastCycleElapsed, (c.mutatorMilliseconds + c.sweepMilliseconds) * kMillisecond);
        EXPECT_EQ(policy().cycleGcTime, c.sweepMilliseconds * kMillisecond);
        EXPECT_DOUBLE_EQ(policy().load, c.load) << c.mutatorMilliseconds << " " << c.sweepMilliseconds << " "
                                                << c.loadBefore << " " << c.ceiling;
    }
}

TEST_F(PolicyTest, TheHeapSizeChoosesTheLoadAndTheBudgetLetsTheHeapGrowByIt)
{
    struct Case {
        double externalMegabytes;
        double bandLoad;
    };
    const Case cases[] = {{0, 2.5},   {9.5, 2.5},  {12, 2.0},  {30, 1.75},
                          {60, 1.5},  {80, 1.25}, {120, 1.1}, {400, 1.05}};
    for (const Case& c : cases) {
        policy().externalBytes = static_cast<int64_t>(c.externalMegabytes * kMegabyte);
        policy().load = 1.0;
        gc->startCycle();
        clock.advanceMilliseconds(1000);
        gc->finishMarking(false);

        // The cycle spent no time collecting: halfway from 1.0 to the band.
        const double load = (1.0 + c.bandLoad) / 2;
        EXPECT_DOUBLE_EQ(policy().load, load) << c.externalMegabytes;
        const double inUse = static_cast<double>(gc->bytesInUse());
        const double budget = std::max((load - 1) * inUse, 256 * 4096.0 - inUse);
        const auto minor = static_cast<int64_t>(budget * policy().minorShare);
        EXPECT_EQ(policy().minorBudget, minor) << c.externalMegabytes;
        EXPECT_EQ(policy().remainingMinorBudget, minor);
        EXPECT_DOUBLE_EQ(policy().remainingMajorBudget, budget - static_cast<double>(minor));
    }
    policy().externalBytes = 0;
}

TEST_F(PolicyTest, ABudgetAlwaysLetsTheHeapGrowToTheMinimum)
{
    struct Case {
        double externalMegabytes;
        uint32_t minimumPages;
        bool minimumWins;
    };
    // With 12 MB in use the load is (1 + 2) / 2 = 1.5: growth by half.
    const Case cases[] = {
        {0, 256, true},      // a tiny heap may grow to 1 MB
        {12, 256, false},    // 6 MB of growth is more than the minimum asks
        {12, 4096, false},   // 16 MB: growth to 18 MB is still more
        {12, 8192, true},    // 32 MB: the minimum wins
    };
    for (const Case& c : cases) {
        gc->setMinimumHeapPages(c.minimumPages);
        policy().externalBytes = static_cast<int64_t>(c.externalMegabytes * kMegabyte);
        policy().load = 1.0;
        gc->startCycle();
        clock.advanceMilliseconds(1000);
        gc->finishMarking(false);

        const double inUse = static_cast<double>(gc->bytesInUse());
        const double growth = (policy().load - 1) * inUse;
        const double toMinimum = c.minimumPages * 4096.0 - inUse;
        const double budget = static_cast<double>(policy().minorBudget) + policy().remainingMajorBudget;
        EXPECT_DOUBLE_EQ(budget, c.minimumWins ? toMinimum : growth) << c.externalMegabytes << " " << c.minimumPages;
        EXPECT_EQ(c.minimumWins, toMinimum > growth);
    }
    policy().externalBytes = 0;
}

TEST_F(GCTest, OutsideTheIncrementalModeTheWholeBudgetIsTheMinorOne)
{
    GC other(heap, GC::kModeNonIncremental);
    other.policy().externalBytes = static_cast<int64_t>(20 * kMegabyte) + 3;
    other.collect(false);
    const CollectionPolicy& policy = other.policy();
    const double budget = (policy.load - 1) * static_cast<double>(other.bytesInUse());
    EXPECT_EQ(policy.minorBudget, static_cast<int64_t>(budget));
    EXPECT_EQ(policy.remainingMinorBudget, policy.minorBudget);
    EXPECT_DOUBLE_EQ(policy.remainingMajorBudget, budget - std::floor(budget)) << "only the fraction is left";
    other.policy().externalBytes = 0;
}

TEST_F(PolicyTest, AllocationDrivesTheCycleFromStartToSweep)
{
    // Budgets small enough that a few allocations spend them.
    clock.step = kMillisecond;
    const uint32_t sweeps = gc->sweepCount();
    const uint64_t starts = policy().eventCount[CollectionPolicy::kStartCycle];
    policy().remainingMinorBudget = 0;
    gc->alloc(16, 0);
    EXPECT_TRUE(gc->isMarking()) << "the exhausted budget started a cycle";
    EXPECT_EQ(policy().eventCount[CollectionPolicy::kStartCycle], starts + 1);
    const uint64_t increments = policy().eventCount[CollectionPolicy::kMarkIncrement];
    EXPECT_GT(increments, 0u) << "the start ran one increment";

    policy().remainingMinorBudget = 0;
    policy().remainingMajorBudget = 1;
    gc->alloc(16, 0);
    EXPECT_EQ(policy().eventCount[CollectionPolicy::kMarkIncrement], increments + 1) << "a major budget left: mark";
    EXPECT_TRUE(gc->isMarking());

    for (double spent : {0.0, std::nan("")}) {
        if (!gc->isMarking()) {
            policy().remainingMinorBudget = 0;
            gc->alloc(16, 0);
        }
        ASSERT_TRUE(gc->isMarking());
        const uint32_t before = gc->sweepCount();
        policy().remainingMinorBudget = 0;
        policy().remainingMajorBudget = spent;
        gc->alloc(16, 0);
        EXPECT_EQ(gc->sweepCount(), before + 1) << spent << ": a spent major budget finishes the cycle";
        EXPECT_FALSE(gc->isMarking());
    }
    EXPECT_EQ(gc->sweepCount(), sweeps + 2);
}

// A program that keeps one tree of plain items under a root and, every round,
// replaces it by a new one as large, while a buffer held outside the heap
// grows by doubling: the new buffer is reported, then the old one freed.
class ReplacingProgram {
public:
    static constexpr size_t kItems = 8192;
    static constexpr size_t kItemSize = 64;
    static constexpr int64_t kTreeBytes = int64_t{kItems * kItemSize};

    explicit ReplacingProgram(GC* gc) : m_gc(gc), m_items(kItems), m_root(gc, m_items.data(), kItems * sizeof(void*))
    {
        for (void*& item : m_items)
            item = gc->alloc(kItemSize, 0);
    }
    ~ReplacingProgram()
    {
        for (void* item : m_items)
            GC::freeObject(item);
        m_gc->signalExternalFree(m_bufferBytes);
    }

    void growBuffer()
    {
        const size_t old = m_bufferBytes;
        m_bufferBytes = old ? 2 * old : 64 * 1024;
        m_gc->signalExternalAlloc(m_bufferBytes);
        m_gc->signalExternalFree(old);
    }
    // Either the old tree goes at once and the new one is made, or each item
    // is replaced in turn.
    void replaceTree(bool itemByItem)
    {
        if (itemByItem) {
            for (void*& item : m_items) {
                GC::freeObject(item);
                item = m_gc->alloc(kItemSize, 0);
            }
            return;
        }
        for (void* item : m_items)
            GC::freeObject(item);
        for (void*& item : m_items)
            item = m_gc->alloc(kItemSize, 0);
    }

private:
    GC* m_gc;
    std::vector<void*> m_items;
    GCRoot m_root;
    size_t m_bufferBytes = 0;
};

TEST_F(GCTest, ACycleStartedByAGrowingBufferFinishesWhileTheProgramFreesWhatItAllocates)
{
    // Memory freed while a cycle marks pays for no allocation of that cycle:
    // if it did, these rounds (which free as much as they allocate, after the
    // old buffer was freed too) would never again take the budget below zero,
    // and the cycle would mark forever with nothing swept.
    for (bool itemByItem : {false, true}) {
        ManualClock clock;
        std::unique_ptr<GC> collector(new GC(heap, GC::kModeIncremental));
        collector->setClock(&clock);
        CollectionPolicy& policy = collector->policy();
        {
            ReplacingProgram program(collector.get());
            ASSERT_GT(policy.remainingMinorBudget, 0) << "the first tree fits the first budget";
            while (!collector->isMarking())
                program.growBuffer();
            const uint32_t sweeps = collector->sweepCount();
            // What the cycle may still allocate before it must end.
            const double allowance = policy.remainingMajorBudget + static_cast<double>(policy.minorBudget);
            ASSERT_GT(policy.remainingMinorBudget, 0);

            int rounds = 0;
            while (collector->isMarking() && rounds < 100) {
                program.replaceTree(itemByItem);
                ++rounds;
            }
            EXPECT_FALSE(collector->isMarking()) << itemByItem << ": the cycle never ended";
            EXPECT_EQ(collector->sweepCount(), sweeps + 1) << itemByItem;
            EXPECT_LE(static_cast<double>((rounds - 1) * ReplacingProgram::kTreeBytes), allowance)
                << itemByItem << ": the cycle ended once it had allocated its budget";

            // Between cycles freed memory counts again: rounds that free what
            // they allocate start no further cycle.
            for (int round = 0; round < 10; ++round)
                program.replaceTree(itemByItem);
            EXPECT_FALSE(collector->isMarking()) << itemByItem;
            EXPECT_EQ(collector->sweepCount(), sweeps + 1) << itemByItem;
        }
        collector->setClock(nullptr);
    }
}

TEST_F(PolicyTest, MemoryFreedWhileACycleMarksPaysForAllocationAfterItsSweep)
{
    struct Case {
        size_t size;
        bool external;
    };
    for (Case c : {Case{64, false}, {3 * kBlockSize, false}, {100000, true}}) {
        // Unreached before the final phase, so freed at once.
        void* item = c.external ? nullptr : gc->alloc(c.size, 0);
        const int64_t credit = c.external ? static_cast<int64_t>(c.size) : static_cast<int64_t>(GC::Size(item));
        if (c.external)
            gc->signalExternalAlloc(c.size);
        gc->startCycle();
        const int64_t remaining = policy().remainingMinorBudget;
        if (c.external)
            gc->signalExternalFree(c.size);
        else
            GC::freeObject(item);
        EXPECT_EQ(policy().remainingMinorBudget, remaining) << c.size << ": no credit while the cycle marks";

        gc->finishMarking(false);
        EXPECT_EQ(policy().remainingMinorBudget - policy().minorBudget, credit)
            << c.size << ": the credit comes on top of the planned budget";
        EXPECT_EQ(policy().externalBytes, 0);

        // Between cycles a free pays at once.
        void* later = gc->alloc(c.size, 0);
        const auto laterSize = static_cast<int64_t>(GC::Size(later));
        const int64_t before = policy().remainingMinorBudget;
        GC::freeObject(later);
        EXPECT_EQ(policy().remainingMinorBudget - before, laterSize) << c.size;
        policy().remainingMinorBudget = INT64_C(1) << 40;
    }
}

class GreedyPolicyTest : public GCTest {
protected:
    GreedyPolicyTest() : GCTest(GC::kModeGreedy) {}
};

TEST_F(GreedyPolicyTest, EveryAllocationAndExternalReportCollects)
{
    struct Case {
        size_t bytes;
        int flags;
        bool external;
    };
    const Case cases[] = {{8, 0, false},
                          {200, GC::kContainsPointers, false},
                          {64, GC::kContainsPointers | GC::kRCObject, false},
                          {3 * kBlockSize, 0, false},
                          {100, 0, true}};
    for (const Case& c : cases) {
        const uint32_t sweeps = gc->sweepCount();
        if (c.external)
            gc->signalExternalAlloc(c.bytes);
        else
            gc->alloc(c.bytes, c.flags);
        EXPECT_EQ(gc->sweepCount(), sweeps + 1) << c.bytes;
        EXPECT_EQ(gc->policy().remainingMinorBudget, CollectionPolicy::kGreedyBudget) << "re-armed after the plan";
    }
    gc->signalExternalFree(100);
}

// Asks for a collection from inside a collection step.
class CollectInside : public GCCallback {
public:
    using GCCallback::GCCallback;
    void beforeSweep() override { ask(); }
    void beforeReap() override { ask(); }
    void beforeReapObject(void*) override { ask(); }
    void ask()
    {
        const uint32_t sweeps = gc->sweepCount();
        gc->collect(true);
        refused += gc->sweepCount() == sweeps;
        ++asked;
    }
    int asked = 0;
    int refused = 0;
};

struct CollectingFinalized : GCFinalizedObject {
    ~CollectingFinalized() override
    {
        GC* gc = GC::GetGC(this);
        const uint32_t sweeps = gc->sweepCount();
        gc->collect(true);
        *refused += gc->sweepCount() == sweeps;
    }
    int* refused = nullptr;
};

class NonIncrementalPolicyTest : public GCTest {
protected:
    NonIncrementalPolicyTest() : GCTest(GC::kModeNonIncremental) {}
};

TEST_F(NonIncrementalPolicyTest, ACollectionAskedForDuringASweepOrAReapIsRefused)
{
    int& refusedByDestructors = counter();
    for (int i = 0; i < 3; ++i)
        (new (gc) CollectingFinalized)->refused = &refusedByDestructors;
    new (gc) Counted;
    CollectInside callback(gc);
    gc->collect(false);
    EXPECT_EQ(refusedByDestructors, 3) << "destructors run while the sweep is finishing";
    // beforeReap, beforeReapObject for the one counted object, beforeSweep.
    EXPECT_EQ(callback.asked, 3);
    EXPECT_EQ(callback.refused, 3);
    EXPECT_FALSE(gc->isMarking());
}

}  // namespace
}  // namespace Krgc
