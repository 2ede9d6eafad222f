// Pause and resume, suspensions, fast frames, the frame clock's start, the
// media thread's waits (computed on the manual clock), the running
// averages and the adaptive screen updates.
#include "tests/player/core/CoreTest.h"

#include "player/core/tick/MediaTiming.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class PauseAndTimingTest : public CoreTest {
protected:
    using Messages = std::vector<std::pair<int, std::string>>;
};

TEST_F(PauseAndTimingTest, PauseAndResumeWriteTheirLinesAndSwitchTheFrameTimer)
{
    rootWithPeriod(40);
    ASSERT_NE(player->startPlaying(), nullptr);
    EXPECT_EQ(player->timerStarts, (std::vector<int32_t>{40}));

    player->resume();
    EXPECT_TRUE(player->messages.empty()) << "resume without a pause writes nothing";
    EXPECT_EQ(player->timerStarts.size(), 1u);

    player->pause();
    EXPECT_TRUE(player->m_paused);
    EXPECT_EQ(player->timerStops, 1);
    player->resume();
    EXPECT_FALSE(player->m_paused);
    EXPECT_EQ(player->timerStarts, (std::vector<int32_t>{40, 40}));
    EXPECT_EQ(player->messages,
              (Messages{{2, "Player paused [Unknown]\r\n"}, {2, "Player resumed [Unknown]\r\n"}}));
}

TEST_F(PauseAndTimingTest, APauseWithAPurgePendingPurgesOnce)
{
    rootWithPeriod(40);
    player->startPlaying();
    ASSERT_NE(player->acquireTextScratchBuffer(4096), nullptr);
    player->returnTextScratchBuffer();
    player->memoryStatusChange(1, CorePlayer::kStatusNormal);
    // The status purged the cache at once; refill it for the pause's purge.
    ASSERT_NE(player->acquireTextScratchBuffer(4096), nullptr);
    player->returnTextScratchBuffer();
    ASSERT_TRUE(player->m_releaseMemoryPending);
    player->pause();
    EXPECT_FALSE(player->m_releaseMemoryPending);
    EXPECT_EQ(player->textScratchBuffer(), nullptr) << "the caches were purged";
    ASSERT_NE(player->acquireTextScratchBuffer(64), nullptr);
    player->returnTextScratchBuffer();
    player->pause();
    EXPECT_NE(player->textScratchBuffer(), nullptr) << "no second purge";
}

TEST_F(PauseAndTimingTest, TwoSuspensionsNeedTwoResumes)
{
    rootWithPeriod(40);
    player->vmCore = true;
    player->startPlaying();
    player->suspendFrames();
    player->suspendFrames();
    EXPECT_EQ(player->modalSuspendCount(), 2);
    EXPECT_EQ(player->timerStops, 1);
    EXPECT_EQ(player->scriptClockPauses, 1);
    player->resumeFrames();
    EXPECT_EQ(player->timerStarts.size(), 1u) << "still suspended";
    player->resumeFrames();
    EXPECT_EQ(player->timerStarts.size(), 2u);
    EXPECT_EQ(player->scriptClockPauses, 0);
}

TEST_F(PauseAndTimingTest, TheFrameClockStartsWithAtLeastOneMillisecond)
{
    struct Case {
        int32_t interval;
        int32_t expected;
    };
    for (const Case& c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{33, 33}}) {
        SCOPED_TRACE(c.interval);
        player->timerStarts.clear();
        player->m_frameTimerCount = 0;
        player->startFrameClock(c.interval);
        EXPECT_EQ(player->timerStarts, (std::vector<int32_t>{c.expected}));
        EXPECT_EQ(player->m_frameInterval, c.expected);
    }
    // A refused timer fails the start.
    player->m_frameTimerCount = 0;
    player->refuseFrameTimer = true;
    EXPECT_FALSE(player->startFrameClockNow(10));
    EXPECT_EQ(player->m_frameTimerCount, 0);
    // Without the play-enabled flag frame timing does not start.
    player->m_playEnabled = false;
    EXPECT_FALSE(player->startFrameTiming());
    EXPECT_EQ(player->startPlaying(), nullptr);
}

TEST_F(PauseAndTimingTest, AFastFrameRequestCapsSlowMoviesOnly)
{
    struct Case {
        double period;
        std::vector<int32_t> starts;
        int32_t cap;
    };
    for (const Case& c : {Case{16, {16}, 0}, Case{40, {40, 20}, 20}}) {
        SCOPED_TRACE(c.period);
        player->m_frameTimerCount = 0;
        player->m_frameIntervalCap = 0;
        player->m_fastFrameRequests = 0;
        player->timerStarts.clear();
        rootWithPeriod(c.period);
        player->startFrameTiming();
        player->setFastFrameRequest(true);
        EXPECT_EQ(player->m_frameIntervalCap, c.cap);
        EXPECT_EQ(player->timerStarts, c.starts);
        player->setFastFrameRequest(false);
        EXPECT_EQ(player->m_frameIntervalCap, 0);
    }
}

TEST_F(PauseAndTimingTest, TheMediaThreadsWaits)
{
    MediaTiming media(nullptr);
    media.m_timingRunning = true;
    media.m_nextFrameTime = 5000;
    bool warmup = false;
    for (int i = 0; i < MediaTiming::kWarmupFrames; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(media.nextWait(1000, &warmup), 16.666666666666668);
        EXPECT_TRUE(warmup);
    }
    EXPECT_EQ(media.nextWait(1000, &warmup), 1000) << "no wait over 1000 ms";
    EXPECT_FALSE(warmup);
    EXPECT_EQ(media.nextWait(4900, &warmup), 101);
    // An earlier deadline shortens the wait and is consumed.
    media.m_tickTime = 1000;
    media.m_nextWake = 1200;
    EXPECT_EQ(media.nextWait(1100, &warmup), 100);
    EXPECT_EQ(media.m_nextWake.load(), MediaTiming::kNoDeadline);
    // A deadline already due is not consumed by the wait.
    media.m_nextWake = 900;
    EXPECT_EQ(media.nextWait(1100, &warmup), -200);
    EXPECT_EQ(media.m_nextWake.load(), 900);
    // Frame timing stopped: the thread polls every second.
    media.m_timingRunning = false;
    media.m_nextWake = MediaTiming::kNoDeadline;
    EXPECT_EQ(media.nextWait(4999, &warmup), 1000);
}

TEST_F(PauseAndTimingTest, TheSnappedNextFrameTimeOfAStart)
{
    struct Case {
        uint64_t startMs;
        double nextFrame;
    };
    player.reset();
    for (const Case& c : {Case{1010, 1000.0000000000001}, Case{1017, 1016.6666666666667}}) {
        SCOPED_TRACE(c.startMs);
        clock.set(ElapsedClock::process().startMicroseconds() * 1000 + c.startMs * kNanosPerMs);
        // A player whose frames the media thread paces.
        struct Paced : coreplayer_test::HeadlessCorePlayer {
            using HeadlessCorePlayer::HeadlessCorePlayer;
            bool useMediaThread() override { return true; }
        };
        auto paced = std::make_unique<Paced>(&globals, gc);
        paced->m_snapFrameTimes = true;
        ASSERT_TRUE(paced->startFrameClockNow(33));
        EXPECT_EQ(paced->m_nextFrameTime, c.nextFrame);
        EXPECT_EQ(paced->mediaTiming()->m_nextFrameTime.load(), c.nextFrame);
        EXPECT_TRUE(paced->m_timingThreadActive);
        paced.reset();
    }
}

TEST_F(PauseAndTimingTest, AnEmptyAverageTakesItsFirstSampleEightTimes)
{
    CorePlayer::SampleAverage average;
    average.add(40);
    EXPECT_EQ(average.sum, 320u);
    EXPECT_EQ(average.mean(), 40u);
    EXPECT_EQ(average.index, 0);
    average.add(48);
    EXPECT_EQ(average.sum, 328u);
    EXPECT_EQ(average.index, 1);
}

TEST_F(PauseAndTimingTest, ScreenUpdatesFollowTheAdaptedInterval)
{
    rootWithPeriod(10);
    // Adaptation off: the interval stays 0 and every frame draws.
    player->m_minUpdateInterval = 50;
    player->adaptUpdateInterval();
    EXPECT_EQ(player->m_minUpdateInterval, 0);
    player->updateScreens();
    player->updateScreens();
    EXPECT_EQ(player->count("screen"), 2);

    // With an interval, a second update inside it is skipped and counted.
    player->m_adaptRate.enabled = true;
    player->m_minUpdateInterval = 50;
    clock.advanceMilliseconds(60);
    player->updateScreens();
    clock.advanceMilliseconds(10);
    player->updateScreens();
    EXPECT_EQ(player->count("screen"), 3);
    EXPECT_EQ(player->m_statsSkips, 1);

    // Script and render times are averaged; a script time over 30000 ms
    // (a clock jump) is not.
    player->m_tickTime = getElapsedMilliseconds() - 12;
    clock.advanceMilliseconds(60);
    player->updateScreens();
    EXPECT_EQ(player->m_scriptTimeAverage.samples[player->m_scriptTimeAverage.index == 0 ? 7 : player->m_scriptTimeAverage.index - 1], 72u);
    const uint32_t scriptSum = player->m_scriptTimeAverage.sum;
    const uint32_t renderSum = player->m_renderTimeAverage.sum;
    player->m_tickTime = getElapsedMilliseconds() - 30001;
    clock.advanceMilliseconds(60);
    player->updateScreens();
    EXPECT_EQ(player->m_scriptTimeAverage.sum, scriptSum);
    EXPECT_EQ(player->m_renderTimeAverage.sum, renderSum) << "drawing took no time on the manual clock";

    // A tick that plays two frames draws every frame again.
    player->m_updateDivisor = 4;
    player->m_framesPlayedThisTick = 2;
    player->m_nextAdaptTime = player->m_tickTime + 1000;
    player->adaptUpdateInterval();
    EXPECT_EQ(player->m_updateDivisor, 8);
    EXPECT_EQ(player->m_minUpdateInterval, 0);
}

TEST_F(PauseAndTimingTest, TheAdaptedIntervalTradesDrawnFramesForRenderTime)
{
    // Frames every 40 ms of a 10 ms movie, 10 ms drawing and 20 ms script
    // each: the search lowers the drawn share of eight frames while the
    // render time per drawn frame stays under the minimum.
    struct Case {
        int32_t minRenderMs;
        int32_t maxIntervalMs;
        int32_t interval;
        int16_t divisor;
    };
    const Case cases[] = {
        {20, 0, 0, 8},   // 240 / 8 = 30 already reaches 20: every frame draws
        {40, 0, 42, 5},  // 7, 6 and 5 of eight: 210 / 5 = 42
        {40, 30, 0, 8},  // a frame interval of 30 ends the search at once
    };
    rootWithPeriod(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minRenderMs * 100 + c.maxIntervalMs);
        player->m_adaptRate = {true, c.minRenderMs, 10, c.maxIntervalMs};
        player->m_frameIntervalAverage = {};
        player->m_renderTimeAverage = {};
        player->m_scriptTimeAverage = {};
        player->m_renderTimeAverage.add(10);
        player->m_scriptTimeAverage.add(20);
        player->m_minUpdateInterval = 0;
        player->m_updateDivisor = 8;
        player->m_framesPlayedThisTick = 1;
        player->m_tickTime = 5000;
        player->m_previousFrameTime = 4960;
        player->m_nextAdaptTime = 5000;
        player->adaptUpdateInterval();
        EXPECT_EQ(player->m_frameIntervalAverage.sum, 320u);
        EXPECT_EQ(player->m_minUpdateInterval, c.interval);
        EXPECT_EQ(player->m_updateDivisor, c.divisor);
        EXPECT_EQ(player->m_nextAdaptTime, 5500);
    }
}

}  // namespace
