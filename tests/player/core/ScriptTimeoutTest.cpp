// The script timeout watchdog on the manual clock: the timer's check (armed,
// paused, suspended, held, across the clock's wrap), pause and resume, the
// core's escalation from the catchable 1502 to the uncatchable 1503, the
// watchdog thread's checks once per watch period, and its end when the core
// goes (at once, and while it is held inside a check).
#include "CoreTest.h"

#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/core/script/ScriptTimeoutWatchdog.h"
#include "tests/support/abc/AbcBuilder.h"
#include "tests/support/vmcore/HandWrittenBlock.h"
#include "tests/support/vmcore/StartHelpers.h"

#include "vm/abc/AbcLoader.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/PoolObject.h"

#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GCRoot.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/StringBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace tolvane;

namespace {

constexpr int kPeriod = static_cast<int>(kElapsedClockPeriod - 1);
// The longest real time a test waits for the watchdog thread.
constexpr int kThreadWaitMs = 10000;

// ---- The timer's check, without a thread

struct CheckCase {
    const char* name;
    int armedAt;     // clock reading when armed
    int32_t limit;   // the time limit
    int checkAfter;  // ms after arming that the check runs
    std::function<void(ScriptTimerBlock&)> setup;
    bool raises;
};

TEST(ScriptTimerBlockTest, TheCheckRaisesOnlyForAnArmedUnpausedUnheldDeadlineBeforeNow)
{
    const auto none = [](ScriptTimerBlock&) {};
    const CheckCase cases[] = {
        {"past the deadline", 5000, 2000, 2001, none, true},
        {"at the deadline", 5000, 2000, 2000, none, false},
        {"before the deadline", 5000, 2000, 1999, none, false},
        {"not armed", 5000, 2000, 9000, [](ScriptTimerBlock& t) { t.disarm(); }, false},
        {"paused", 5000, 2000, 9000, [](ScriptTimerBlock& t) { t.pause(6000); }, false},
        {"suspending byte set", 5000, 2000, 9000, [](ScriptTimerBlock& t) { t.setSuspended(true); }, false},
        {"sampler holds", 5000, 2000, 9000, [](ScriptTimerBlock& t) { t.setSamplerHold(true); }, false},
        {"suspension ended", 5000, 2000, 9000,
         [](ScriptTimerBlock& t) {
             t.setSuspended(true);
             t.setSuspended(false);
         },
         true},
        // 100 ms before the clock's wrap with a 15 s limit: the deadline lies
        // after the wrap and is reached 15 s later, not at once.
        {"before the wrap, early", kPeriod - 99, 15000, 1, none, false},
        {"before the wrap, one second in", kPeriod - 99, 15000, 1000, none, false},
        {"before the wrap, at 14999 ms", kPeriod - 99, 15000, 14999, none, false},
        {"before the wrap, at 15001 ms", kPeriod - 99, 15000, 15001, none, true},
        {"before the wrap, an hour on", kPeriod - 99, 15000, 3600000, none, true},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        uintptr_t word = 0;
        ScriptTimerBlock timer(&word);
        timer.setTimeLimit(c.limit);
        timer.arm(c.armedAt);
        c.setup(timer);
        const int now = elapsedDeadlineAfter(c.armedAt, c.checkAfter);
        EXPECT_EQ(timer.check(now), c.raises);
        EXPECT_EQ(word, c.raises ? ScriptTimerBlock::kTimeoutRequest : 0u);
    }
}

TEST(ScriptTimerBlockTest, PausedTimeMovesAnArmedDeadline)
{
    struct PauseCase {
        const char* name;
        std::function<void(ScriptTimerBlock&)> steps;
        bool armed;
        int deadline;
    };
    // Armed at 1000 with a 5000 ms limit: deadline 6000.
    const PauseCase cases[] = {
        {"a ten-second pause", [](ScriptTimerBlock& t) { t.pause(2000), t.resume(12000); }, true, 16000},
        {"a second pause keeps the first start",
         [](ScriptTimerBlock& t) { t.pause(2000), t.pause(7000), t.resume(12000); }, true, 16000},
        {"a resume without a pause", [](ScriptTimerBlock& t) { t.resume(12000); }, true, 6000},
        {"two pauses in turn",
         [](ScriptTimerBlock& t) { t.pause(2000), t.resume(3000), t.pause(4000), t.resume(6000); }, true, 9000},
        {"a pause ended at its start", [](ScriptTimerBlock& t) { t.pause(2000), t.resume(2000); }, true, 6000},
        {"a disarmed timer is not moved",
         [](ScriptTimerBlock& t) { t.disarm(), t.pause(2000), t.resume(12000); }, false, 6000},
        {"a pause across the wrap",
         [](ScriptTimerBlock& t) { t.pause(kPeriod - 499), t.resume(elapsedDeadlineAfter(kPeriod - 499, 1000)); },
         true, 7000},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        uintptr_t word = 0;
        ScriptTimerBlock timer(&word);
        timer.setTimeLimit(5000);
        timer.arm(1000);
        c.steps(timer);
        EXPECT_EQ(timer.armed(), c.armed);
        EXPECT_FALSE(timer.paused());
        EXPECT_EQ(timer.deadline(), c.deadline);
    }
}

TEST(ScriptTimerBlockTest, ADetachedBlockNeverWritesTheWord)
{
    uintptr_t word = 0;
    ScriptTimerBlock timer(&word);
    timer.arm(0);
    timer.detachAndStop();
    EXPECT_TRUE(timer.stopRequested());
    EXPECT_FALSE(timer.check(1000000));
    EXPECT_EQ(word, 0u);
}

// ---- The core

struct Outcome {
    bool raised = false;
    int32_t id = 0;
    bool catchable = true;
    std::string message;
};

class ScriptTimeoutTest : public CoreTest {
protected:
    void TearDown() override
    {
        m_toplevelRoot.reset();
        delete core;
        core = nullptr;
        CoreTest::TearDown();
    }

    void start()
    {
        core = new PlayerAvmCore(player.get(), gc, false);
        registerCoreLibrary();
        m_toplevelRoot = std::make_unique<Krgc::GCRoot>(gc, &toplevel, sizeof toplevel);
        core->initBuiltinPool(0);
        PlainCodeContexts contexts(gc);
        ExceptionFrame frame;
        frame.catchAction = ExceptionFrame::kRethrow;
        frame.beginTry(core);
        try {
            toplevel = core->initToplevel(contexts);
        } catch (const ScriptErrorUnwind&) {
            frame.beginCatch();
            FAIL() << "the builtin scripts raised";
        }
        frame.endTry();
        ASSERT_NE(toplevel, nullptr);
    }

    // The core's interrupt check, as running script reaches it.
    Outcome interruptCheck()
    {
        return guarded([&] { core->checkInterrupt(toplevel); });
    }

    // What a body raised, caught in an exception frame as the player's entry
    // into script catches it.
    Outcome guarded(const std::function<void()>& body)
    {
        Outcome outcome;
        ExceptionFrame frame;
        frame.catchAction = ExceptionFrame::kCatch;
        frame.beginTry(core);
        try {
            body();
        } catch (const ScriptErrorUnwind&) {
            frame.beginCatch();
            outcome.raised = true;
            outcome.catchable = !(core->exception->flags & Exception::kNotCatchable);
            const Atom value = core->exception->atom;
            auto* error = isNonNullObject(value) ? dynamic_cast<ErrorObject*>(atomToObject(value)) : nullptr;
            if (error) {
                outcome.id = error->errorID();
                StringBuffer buffer(core);
                buffer.writeString(core->atomToString(error->messageAtom()));
                outcome.message.assign(buffer.c_str(), static_cast<size_t>(buffer.length()));
            }
            return outcome;
        }
        frame.endTry();
        return outcome;
    }

    // What the watchdog's check does, on the test's thread.
    bool watchdogCheck() { return core->scriptTimer().check(getElapsedMilliseconds()); }

    // Advances the clock by a watch period and waits for the thread's check
    // at the new reading (after its check at the present one: one noted late
    // would count for the new reading).
    void nextWatchdogCheck()
    {
        const int now = getElapsedMilliseconds();
        ASSERT_TRUE(core->scriptTimer().waitForCheckAt(now, kThreadWaitMs));
        clock.advanceMilliseconds(ScriptTimerBlock::kWatchPeriodMs);
        ASSERT_TRUE(core->scriptTimer().waitForCheckAt(now + ScriptTimerBlock::kWatchPeriodMs, kThreadWaitMs));
    }

    PlayerAvmCore* core = nullptr;
    Toplevel* toplevel = nullptr;
    std::unique_ptr<Krgc::GCRoot> m_toplevelRoot;
};

TEST_F(ScriptTimeoutTest, TheFirstTimeoutIsACatchable1502AndTheNextOneLimitLaterAnUncatchable1503)
{
    start();
    core->setScriptTimeLimit(15000);
    core->startScriptTimer();
    clock.advanceMilliseconds(15001);
    ASSERT_TRUE(watchdogCheck());
    const Outcome first = interruptCheck();
    EXPECT_TRUE(first.raised);
    EXPECT_EQ(first.id, PlayerAvmCore::kScriptTimeoutError);
    EXPECT_TRUE(first.catchable);
    EXPECT_EQ(first.message, "Error #1502");
    EXPECT_EQ(core->interruptReason, 0u);
    // The grace: armed again for one more limit.
    EXPECT_TRUE(core->scriptTimerGraceUsed());
    EXPECT_TRUE(core->scriptTimer().armed());
    EXPECT_EQ(core->scriptTimer().deadline(), elapsedDeadlineAfter(getElapsedMilliseconds(), 15000));
    EXPECT_FALSE(interruptCheck().raised);
    clock.advanceMilliseconds(15000);
    EXPECT_FALSE(watchdogCheck());
    clock.advanceMilliseconds(1);
    ASSERT_TRUE(watchdogCheck());
    const Outcome second = interruptCheck();
    EXPECT_TRUE(second.raised);
    EXPECT_FALSE(second.catchable);
    EXPECT_EQ(second.message, "Error #1503");
    EXPECT_FALSE(core->scriptTimer().armed());
    // A timeout is not a termination request.
    EXPECT_FALSE(core->scriptTerminated());
    // Every later timeout of the core is 1503 at once.
    core->startScriptTimer();
    clock.advanceMilliseconds(15001);
    ASSERT_TRUE(watchdogCheck());
    const Outcome third = interruptCheck();
    EXPECT_TRUE(third.raised);
    EXPECT_EQ(third.message, "Error #1503");
    EXPECT_FALSE(third.catchable);
}

TEST_F(ScriptTimeoutTest, ATerminationRequestIsAnUncatchable1503AndMarksTheScriptTerminated)
{
    start();
    core->startScriptTimer();
    core->interruptReason = PlayerAvmCore::kInterruptTerminate;
    const Outcome outcome = interruptCheck();
    EXPECT_TRUE(outcome.raised);
    EXPECT_EQ(outcome.message, "Error #1503");
    EXPECT_FALSE(outcome.catchable);
    EXPECT_TRUE(core->scriptTerminated());
    EXPECT_FALSE(core->scriptTimer().armed());
    EXPECT_FALSE(core->scriptTimerGraceUsed());
}

TEST_F(ScriptTimeoutTest, ATenSecondPauseOfThePlayerMovesThe1503TenSecondsLater)
{
    start();
    player->setScriptLimits(0, 2000);
    core->setScriptTimeLimit(player->scriptTimeLimit());
    core->startScriptTimer();
    clock.advanceMilliseconds(2001);
    ASSERT_TRUE(watchdogCheck());
    EXPECT_EQ(interruptCheck().id, PlayerAvmCore::kScriptTimeoutError);
    // The player paused for ten seconds.
    clock.advanceMilliseconds(500);
    core->pauseScriptTimer();
    EXPECT_TRUE(core->scriptTimer().paused());
    clock.advanceMilliseconds(10000);
    EXPECT_FALSE(watchdogCheck());
    core->resumeScriptTimer();
    EXPECT_FALSE(core->scriptTimer().paused());
    clock.advanceMilliseconds(1500);
    EXPECT_FALSE(watchdogCheck());
    clock.advanceMilliseconds(1);
    ASSERT_TRUE(watchdogCheck());
    EXPECT_EQ(interruptCheck().message, "Error #1503");
}

TEST_F(ScriptTimeoutTest, ScriptReturningToThePlayerDisarmsTheTimer)
{
    start();
    core->setScriptTimeLimit(1000);
    core->startScriptTimer();
    clock.advanceMilliseconds(600);
    core->stopScriptTimer();
    clock.advanceMilliseconds(100000);
    EXPECT_FALSE(watchdogCheck());
    // The next entry starts a new limit from its own time.
    core->startScriptTimer();
    EXPECT_EQ(core->scriptTimer().deadline(), elapsedDeadlineAfter(getElapsedMilliseconds(), 1000));
    // A second entry while armed does not move the deadline.
    clock.advanceMilliseconds(500);
    core->startScriptTimer();
    EXPECT_EQ(core->scriptTimer().deadline(), elapsedDeadlineAfter(getElapsedMilliseconds(), 500));
}

TEST_F(ScriptTimeoutTest, ThePlayersLimitReachesACoreMadeLater)
{
    registerCoreLibrary();
    player->setScriptLimits(100, 4000);
    EXPECT_EQ(player->scriptMaxRecursion(), 100);
    registerApiLibrary();
    player->createVmCore();
    auto* made = PlayerAvmCore::of(player->scriptCore());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->scriptTimer().timeLimit(), 4000);
    player->setScriptLimits(100, 7000);
    EXPECT_EQ(made->scriptTimer().timeLimit(), 7000);
    // Suspended frame timing pauses the timer until the last suspension
    // ends.
    made->startScriptTimer();
    player->suspendFrames();
    player->suspendFrames();
    EXPECT_TRUE(made->scriptTimer().paused());
    player->resumeFrames();
    EXPECT_TRUE(made->scriptTimer().paused());
    clock.advanceMilliseconds(3000);
    player->resumeFrames();
    EXPECT_FALSE(made->scriptTimer().paused());
    EXPECT_EQ(made->scriptTimer().deadline(), elapsedDeadlineAfter(getElapsedMilliseconds(), 7000));
    player->destroyVmCore();
}

// ---- A compiled script that never returns

// What a looping body does in the world around it on each pass (the test
// moves the clock and waits for the watchdog), and how many passes it made.
std::function<void()> loopingScriptStep;
int loopingScriptPasses = 0;
int loopingScriptEntries = 0;

// The entry script's initialiser: a loop without an end, whose backward
// branch polls for an interrupt as compiled loops do.
uintptr_t loopForeverEntry(MethodEnv* env, int32_t, uint64_t*)
{
    CompiledFrame frame(env);
    ++loopingScriptEntries;
    for (;;) {
        ++loopingScriptPasses;
        loopingScriptStep();
        pollInterrupt(env);
    }
}

class LoopingScriptTest : public ScriptTimeoutTest {
protected:
    // A compiled block whose entry script loops for ever, loaded into the
    // core's builtin domain; its entry environment.
    ScriptEnv* loadLoopingBlock()
    {
        abctest::AbcBuilder b;
        const uint32_t init = b.method({});
        b.script({init, {}});
        std::vector<AotMethodCode> code(1);
        code[init] = reinterpret_cast<AotMethodCode>(&loopForeverEntry);
        block = std::make_unique<HandWrittenBlock>(b.bytes(), std::move(code), 1, 0x68);
        block->install();
        const std::vector<uint8_t> stub = block->stub();
        ScriptBuffer* buffer = ScriptBuffer::create(gc, stub.data(), static_cast<uint32_t>(stub.size()));
        PoolObject* pool = AbcLoader::loadAbcBlock(core, buffer, toplevel, core->builtinDomain, nullptr,
                                                   core->getApiVersionBits());
        return pool ? core->createPoolEnvironment(pool, toplevel, toplevel->abcEnv()->codeContext()) : nullptr;
    }
    // Runs the entry script as the player enters script.
    Outcome run(ScriptEnv* entry)
    {
        return guarded([&] { core->runScriptEntry(entry); });
    }
    void SetUp() override
    {
        ScriptTimeoutTest::SetUp();
        loopingScriptPasses = 0;
        loopingScriptEntries = 0;
    }
    void TearDown() override
    {
        loopingScriptStep = nullptr;
        ScriptTimeoutTest::TearDown();
        block.reset();
    }

    std::unique_ptr<HandWrittenBlock> block;
};

TEST_F(LoopingScriptTest, AScriptThatLoopsForEverIsStoppedOnceByACatchable1502OneWatchPeriodAfterItsLimit)
{
    start();
    ASSERT_TRUE(core->scriptTimer().waitForChecks(1, kThreadWaitMs));
    ScriptEnv* entry = loadLoopingBlock();
    ASSERT_NE(entry, nullptr);
    core->setScriptTimeLimit(2000);
    // Each pass lets one watch period go by and waits for the watchdog
    // thread's check at the new reading: the thread requests the interrupt,
    // the loop's poll raises it.
    // A loop that is not stopped within ten passes ends the test with a
    // raise of its own (no error id).
    loopingScriptStep = [&] {
        if (loopingScriptPasses > 10)
            core->throwAtom(kNullObjectAtom);
        nextWatchdogCheck();
    };
    const int started = getElapsedMilliseconds();
    MethodFrame* const head = core->methodFrames;
    core->startScriptTimer();
    const Outcome outcome = run(entry);
    const int stoppedAfter = elapsedMillisecondsBetween(started, getElapsedMilliseconds());
    EXPECT_TRUE(outcome.raised);
    EXPECT_EQ(outcome.id, PlayerAvmCore::kScriptTimeoutError);
    EXPECT_TRUE(outcome.catchable);
    EXPECT_GT(stoppedAfter, 2000);
    EXPECT_LE(stoppedAfter, 2000 + ScriptTimerBlock::kWatchPeriodMs);
    EXPECT_EQ(loopingScriptPasses, stoppedAfter / ScriptTimerBlock::kWatchPeriodMs);
    EXPECT_EQ(core->interruptReason, 0u);
    EXPECT_EQ(core->methodFrames, head) << "the loop's frame is unlinked";
    // Reported once: the grace period runs, nothing more is pending.
    EXPECT_TRUE(core->scriptTimer().armed());
    core->stopScriptTimer();
}

TEST_F(LoopingScriptTest, APendingRequestRaisesAtTheEntryOfACompiledMethodBeforeItsBody)
{
    start();
    ScriptEnv* entry = loadLoopingBlock();
    ASSERT_NE(entry, nullptr);
    loopingScriptStep = [] {};
    core->interruptReason = ScriptTimerBlock::kTimeoutRequest;
    const Outcome outcome = run(entry);
    EXPECT_TRUE(outcome.raised);
    EXPECT_EQ(outcome.id, PlayerAvmCore::kScriptTimeoutError);
    EXPECT_EQ(loopingScriptEntries, 0) << "the body never started";
    EXPECT_EQ(core->interruptReason, 0u);
}

// ---- The thread

TEST_F(ScriptTimeoutTest, TheWatchdogThreadNoticesADeadlineAtItsFirstCheckAfterIt)
{
    start();
    ASSERT_TRUE(core->scriptTimer().waitForChecks(1, kThreadWaitMs));
    core->setScriptTimeLimit(2000);
    core->startScriptTimer();
    // Checks at +1 s and +2 s (the deadline itself) leave script alone.
    nextWatchdogCheck();
    EXPECT_EQ(core->interruptReason, 0u);
    nextWatchdogCheck();
    EXPECT_EQ(core->interruptReason, 0u);
    nextWatchdogCheck();
    EXPECT_EQ(core->interruptReason, ScriptTimerBlock::kTimeoutRequest);
    EXPECT_EQ(interruptCheck().id, PlayerAvmCore::kScriptTimeoutError);
    // Script caught 1502 and runs on: 1503 one limit (and up to one
    // watch period) later.
    nextWatchdogCheck();
    nextWatchdogCheck();
    EXPECT_EQ(core->interruptReason, 0u);
    nextWatchdogCheck();
    EXPECT_EQ(core->interruptReason, ScriptTimerBlock::kTimeoutRequest);
    const Outcome last = interruptCheck();
    EXPECT_EQ(last.message, "Error #1503");
    EXPECT_FALSE(last.catchable);
}

TEST_F(ScriptTimeoutTest, TheSuspendingByteHoldsTheWatchdogHoweverLongScriptRuns)
{
    start();
    ASSERT_TRUE(core->scriptTimer().waitForChecks(1, kThreadWaitMs));
    core->setScriptTimeLimit(1000);
    core->setScriptTimeoutSuspended(true);
    core->startScriptTimer();
    for (int i = 0; i < 20; ++i)
        nextWatchdogCheck();
    EXPECT_EQ(core->interruptReason, 0u);
    core->setScriptTimeoutSuspended(false);
    nextWatchdogCheck();
    EXPECT_EQ(core->interruptReason, ScriptTimerBlock::kTimeoutRequest);
    core->interruptReason = 0;
}

TEST_F(ScriptTimeoutTest, DestroyingTheCoreWakesASleepingWatchdogAtOnce)
{
    start();
    ASSERT_TRUE(core->scriptTimer().waitForChecks(1, kThreadWaitMs));
    std::shared_ptr<ScriptTimerBlock> block = core->scriptTimerBlock();
    const uint64_t checks = block->checksDone();
    // The manual clock stands still: only the wake signal can end the
    // watchdog's sleep, and the destructor joins the thread.
    const auto before = std::chrono::steady_clock::now();
    m_toplevelRoot.reset();
    delete core;
    core = nullptr;
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, std::chrono::milliseconds(kThreadWaitMs));
    EXPECT_TRUE(block->stopRequested());
    EXPECT_EQ(block->checksDone(), checks);
}

TEST_F(ScriptTimeoutTest, DestroyingTheCoreWhileTheWatchdogIsHeldInItsCheckLeavesTheFreedCoreAlone)
{
    start();
    ASSERT_TRUE(core->scriptTimer().waitForChecks(1, kThreadWaitMs));
    std::shared_ptr<ScriptTimerBlock> block = core->scriptTimerBlock();
    core->setScriptTimeLimit(1000);
    core->startScriptTimer();

    // A gate that holds the watchdog inside its next check.
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool entered = false;
    bool open = false;
    block->setCheckHook([&] {
        std::unique_lock<std::mutex> hold(gateLock);
        entered = true;
        gateChanged.notify_all();
        gateChanged.wait(hold, [&] { return open; });
    });
    clock.advanceMilliseconds(5000);
    {
        std::unique_lock<std::mutex> hold(gateLock);
        ASSERT_TRUE(gateChanged.wait_for(hold, std::chrono::milliseconds(kThreadWaitMs), [&] { return entered; }));
    }
    // The core goes while the watchdog is held: its destruction waits for
    // the check to leave the lock, then detaches the block. The gate opens
    // once the destruction has begun.
    std::thread opener([&] {
        block->waitForStopBegun(kThreadWaitMs);
        {
            std::lock_guard<std::mutex> hold(gateLock);
            open = true;
        }
        gateChanged.notify_all();
    });
    m_toplevelRoot.reset();
    delete core;
    core = nullptr;
    opener.join();
    EXPECT_TRUE(block->stopRequested());
    // The detached block keeps its fields and writes nothing.
    EXPECT_FALSE(block->check(elapsedDeadlineAfter(getElapsedMilliseconds(), 100000)));
}

}  // namespace
