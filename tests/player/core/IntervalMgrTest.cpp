// The player's interval timers on the manual clock: due times, one fire per
// due check without catch-up, the snap slot for short periods, dead
// intervals swept and destroyed, runs that do not nest, intervals added or
// cleared while firing, a movie's intervals dropped, and the tick running
// them.
#include "tests/player/core/CoreTest.h"

#include "player/core/classic/DoLaterNode.h"
#include "player/core/tick/IntervalMgr.h"
#include "vm/core/ElapsedClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace interval_mgr_test {

// What the counting intervals saw, shared by every interval of a test.
struct Log {
    std::vector<int> fires;        // the tag of each fire, in order
    std::vector<int> destroyed;    // the tag of each destroyed interval
    std::vector<int> unloaded;     // the tag of each movie-unloaded call
    std::vector<bool> quitChecks;  // checkQuit answers seen inside a fire
};

class CountingInterval final : public IntervalMgr::Interval {
public:
    CountingInterval(Log* log, int tag, double period, bool repeat, CorePlayer* player, ScriptPlayer* movie = nullptr)
        : Interval(period, repeat, player, movie, nullptr), m_log(log), m_tag(tag)
    {
    }
    ~CountingInterval() override { m_log->destroyed.push_back(m_tag); }
    void fire() override
    {
        m_log->fires.push_back(m_tag);
        if (onFire)
            onFire();
    }
    void onMovieUnloaded() override { m_log->unloaded.push_back(m_tag); }

    std::function<void()> onFire;

private:
    Log* m_log;
    int m_tag;
};

class IntervalMgrTest : public CoreTest {
protected:
    IntervalMgr& manager() { return *player->intervalManager(); }
    CountingInterval* add(int tag, double period, bool repeat = true, ScriptPlayer* movie = nullptr)
    {
        auto* interval = new CountingInterval(&log, tag, period, repeat, player.get(), movie);
        double id = 0;
        EXPECT_TRUE(manager().addInterval(interval, &id));
        ids.push_back(id);
        return interval;
    }
    // Advances the clock and runs the frame-driven timers once.
    void runAfter(int64_t ms)
    {
        clock.advanceMilliseconds(ms);
        manager().runTimers(false);
    }

    Log log;
    std::vector<double> ids;
};

TEST_F(IntervalMgrTest, IntervalsFireOncePerDueCheckFromTheirLastFire)
{
    struct Step {
        int64_t advanceMs;
        int expectedFires;  // total after this step
    };
    struct Case {
        const char* name;
        double period;
        bool snap;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"not due before its period", 100, false, {{99, 0}, {1, 1}, {99, 1}, {1, 2}}},
        {"a late check fires once, no catch-up", 100, false, {{350, 1}, {99, 1}, {1, 2}}},
        {"a zero period fires at every check", 0, false, {{0, 1}, {0, 2}, {5, 3}}},
        {"a short period waits for the snap slot", 5, true, {{5, 0}, {11, 0}, {1, 1}, {16, 1}, {1, 2}}},
        {"a long period ignores the snap", 40, true, {{39, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log = {};
        player->m_snapFrameTimes = c.snap;
        add(1, c.period);
        for (const Step& step : c.steps) {
            runAfter(step.advanceMs);
            EXPECT_EQ(static_cast<int>(log.fires.size()), step.expectedFires) << "after " << step.advanceMs << " ms";
        }
        manager().reset();
        EXPECT_EQ(manager().size(), 0u);
        EXPECT_EQ(log.destroyed, std::vector<int>{1});
    }
}

TEST_F(IntervalMgrTest, IdentifiersCountUpAndTheDueTimeIsTheEarliestLiveOne)
{
    EXPECT_EQ(player->intervalDeadline(), CorePlayer::kNoDeadline) << "no interval";
    const double start = static_cast<double>(getElapsedMilliseconds());
    add(1, 300);
    CountingInterval* early = add(2, 50);
    add(3, 120);
    EXPECT_EQ(ids, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(manager().nextDueTime(), start + 50);
    EXPECT_EQ(player->intervalDeadline(), start + 50);
    early->dead = true;
    EXPECT_EQ(manager().nextDueTime(), start + 120) << "a dead interval is not waited for";
    EXPECT_EQ(manager().liveCount(), 2u);
}

TEST_F(IntervalMgrTest, DeadAndOneShotIntervalsAreSweptAndDestroyed)
{
    CountingInterval* stopped = add(1, 10);
    add(2, 10, /*repeat=*/false);
    add(3, 10);
    stopped->dead = true;
    runAfter(10);
    EXPECT_EQ(log.fires, (std::vector<int>{2, 3})) << "the dead one is not fired";
    EXPECT_EQ(log.destroyed, (std::vector<int>{1, 2})) << "dead and one-shot intervals go after the run";
    EXPECT_EQ(manager().size(), 1u);
    runAfter(10);
    EXPECT_EQ(log.fires, (std::vector<int>{2, 3, 3}));
}

// A fire that comes while the classic actions run waits on the player's
// deferred list: once per interval however many due checks pass, fired when
// the list runs, never for an interval cleared meanwhile.
TEST_F(IntervalMgrTest, FiresWhileScriptIsDeferredCompleteFromTheDeferredList)
{
    const struct {
        const char* what;
        bool repeat;
        bool clearBeforeCompletion;
        std::vector<int> firesAfterCompletion;
        uint32_t heldAfterCompletion;
    } cases[] = {
        {"repeating", true, false, {1}, 1},
        {"one-shot", false, false, {1}, 0},
        {"cleared before its completion", true, true, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log = Log();
        CountingInterval* interval = add(1, 10, c.repeat);
        player->m_runningActions = true;
        runAfter(10);
        runAfter(10);
        EXPECT_TRUE(log.fires.empty()) << "deferred";
        ASSERT_EQ(player->deferredCallCount(), 1u) << "one completion waits, however many checks passed";
        if (c.clearBeforeCompletion) {
            interval->dead = true;
            runAfter(0);
            EXPECT_EQ(log.destroyed, std::vector<int>{1}) << "a cleared interval goes, its completion cancelled";
            EXPECT_EQ(player->deferredCalls()[0]->cancelled, 1);
        }
        player->m_runningActions = false;
        player->runDeferredCalls();
        EXPECT_EQ(log.fires, c.firesAfterCompletion);
        EXPECT_EQ(player->deferredCallCount(), 0u);
        EXPECT_EQ(manager().size(), c.heldAfterCompletion);
        if (c.heldAfterCompletion) {
            // Script runs again: the next due check fires directly.
            runAfter(10);
            EXPECT_EQ(log.fires, (std::vector<int>{1, 1}));
        }
        manager().reset();
    }
}

// Periods shorter than the root movie's frame fire at the starts of their
// marked 1/60 s slots (the frame's own time when the slot holds the next
// frame); a period of a frame or more keeps its own rhythm.
TEST_F(IntervalMgrTest, PeriodsShorterThanAFrameArePacedInSixtiethSlots)
{
    rootWithPeriod(1000.0 / 30);
    struct Check {
        int64_t at;  // ms after the interval was made
        size_t fires;
    };
    const struct {
        const char* what;
        double period;
        int64_t nextFrameAt;  // -1: none within reach
        std::vector<Check> checks;
    } cases[] = {
        // 25 ms: slots 2, 3, 5, 6 (33.3, 50, 83.3, 100 ms): two fires per
        // three slots.
        {"25 ms", 25, -1, {{33, 0}, {34, 1}, {49, 1}, {50, 2}, {83, 2}, {84, 3}, {99, 3}, {100, 4}}},
        // 10 ms: every slot; a late check fires once, then the next slot.
        {"10 ms", 10, -1, {{16, 0}, {17, 1}, {60, 2}, {66, 2}, {67, 3}}},
        {"the slot of the next frame", 25, 40, {{39, 0}, {40, 1}}},
        {"a frame or longer", 40, -1, {{39, 0}, {40, 1}, {79, 1}, {80, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log = Log();
        const int64_t base = getElapsedMilliseconds();
        player->m_nextFrameTime = c.nextFrameAt < 0 ? -1.0e9 : static_cast<double>(base + c.nextFrameAt);
        CountingInterval* interval = add(1, c.period);
        EXPECT_EQ(interval->paced(), c.period < 1000.0 / 30);
        int64_t now = 0;
        for (const Check& check : c.checks) {
            runAfter(check.at - now);
            now = check.at;
            EXPECT_EQ(log.fires.size(), check.fires) << "at " << check.at << " ms";
        }
        manager().reset();
    }
}

TEST_F(IntervalMgrTest, FiresMayAddClearAndResetWithoutDisturbingTheRun)
{
    CountingInterval* first = add(1, 10);
    CountingInterval* second = add(2, 10);
    first->onFire = [&] {
        // A nested run does nothing; the quit check waits for the run.
        manager().runTimers(true);
        player->requestQuit();
        log.quitChecks.push_back(player->checkQuit());
        second->dead = true;
        add(3, 0);
    };
    runAfter(10);
    EXPECT_EQ(log.fires, std::vector<int>{1}) << "the cleared one and the one added during the run wait";
    EXPECT_EQ(log.quitChecks, std::vector<bool>{false});
    EXPECT_EQ(manager().betweenFrameRuns(), 0u) << "the nested run was refused";
    EXPECT_EQ(player->hostCommands, std::vector<std::string>{"QXCommand:quit"}) << "the run ends with the quit check";
    EXPECT_EQ(log.destroyed, std::vector<int>{2});
}

TEST_F(IntervalMgrTest, AResetFromInsideAFireWaitsForTheEndOfTheRun)
{
    CountingInterval* first = add(1, 10);
    add(2, 10);
    first->onFire = [&] {
        manager().reset();
        EXPECT_TRUE(log.destroyed.empty()) << "nothing is destroyed under a running fire";
    };
    runAfter(10);
    EXPECT_EQ(log.fires, std::vector<int>{1});
    EXPECT_EQ(log.destroyed, (std::vector<int>{1, 2}));
    EXPECT_EQ(manager().size(), 0u);
}

TEST_F(IntervalMgrTest, AnUnloadedMovieTakesOnlyItsIntervals)
{
    ScriptPlayer* movie = rootWithPeriod(10);
    auto* other = new (gc) ScriptPlayer(player.get());
    add(1, 10, true, movie);
    add(2, 10, true, other);
    add(3, 10, true, movie);
    manager().removeMovieIntervals(movie);
    EXPECT_EQ(log.unloaded, (std::vector<int>{1, 3}));
    EXPECT_EQ(log.destroyed, (std::vector<int>{1, 3}));
    runAfter(10);
    EXPECT_EQ(log.fires, std::vector<int>{2});
}

TEST_F(IntervalMgrTest, TheTickRunsTheTimersBetweenAndWithFrames)
{
    rootWithPeriod(100);
    player->resetFrameClock(false);
    add(1, 30);
    for (int i = 0; i < 10; ++i) {
        clock.advanceMilliseconds(10);
        CorePlayer::tick(player.get(), true);
    }
    EXPECT_EQ(log.fires.size(), 3u) << "every 30 ms of 100";
    EXPECT_GT(manager().betweenFrameRuns(), 0u);
    EXPECT_GT(player->count("timers"), 0);
}

TEST_F(IntervalMgrTest, ShutdownDropsEveryInterval)
{
    add(1, 10);
    add(2, 20);
    player->shutdown();
    EXPECT_EQ(log.destroyed, (std::vector<int>{1, 2}));
    EXPECT_EQ(manager().size(), 0u);
}

}  // namespace interval_mgr_test

namespace interval_mgr_test {

TEST_F(IntervalMgrTest, UnloadingALevelOrEverythingEndsItsMoviesIntervals)
{
    ScriptPlayer* root = rootWithPeriod(10);
    ScriptPlayer* level = player->openLevel(player->mainDisplayList(), 3, true, true);
    ASSERT_NE(level, nullptr);
    add(1, 10, true, root);
    add(2, 10, true, level);
    add(3, 10, true, nullptr);
    player->unloadLevel(level);
    EXPECT_EQ(log.unloaded, std::vector<int>{2});
    player->unloadAll(false);
    EXPECT_EQ(log.unloaded, (std::vector<int>{2, 1}));
    runAfter(10);
    EXPECT_EQ(log.fires, std::vector<int>{3}) << "an interval of no movie stays";
}

}  // namespace interval_mgr_test
