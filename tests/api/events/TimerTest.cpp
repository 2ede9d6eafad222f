// Timer on the player's interval manager and the manual clock: running
// before and after start, stop and the last tick of a counted run, one
// interval however often start is called, periods in whole milliseconds,
// stop from a listener, a throwing tick function, the error without running
// code, updateAfterEvent, and a running Timer that nobody references any
// more.
#include "tests/api/events/RaisingFixture.h"

#include "api/events/TimerObject.h"
#include "library/api/events/TimerEventClass.h"
#include "player/core/tick/IntervalMgr.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/vmcore/SpecialDoubles.h"
#include "vm/core/ElapsedClock.h"
#include "vm/objects/CodeContext.h"
#include "vm/values/errors/ErrorObject.h"

#include <functional>

namespace tolvane {
namespace timer_test {

// A function whose call throws TypeError 1009 and counts its calls.
class ThrowingFunction final : public FunctionObject {
public:
    ThrowingFunction(VTable* vtable, MethodEnv* env) : FunctionObject(vtable, env) {}
    Atom call(int32_t, Atom*) override
    {
        // Counted before the throw, since nothing after throwTypeError runs.
        ++calls();
        toplevel()->throwTypeError(1009);
    }
    // The count is a function-local static, not a member, so that instances add nothing after the
    // native part. It is therefore shared by all instances and outlives a test; SetUp sets it back
    // to zero.
    static int& calls()
    {
        static int count = 0;
        return count;
    }
};

// Drives Timers by hand: time moves only through the manual clock, and intervals fire only when a
// test runs a frame pass. Script-visible methods go through call(), which supplies a running code
// context and turns a raise into a number.
class TimerTest : public RaisingFixture {
protected:
    static constexpr uint64_t kNanosPerMs = 1000000;

    void SetUp() override
    {
        RaisingFixture::SetUp();
        // The process start is in microseconds and the clock in nanoseconds, hence the factor
        // 1000. The second term puts the clock 1000 ms past the process start, so elapsed time
        // begins at 1000 ms and not at a negative value. Set before start(), so that whatever it
        // reads from the clock is already manual time.
        clock.set(ElapsedClock::process().startMicroseconds() * 1000 + 1000 * kNanosPerMs);
        start(/*debugger=*/false);
        ThrowingFunction::calls() = 0;
    }

    ClassClosure* timerClass()
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        ClassClosure* cls = nullptr;
        const std::optional<Atom> thrown = catchRaise(core, [&] {
            cls = toplevel->getClassByName(toplevel->codeContext()->domainEnv(),
                                           core->internConstantCString("zinth.utils.Timer"));
        });
        EXPECT_FALSE(thrown.has_value());
        EXPECT_NE(cls, nullptr);
        return cls;
    }
    // A new Timer(delay, repeatCount), kept by the test unless kept is false.
    TimerObject* newTimer(double delay, int32_t repeatCount, bool kept = true)
    {
        ClassClosure* cls = timerClass();
        MethodFrameGuard running(core, toplevel->codeContext());
        // The first atom is the receiver slot and is not counted: three atoms, but construct gets
        // an argument count of 2.
        Atom argv[] = {cls->toAtom(), core->doubleToAtom(delay), core->intToAtom(repeatCount)};
        Atom made = kNullObjectAtom;
        const std::optional<Atom> thrown = catchRaise(core, [&] { made = cls->construct(2, argv); });
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. A failure therefore goes on and hands back null, which callers would
        // dereference.
        EXPECT_FALSE(thrown.has_value());
        auto* timer = dynamic_cast<TimerObject*>(atomToObject(made));
        EXPECT_NE(timer, nullptr);
        // With kept false the caller's pointer is the test's only reference, which the collection
        // tests need.
        return kept && timer ? keep(timer) : timer;
    }
    // Calls a public method of the timer with running code; the error id
    // of a raise, 0 without one.
    int32_t call(TimerObject* timer, const char* method)
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        const std::optional<Atom> thrown =
            catchRaise(core, [&] { toplevel->callMethodWithSignature(timer, method, ""); });
        if (!thrown)
            return 0;
        // Three outcomes: 0 without a raise, the id of a raised ErrorObject, and -1 when the
        // thrown value is null or some other kind of value, so that it can't pass for success.
        auto* error = isNonNullObject(*thrown) ? dynamic_cast<ErrorObject*>(atomToObject(*thrown)) : nullptr;
        return error ? error->errorID() : -1;
    }
    int32_t currentCount(TimerObject* timer) { return timer->slots.m_iteration; }
    IntervalMgr& manager() { return *player->intervalManager(); }
    // The frame at the current time (a timer started since the last frame
    // first fires in the frame after it), then the clock moves on and the
    // frame runs the timers that came due.
    void runAfter(uint64_t ms)
    {
        // Without this first pass a newly started timer would not yet fire in the pass after the
        // clock moves. The pass also deletes stopped intervals.
        manager().runFramePass();
        clock.advanceMilliseconds(ms);
        manager().runFramePass();
    }

    ScopedManualClock clock{0};
};

TEST_F(TimerTest, RunningFollowsStartStopAndTheLastTickOfACountedRun)
{
    TimerObject* timer = newTimer(50, 2);
    int ticks = 0;
    int completes = 0;
    listen(timer, "timer", listener([&](EventObject*) { ++ticks; }));
    listen(timer, "timerComplete", listener([&](EventObject*) { ++completes; }));
    // The expected ticks and completes are totals since the test began, not changes per step, so
    // the rows depend on their order.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool running;
        int ticks;
        int completes;
    };
    // With a 50 ms delay and two repeats, 49 + 1 ms gives the first tick and 50 ms more the
    // second. That reaches the repeat count, so the Timer stops itself and "timerComplete" is
    // heard once. The reset row leaves the test's own totals at 2 and 1.
    const Step steps[] = {
        {"before start", [] {}, false, 0, 0},
        {"started", [&] { EXPECT_EQ(call(timer, "start"), 0); }, true, 0, 0},
        {"49 ms", [&] { runAfter(49); }, true, 0, 0},
        {"50 ms", [&] { runAfter(1); }, true, 1, 0},
        {"100 ms: the last tick", [&] { runAfter(50); }, false, 2, 1},
        {"no tick after the run", [&] { runAfter(200); }, false, 2, 1},
        {"started again", [&] { EXPECT_EQ(call(timer, "reset"), 0); EXPECT_EQ(call(timer, "start"), 0); }, true, 2, 1},
        {"stopped", [&] { EXPECT_EQ(call(timer, "stop"), 0); }, false, 2, 1},
        {"nothing after stop", [&] { runAfter(200); }, false, 2, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(timer->get_running(), step.running);
        EXPECT_EQ(ticks, step.ticks);
        EXPECT_EQ(completes, step.completes);
    }
    EXPECT_EQ(currentCount(timer), 0) << "reset cleared the count";
}

TEST_F(TimerTest, StartTwiceMakesOneIntervalOfWholeMilliseconds)
{
    // The fraction is cut off, not rounded: 100.9 becomes a period of 100.
    TimerObject* timer = newTimer(100.9, 0);
    EXPECT_EQ(call(timer, "start"), 0);
    TolvaneInterval* first = timer->interval;
    EXPECT_EQ(call(timer, "start"), 0);
    EXPECT_EQ(timer->interval, first) << "a second start changes nothing";
    EXPECT_EQ(manager().liveCount(), 1u);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_period, 100.0);
    // Checks the period by behaviour as well: an interval of 101 ms would still have a count of 0
    // here.
    runAfter(100);
    EXPECT_EQ(currentCount(timer), 1) << "due after 100 ms, not 101";
}

TEST_F(TimerTest, StopInsideAListenerEndsTheRunAndStartBeginsANewOne)
{
    TimerObject* timer = newTimer(10, 0);
    // Stops the Timer while the manager is still firing its interval, so the interval can only be
    // destroyed after this tick is finished.
    listen(timer, "timer", listener([&](EventObject*) { timer->stop(); }));
    EXPECT_EQ(call(timer, "start"), 0);
    ASSERT_NE(timer->interval, nullptr);
    // The identifier is copied because the interval is destroyed before the comparison below.
    // Comparing pointers would prove nothing, since a new interval may get the old address.
    const double firstId = timer->interval->identifier;
    runAfter(10);
    runAfter(10);
    EXPECT_EQ(currentCount(timer), 1);
    EXPECT_FALSE(timer->get_running());
    EXPECT_EQ(manager().size(), 0u) << "the stopped interval was destroyed";
    EXPECT_EQ(call(timer, "start"), 0);
    EXPECT_TRUE(timer->get_running());
    ASSERT_NE(timer->interval, nullptr);
    EXPECT_GT(timer->interval->identifier, firstId) << "a new run has a new interval";
    runAfter(10);
    EXPECT_EQ(currentCount(timer), 2);
}

TEST_F(TimerTest, AThrowingTickFunctionIsReportedAndTheNextPeriodFires)
{
    TimerObject* timer = newTimer(10, 0);
    auto* model = static_cast<FunctionObject*>(toplevel->functionClass->prototypePtr());
    auto* thrower = keep(ClassClosure::createSized<ThrowingFunction>(model->vtable, model->callMethodEnv()));
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        // Hands the tick function to the Timer directly in place of going through "start", so that
        // the interval calls a function that throws.
        timer->_start(10, thrower);
    }
    runAfter(10);
    runAfter(10);
    // If the first throw had ended the interval, the count would stay at 1.
    EXPECT_EQ(ThrowingFunction::calls(), 2);
    EXPECT_TRUE(timer->get_running());
    size_t reports = 0;
    // Counts the occurrences of the error id in the console text; the search resumes one character
    // past the last match so that it moves on.
    for (size_t at = consoleText().find("1009"); at != std::string::npos; at = consoleText().find("1009", at + 1))
        ++reports;
    EXPECT_EQ(reports, 2u) << consoleText();
}

TEST_F(TimerTest, StartingWithoutRunningCodeRaises2000AndRegistersNothing)
{
    TimerObject* timer = newTimer(10, 0);
    auto* model = static_cast<FunctionObject*>(toplevel->functionClass->prototypePtr());
    auto* thrower = keep(ClassClosure::createSized<ThrowingFunction>(model->vtable, model->callMethodEnv()));
    // No MethodFrameGuard here, unlike the test above: the missing frame is what makes _start
    // raise.
    const std::optional<Atom> thrown = catchRaise(core, [&] { timer->_start(10, thrower); });
    ASSERT_TRUE(thrown.has_value());
    auto* error = isNonNullObject(*thrown) ? dynamic_cast<ErrorObject*>(atomToObject(*thrown)) : nullptr;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorID(), 2000);
    EXPECT_FALSE(timer->get_running());
    EXPECT_EQ(manager().size(), 0u);
}

TEST_F(TimerTest, ANegativeDelayIsOutOfRange)
{
    ClassClosure* cls = timerClass();
    MethodFrameGuard running(core, toplevel->codeContext());
    // NaN and infinity are tried as well because a bare "delay < 0" is false for both and would
    // let them through.
    for (double delay : {-1.0, special_doubles::kNaN, special_doubles::kInf}) {
        Atom argv[] = {cls->toAtom(), core->doubleToAtom(delay), core->intToAtom(0)};
        const std::optional<Atom> thrown = catchRaise(core, [&] { cls->construct(2, argv); });
        ASSERT_TRUE(thrown.has_value());
        auto* error = isNonNullObject(*thrown) ? dynamic_cast<ErrorObject*>(atomToObject(*thrown)) : nullptr;
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->errorID(), 2066);
    }
}

TEST_F(TimerTest, UpdateAfterEventRedrawsBeforeTheDispatchReturns)
{
    TimerObject* timer = newTimer(10, 0);
    std::vector<int> redrawsSeen;
    listen(timer, "timer", listener([&](EventObject* e) {
               auto* timerEvent = dynamic_cast<TimerEventObject*>(e);
               // A fatal assertion in a lambda leaves only the lambda. The size check after the
               // run then ends the test, because nothing was recorded.
               ASSERT_NE(timerEvent, nullptr) << "the event is a TimerEvent";
               timerEvent->updateAfterEvent();
               // Read after updateAfterEvent but still inside the listener. The total is one
               // higher once the pass is over, so the call itself only makes a request and the
               // redraw follows when the listener has returned.
               redrawsSeen.push_back(player->viewRedraws);
           }));
    EXPECT_EQ(call(timer, "start"), 0);
    runAfter(10);
    ASSERT_EQ(redrawsSeen.size(), 1u);
    EXPECT_EQ(player->viewRedraws, redrawsSeen[0] + 1);
    EXPECT_FALSE(player->updateAfterEventRequested());
}

TEST_F(TimerTest, ARunningTimerThatNobodyReferencesIsCollectedAndNeverTicksAgain)
{
    TimerObject* timer = newTimer(10, 0, /*kept=*/false);
    int ticks = 0;
    TestListener* counting = listener([&](EventObject*) { ++ticks; });
    listen(timer, "timer", counting);
    EXPECT_EQ(call(timer, "start"), 0);
    runAfter(10);
    EXPECT_EQ(ticks, 1);
    timer = nullptr;
    collectIgnoringStack();
    collectIgnoringStack();
    // Ten more periods, which would bring ten more ticks if the Timer were still running.
    for (int i = 0; i < 10; ++i)
        runAfter(10);
    EXPECT_EQ(ticks, 1) << "no tick after the collection";
    EXPECT_EQ(manager().size(), 0u) << "the collected Timer's interval died and was destroyed";
}

// A stopped Timer that is collected before the manager's next pass (which
// deletes the stopped interval): the deletion must not reach the collected
// Timer. Stopped once, and stopped, started and stopped again (two stopped
// intervals wait).
TEST_F(TimerTest, AStoppedTimerCollectedBeforeItsIntervalIsDeletedIsNotReachedAgain)
{
    for (const int runs : {1, 2}) {
        SCOPED_TRACE(runs);
        int ticks = 0;
        TestListener* counting = listener([&](EventObject*) { ++ticks; });
        TimerObject* timer = newTimer(10, 0, /*kept=*/false);
        listen(timer, "timer", counting);
        // No frame pass may run between these calls and the collections: a pass would delete the
        // stopped intervals while the Timer still lives, and the case would not arise.
        for (int run = 0; run < runs; ++run) {
            EXPECT_EQ(call(timer, "start"), 0);
            EXPECT_EQ(call(timer, "stop"), 0);
        }
        timer = nullptr;
        collectIgnoringStack();
        collectIgnoringStack();
        runAfter(10);
        EXPECT_EQ(ticks, 0);
        EXPECT_EQ(manager().size(), 0u) << "the stopped intervals were deleted";
    }
}

}  // namespace timer_test
}  // namespace tolvane
