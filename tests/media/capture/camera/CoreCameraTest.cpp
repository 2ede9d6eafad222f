// The camera device core: the capture mode chosen among the synthetic
// camera's four native modes, the setters' clamps, the capture lifecycle as
// users come and go, the frame buffer's try-lock, and frame pacing on the
// virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/media/capture/camera/CameraFixture.h"

namespace core_camera_test {

using camera_fixture::CameraRig;
using camera_fixture::DeviceSpec;

// One request and the result wanted for it: the want fields are the picture size and rate the core
// reports, the mode fields the size of the native mode that picture is cut from. The two sizes
// differ when the mode is larger than the request or has another aspect ratio.
struct ModeRow {
    const char* what;
    int32_t width, height;
    double fps;
    bool favorArea;
    int32_t wantWidth, wantHeight;
    double wantFps;
    int32_t modeWidth, modeHeight;
};

TEST(CoreCameraTest, ModeChoiceAmongTheFourNativeModes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The wanted size is the request where the mode's crop covers it, and the crop itself where it
    // does not. For 2000 x 1500 the 1280 x 720 mode cropped to 4:3 is 720 * 4 / 3 = 960 wide,
    // hence 960 x 720. The square request crops the same mode to 720 x 720, and its rate stops at
    // 10000.
    const ModeRow rows[] = {
        {"the default request", 160, 120, 15, true, 160, 120, 15, 194, 144},
        {"640 x 480 favouring the size", 640, 480, 15, true, 640, 480, 15, 640, 480},
        {"1280 x 720", 1280, 720, 15, true, 1280, 720, 15, 1280, 720},
        {"wider than every crop: the crop of the largest", 2000, 1500, 15, true, 960, 720, 15, 1280, 720},
        {"zero size, negative rate: 1 x 1 at 0", 0, 0, -5, true, 1, 1, 0, 194, 144},
        {"huge request favouring the rate", 20000, 20000, 20000, false, 720, 720, 10000, 1280, 720},
        {"NaN rate counts as 0; the small mode scores best", 320, 240, nan, true, 192, 144, 0, 194, 144},
        {"a fractional rate rounds for the modes but not for the choice", 640, 480, 12.4, true, 640, 480, 12, 640, 480},
    };
    for (const ModeRow& row : rows) {
        SCOPED_TRACE(row.what);
        // A new rig for each row keeps the mode chosen by one request from influencing the next.
        CameraRig rig;
        CoreCamera* core = rig.core(0);
        // Compared with its value before the call rather than a fixed number, so the check does
        // not depend on how often setting up the rig advanced it.
        int32_t generation = core->modeGeneration;
        core->setMode(row.width, row.height, row.fps, row.favorArea);
        EXPECT_EQ(core->modeGeneration, generation + 1);
        EXPECT_EQ(core->width, row.wantWidth);
        EXPECT_EQ(core->height, row.wantHeight);
        EXPECT_DOUBLE_EQ(core->fps, row.wantFps);
        // Adaptive arrivals move captureFps away from the chosen rate, so setMode has to set both.
        EXPECT_DOUBLE_EQ(core->captureFps.load(), row.wantFps);
        EXPECT_EQ(core->chosenMode.width, row.modeWidth);
        EXPECT_EQ(core->chosenMode.height, row.modeHeight);
    }
}

TEST(CoreCameraTest, DefaultsAfterAttachingThePlatformCamera)
{
    CameraRig rig;
    CoreCamera* core = rig.core(0);
    EXPECT_EQ(core->index, "0");
    EXPECT_EQ(core->width, 160);
    EXPECT_EQ(core->height, 120);
    EXPECT_DOUBLE_EQ(core->fps, 15);
    // The picture is 160 x 120 but the device mode behind it is 194 x 144: the size reported and
    // the size captured are separate values.
    EXPECT_EQ(core->chosenMode.width, 194);
    EXPECT_EQ(core->bandwidth, 16384);
    EXPECT_EQ(core->quality, 0);
    EXPECT_EQ(core->motionLevel, 50);
    EXPECT_EQ(core->motionTimeout, 2000);
    EXPECT_EQ(core->keyFrameInterval, 15);
    EXPECT_FALSE(core->loopback);
    EXPECT_EQ(core->codec, 2);
    EXPECT_FALSE(core->capturing);
    // Attaching reads the modes and picks one, but the device stays off until the core has a user.
    EXPECT_FALSE(rig.camera(0)->running());
    EXPECT_EQ(core->nativeModes.size(), 4u);
    // The modes read in the device's order, each at the request's rate.
    EXPECT_EQ(core->nativeModes.front().width, 194);
    EXPECT_EQ(core->nativeModes.back().width, 1280);
    for (const CaptureMode& mode : core->nativeModes)
        EXPECT_EQ(mode.fps, 15);
}

TEST(CoreCameraTest, ScoresAndCropsOfTheWorkedExample)
{
    CaptureMode request {160, 120, 15, 1, 0};
    const struct {
        int32_t w, h;
        int32_t cropW, cropH;
        float score;
    } rows[] = {{194, 144, 192, 144, 69}, {480, 360, 480, 360, 825}, {640, 480, 640, 480, 1525}, {1280, 720, 960, 720, 3525}};
    for (const auto& row : rows) {
        CaptureMode mode {row.w, row.h, 15, 0, 0};
        // The crop keeps the request's 4:3 and the mode's full height here: 194 x 144 narrows to
        // 144 * 4 / 3 = 192, and 1280 x 720 to 960.
        CroppedSize crop = cropToAspect(mode, request);
        EXPECT_EQ(crop.width, row.cropW) << row.w;
        EXPECT_EQ(crop.height, row.cropH) << row.w;
        // Lower is better: 194 x 144 has the lowest score and is the default choice. Each wanted
        // score equals the crop's excess area in percent of the request plus 25. For 192 x 144
        // that is 27648 / 19200 = 1.44, so 44 + 25 = 69; for 480 x 360 the ratio is 9, so 800 + 25
        // = 825.
        EXPECT_FLOAT_EQ(scoreCaptureMode(mode, request, 0), row.score) << row.w;
        // The rate pass: every mode reaches the requested 15 fps.
        EXPECT_FLOAT_EQ(scoreCaptureMode(mode, request, 1), 0) << row.w;
    }
    CaptureMode slow {640, 480, 5, 0, 0};
    // In the rate pass a mode that is too slow is charged its shortfall in percent: (20 - 5) / 20
    // gives 75.
    EXPECT_FLOAT_EQ(scoreCaptureMode(slow, CaptureMode {640, 480, 20, 1, 0}, 1), 75);
}

TEST(CoreCameraTest, SetterClamps)
{
    CameraRig rig;
    CoreCamera* core = rig.core(0);
    const struct {
        int32_t bandwidth, quality;
        int32_t wantBandwidth, wantQuality;
    } qualities[] = {{0, 0, 16384, 0}, {-5, 150, 0, 100}, {-5, 0, 0, 100}, {1000, 50, 1000, 50}, {2000, -3, 2000, 0}};
    // Zero for both values selects the default bandwidth of 16384. A negative bandwidth becomes 0,
    // and then a quality of 0 turns into 100, while with a bandwidth of 2000 a negative quality
    // stays at 0.
    for (const auto& row : qualities) {
        core->setQuality(row.bandwidth, row.quality);
        EXPECT_EQ(core->bandwidth, row.wantBandwidth) << row.bandwidth << "," << row.quality;
        EXPECT_EQ(core->quality, row.wantQuality) << row.bandwidth << "," << row.quality;
    }
    const struct {
        int32_t level, timeout, wantLevel, wantTimeout;
    } motions[] = {{120, -1, 100, 2000}, {-3, -7, 0, 0}, {50, INT32_MAX, 50, 0}, {30, 500, 30, 500}, {100, 0, 100, 0}};
    for (const auto& row : motions) {
        core->setMotionLevel(row.level, row.timeout);
        EXPECT_EQ(core->motionLevel, row.wantLevel) << row.level;
        EXPECT_EQ(core->motionTimeout, row.wantTimeout) << row.level;
    }
    // Intervals are held to 1 to 48, both ends included.
    const int32_t keys[][2] = {{0, 1}, {100, 48}, {-5, 1}, {20, 20}, {48, 48}, {INT32_MIN, 1}};
    for (const auto& row : keys) {
        core->setKeyFrameInterval(row[0]);
        EXPECT_EQ(core->keyFrameInterval, row[1]) << row[0];
    }
    core->setLoopback(true);
    EXPECT_TRUE(core->loopback);
}

TEST(CoreCameraTest, UsersStartAndStopCapture)
{
    CameraRig rig;
    CoreCamera* core = rig.core(0);
    core->addUsers(1);
    EXPECT_TRUE(core->capturing);
    EXPECT_TRUE(rig.camera(0)->running());
    ASSERT_NE(core->frameBuffer, nullptr);
    // The device is started in the native mode, not at the 160 x 120 of the request.
    EXPECT_EQ(rig.input(0)->currentMode().width, 194);
    core->addUsers(1);
    // Two users less one leaves one, so capture must go on.
    core->addUsers(-1);
    EXPECT_TRUE(core->capturing);
    // Frames arrive and are admitted at the chosen rate.
    EXPECT_GT(rig.step(0, 100), 0);
    EXPECT_NE(core->frameStamp.load(), 0u);
    // The last user to leave stops the device, frees the buffer and clears the stamp, so a later
    // start cannot mistake an old stamp for a new frame.
    core->addUsers(-1);
    EXPECT_FALSE(core->capturing);
    EXPECT_FALSE(rig.camera(0)->running());
    EXPECT_EQ(core->frameBuffer, nullptr);
    EXPECT_EQ(core->frameStamp.load(), 0u);
    // A new mode while capturing stops capture; the next use restarts it.
    core->addUsers(1);
    core->setMode(640, 480, 15, true);
    EXPECT_FALSE(core->capturing);
    // Adding zero users keeps the count at one but makes the core look at it again, which is
    // enough to restart capture in the new mode.
    core->addUsers(0);
    EXPECT_TRUE(core->capturing);
    EXPECT_EQ(rig.input(0)->currentMode().width, 640);
}

TEST(CoreCameraTest, ACameraWithoutNativeModesNeverStarts)
{
    DeviceSpec none;
    none.modes = {};
    CameraRig rig({none});
    CoreCamera* core = rig.core(0);
    EXPECT_TRUE(core->nativeModes.empty());
    EXPECT_EQ(core->width, -1);
    core->addUsers(1);
    // The user is counted even though capture cannot start.
    EXPECT_EQ(core->users, 1);
    EXPECT_FALSE(core->capturing);
    EXPECT_FALSE(rig.camera(0)->running());
}

TEST(CoreCameraTest, ABusyFrameBufferIsSkippedNotWaitedFor)
{
    CameraRig rig;
    CoreCamera* core = rig.core(0);
    core->addUsers(1);
    {
        CoreCamera::FrameBufferGuard held(core);
        ASSERT_TRUE(held.acquired());
        // Taken on the same thread that already holds the buffer: the second guard reports failure
        // at once, where a blocking lock would hang the test.
        CoreCamera::FrameBufferGuard second(core);
        EXPECT_FALSE(second.acquired());
        // Arrivals are refused while the buffer is busy.
        EXPECT_FALSE(core->frameArrived(true));
        int32_t generation = core->modeGeneration;
        core->setMode(1280, 720, 15, true);
        // The generation advances, the old mode stays; capture has stopped
        // (step 1) but the busy buffer was kept.
        EXPECT_EQ(core->modeGeneration, generation + 1);
        // The size must keep describing the buffer that was kept, which is still laid out for 160
        // x 120.
        EXPECT_EQ(core->width, 160);
        EXPECT_FALSE(core->capturing);
        EXPECT_NE(core->frameBuffer, nullptr);
    }
    // Both guards have gone out of scope, and the one that held the buffer has released it.
    CoreCamera::FrameBufferGuard after(core);
    EXPECT_TRUE(after.acquired());
}

TEST(CoreCameraTest, ArrivalsAreRefusedWithoutAHeapToEnterOrARate)
{
    const struct {
        const char* what;
        bool withHeap;
        double fps;
    } rows[] = {{"no page heap: the capture thread may not enter", false, 15}, {"a chosen rate of 0", true, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CameraRig rig({DeviceSpec {}}, row.withHeap);
        CoreCamera* core = rig.core(0);
        core->setMode(160, 120, row.fps, true);
        EXPECT_DOUBLE_EQ(core->captureFps.load(), row.fps);
        core->addUsers(1);
        // Neither condition prevents the start; the refusal comes later, at each arrival.
        ASSERT_TRUE(core->capturing);
        for (int i = 0; i < 10; ++i)
            rig.step(0, 100);
        // Shows that the device did deliver, so the zero stamp below comes from refusal and not
        // from a lack of frames.
        EXPECT_GT(rig.input(0)->framesDelivered(), 0u);
        EXPECT_FALSE(core->frameArrived(true));
        EXPECT_EQ(core->frameStamp.load(), 0u);
        // The refused arrivals leave the settings as they were.
        EXPECT_DOUBLE_EQ(core->captureFps.load(), row.fps);
    }
}

TEST(CoreCameraTest, PacingAdmitsTheChosenRateOfAFasterDevice)
{
    CameraRig rig;
    CoreCamera* core = rig.core(0);
    core->setMode(640, 480, 10, true);
    core->addUsers(1);
    // The synthetic camera runs at the native mode's rate (10 fps here),
    // so drive it harder: frames every 25 ms for two seconds.
    rig.input(0)->stop();
    host::VideoMode fast {640, 480, 40};
    // The input is restarted behind the core's back, with a listener that feeds the camera
    // directly. The core therefore still paces for 10 fps while frames come at 40.
    rig.input(0)->start(fast, [&](const std::shared_ptr<const host::VideoFrame>& f) { rig.camera(0)->onFrame(f); });
    int admitted = 0;
    uint32_t lastStamp = core->frameStamp.load();
    for (int i = 0; i < 80; ++i) {
        rig.step(0, 25);
        // A changed stamp marks an admission. The clock moves 25 ms between steps, so admissions
        // in different steps cannot share a stamp.
        if (core->frameStamp.load() != lastStamp) {
            ++admitted;
            lastStamp = core->frameStamp.load();
        }
    }
    // The 80 steps cover 80 frame intervals of 25 ms, and 80 intervals have 81 ends.
    EXPECT_EQ(rig.input(0)->framesDelivered(), 81u);
    // Two seconds at 10 fps make 20 frames, with one either way for where the window starts and
    // ends.
    EXPECT_GE(admitted, 19);
    EXPECT_LE(admitted, 21);
    double framesPerSecond = 0;
    core->arrivals.rates(&framesPerSecond, nullptr);
    EXPECT_NEAR(framesPerSecond, 10, 0.5);
}

TEST(CoreCameraTest, AdaptiveRateFollowsTheLoad)
{
    CameraRig rig;
    CoreCamera* core = rig.core(0);
    core->setMode(160, 120, 15, true);
    core->addUsers(1);
    // The load here is always low: the rate climbs back by 0.5 a frame
    // towards the chosen one, and a non-adaptive arrival resets it.
    core->captureFps.store(10);
    // 200 ms is longer than the frame interval at the rates stored in this test (143 ms at 7 fps
    // is the longest), so pacing has no reason to turn the frame away.
    rig.clock.advance(200);
    core->frameArrived(true);
    EXPECT_DOUBLE_EQ(core->captureFps.load(), 10.5);
    core->captureFps.store(15);
    rig.clock.advance(200);
    core->frameArrived(true);
    // Already at the chosen rate, so the climb of 0.5 stops there instead of reaching 15.5.
    EXPECT_DOUBLE_EQ(core->captureFps.load(), 15);
    core->captureFps.store(7);
    rig.clock.advance(200);
    core->frameArrived(false);
    EXPECT_DOUBLE_EQ(core->captureFps.load(), 15);
}

TEST(FrameRateStatsTest, FirstFrameAfterClearNeedsTheClockToReachOneInterval)
{
    const struct {
        uint32_t now;
        double fps;
        bool admitted;
    } rows[] = {{66, 15, false}, {67, 15, true}, {99, 10, false}, {100, 10, true}, {5000, 30, true}, {0, 30, false}};
    for (const auto& row : rows) {
        uint32_t now = row.now;
        FrameRateStats stats([&] { return now; });
        // Adding and then clearing tests the state clear leaves behind, not that of a new object.
        // With the last time back at 0, a frame at 15 fps needs the clock at 66.7 ms or more: 66
        // is refused, 67 admitted.
        stats.add(1, 15);
        stats.clear();
        // A marker value: a refused frame must leave the caller's stamp untouched.
        uint32_t stamp = 12345;
        EXPECT_EQ(stats.admitFrame(row.fps, &stamp), row.admitted) << row.now << " at " << row.fps;
        EXPECT_EQ(stamp, row.admitted ? row.now : 12345u);
    }
}

TEST(FrameRateStatsTest, AnEarlyFrameIsAdmittedWhileTheAverageHolds)
{
    uint32_t now = 1000;
    FrameRateStats stats([&] { return now; });
    uint32_t stamp = 0;
    // Admitted every 80 ms: three recorded intervals of 80.
    for (int i = 0; i < 4; ++i, now += 80)
        ASSERT_TRUE(stats.admitFrame(15, &stamp));
    // The loop moved the clock once more after the fourth frame; stepping back puts it at that
    // frame's time, 1240.
    now -= 80;
    ASSERT_EQ(stats.recordCount(), 3u);
    now += 40;  // (3 x 80 + 40) / 4 = 70 >= 66.7
    EXPECT_TRUE(stats.admitFrame(15, &stamp));
    EXPECT_EQ(stamp, now);
    now += 20;  // (3 x 80 + 40 + 20) / 5 = 60 < 66.7
    EXPECT_FALSE(stats.admitFrame(15, &stamp));
    // Three intervals of 80 and the one of 40. The refused frame added no record, so the next gap
    // is still measured from the last admitted frame: 20 + 50 = 70.
    EXPECT_EQ(stats.recordCount(), 4u);
    now += 50;  // a gap of 70: admitted on its own
    EXPECT_TRUE(stats.admitFrame(15, &stamp));
}

TEST(FrameRateStatsTest, TrimRatesAndEmptyIntervals)
{
    uint32_t now = 10;
    FrameRateStats stats([&] { return now; });
    // The first add has no earlier time to measure from, so it leaves no record and just sets the
    // starting point.
    stats.add(1, 5);
    for (int i = 0; i < 20; ++i) {
        now += 100;
        stats.add(i % 2 ? 1000 : 0, 5);
    }
    // The window keeps five records once one of them holds a frame.
    EXPECT_EQ(stats.recordCount(), 5u);
    double fps = 0, perSecond = 0;
    stats.rates(&fps, &perSecond);
    // Newest first: 1000, 0, 1000, 0, 1000 over 500 ms.
    EXPECT_DOUBLE_EQ(fps, 6);
    EXPECT_DOUBLE_EQ(perSecond, 6000);
    // Only empty intervals: no records are cut until a frame comes.
    FrameRateStats empty([&] { return now; });
    for (int i = 0; i < 10; ++i, now += 10)
        empty.add(0, 3);
    // Ten adds give nine intervals, and all nine stay although the limit passed is 3.
    EXPECT_EQ(empty.recordCount(), 9u);
    empty.rates(&fps, &perSecond);
    EXPECT_DOUBLE_EQ(fps, 0);
    EXPECT_DOUBLE_EQ(perSecond, 0);
    FrameRateStats none([&] { return now; });
    none.rates(&fps, &perSecond);
    EXPECT_DOUBLE_EQ(fps, 0);
}

}  // namespace core_camera_test
