// The platform player's timers and the main-thread pumps: the play action
// and its statistics, the network timer, the tick the media thread asks for
// while the main thread is busy, worker notifications, and the delegate's
// player timer and coalesced pump.
#include "tests/support/shell/ShellTest.h"

#include "host/runloop/RunLoop.h"
#include "shell/ios/CTApplication.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTPlayerTimerGlue.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "vm/core/ElapsedClock.h"

#include <chrono>
#include <future>
#include <thread>

namespace {

using shelltest::ShellTest;

constexpr uint64_t kNanosPerMs = 1000000;

class PlayerTimersTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        clock.set(ElapsedClock::process().startMicroseconds() * 1000 + 1000 * kNanosPerMs);
    }
    CTPlayerTimerGlue* glue() { return player()->timerGlue(); }

    ScopedManualClock clock{0};
};

TEST_F(PlayerTimersTest, FirstPlayAddsNoIntervalAndLaterOnesDo)
{
    launchAndEnter();
    glue()->doPlay();
    EXPECT_EQ(glue()->doPlayInvocations(), 0);
    EXPECT_EQ(glue()->doPlayIntervalSum(), 0);
    EXPECT_TRUE(player()->didLoadSent());
    clock.advanceMilliseconds(40);
    glue()->doPlay();
    clock.advanceMilliseconds(25);
    glue()->doPlay();
    EXPECT_EQ(glue()->doPlayInvocations(), 2);
    EXPECT_EQ(glue()->doPlayIntervalSum(), 65);
}

TEST_F(PlayerTimersTest, KilledTimersIgnoreEveryLaterFire)
{
    launchAndEnter();
    glue()->doPlay();
    ASSERT_TRUE(glue()->startPlayTimerWithMilliseconds(10));
    ASSERT_TRUE(glue()->startNetworkTimer());
    glue()->killTimers();
    EXPECT_TRUE(glue()->didKillTimers());
    EXPECT_FALSE(glue()->hasPlayTimer());
    EXPECT_FALSE(glue()->hasNetworkTimer());
    clock.advanceMilliseconds(40);
    glue()->doPlay();
    glue()->doNetwork();
    // Without the kill the second play would have counted an interval.
    EXPECT_EQ(glue()->doPlayInvocations(), 0);
}

TEST_F(PlayerTimersTest, RepeatedRootLoadsKeepOneNetworkTimer)
{
    launchAndEnter();
    host::RunLoop& loop = host::RunLoop::main();
    const size_t before = loop.timerCount();
    for (int load = 0; load < 3; ++load)
        ASSERT_TRUE(glue()->startNetworkTimer());
    EXPECT_EQ(loop.timerCount(), before + 1);
    EXPECT_TRUE(glue()->hasNetworkTimer());
    glue()->stopNetworkTimer();
    EXPECT_EQ(loop.timerCount(), before);
}

TEST_F(PlayerTimersTest, PlayTimerRestartsInsteadOfStacking)
{
    launchAndEnter();
    host::RunLoop& loop = host::RunLoop::main();
    const size_t before = loop.timerCount();
    ASSERT_TRUE(glue()->startPlayTimerWithMilliseconds(33));
    ASSERT_TRUE(glue()->startPlayTimerWithMilliseconds(16));
    EXPECT_EQ(loop.timerCount(), before + 1);
    glue()->stopPlayTimer();
    EXPECT_EQ(loop.timerCount(), before);
}

// The media thread asks for a tick while the main thread is inside a long
// perform: the request returns at once (the perform is held until the
// request has returned), and the tick runs on a later turn.
TEST_F(PlayerTimersTest, MediaThreadTickRequestNeverWaitsForTheMainThread)
{
    CTPlayer::setDefaultFramePacing(CTPlayer::FramePacing::MediaThread);
    launchAndEnter();
    ASSERT_TRUE(player()->useMediaThread());
    std::promise<void> requested;
    std::future<void> requestReturned = requested.get_future();
    std::promise<void> busy;
    std::future<void> busyStarted = busy.get_future();
    bool returnedWhileBusy = false;
    host::RunLoop::main().performLater([&] {
        busy.set_value();
        // Busy on the main thread until the request has returned (bounded:
        // a request that waited for this thread would never return).
        returnedWhileBusy = requestReturned.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    std::thread media([&] {
        // The request is made while the perform runs, never before the turn
        // has taken its work (it would then run in this same turn).
        busyStarted.wait();
        player()->runTickOnMainThread();
        requested.set_value();
    });
    turn();
    media.join();
    EXPECT_TRUE(returnedWhileBusy);
    EXPECT_TRUE(player()->tickRequested());
    EXPECT_FALSE(player()->didLoadSent());
    turn();
    EXPECT_FALSE(player()->tickRequested());
    EXPECT_TRUE(player()->didLoadSent());
}

TEST_F(PlayerTimersTest, WorkerNotificationReachesThePumpWithinOneTurn)
{
    launchAndEnter();
    // The receiver is only tested for presence on this road.
    int receiverStandIn = 0;
    auto* receiver = reinterpret_cast<NetworkASync*>(&receiverStandIn);
    std::thread worker([&] { player()->notifyMainThread(receiver); });
    worker.join();
    EXPECT_EQ(player()->pendingPumpRequests(), 1);
    turn();
    EXPECT_EQ(player()->pendingPumpRequests(), 0);
}

TEST_F(PlayerTimersTest, PlayerTimerFollowsTheFrameTimerHooks)
{
    CTPlayer::setDefaultFramePacing(CTPlayer::FramePacing::FrameTimer);
    launchAndEnter();
    CTPlayer::setDefaultFramePacing(CTPlayer::FramePacing::MediaThread);
    EXPECT_FALSE(player()->useMediaThread());
    EXPECT_TRUE(player()->startFrameTimer(20, 0));
    EXPECT_TRUE(delegate->hasPlayerTimer());
    player()->stopFrameTimer();
    EXPECT_FALSE(delegate->hasPlayerTimer());
}

TEST_F(PlayerTimersTest, NotificationsFoldIntoOnePump)
{
    launchAndEnter();
    const size_t before = host::RunLoop::main().pendingPerformCount();
    delegate->notifyASyncMessages();
    delegate->notifyASyncMessages();
    std::thread worker([&] { delegate->notifyASyncMessages(); });
    worker.join();
    EXPECT_EQ(host::RunLoop::main().pendingPerformCount(), before + 1);
    turn();
    // The pump cleared the pending flag: the next notification queues again.
    delegate->notifyASyncMessages();
    EXPECT_EQ(host::RunLoop::main().pendingPerformCount(), 1u);
}

}  // namespace
