/*
 * Pins down the order and timing rules of the run loop, its timers, performs and descriptor
 * sources. Most tests use a fixture with the main loop on a virtual clock: runUntil() moves that
 * clock to the next due date instead of sleeping, and Clock::advance() makes timers due without
 * running them. Callbacks record what ran in a trace or a counter, which is compared after a known
 * number of turns. Worker threads post to the main loop or run a loop of their own, and are joined
 * before their results are read. The last test switches to the real clock.
 */
#include "tests/host/runloop/RunLoopTestFixture.h"

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using host::Clock;
using host::RunLoop;
using host::Timer;
using Trace = std::vector<std::string>;

TEST_F(HostRunLoopTest, ZeroDelayPerformsRunOnALaterTurnInOrder) {
    Trace trace;
    loop.performLater([&] {
        trace.push_back("first");
        // Work posted during a turn waits for the next one, since a turn takes only the performs
        // queued when it began.
        loop.performLater([&] { trace.push_back("posted by first, a"); });
        // With false the call does not wait and joins the same queue, so it keeps its place behind
        // the perform posted just before.
        RunLoop::performOnMain([&] { trace.push_back("posted by first, b"); }, false);
        trace.push_back("first returns");
    });
    loop.performLater([&] { trace.push_back("second"); });
    EXPECT_TRUE(trace.empty()) << "a perform ran inside its caller";
    EXPECT_EQ(loop.pendingPerformCount(), 2u);

    loop.runOneTurn(0);
    EXPECT_EQ(trace, (Trace{"first", "first returns", "second"}));
    loop.runOneTurn(0);
    EXPECT_EQ(trace, (Trace{"first", "first returns", "second", "posted by first, a", "posted by first, b"}));
    EXPECT_EQ(sinceStart(), 0u) << "performs do not move the virtual clock";
}

TEST_F(HostRunLoopTest, ATimerInvalidatedInItsOwnCallbackFiresNoMore) {
    int fires = 0;
    // Only a weak pointer is kept, which leaves the loop as owner of the timer and lets expired()
    // show that it let go.
    std::weak_ptr<Timer> held = Timer::schedule(100 * kMs, true, [&](Timer& timer) {
        ++fires;
        if (fires == 2) {
            timer.invalidate();
            EXPECT_FALSE(timer.isValid());
        }
    });
    // Without the invalidation the timer would fire ten times in this span, at 100 ms up to 1,000
    // ms.
    loop.runUntil(nullptr, 1'000 * kMs);
    EXPECT_EQ(fires, 2);
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_TRUE(held.expired()) << "the loop still holds an invalidated timer";
}

TEST_F(HostRunLoopTest, ARepeatingQuarterSecondTimerFiresFourTimesAVirtualSecond) {
    std::vector<uint64_t> fireTimes;
    auto timer = Timer::scheduleSeconds(0.25, true, [&](Timer&) { fireTimes.push_back(sinceStart()); });
    EXPECT_EQ(timer->interval(), 250 * kMs);
    loop.runUntil(nullptr, 1'000 * kMs);
    // The firing at 1,000 ms counts: a timer due exactly at the limit still runs.
    EXPECT_EQ(fireTimes, (std::vector<uint64_t>{250 * kMs, 500 * kMs, 750 * kMs, 1'000 * kMs}));
    // The limit is a span from now, not a date: two more seconds add eight firings to the first
    // four, which makes 12.
    loop.runUntil(nullptr, 2'000 * kMs);
    EXPECT_EQ(fireTimes.size(), 12u);
    EXPECT_EQ(timer->fireCount(), 12u);
    timer->invalidate();
}

// The instant is a common multiple of both intervals: with 200 and 300 ms they meet at 600 ms, the
// third firing of one and the second of the other.
struct TieCase {
    const char* name;
    host::Nanoseconds firstInterval;   // the timer added first
    host::Nanoseconds secondInterval;  // the timer added second
    host::Nanoseconds instant;         // when both are due together
};

TEST_F(HostRunLoopTest, TimersDueAtOneInstantFireInTheOrderTheyWereAdded) {
    const TieCase cases[] = {
        {"same interval", 250 * kMs, 250 * kMs, 250 * kMs},
        // The first timer was rescheduled more often than the second before
        // they meet: the order of adding still decides.
        {"first has the shorter interval", 200 * kMs, 300 * kMs, 600 * kMs},
        {"first has the longer interval", 300 * kMs, 200 * kMs, 600 * kMs},
    };
    for (const TieCase& c : cases) {
        // The clock runs on from case to case, so each case measures from its own origin.
        const uint64_t origin = Clock::now();
        Trace trace;
        auto first = Timer::schedule(c.firstInterval, true, [&](Timer&) {
            if (Clock::now() - origin == static_cast<uint64_t>(c.instant)) {
                trace.push_back("first");
            }
        });
        auto second = Timer::schedule(c.secondInterval, true, [&](Timer&) {
            if (Clock::now() - origin == static_cast<uint64_t>(c.instant)) {
                trace.push_back("second");
            }
        });
        loop.runUntil(nullptr, c.instant);
        EXPECT_EQ(trace, (Trace{"first", "second"})) << c.name;
        // Repeating timers left alive would go on firing into the next case.
        first->invalidate();
        second->invalidate();
    }
}

TEST_F(HostRunLoopTest, ACallbackThatInvalidatesAnotherDueTimerStopsItInTheSameTurn) {
    Trace trace;
    // Declared before the killer so that its callback can refer to it; it is set before the loop
    // runs.
    std::shared_ptr<Timer> victim;
    auto killer = Timer::schedule(100 * kMs, false, [&](Timer&) {
        trace.push_back("killer");
        victim->invalidate();
    });
    victim = Timer::schedule(100 * kMs, false, [&](Timer&) { trace.push_back("victim"); });
    // Both timers are due at 100 ms and the killer was added first, so the victim is already due
    // when it is invalidated.
    loop.runUntil(nullptr, 200 * kMs);
    EXPECT_EQ(trace, (Trace{"killer"}));
    EXPECT_FALSE(killer->isValid()) << "a one-shot timer is invalid after it fired";
}

TEST_F(HostRunLoopTest, AThrowingCallbackReachesTheCallerAndNoTimerLosesItsSchedule) {
    Trace trace;
    auto thrower = Timer::schedule(100 * kMs, true, [&](Timer&) {
        trace.push_back("thrower");
        throw std::runtime_error("timer failed");
    });
    auto other = Timer::schedule(100 * kMs, false, [&](Timer&) { trace.push_back("other"); });
    // Makes both timers due without running either, so that they meet the perform in one turn.
    Clock::advance(100 * kMs);
    loop.performLater([&] { trace.push_back("perform"); });
    // The exception leaves the turn at once; what had not run yet must stay queued for the next
    // turn.
    EXPECT_THROW(loop.runOneTurn(0), std::runtime_error);
    EXPECT_EQ(trace, (Trace{"thrower"}));
    // The same instant, one turn later: the other timer and the perform still run.
    loop.runOneTurn(0);
    EXPECT_EQ(trace, (Trace{"thrower", "other", "perform"}));
    EXPECT_TRUE(thrower->isValid());
    // The next date is 200 ms, so the throw did not cost the repeating timer its following firing.
    EXPECT_EQ(thrower->fireDate() - kStart, static_cast<uint64_t>(200 * kMs));
    thrower->invalidate();
}

TEST_F(HostRunLoopTest, ATimerScheduledByACallbackWaitsForALaterTurn) {
    Trace trace;
    std::shared_ptr<Timer> inner;
    auto outer = Timer::schedule(0, false, [&](Timer&) {
        trace.push_back("outer");
        // The inner timer is due at this very instant, yet the turn must not pick it up; otherwise
        // a callback that keeps scheduling zero timers could hold a turn open forever.
        inner = Timer::schedule(0, false, [&](Timer&) { trace.push_back("inner"); });
    });
    EXPECT_TRUE(trace.empty()) << "a zero timer fired inside its caller";
    loop.runOneTurn(0);
    EXPECT_EQ(trace, (Trace{"outer"}));
    loop.runOneTurn(0);
    EXPECT_EQ(trace, (Trace{"outer", "inner"}));
}

TEST_F(HostRunLoopTest, ALateRepeatingTimerFiresOnceAndKeepsItsGrid) {
    int fires = 0;
    auto timer = Timer::schedule(250 * kMs, true, [&](Timer&) { ++fires; });
    Clock::advance(1'100 * kMs);  // four dates missed
    loop.runOneTurn(0);
    // The dates at 250, 500, 750 and 1,000 ms have passed, but they are answered by a single
    // firing.
    EXPECT_EQ(fires, 1);
    // The next date is the following multiple of 250 ms, not 250 ms after the late firing, which
    // would be 1,350 ms.
    EXPECT_EQ(timer->fireDate() - kStart, static_cast<uint64_t>(1'250 * kMs));
    timer->invalidate();
}

TEST_F(HostRunLoopTest, ARepeatingTimerWithoutIntervalIsPacedNotSpun) {
    int fires = 0;
    auto timer = Timer::schedule(0, true, [&](Timer&) { ++fires; });
    // An interval of 0 is raised to the minimum. With a true 0 the timer would be due again at the
    // same instant and the virtual clock could never reach the limit.
    EXPECT_EQ(timer->interval(), Timer::kMinimumRepeatInterval);
    loop.runUntil(nullptr, 1 * kMs);
    EXPECT_EQ(fires, static_cast<int>(kMs / Timer::kMinimumRepeatInterval));
    timer->invalidate();
}

TEST_F(HostRunLoopTest, ManyTimersCreatedAndInvalidatedLeaveNothingBehind) {
    int fires = 0;
    for (int i = 0; i < 1'000; ++i) {
        // The due dates run from 1,000 to 1,999 ms, so the run to 3,000 ms below passes each of
        // them and would expose a timer that was not removed.
        auto timer = Timer::schedule((1'000 + i) * kMs, false, [&](Timer&) { ++fires; });
        timer->invalidate();
    }
    auto kept = Timer::schedule(10 * kMs, false, [&](Timer&) { ++fires; });
    EXPECT_EQ(loop.timerCount(), 1u);
    loop.runUntil(nullptr, 3'000 * kMs);
    EXPECT_EQ(fires, 1);
}

TEST_F(HostRunLoopTest, AWaitingPerformFromAWorkerReturnsAfterTheBodyRanOnTheMainThread) {
    // Plain bools are enough: the main thread writes bodyRan and the worker reads it only after
    // its waiting perform has returned. The worker's own results are read after the join.
    bool bodyRan = false;
    bool bodyOnMainThread = false;
    bool workerSawBody = false;
    bool answered = false;
    std::thread worker([&] {
        answered = RunLoop::performOnMain(
            [&] {
                bodyOnMainThread = RunLoop::isMainThread();
                bodyRan = true;
            },
            true);
        workerSawBody = bodyRan;
    });
    // The test thread has to run the loop before it joins, because the worker is blocked until the
    // main loop executes its body.
    EXPECT_TRUE(loop.runUntil([&] { return bodyRan; }));
    worker.join();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(bodyOnMainThread);
    EXPECT_TRUE(workerSawBody) << "the worker returned before the body ran";
}

TEST_F(HostRunLoopTest, AWaitingPerformOnTheMainThreadRunsInline) {
    Trace trace;
    loop.performLater([&] { trace.push_back("queued earlier"); });
    // Waiting for the queue here would never end, as only this thread can empty it. The body
    // therefore runs at once and overtakes the perform queued earlier.
    EXPECT_TRUE(RunLoop::performOnMain([&] { trace.push_back("inline"); }, true));
    EXPECT_EQ(trace, (Trace{"inline"}));
    loop.runOneTurn(0);
    EXPECT_EQ(trace, (Trace{"inline", "queued earlier"}));
}

TEST_F(HostRunLoopTest, AWaitingWorkerIsReleasedWhenTheBodyThrows) {
    std::atomic<bool> workerReturned{false};
    std::thread worker([&] {
        // The exception comes out of the main loop's turn, not out of this call, which simply
        // returns.
        RunLoop::performOnMain([] { throw std::runtime_error("body failed"); }, true);
        workerReturned = true;
    });
    bool thrown = false;
    // A turn may pass before the worker has posted its body, hence the loop.
    while (!thrown) {
        try {
            loop.runOneTurn();
        } catch (const std::runtime_error& error) {
            thrown = std::string(error.what()) == "body failed";
        }
    }
    // If the throw left the worker waiting, this join would hang.
    worker.join();
    EXPECT_TRUE(workerReturned);
}

TEST_F(HostRunLoopTest, PerformsFromFourThreadsAllRunOnceInEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2'500;
    // Only the main thread touches this list, from the performs and the predicate, so it needs no
    // lock.
    std::vector<std::pair<int, int>> ran;
    ran.reserve(kThreads * kPerThread);
    // Holds the threads back until the last one has started, so that their posts really compete.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kPerThread; ++i) {
                RunLoop::performOnMain([&ran, t, i] { ran.emplace_back(t, i); }, false);
            }
        });
    }
    EXPECT_TRUE(loop.runUntil([&] { return ran.size() == kThreads * kPerThread; }));
    for (std::thread& thread : threads) {
        thread.join();
    }
    // One more turn gives a perform left in the queue twice the chance to show up in the count.
    loop.runOneTurn(0);
    ASSERT_EQ(ran.size(), static_cast<size_t>(kThreads * kPerThread)) << "a perform ran twice";
    // Holds the next index expected from each thread. Threads may interleave freely: (0,0), (2,0),
    // (0,1) passes, while (0,1) ahead of (0,0) fails.
    std::vector<int> next(kThreads, 0);
    for (const auto& [thread, index] : ran) {
        ASSERT_EQ(index, next[thread]) << "thread " << thread << " out of order";
        ++next[thread];
    }
}

TEST_F(HostRunLoopTest, ADescriptorSourceFiresWhenItsEventfdIsWritten) {
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(fd, 0);
    int fired = 0;
    short events = 0;
    const auto id = loop.addSource(fd, POLLIN, [&](int readyFd, short revents) {
        ++fired;
        events = revents;
        uint64_t value = 0;
        // Reading resets the eventfd's counter to zero. Unread, the descriptor would stay readable
        // and the source would fire again on the next turn.
        EXPECT_EQ(read(readyFd, &value, sizeof value), static_cast<ssize_t>(sizeof value));
        EXPECT_EQ(value, 5u);
    });
    loop.runOneTurn(0);
    EXPECT_EQ(fired, 0) << "fired before anything was written";

    // The loop sleeps for real events (nothing is ever due) until the worker writes.
    std::thread writer([fd] {
        const uint64_t five = 5;
        EXPECT_EQ(write(fd, &five, sizeof five), static_cast<ssize_t>(sizeof five));
    });
    EXPECT_TRUE(loop.runUntil([&] { return fired == 1; }));
    writer.join();
    EXPECT_TRUE(events & POLLIN);

    EXPECT_TRUE(loop.removeSource(id));
    EXPECT_FALSE(loop.removeSource(id));
    const uint64_t five = 5;
    // The descriptor is readable again, so silence on the next turn can only come from the
    // removal.
    ASSERT_EQ(write(fd, &five, sizeof five), static_cast<ssize_t>(sizeof five));
    loop.runOneTurn(0);
    EXPECT_EQ(fired, 1) << "a removed source fired";
    close(fd);
}

TEST_F(HostRunLoopTest, SourcesChangedByACallbackTakeEffectInTheSameTurn) {
    // An initial count of 1 makes both descriptors readable from the start, so both sources are
    // ready in the same turn.
    int fds[2] = {eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK), eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK)};
    ASSERT_GE(fds[0], 0);
    ASSERT_GE(fds[1], 0);
    Trace trace;
    RunLoop::SourceId second = 0;
    RunLoop::SourceId first = loop.addSource(fds[0], POLLIN, [&](int, short) {
        trace.push_back("first");
        // The second source may already have been found ready in this turn, so the loop must check
        // that a source still exists before calling it.
        loop.removeSource(second);  // ready too, but gone now
        loop.removeSource(first);   // its own removal
    });
    second = loop.addSource(fds[1], POLLIN, [&](int, short) { trace.push_back("second"); });
    loop.runOneTurn(0);
    EXPECT_EQ(trace, (Trace{"first"}));

    // Watching for writability instead of readability.
    int writable = 0;
    // With no events asked for, the source stays silent although its descriptor is both readable
    // and writable.
    const auto id = loop.addSource(fds[1], 0, [&](int, short revents) { writable += (revents & POLLOUT) != 0; });
    loop.runOneTurn(0);
    EXPECT_EQ(writable, 0);
    EXPECT_TRUE(loop.setSourceEvents(id, POLLOUT));
    loop.runOneTurn(0);
    EXPECT_EQ(writable, 1);
    loop.removeSource(id);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(HostRunLoopTest, AWorkerThreadHasALoopOfItsOwnThatFollowsTheVirtualClock) {
    // The main thread must not advance the clock until the worker's timer exists. A timer
    // scheduled after the advance would be due at 20 ms, which the clock never reaches here.
    std::latch scheduled(2);
    bool ownLoop = false;
    bool fired = false;
    bool performRan = false;
    std::thread worker([&] {
        RunLoop& mine = RunLoop::current();
        ownLoop = &mine != &RunLoop::main() && mine.isCurrent() && !RunLoop::isMainThread() &&
                  &RunLoop::current() == &mine;
        // No loop is named: the timer goes to the loop of the calling thread, which is why the
        // worker's own runUntil() can fire it.
        auto timer = Timer::schedule(10 * kMs, false, [&](Timer&) { fired = true; });
        mine.performLater([&] { performRan = true; });
        scheduled.arrive_and_wait();
        // Only the main loop moves the virtual clock: this one waits for it.
        mine.runUntil([&] { return fired && performRan; });
    });
    scheduled.arrive_and_wait();
    // The worker's loop has to notice this advance, made on another thread, and fire its timer.
    Clock::advance(10 * kMs);
    worker.join();
    EXPECT_TRUE(ownLoop);
    EXPECT_TRUE(fired);
    EXPECT_TRUE(performRan);
    EXPECT_EQ(sinceStart(), static_cast<uint64_t>(10 * kMs));
}

TEST_F(HostRunLoopTest, RunUntilWithALimitReturnsAtTheLimitOnTheVirtualClock) {
    const auto realStart = Clock::realNanoseconds();
    EXPECT_FALSE(loop.runUntil([] { return false; }, 1'500 * kMs));
    EXPECT_EQ(sinceStart(), static_cast<uint64_t>(1'500 * kMs));
    // A virtual span of 1,500 ms has to pass in under one real second, so the loop cannot have
    // slept through it.
    EXPECT_LT(Clock::realNanoseconds() - realStart, static_cast<uint64_t>(1'000 * kMs))
        << "virtual time was waited for in real time";

    // A predicate that comes true stops the run at that moment.
    int fires = 0;
    auto timer = Timer::schedule(250 * kMs, true, [&](Timer&) { ++fires; });
    EXPECT_TRUE(loop.runUntil([&] { return fires == 3; }, 10'000 * kMs));
    // The clock stood at 1,500 ms and three firings of 250 ms bring it to 2,250 ms, far short of
    // the limit.
    EXPECT_EQ(sinceStart(), static_cast<uint64_t>(2'250 * kMs));
    timer->invalidate();

    // A limit of 0 runs nothing.
    int ran = 0;
    loop.performLater([&] { ++ran; });
    // Unlike runOneTurn(0), which does run a turn, a zero limit returns before the queued perform
    // is touched.
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0));
    EXPECT_EQ(ran, 0);
    loop.runOneTurn(0);
    EXPECT_EQ(ran, 1);
}

TEST_F(HostRunLoopTest, StopEndsRunAfterTheCurrentTurn) {
    Trace trace;
    loop.performLater([&] {
        trace.push_back("stops");
        loop.stop();
    });
    // Queued before run() starts, so it belongs to the turn in which stop() is called and still
    // runs.
    loop.performLater([&] { trace.push_back("same turn"); });
    loop.run();
    EXPECT_EQ(trace, (Trace{"stops", "same turn"}));

    // From another thread, while the loop sleeps with nothing ever due.
    std::thread stopper([this] { loop.stop(); });
    // The other thread's stop() may come before this call or while the loop sleeps; run() has to
    // return in both orders.
    loop.run();
    stopper.join();
    EXPECT_EQ(sinceStart(), 0u);
    EXPECT_EQ(trace.size(), 2u);
}

}  // namespace

namespace {

// On the real clock the loop sleeps until a timer is due, and never wakes a
// timer early.
TEST(HostRunLoopRealClock, TimersAndLimitsWaitForRealTime) {
    // Needed because the main loop is shared with the tests above, which put it on the virtual
    // clock.
    host::Clock::useRealTime();
    host::RunLoop& loop = host::RunLoop::main();
    const uint64_t start = host::Clock::now();
    uint64_t firedAt = 0;
    auto timer = host::Timer::schedule(20 * kMs, false, [&](host::Timer&) { firedAt = host::Clock::now(); });
    // The ten seconds are only a guard against hanging; the predicate ends the run once the timer
    // has fired.
    EXPECT_TRUE(loop.runUntil([&] { return firedAt != 0; }, 10'000 * kMs));
    EXPECT_GE(firedAt - start, static_cast<uint64_t>(20 * kMs));
    // Checks against the timer's own due date as well, which is set slightly later than start was
    // read.
    EXPECT_GE(firedAt, timer->fireDate());

    const uint64_t before = host::Clock::now();
    EXPECT_FALSE(loop.runUntil([] { return false; }, 15 * kMs));
    EXPECT_GE(host::Clock::now() - before, static_cast<uint64_t>(15 * kMs));
    EXPECT_EQ(loop.timerCount(), 0u);
}

}  // namespace
