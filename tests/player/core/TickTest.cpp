// The tick on the manual clock, as a recorded trace: its entry checks, the
// pre-check, the play step with the frame clock and the sound
// synchronisation, the per-frame work and the automatic quality governor.
#include "player/classic/natives/MovieClipLoader.h"
#include "tests/player/core/CoreTest.h"

#include "player/core/globals/Profiler.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/GCHeap.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

class TickTest : public CoreTest {
protected:
    int32_t now() const { return getElapsedMilliseconds(); }
    void tick() { CorePlayer::tick(player.get(), true); }
};

TEST_F(TickTest, APausedPlayerNeverPumpsButStillSignalsTheFrameEnd)
{
    rootWithPeriod(10);
    player->m_timingThreadActive = true;
    player->pause();
    clock.advanceMilliseconds(25);
    tick();
    EXPECT_EQ(player->trace, (Trace{"wake", "frameEnd"}));
    EXPECT_EQ(player->m_lastTickEndTime, static_cast<double>(now()));
    EXPECT_EQ(player->m_frameEndSignals, 1);
    EXPECT_EQ(player->m_framesRun, 0);
    EXPECT_FALSE(player->m_inTick);
    EXPECT_EQ(globals.asyncManager().busyCount(), 0);
}

TEST_F(TickTest, WithoutARootMovieMessagesArePumpedAndNoFrameRuns)
{
    // Not started: the hub is pumped (a tick holds its busy count), the
    // play step never runs.
    tick();
    EXPECT_TRUE(player->trace.empty());
    EXPECT_EQ(player->m_framesRun, 0);
    EXPECT_EQ(player->m_tickTime, 0) << "the play step never started";
    EXPECT_EQ(globals.asyncManager().busyCount(), 0);
}

TEST_F(TickTest, ATickInsideAClassicCallRunsThePlayStepOnceAndNoFrame)
{
    rootWithPeriod(10);
    player->resetFrameClock(false);
    player->m_nextFrameTime = now() + 10;
    player->m_callDepth = 1;
    clock.advanceMilliseconds(3);
    tick();
    EXPECT_EQ(player->m_tickTime, now()) << "the play step ran";
    EXPECT_EQ(player->m_framesRun, 0);
    // Not yet due: the play step ran the timers between frames, once.
    EXPECT_EQ(player->trace, (Trace{"timers"}));
    clock.advanceMilliseconds(20);
    player->trace.clear();
    tick();
    EXPECT_EQ(player->m_framesRun, 0) << "due, but no frame runs from inside script";
    EXPECT_TRUE(player->trace.empty());
}

TEST_F(TickTest, ATimerDrivenFrameRunsTheWholeSequence)
{
    rootWithPeriod(10);
    player->resetFrameClock(false);
    clock.advanceMilliseconds(10);
    tick();
    EXPECT_EQ(player->trace,
              (Trace{"enterFrame", "timers", "actions 0", "executeQueued", "loadResults", "screen"}));
    EXPECT_EQ(player->m_framesRun, 1);
    EXPECT_EQ(player->m_lastFrameTime, player->m_tickTime);
}

// With frame profiling on, the play step records its sample, the frame
// runner one before and one after the actions, and the tick's end (the idle
// play step or the view update) its own; nothing without frame profiling.
TEST_F(TickTest, FrameProfilingSamplesThePlayStepTheActionsAndTheTicksEnd)
{
    struct Case {
        const char* name;
        bool wanted;
        bool frames;
        int32_t advanceMs;
        bool suspended;
        std::vector<uint8_t> tags;
    };
    const Case cases[] = {
        {"profiling off", false, true, 10, false, {}},
        {"frames not profiled", true, false, 10, false, {}},
        {"a frame", true, true, 10, false, {39, 41, 42, 40}},
        {"no frame due", true, true, 3, false, {39, 40}},
        {"frames suspended", true, true, 10, true, {39, 40}},
    };
    rootWithPeriod(10);
    Profiler* profiler = player->profiler();
    ASSERT_NE(profiler, nullptr);
    size_t seen = profiler->recorder().bytes().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profiler->mProfilingDataWanted = c.wanted;
        profiler->mFrameProfilingOn = c.frames;
        player->m_suspendCount = c.suspended ? 1 : 0;
        player->resetFrameClock(false);
        // The next frame is due one period from now.
        player->m_nextFrameTime = now() + 10;
        clock.advanceMilliseconds(c.advanceMs);
        tick();
        const std::vector<uint8_t>& bytes = profiler->recorder().bytes();
        ASSERT_GE(bytes.size(), seen);
        // Each sample is its tag and an 8-byte time.
        ASSERT_EQ((bytes.size() - seen) % 9, 0u);
        std::vector<uint8_t> tags;
        for (size_t at = seen; at < bytes.size(); at += 9)
            tags.push_back(bytes[at]);
        EXPECT_EQ(tags, c.tags);
        seen = bytes.size();
    }
    player->m_suspendCount = 0;
}

TEST_F(TickTest, AfterAnAbortInOneTickTheNextDestroysThePlayer)
{
    rootWithPeriod(10);
    player->resetFrameClock(false);
    player->onActions = [&] { heap->abortOutOfMemory(); };
    // The heap stays for the fixture to tear down (a real abort destroys it
    // when the last entry leaves).
    heap->setDestructionGate(1);
    clock.advanceMilliseconds(10);
    ::testing::internal::CaptureStdout();
    tick();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error: out of memory\n");
    EXPECT_EQ(heap->status(), Krgc::kMemoryAbort);
    EXPECT_FALSE(player->m_inTick) << "the end of the tick ran while unwinding";
    EXPECT_EQ(globals.asyncManager().busyCount(), 0);
    EXPECT_TRUE(player->mustDestroyAfterAbort());
    EXPECT_TRUE(globals.hasPlayer(player.get()));
    CorePlayer* doomed = player.release();
    CorePlayer::tick(doomed, true);
    EXPECT_FALSE(globals.hasPlayer(doomed)) << "the player was destroyed";
    EXPECT_EQ(globals.playerCount(), 0u);
}

TEST_F(TickTest, AnExceptionAfterTheTickCountWasRaisedStillEndsTheTick)
{
    rootWithPeriod(10);
    player->resetFrameClock(false);
    player->m_timingThreadActive = true;
    player->onActions = [] { throw std::runtime_error("platform"); };
    clock.advanceMilliseconds(10);
    EXPECT_THROW(tick(), std::runtime_error);
    EXPECT_FALSE(player->m_inTick);
    EXPECT_EQ(globals.asyncManager().busyCount(), 0);
    EXPECT_EQ(player->m_frameEndSignals, 1);
    EXPECT_EQ(player->count("frameEnd"), 1);
    // The player still ticks.
    player->onActions = nullptr;
    clock.advanceMilliseconds(10);
    tick();
    EXPECT_EQ(player->m_frameEndSignals, 2);
}

TEST_F(TickTest, AHeldPlayerRunsNoFrameAndTheReleaseMemoryFlagIsServedOnce)
{
    rootWithPeriod(10);
    player->resetFrameClock(false);
    player->holdFrames();
    clock.advanceMilliseconds(10);
    tick();
    EXPECT_EQ(player->m_framesRun, 0);
    player->releaseFrames();
    globals.beginMemoryRelease();
    player->m_releaseMemoryPending = true;
    tick();
    EXPECT_EQ(player->m_framesRun, 1);
    EXPECT_FALSE(player->m_releaseMemoryPending);
    EXPECT_FALSE(globals.isReleasingMemory()) << "the only player finished the release";
    EXPECT_EQ(globals.completedMemoryReleases(), 1);
}

// ---- The play step and the frame clock

TEST_F(TickTest, APausedPlayerHasNoFramesDueYetIsServiced)
{
    rootWithPeriod(10);
    player->resetFrameClock(false);
    player->pause();
    clock.advanceMilliseconds(50);
    EXPECT_TRUE(player->doPlay(true)) << "the timer-driven result";
    EXPECT_EQ(player->m_framesDue, 0);
    EXPECT_EQ(player->m_tickTime, now());
    EXPECT_TRUE(player->runFrames());
    EXPECT_EQ(player->m_framesRun, 0) << "zero frames run";
    EXPECT_EQ(player->count("enterFrame"), 0);
}

TEST_F(TickTest, SnappedFramesOfATenMillisecondMovieAreASixtiethApart)
{
    rootWithPeriod(10);
    player->m_snapFrameTimes = true;
    player->resetFrameClock(false);
    std::vector<int32_t> frameTimes;
    for (int ms = 0; ms < 120; ++ms) {
        clock.advanceMilliseconds(1);
        const int before = player->m_framesRun;
        tick();
        if (player->m_framesRun > before)
            frameTimes.push_back(player->m_tickTime);
    }
    ASSERT_GE(frameTimes.size(), 5u);
    for (size_t i = 1; i < frameTimes.size(); ++i) {
        const int32_t gap = frameTimes[i] - frameTimes[i - 1];
        EXPECT_TRUE(gap == 16 || gap == 17) << "gap " << gap << " at frame " << i;
    }
    const double start = frameTimes.front();
    const double span = frameTimes.back() - start;
    EXPECT_NEAR(span / static_cast<double>(frameTimes.size() - 1), CorePlayer::kSnapPeriodMs, 0.5);
    EXPECT_EQ(CorePlayer::kSnapPeriodMs, 16.666666666666668);
}

TEST_F(TickTest, AFrameClockMoreThanTwoPeriodsOffResynchronises)
{
    rootWithPeriod(10);
    struct Case {
        int32_t tickOffset;  // tick time - frame start before the advance
        double expectedStart;  // relative to the old frame start
    };
    const Case cases[] = {
        {15, 10},   // one period: start advances by one frame
        {30, 10},   // two periods after the advanced start: kept
        {31, 31},   // more than two periods after it: resynchronised
        {-11, -11}, // more than two periods before it: resynchronised
        {-10, 10},  // exactly two before: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tickOffset);
        player->m_frameStartTime = 1000;
        player->m_framesDue = 1;
        player->m_tickTime = 1000 + c.tickOffset;
        player->advanceFrameClock();
        EXPECT_EQ(player->m_frameStartTime, 1000 + c.expectedStart);
        EXPECT_EQ(player->m_nextFrameTime, player->m_frameStartTime);
    }
}

TEST_F(TickTest, LatencyMeansOutsideElevenToNineNineNineLeaveFramesDue)
{
    rootWithPeriod(40);
    CorePlayer::SoundSync sync;
    sync.blockLength = 1764;  // 40 ms at 44 kHz
    sync.rateCode = 3;
    struct Case {
        int32_t sample;
        int32_t framesAdded;
        bool ringCleared;
    };
    // Five equal samples: the mean without the largest is the sample.
    const Case cases[] = {
        {10, 0, true},
        {1000, 0, true},
        {11, (20 + 40 + 11) / 40, false},
        {999, (20 + 40 + 999) / 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        std::fill(std::begin(player->m_latencyRing), std::end(player->m_latencyRing), c.sample);
        int32_t framesDue = 1;
        player->correctForLatency(c.sample, sync, &framesDue);
        EXPECT_EQ(framesDue, 1 + c.framesAdded);
        const bool cleared = std::all_of(std::begin(player->m_latencyRing), std::end(player->m_latencyRing),
                                         [](int32_t s) { return s == 0; });
        EXPECT_EQ(cleared, c.ringCleared);
    }
    // A block shorter than a millisecond gets no correction.
    sync.blockLength = 4;
    sync.rateCode = 3;
    std::fill(std::begin(player->m_latencyRing), std::end(player->m_latencyRing), 50);
    int32_t framesDue = 1;
    player->correctForLatency(50, sync, &framesDue);
    EXPECT_EQ(framesDue, 1);
}

TEST_F(TickTest, AStreamAheadOfItsSoundGivesNoFrame)
{
    ScriptPlayer* root = rootWithPeriod(40);
    player->resetFrameClock(false);
    root->m_currentFrame = 5;
    CorePlayer::SoundSync sync;
    sync.timeline = root;
    sync.blockLength = 1764;
    sync.blockNumber = 4;
    player->soundSync = sync;
    clock.advanceMilliseconds(100);
    EXPECT_FALSE(player->doPlay(true));
    EXPECT_LE(player->m_framesDue, 0);
    EXPECT_EQ(player->m_soundSyncThread, root);
    // The sound catches up: two blocks ahead of the frame.
    player->soundSync->blockNumber = 7;
    EXPECT_TRUE(player->doPlay(true));
    EXPECT_EQ(player->m_framesDue, 2);
}

// ---- The per-frame work

TEST_F(TickTest, ThreeFramesDueRunTheSequenceThreeTimes)
{
    rootWithPeriod(10);
    player->m_framesDue = 3;
    player->m_framesSkipped = 4;
    EXPECT_TRUE(player->runFrames());
    EXPECT_EQ(player->m_framesSkipped, 6);
    EXPECT_EQ(player->m_framesRun, 3);
    EXPECT_EQ(player->m_framesDue, 0);
    for (const char* step : {"enterFrame", "timers", "actions 0", "executeQueued"})
        EXPECT_EQ(player->count(step), 3) << step;
    EXPECT_EQ(player->count("loadResults"), 1) << "after the frames";
}

TEST_F(TickTest, TheFrameRateGovernorAveragesTheLastEightFrameIntervalsWhenEnabled)
{
    rootWithPeriod(10);
    const CorePlayer::RunningAverage& average = player->m_runningAverages[0];
    player->m_tickTime = 100;
    player->m_framesDue = 1;
    player->runFrames();
    EXPECT_EQ(average.count, 0) << "off unless the globals enable it";
    globals.setFrameRateGovernorEnabled(true);
    // Intervals 10, 20, ... 100: the average keeps the last eight.
    for (int32_t interval = 10; interval <= 100; interval += 10) {
        player->m_tickTime += interval;
        player->m_framesDue = 1;
        player->runFrames();
    }
    EXPECT_EQ(average.count, CorePlayer::kRunningAverageSamples);
    EXPECT_EQ(average.sum, 30 + 40 + 50 + 60 + 70 + 80 + 90 + 100);
    EXPECT_EQ(average.average(), (30 + 40 + 50 + 60 + 70 + 80 + 90 + 100) / 8);
    EXPECT_EQ(player->m_lastFrameTime, player->m_tickTime);
}

// A loaded movie leaves the list once it holds a loader's record, has all
// its data and has run its first frame; a record without an object calls
// nothing.
TEST_F(TickTest, ALoadedMovieLeavesTheListOnlyWhenLoadedAndPastItsFirstFrame)
{
    ScriptPlayer* root = rootWithPeriod(10);
    struct Row {
        const char* what;
        bool record;
        bool complete;
        int32_t frame;
        bool leaves;
    };
    const Row rows[] = {
        {"ready", true, true, 0, true},
        {"no loader record", false, true, 0, false},
        {"still loading", true, false, 0, false},
        {"before its first frame", true, true, -1, false},
    };
    std::vector<ScriptPlayer*> movies;
    for (const Row& row : rows) {
        auto* movie = new (gc) ScriptPlayer(player.get());
        if (row.record)
            player->setLoaderRecord(movie, new MovieClipLoader(gc, nullptr, MovieClipLoader::kNoLevel, nullptr));
        movie->m_loadComplete = row.complete ? 1 : 0;
        movie->m_currentFrame = row.frame;
        player->m_loadedMovies.add(movie);
        movies.push_back(movie);
    }
    player->m_framesDue = 1;
    player->runFrames();
    for (size_t i = 0; i < movies.size(); ++i)
        EXPECT_EQ(!player->m_loadedMovies.contains(movies[i]), rows[i].leaves) << rows[i].what;
    EXPECT_NE(movies[0]->m_loaderRecord, nullptr) << "the movie keeps its record";
    EXPECT_EQ(player->argumentStack().m_iCount, 0) << "no call was made";
    (void)root;
}

TEST_F(TickTest, TheTwelfthFastTickSwitchesAutomaticQualityToHigh)
{
    rootWithPeriod(40);
    player->m_autoQuality = true;
    player->m_quality = CorePlayer::kQualityLow;
    player->m_qualityTicks = 0;
    player->m_tickTime = now();
    for (int tickNumber = 1; tickNumber <= 12; ++tickNumber) {
        player->updateViews();
        const int32_t expected = tickNumber < 12 ? CorePlayer::kQualityLow : CorePlayer::kQualityHigh;
        ASSERT_EQ(player->m_quality, expected) << "tick " << tickNumber;
    }
    EXPECT_EQ(player->trace, (Trace{"relayout 2"}));
    EXPECT_EQ(player->m_qualityTicks, 1) << "reset by the switch, then counted";
    EXPECT_EQ(player->m_fastTicks, 12);
    EXPECT_EQ(player->m_measuredTicks, 12);
    // Slow ticks at high quality switch back once they are a third.
    clock.advanceMilliseconds(100);
    int switchedAt = 0;
    for (int i = 1; i <= 40 && !switchedAt; ++i) {
        player->updateViews();
        if (player->m_quality == CorePlayer::kQualityLow)
            switchedAt = i;
    }
    EXPECT_EQ(switchedAt, 11) << "the tick counter must pass 10 again";
}

}  // namespace
