// Worker threads with a cooperative stop, auto-reset events, condition waits
// and the small thread services.
#include "vm/core/ElapsedClock.h"
#include "player/foundation/platform/PlatformAutoResetEvent.h"
#include "player/foundation/platform/TSafeThread.h"
#include "player/foundation/platform/ThreadUtilities.h"
#include "tests/player/foundation/PlatformTestSupport.h"
#include "tests/player/foundation/ProcessStatus.h"
#include "tests/support/foundation/PageHeapScope.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/gc/Condition.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

int64_t millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A gate a worker waits at until the test opens it. Shared, so that a worker
// that outlives its thread object still has it.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<int> runs{0};
};

void waitAtGate(void* argument)
{
    auto* gate = static_cast<std::shared_ptr<Gate>*>(argument);
    std::shared_ptr<Gate> keep = *gate;
    keep->runs.fetch_add(1);
    keep->entered.store(true);
    while (!keep->open.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    keep->finished.store(true);
}

void countRun(void* argument)
{
    static_cast<std::atomic<int>*>(argument)->fetch_add(1);
}

class TSafeThreadTest : public ::testing::Test {
protected:
    PageHeapScope heap;
};

TEST_F(TSafeThreadTest, StopAndWaitOnAThreadNeverStartedReturnsTrueAtOnce)
{
    TSafeThread thread;
    ScopedSteppingClock clock(0, 1000000);
    EXPECT_TRUE(thread.stopAndWait(1000));
    // Only the deadline was read: no poll step was taken.
    EXPECT_EQ(clock.readings(), 1u);
    EXPECT_FALSE(thread.isRunning());
}

TEST_F(TSafeThreadTest, StopAndWaitGivesUpAfterTheTimeOutRoundedUpToThePollStep)
{
    // Every clock reading is 20 ms after the one before, so each poll step
    // costs exactly one reading: the deadline's reading plus one per step.
    struct Case {
        int timeoutMs;
        uint64_t steps;
    };
    const Case cases[] = {{50, 3}, {60, 3}, {61, 4}, {0, 1}};
    // Start just before the elapsed clock wraps: the deadline lies past it.
    const uint64_t start = ElapsedClock::process().startMicroseconds() * 1000 + ((uint64_t{1} << 31) - 30) * 1000000;
    for (const Case& c : cases) {
        auto gate = std::make_shared<Gate>();
        TSafeThread thread;
        ASSERT_TRUE(thread.start(&waitAtGate, &gate, 0));
        ASSERT_TRUE(eventually([&] { return gate->entered.load(); }));
        {
            ScopedSteppingClock clock(start, 20 * 1000000);
            EXPECT_FALSE(thread.stopAndWait(c.timeoutMs)) << c.timeoutMs;
            EXPECT_EQ(clock.readings(), 1 + c.steps) << c.timeoutMs;
        }
        EXPECT_TRUE(thread.isStopRequested());
        gate->open.store(true);
        EXPECT_TRUE(thread.stopAndWait(5000));
    }
}

TEST_F(TSafeThreadTest, AFinishedThreadStartsAgainUnlessAStopCameBetween)
{
    std::atomic<int> runs{0};
    TSafeThread thread;
    ASSERT_TRUE(thread.start(&countRun, &runs, 0));
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    ASSERT_TRUE(thread.start(&countRun, &runs, 1));
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    EXPECT_EQ(runs.load(), 2);
    // A finished run clears the stop flag too.
    EXPECT_FALSE(thread.isStopRequested());

    EXPECT_TRUE(thread.stopAndWait(100));
    // start answers whether it created a thread.
    EXPECT_FALSE(thread.start(&countRun, &runs, 2));
    EXPECT_FALSE(thread.isRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(runs.load(), 2);
}

TEST_F(TSafeThreadTest, ThousandRunsLeaveNeitherTasksNorStacksBehind)
{
    std::atomic<int> runs{0};
    TSafeThread thread;
    auto runOnce = [&] {
        ASSERT_TRUE(thread.start(&countRun, &runs, 0));
        ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    };
    // Warm up the system's cache of thread stacks.
    for (int i = 0; i < 20; ++i)
        runOnce();
    const int baseTasks = processTaskCount();
    ASSERT_TRUE(eventually([&] { return processTaskCount() <= baseTasks; }));
    const int64_t baseMapped = processMappedKilobytes();

    for (int i = 0; i < 1000; ++i)
        runOnce();
    EXPECT_EQ(runs.load(), 1020);
    // A detached thread is gone once its function returned and it exited.
    EXPECT_TRUE(eventually([&] { return processTaskCount() <= baseTasks; }));
    // One undetached, unjoined thread keeps its whole stack mapped (several
    // MiB); a thousand would keep gigabytes. Allow a few stacks of slack.
    pthread_attr_t attributes;
    size_t stackBytes = 8 << 20;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &stackBytes);
        pthread_attr_destroy(&attributes);
    }
    EXPECT_LT(processMappedKilobytes() - baseMapped, static_cast<int64_t>(4 * stackBytes / 1024));
}

TEST_F(TSafeThreadTest, AThreadNeitherJoinedNorDetachedLeavesOnlyItsStack)
{
    // Why the thread object detaches its threads: a finished thread that
    // nobody joins has no task left, but its stack stays mapped.
    const int baseTasks = processTaskCount();
    const int64_t baseMapped = processMappedKilobytes();
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // A fresh, large stack that the system's stack cache cannot supply.
    const size_t stackBytes = size_t{64} << 20;
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t raw;
    ASSERT_EQ(pthread_create(&raw, &attributes, [](void*) -> void* { return nullptr; }, nullptr), 0);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(eventually([&] { return processTaskCount() <= baseTasks; }));
    EXPECT_GE(processMappedKilobytes() - baseMapped, static_cast<int64_t>(stackBytes / 1024));
    pthread_join(raw, nullptr);
}

TEST_F(TSafeThreadTest, AFunctionThatOutlivesItsThreadObjectTouchesNothingFreed)
{
    auto gate = std::make_shared<Gate>();
    auto* argument = new std::shared_ptr<Gate>(gate);
    const int baseTasks = processTaskCount();
    {
        // The destructor's 2000 ms pass in 20 ms of real time.
        ScopedFastClock fast(100);
        TSafeThread thread(TSafeThread::kThreadTypeSamplerTimer);
        ASSERT_TRUE(thread.start(&waitAtGate, argument, 0));
        ASSERT_TRUE(eventually([&] { return gate->entered.load(); }));
        // ~TSafeThread gives up while the function still runs.
    }
    EXPECT_FALSE(gate->finished.load());
    gate->open.store(true);
    ASSERT_TRUE(eventually([&] { return gate->finished.load(); }));
    EXPECT_TRUE(eventually([&] { return processTaskCount() <= baseTasks; }));
    delete argument;
}

TEST(TSafeThreadWithoutHeap, RunsNoFunctionWhileTheHeapRefusesEntry)
{
    ASSERT_EQ(Krgc::GCHeap::instance(), nullptr);
    std::atomic<int> runs{0};
    TSafeThread thread;
    ASSERT_TRUE(thread.start(&countRun, &runs, 0));
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    EXPECT_EQ(runs.load(), 0);
}

TEST(PlatformAutoResetEventTest, AWaitConsumesTheSignalAndTimesOutWithoutOne)
{
    PlatformAutoResetEvent event;
    event.signal();
    auto start = Clock::now();
    EXPECT_FALSE(event.wait(0));
    EXPECT_LT(millisecondsSince(start), 1000 * testsupport::kSanitizerSlowdown);
    start = Clock::now();
    EXPECT_TRUE(event.wait(50));
    const int64_t waited = millisecondsSince(start);
    EXPECT_GE(waited, 49);
    EXPECT_LT(waited, 1000 * testsupport::kSanitizerSlowdown);
}

TEST(PlatformAutoResetEventTest, SeveralSignalsBeforeAWaitCountAsOne)
{
    PlatformAutoResetEvent event;
    event.signal();
    event.signal();
    event.signal();
    EXPECT_FALSE(event.wait(0));
    EXPECT_TRUE(event.wait(0));
}

TEST(PlatformAutoResetEventTest, ResetClearsTheSignal)
{
    PlatformAutoResetEvent event;
    event.signal();
    event.reset();
    EXPECT_TRUE(event.wait(0));
}

TEST(PlatformAutoResetEventTest, ASignalFromAnotherThreadEndsTheWaitEarly)
{
    PlatformAutoResetEvent event;
    // Sent before the waiter arrives: kept.
    event.signal();
    std::atomic<bool> timedOut{true};
    std::thread waiter([&] { timedOut.store(event.wait(-1)); });
    waiter.join();
    EXPECT_FALSE(timedOut.load());

    // Sent while the waiter waits.
    std::atomic<bool> waiting{false};
    int64_t waited = 0;
    std::thread second([&] {
        waiting.store(true);
        const auto start = Clock::now();
        timedOut.store(event.wait(10000));
        waited = millisecondsSince(start);
    });
    ASSERT_TRUE(eventually([&] { return waiting.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.signal();
    second.join();
    EXPECT_FALSE(timedOut.load());
    EXPECT_LT(waited, 5000);
    EXPECT_TRUE(event.wait(0)) << "the signal was consumed";
}

TEST(PlatformAutoResetEventTest, TheTimeOutIsMeasuredOnThePlayersClock)
{
    PlatformAutoResetEvent event;
    ScopedFastClock fast(100);
    const auto start = Clock::now();
    EXPECT_TRUE(event.wait(60000));
    EXPECT_LT(millisecondsSince(start), 5000 * testsupport::kSanitizerSlowdown);
}

TEST(ConditionTest, WaitsTimeOutOrWakeOnNotifyAll)
{
    PlatformCriticalSection section;
    Condition condition;
    ASSERT_TRUE(condition.isValid());
    section.enter();
    const auto start = Clock::now();
    EXPECT_FALSE(condition.wait(section, 30));
    EXPECT_GE(millisecondsSince(start), 29);
    section.leave();

    bool ready = false;
    std::atomic<int> woken{0};
    std::thread waiter([&] {
        section.enter();
        while (!ready)
            condition.wait(section, -1);
        woken.fetch_add(1);
        section.leave();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    section.enter();
    ready = true;
    condition.notifyAll();
    section.leave();
    waiter.join();
    EXPECT_EQ(woken.load(), 1);
}

TEST(ThreadUtilitiesTest, SleepYieldAndProcessorCount)
{
    const auto start = Clock::now();
    sleepMilliseconds(30);
    EXPECT_GE(millisecondsSince(start), 29);
    sleepMilliseconds(0);
    sleepMilliseconds(-5);
    yieldThread();
    EXPECT_GE(getProcessorCount(), 1);
    EXPECT_EQ(getProcessorCount(), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
}

}  // namespace
