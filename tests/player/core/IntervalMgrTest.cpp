// The player's interval timers on the manual clock: identifiers, the pass
// rule for newly registered intervals, one fire per pass without catch-up,
// the 60 Hz slots of sub-frame intervals and the frame-rate limit, the
// firing order of the table, removal and purge (also from inside a fire),
// a movie's intervals dropped, queued completions cancelled, and the tick
// running the passes.
#include "tests/player/core/CoreTest.h"

#include "player/core/classic/DoLaterNode.h"
#include "player/core/tick/IntervalMgr.h"
#include "vm/core/ElapsedClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace interval_mgr_test {

// What the counting intervals saw, shared by every interval of a test.
struct Log {
    std::vector<int> fires;        // the tag of each fire, in order
    std::vector<int> destroyed;    // the tag of each destroyed interval
    std::vector<int> unloaded;     // the tag of each owner-unloaded call
    std::vector<int> events;       // unload as +tag, destruction as -tag
    std::vector<int> completions;  // the tag of each completed firing
    std::vector<bool> quitChecks;  // checkQuit answers seen inside a fire
};

class CountingInterval final : public IntervalMgr::Interval {
public:
    CountingInterval(Log* log, int tag, double period, bool repeat, CorePlayer* player, ScriptPlayer* movie = nullptr)
        : Interval(period, repeat, player, movie, nullptr), m_log(log), m_tag(tag)
    {
    }
    ~CountingInterval() override
    {
        m_log->destroyed.push_back(m_tag);
        m_log->events.push_back(-m_tag);
    }
    void fire() override
    {
        m_log->fires.push_back(m_tag);
        if (!m_repeat)
            m_removed = true;
        if (onFire)
            onFire();
    }
    void completeFire() override { m_log->completions.push_back(m_tag); }
    void ownerUnloaded(ScriptPlayer*) override
    {
        m_log->unloaded.push_back(m_tag);
        m_log->events.push_back(m_tag);
    }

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
    // Advances the clock and runs a frame pass.
    void frameAfter(int64_t ms)
    {
        clock.advanceMilliseconds(ms);
        manager().runFramePass();
    }
    void betweenAfter(int64_t ms)
    {
        clock.advanceMilliseconds(ms);
        manager().runBetweenFramesPass();
    }
    double now() const { return static_cast<double>(getElapsedMilliseconds()); }

    Log log;
    std::vector<double> ids;
};

TEST_F(IntervalMgrTest, IdentifiersCountFromOneAndAreNeverReused)
{
    add(1, 100);
    add(2, 100);
    EXPECT_EQ(ids, (std::vector<double>{1, 2}));
    EXPECT_TRUE(manager().clearInterval(2));
    EXPECT_FALSE(manager().clearInterval(2)) << "already removed";
    EXPECT_TRUE(manager().hasInterval(2)) << "held until the purge";
    frameAfter(0);
    EXPECT_FALSE(manager().hasInterval(2));
    EXPECT_FALSE(manager().clearInterval(2)) << "gone";
    EXPECT_FALSE(manager().clearInterval(99)) << "unknown";
    add(3, 100);
    EXPECT_EQ(ids.back(), 3) << "the cleared identifier is not given again";
    EXPECT_FALSE(manager().addInterval(nullptr, &ids.back()));
    EXPECT_EQ(ids.back(), 0) << "a refused registration leaves 0";
}

// The frame passes an interval fires in, counted from its registration
// between two passes.
TEST_F(IntervalMgrTest, ARegisteredIntervalWaitsOnePassUnlessItsPeriodIsZero)
{
    struct Step {
        int64_t advanceMs;
        size_t fires;  // total after this frame pass
    };
    const struct {
        const char* what;
        double period;
        bool repeat;
        std::vector<Step> steps;
    } cases[] = {
        {"due at once: not in the first pass", 10, true, {{20, 0}, {0, 1}, {0, 1}, {10, 2}}},
        {"period 0: every pass from the first", 0, true, {{0, 1}, {0, 2}, {5, 3}}},
        {"negative period: due, but waits a pass", -5, true, {{0, 0}, {0, 1}, {0, 2}}},
        {"one-shot: once", 10, false, {{5, 0}, {5, 1}, {50, 1}}},
        {"100 ms late: one fire, then a period from it", 100, true, {{1, 0}, {299, 1}, {99, 1}, {1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log = Log();
        add(1, c.period, c.repeat);
        int step = 0;
        for (const Step& s : c.steps) {
            frameAfter(s.advanceMs);
            EXPECT_EQ(log.fires.size(), s.fires) << "after step " << step++;
        }
        manager().removeAll();
        EXPECT_EQ(manager().size(), 0u);
    }
}

// Intervals due in one pass fire by bucket (identifier modulo 127), and
// newest first within a bucket.
TEST_F(IntervalMgrTest, SimultaneousIntervalsFireByBucketNewestFirst)
{
    for (int id = 1; id <= 128; ++id) {
        add(id, 10);
        // Only identifiers 1, 5, 127 and 128 stay; the table never grows.
        if (id != 1 && id != 5 && id != 127 && id != 128)
            manager().clearInterval(id);
        if (id % 32 == 0)
            frameAfter(0);
    }
    frameAfter(0);
    ASSERT_EQ(manager().size(), 4u);
    log.fires.clear();
    frameAfter(10);
    EXPECT_EQ(log.fires, (std::vector<int>{127, 128, 1, 5})) << "bucket 0, bucket 1 newest first, then 5";
}

// With frames of 33.3 ms a 10 ms interval is sub-frame: served once per
// frame pass and once per between-frames pass, never caught up.
TEST_F(IntervalMgrTest, SubFrameIntervalsFireOncePerPassOfEitherKind)
{
    rootWithPeriod(1000.0 / 30);
    player->m_nextFrameTime = -1.0e9;
    CountingInterval* fast = add(1, 10);
    add(2, 50);
    EXPECT_TRUE(fast->isSubFrame());
    EXPECT_EQ(manager().subFrameCount(), 1);
    struct Step {
        bool frame;
        int64_t advanceMs;
        std::vector<int> fires;
    };
    const Step steps[] = {
        {false, 0, {}},        // the pass of registration
        {false, 17, {1}},      // due 10 ms after registration
        {false, 1, {1}},       // not due again
        {true, 100, {1, 1, 2}},  // 100 ms late: once each
        {false, 0, {1, 1, 2}}, // the between-frames pass skips the 50 ms one
        {false, 17, {1, 1, 2, 1}},
    };
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(index++);
        if (s.frame)
            frameAfter(s.advanceMs);
        else
            betweenAfter(s.advanceMs);
        EXPECT_EQ(log.fires, s.fires);
    }
}

// Between-frames passes do nothing (and count no pass) without a sub-frame
// interval.
TEST_F(IntervalMgrTest, BetweenFramesPassesNeedASubFrameInterval)
{
    rootWithPeriod(1000.0 / 30);
    add(1, 40);
    const uint32_t passes = manager().passNumber();
    betweenAfter(100);
    EXPECT_EQ(manager().passNumber(), passes);
    EXPECT_TRUE(log.fires.empty());
    EXPECT_EQ(manager().earliestSubFrameDue(), IntervalMgr::kNoDueTime);
    frameAfter(0);
    EXPECT_EQ(manager().passNumber(), passes + 1);
}

TEST_F(IntervalMgrTest, FirePatternsMarkTheSixtiethSlotsOfThePeriod)
{
    const struct {
        double period;
        int firesPer32;
        std::vector<int> firstSlots;  // the first marked slots
    } cases[] = {
        {16.666666666666668, 32, {0, 1, 2}},
        {5, 32, {0, 1, 2}},
        {50, 10, {2, 5, 8}},
        {20, 26, {1, 2, 3, 4, 5, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        CountingInterval interval(&log, 1, c.period, true, player.get());
        int marked = 0;
        std::vector<int> first;
        for (int k = 0; k < IntervalMgr::kPacingSlots; ++k) {
            if (interval.m_firePattern[k]) {
                ++marked;
                if (first.size() < c.firstSlots.size())
                    first.push_back(k);
            }
        }
        EXPECT_EQ(marked, c.firesPer32);
        EXPECT_EQ(first, c.firstSlots);
    }
}

// "LimitFramerate": short periods become one slot, sub-frame due times snap
// to slots, and the slot of the next frame is left to the frame.
TEST_F(IntervalMgrTest, TheFrameRateLimitSnapsShortIntervalsToSlots)
{
    rootWithPeriod(100);
    player->m_snapFrameTimes = true;
    player->m_nextFrameTime = -1.0e9;
    CountingInterval* five = add(1, 5);
    EXPECT_EQ(five->effectivePeriod(), IntervalMgr::kSnapPeriodMs);
    EXPECT_FALSE(five->m_dueWithFrame);
    const double due = five->nextDueTime();
    EXPECT_EQ(due, five->m_snappedDue);
    const double slots = due / IntervalMgr::kSnapPeriodMs;
    EXPECT_NEAR(slots, std::round(slots), 1e-6) << "on a slot boundary: " << due;
    EXPECT_GT(due, now());
    EXPECT_LE(due, now() + 2 * IntervalMgr::kSnapPeriodMs);
    EXPECT_EQ(manager().earliestSubFrameDue(), due);

    // The next frame falls in the interval's next slot: due with the frame.
    player->m_nextFrameTime = due + 3;
    five->reschedule();
    EXPECT_TRUE(five->m_dueWithFrame);
    EXPECT_EQ(five->nextDueTime(), due + 3);
    EXPECT_EQ(manager().earliestSubFrameDue(), IntervalMgr::kNoDueTime) << "left out of the wake-up";

    player->m_snapFrameTimes = false;
    EXPECT_EQ(five->effectivePeriod(), 5);
    EXPECT_EQ(five->nextDueTime(), five->m_lastTime + 5) << "without the limit the period counts";
}

TEST_F(IntervalMgrTest, IntervalsThatClearThemselvesGoAtTheEndOfThatPass)
{
    CountingInterval* periodic = add(1, 10);
    CountingInterval* oneShot = add(2, 10, /*repeat=*/false);
    periodic->onFire = [&] { EXPECT_TRUE(manager().clearInterval(ids[0])); };
    oneShot->onFire = [&] {
        EXPECT_FALSE(manager().clearInterval(ids[1])) << "a fired one-shot is no longer clearable";
        EXPECT_TRUE(manager().hasInterval(ids[1]));
    };
    frameAfter(5);
    frameAfter(5);
    EXPECT_EQ(log.fires, (std::vector<int>{1, 2}));
    EXPECT_EQ(log.destroyed, (std::vector<int>{1, 2}));
    EXPECT_EQ(manager().size(), 0u);
    frameAfter(10);
    EXPECT_EQ(log.fires.size(), 2u);
}

// A fire may register, clear, start a pass and ask to quit: the nested pass
// does nothing and the quit waits for the end of the pass.
TEST_F(IntervalMgrTest, FiresMayChangeTheTableWithoutDisturbingThePass)
{
    CountingInterval* first = add(1, 10);
    CountingInterval* second = add(2, 10);
    frameAfter(0);
    const uint32_t passes = manager().passNumber();
    first->onFire = [&] {
        manager().runFramePass();
        manager().runBetweenFramesPass();
        player->requestQuit();
        log.quitChecks.push_back(player->checkQuit());
        second->m_removed = true;
        add(3, 10);   // bucket 3: visited later in this pass, but waits
        add(4, 0);    // period 0: fires in this very pass
        first->onFire = nullptr;
    };
    frameAfter(10);
    EXPECT_EQ(log.fires, (std::vector<int>{1, 4}));
    EXPECT_EQ(log.quitChecks, std::vector<bool>{false});
    EXPECT_EQ(manager().passNumber(), passes + 1) << "the nested passes were refused";
    EXPECT_EQ(player->hostCommands, std::vector<std::string>{"QXCommand:quit"}) << "the pass ends with the quit check";
    EXPECT_EQ(log.destroyed, std::vector<int>{2});
}

// Content stopped from a callback: removeAll only marks while the pass
// walks the table, and the pass deletes at its end.
TEST_F(IntervalMgrTest, RemovingEverythingFromAFireWaitsForTheEndOfThePass)
{
    for (bool betweenFrames : {false, true}) {
        SCOPED_TRACE(betweenFrames ? "between frames" : "frame pass");
        log = Log();
        rootWithPeriod(betweenFrames ? 100 : 10);
        CountingInterval* first = add(1, 10);
        add(2, 10);
        ScriptPlayer* movie = player->rootMovie();
        first->onFire = [&] {
            manager().removeAll();
            manager().removeIntervalsOfMovie(movie);
            EXPECT_TRUE(log.destroyed.empty()) << "nothing is deleted under a running fire";
        };
        frameAfter(0);
        if (betweenFrames)
            betweenAfter(10);
        else
            frameAfter(10);
        EXPECT_EQ(log.fires, std::vector<int>{1}) << "the other one was removed before its turn";
        EXPECT_EQ(log.destroyed, (std::vector<int>{1, 2}));
        EXPECT_EQ(manager().size(), 0u);
    }
}

TEST_F(IntervalMgrTest, AnUnloadedMovieTakesExactlyItsIntervalsAfterTellingThem)
{
    ScriptPlayer* movie = rootWithPeriod(10);
    auto* other = new (gc) ScriptPlayer(player.get());
    add(1, 10, true, movie);
    add(2, 10, true, other);
    CountingInterval* cleared = add(3, 10, true, movie);
    cleared->m_removed = true;
    manager().removeIntervalsOfMovie(movie);
    EXPECT_EQ(log.events, (std::vector<int>{1, 3, -1, -3})) << "told first (removed ones too), then deleted";
    frameAfter(0);
    frameAfter(10);
    EXPECT_EQ(log.fires, std::vector<int>{2});
}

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
    frameAfter(0);
    frameAfter(10);
    EXPECT_EQ(log.fires, std::vector<int>{3}) << "an interval of no movie stays";
}

// A completion queued on the player's deferred list runs the interval's
// completeFire, unless the purge deleted the interval first.
TEST_F(IntervalMgrTest, QueuedCompletionsRunUnlessThePurgeCancelledThem)
{
    for (bool clearFirst : {false, true}) {
        SCOPED_TRACE(clearFirst ? "cleared before the list ran" : "still registered");
        log = Log();
        CountingInterval* interval = add(1, 10);
        player->appendDoLater(new DoIntervalCompleteNode(player->playerGC(), interval));
        if (clearFirst) {
            manager().clearInterval(ids.back());
            frameAfter(0);
            ASSERT_EQ(player->deferredCallCount(), 1u);
            EXPECT_EQ(player->deferredCalls()[0]->cancelled, 1);
        }
        player->runDeferredCalls();
        EXPECT_EQ(log.completions, clearFirst ? std::vector<int>{} : std::vector<int>{1});
        EXPECT_EQ(player->deferredCallCount(), 0u);
        manager().removeAll();
    }
}

// The tick: a frame pass with every frame, between-frames passes for
// sub-frame intervals, and the wake-up time of the earliest sub-frame one.
TEST_F(IntervalMgrTest, TheTickRunsThePassesAndWakesForSubFrameIntervals)
{
    rootWithPeriod(100);
    player->resetFrameClock(false);
    EXPECT_EQ(player->intervalDeadline(), CorePlayer::kNoDeadline) << "no interval";
    CountingInterval* slow = add(1, 150);
    EXPECT_EQ(player->intervalDeadline(), CorePlayer::kNoDeadline) << "served with the frames";
    CountingInterval* fast = add(2, 30);
    EXPECT_EQ(player->intervalDeadline(), fast->nextDueTime());
    for (int i = 0; i < 30; ++i) {
        clock.advanceMilliseconds(10);
        CorePlayer::tick(player.get(), true);
    }
    int fastFires = 0;
    int slowFires = 0;
    for (int tag : log.fires)
        (tag == 2 ? fastFires : slowFires)++;
    EXPECT_GE(fastFires, 7) << "about every 30 ms of 300";
    EXPECT_LE(fastFires, 10);
    EXPECT_GE(slowFires, 1);
    EXPECT_LE(slowFires, 2) << "only with frames";
    EXPECT_GT(player->count("timers"), 0);
    (void)slow;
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
