// The platform cameras over synthetic inputs: the copy into the frame buffer
// with centring and the flips of the camera's position and the stage
// orientation, the truncated-frame and wrong-format rules, one camera
// capturing at a time, rescans, names, the host's device lists, and a real
// V4L2 device where the machine has one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/video/V4l2VideoInput.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"
#include "tests/media/capture/camera/CameraFixture.h"

namespace platform_camera_test {

using camera_fixture::CameraRig;
using camera_fixture::DeviceSpec;
using host::CameraPosition;

// Describes one synthetic device. Position and name default to a front camera with the synthetic
// name, so a test spells out just what it depends on.
DeviceSpec deviceOf(std::vector<host::VideoMode> modes, CameraPosition position = CameraPosition::Front,
                    std::string name = host::kSyntheticCameraName)
{
    DeviceSpec spec;
    spec.modes = std::move(modes);
    spec.position = position;
    spec.name = std::move(name);
    return spec;
}

// Reads one four-byte pixel as a whole, so a comparison covers all its channels. The copy through
// memcpy works at any alignment, and the casts to size_t come before the multiplications so that
// the offset is not computed in 32 bits.
uint32_t pixelAt(const uint8_t* base, int32_t stride, int32_t x, int32_t y)
{
    uint32_t value;
    std::memcpy(&value, base + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
    return value;
}

// Starts capture on camera 0 and copies its first frame.
std::shared_ptr<const host::VideoFrame> captureOne(CameraRig& rig)
{
    // Adding the user starts the device, and a step of 1 ms is enough for its first frame. The
    // user is not removed, so capture is still running when this returns and the caller can step
    // further.
    rig.core(0)->addUsers(1);
    rig.step(0, 1);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
    // Callers therefore check the returned frame themselves.
    EXPECT_TRUE(rig.copy(0));
    return rig.input(0)->latestFrame();
}

TEST(PlatformCameraTest, CopyCentresTheSmallerPicture)
{
    // Each axis is centred on its own: half the difference is skipped in the source if that is
    // larger, in the target if it is smaller. 192 into 160 skips (192 - 160) / 2 = 16 source
    // columns; 800 x 300 into 640 x 480 skips 80 source columns and (480 - 300) / 2 = 90 target
    // rows.
    const struct {
        const char* what;
        int32_t modeW, modeH, deliverW, deliverH, request_w, request_h;
        int32_t sourceSkipX, sourceSkipY, targetSkipX, targetSkipY;
    } rows[] = {
        {"a 192 x 144 source into 160 x 120", 192, 144, 0, 0, 160, 120, 16, 12, 0, 0},
        {"a 480 x 360 source into 640 x 480", 640, 480, 480, 360, 640, 480, 0, 0, 80, 60},
        {"a wider, shorter source", 640, 480, 800, 300, 640, 480, 80, 0, 0, 90},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CameraRig rig({deviceOf({{row.modeW, row.modeH, 30}})});
        // A delivered size of 0 x 0 leaves the device at the size of its mode; the other rows
        // deliver something different from what the mode promised.
        rig.input(0)->setDeliveredSize(row.deliverW, row.deliverH);
        CoreCamera* core = rig.core(0);
        core->setMode(row.request_w, row.request_h, 15, true);
        // The skips in the table hold for the requested size, so a row whose size was changed must
        // stop here.
        ASSERT_EQ(core->width, row.request_w);
        auto frame = captureOne(rig);
        ASSERT_TRUE(frame);
        EXPECT_EQ(core->bytesPerPixel, 4);
        // The copied extent is what remains on the shorter side after the skips. In the last row
        // that is min(800 - 80, 640) = 640 wide and min(300, 480 - 90) = 300 high.
        const int32_t copiedW = std::min(frame->width - row.sourceSkipX, core->width - row.targetSkipX);
        const int32_t copiedH = std::min(frame->height - row.sourceSkipY, core->height - row.targetSkipY);
        int32_t mismatches = 0;
        for (int32_t y = 0; y < core->height; ++y) {
            for (int32_t x = 0; x < core->width; ++x) {
                // Maps a target pixel back to its source pixel; outside the copied area the result
                // may lie beyond the frame, so it is used just when inside is true.
                int32_t sx = x - row.targetSkipX + row.sourceSkipX;
                int32_t sy = y - row.targetSkipY + row.sourceSkipY;
                bool inside = x >= row.targetSkipX && y >= row.targetSkipY && x < row.targetSkipX + copiedW &&
                              y < row.targetSkipY + copiedH;
                // The border around a smaller picture must be all zero bytes, not leftovers.
                uint32_t want = inside ? pixelAt(frame->bytes.data(), frame->bytesPerRow, sx, sy) : 0;
                // Counted and checked once, since a separate expectation per pixel could report
                // hundreds of thousands of failures.
                mismatches += pixelAt(core->frameBuffer, core->width * 4, x, y) != want;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(PlatformCameraTest, FlipsFollowThePositionAndTheStageOrientation)
{
    // Orientations 2 and 4 invert both flags of 1 and 3. A back camera goes from flipped rows
    // alone to mirrored alone, a front camera from neither to both, and an unspecified position
    // behaves like a back camera.
    const struct {
        CameraPosition position;
        int32_t orientation;
        bool flipRows, mirror;
    } rows[] = {
        {CameraPosition::Back, 1, true, false},        {CameraPosition::Back, 3, true, false},
        {CameraPosition::Back, 2, false, true},        {CameraPosition::Back, 4, false, true},
        {CameraPosition::Front, 1, false, false},      {CameraPosition::Front, 3, false, false},
        {CameraPosition::Front, 2, true, true},        {CameraPosition::Front, 4, true, true},
        {CameraPosition::Unspecified, 1, true, false}, {CameraPosition::Unspecified, 2, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "position " << static_cast<int>(row.position) << ", orientation "
                                        << row.orientation);
        // Mode and request have the same size, so no centring shifts the pixels compared below.
        CameraRig rig({deviceOf({{160, 120, 30}}, row.position)});
        int32_t orientation = row.orientation;
        rig.manager->setOrientationSource([&] { return orientation; });
        CoreCamera* core = rig.core(0);
        core->setMode(160, 120, 15, true);
        auto frame = captureOne(rig);
        ASSERT_TRUE(frame);
        // Read after the copy in captureOne, because the flips are brought up to date when a frame
        // is copied.
        EXPECT_EQ(rig.camera(0)->flipRows(), row.flipRows);
        EXPECT_EQ(rig.camera(0)->mirror(), row.mirror);
        int32_t mismatches = 0;
        for (int32_t y = 0; y < 120; ++y) {
            for (int32_t x = 0; x < 160; ++x) {
                // Mirroring reads columns from the right and flipping reads rows from the bottom:
                // with both set, target (0, 0) comes from source (159, 119).
                int32_t sx = row.mirror ? 159 - x : x;
                int32_t sy = row.flipRows ? 119 - y : y;
                mismatches += pixelAt(core->frameBuffer, 640, x, y) != pixelAt(frame->bytes.data(), 640, sx, sy);
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(PlatformCameraTest, OrientationChangesAndFixedFlips)
{
    CameraRig rig({deviceOf({{160, 120, 30}}, CameraPosition::Back)});
    int32_t orientation = 1;
    rig.manager->setOrientationSource([&] { return orientation; });
    rig.core(0)->setMode(160, 120, 15, true);
    // The returned frame is not needed; the call is there to start capture and make the first
    // copy.
    captureOne(rig);
    EXPECT_TRUE(rig.camera(0)->flipRows());
    orientation = 4;
    rig.step(0, 100);
    ASSERT_TRUE(rig.copy(0));
    EXPECT_FALSE(rig.camera(0)->flipRows());
    EXPECT_TRUE(rig.camera(0)->mirror());
    // An unknown orientation changes nothing.
    orientation = 9;
    // Copies the same frame again without a step. A copy does not use the frame up, and it is the
    // copy that asks for the orientation.
    ASSERT_TRUE(rig.copy(0));
    EXPECT_TRUE(rig.camera(0)->mirror());
    // Fixed at the next update: the position's flips only, for good.
    rig.camera(0)->orientationMode = 0;
    ASSERT_TRUE(rig.copy(0));
    EXPECT_TRUE(rig.camera(0)->flipRows());
    EXPECT_FALSE(rig.camera(0)->mirror());
    // For a back camera orientation 2 would mean mirrored without flipped rows, so unchanged flags
    // show that the source no longer counts.
    orientation = 2;
    ASSERT_TRUE(rig.copy(0));
    EXPECT_TRUE(rig.camera(0)->flipRows());
    EXPECT_FALSE(rig.camera(0)->mirror());
}

TEST(PlatformCameraTest, ATruncatedFrameLeavesThePreviousPicture)
{
    CameraRig rig({deviceOf({{640, 480, 30}})});
    CoreCamera* core = rig.core(0);
    core->setMode(640, 480, 15, true);
    auto first = captureOne(rig);
    ASSERT_TRUE(first);
    // Copies the bytes, as a pointer would follow the buffer through later copies and compare it
    // with itself.
    std::vector<uint8_t> before(core->frameBuffer, core->frameBuffer + 640 * 480 * 4);
    // The synthetic picture carries its frame number, and the first frame is number 0.
    EXPECT_EQ(host::SyntheticVideoInput::readCounter(core->frameBuffer, 640, 480, 640 * 4), 0);
    rig.input(0)->setShortBuffers(true);
    EXPECT_GT(rig.step(0, 200), 0);
    // Makes sure the new frame really is short; otherwise the refusal below would have another
    // cause.
    ASSERT_LT(rig.input(0)->latestFrame()->bytes.size(), size_t {640 * 480 * 4});
    EXPECT_FALSE(rig.copy(0));
    EXPECT_EQ(std::memcmp(before.data(), core->frameBuffer, before.size()), 0);
    // Whole frames are copied again once they come back.
    rig.input(0)->setShortBuffers(false);
    rig.step(0, 200);
    EXPECT_TRUE(rig.copy(0));
    // Later frames differ from the first, so an unchanged buffer would mean that nothing was
    // copied.
    EXPECT_NE(std::memcmp(before.data(), core->frameBuffer, before.size()), 0);
}

TEST(PlatformCameraTest, AFrameOfAnotherFormatIsKeptButNotAnnounced)
{
    CameraRig rig;
    CoreCamera* core = rig.core(0);
    rig.input(0)->setFormat(0x32595559u);  // 'YUY2'
    core->addUsers(1);
    EXPECT_GT(rig.step(0, 500), 0);
    // The input still has the frame, yet no stamp was set, so users of the core are not told of
    // it.
    EXPECT_TRUE(rig.input(0)->latestFrame());
    EXPECT_EQ(core->frameStamp.load(), 0u);
    EXPECT_FALSE(rig.copy(0));
    // The format is judged frame by frame: arrivals count again without capture being restarted.
    rig.input(0)->setFormat(host::kVideoFormatBGRA);
    rig.step(0, 100);
    EXPECT_NE(core->frameStamp.load(), 0u);
}

TEST(PlatformCameraTest, OneCameraCapturesAtATime)
{
    CameraRig rig({deviceOf({{160, 120, 30}}, CameraPosition::Front, "first"),
                   deviceOf({{160, 120, 30}}, CameraPosition::Back, "second")});
    PlatformCamera* zero = rig.camera(0);
    PlatformCamera* one = rig.camera(1);
    rig.core(0)->addUsers(1);
    EXPECT_TRUE(zero->running());
    // Starting the second camera suspends the first instead of stopping it for good. The first
    // core still has its user, which is why it can be resumed later.
    rig.core(1)->addUsers(1);
    EXPECT_TRUE(one->running());
    EXPECT_FALSE(zero->running());
    EXPECT_TRUE(zero->suspended());
    EXPECT_FALSE(rig.input(0)->running());
    // When the camera that took over stops, the suspended one is started again without any call on
    // its own core.
    rig.core(1)->addUsers(-1);
    EXPECT_FALSE(one->running());
    EXPECT_TRUE(zero->running());
    EXPECT_FALSE(zero->suspended());
    // The resumed camera delivers again.
    EXPECT_GT(rig.step(0, 100), 0);
    EXPECT_NE(rig.core(0)->frameStamp.load(), 0u);
    // A stopped camera is not suspended: nothing resumes it.
    rig.core(0)->addUsers(-1);
    EXPECT_FALSE(zero->running());
    EXPECT_FALSE(zero->suspended());
}

TEST(PlatformCameraTest, RescanKeepsCamerasSeenBeforeAndHandsBackTheGone)
{
    CameraRig rig({deviceOf({{160, 120, 30}}, CameraPosition::Front, "left"),
                   deviceOf({{160, 120, 30}}, CameraPosition::Front, "right")});
    CoreCamera* right = rig.core(1);
    ASSERT_EQ(right->index, "1");
    // "right" moves from index 1 to 0 and "left" is missing, so a match by position would pair the
    // wrong cameras.
    rig.setDevices({deviceOf({{160, 120, 30}}, CameraPosition::Front, "right"),
                    deviceOf({{160, 120, 30}}, CameraPosition::Front, "new")});
    // The caller receives ownership of the cameras whose device has gone, and decides whether to
    // destroy them or hand them back to be kept.
    std::vector<std::unique_ptr<PlatformCamera>> gone = rig.manager->rescan();
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0]->name(), "left");
    ASSERT_EQ(rig.manager->cameras().size(), 2u);
    // The camera that stayed keeps its objects and takes its new index.
    EXPECT_EQ(rig.core(0), right);
    EXPECT_EQ(right->index, "0");
    EXPECT_EQ(rig.camera(1)->name(), "new");
    EXPECT_EQ(rig.manager->findCoreCamera("0"), right);
    // A kept camera is listed under "-1" but never found by index nor
    // matched by a later rescan.
    CoreCamera* left = gone[0]->coreCamera();
    // Ownership returns to the manager and gone[0] is empty afterwards, which is why the core's
    // pointer was taken before.
    rig.manager->keepDetachedCamera(std::move(gone[0]));
    EXPECT_EQ(left->index, "-1");
    EXPECT_EQ(rig.manager->cameras().back()->coreCamera(), left);
    EXPECT_EQ(rig.manager->findCoreCamera("-1"), nullptr);
    rig.setDevices({deviceOf({{160, 120, 30}}, CameraPosition::Front, "left")});
    std::vector<std::unique_ptr<PlatformCamera>> again = rig.manager->rescan();
    // The kept camera is still alive in the returned list, so a different pointer does mean a new
    // object and not a reused address.
    EXPECT_NE(rig.core(0), left);
    EXPECT_EQ(rig.core(0)->index, "0");
    // The old "right" and "new", and the kept "left", are all handed back.
    EXPECT_EQ(again.size(), 3u);
}

TEST(PlatformCameraTest, NamesAndTheHostDeviceLists)
{
    CameraRig rig({deviceOf({{160, 120, 30}}, CameraPosition::Front, ""),
                   deviceOf({{160, 120, 30}}, CameraPosition::Front, "Desk camera")});
    // A device without a name gets a fixed one.
    EXPECT_EQ(rig.camera(0)->name(), "Default Camera");
    EXPECT_EQ(rig.camera(1)->name(), "Desk camera");

    // hostDevices returns a function that lists the devices, hence the second pair of parentheses.
    auto inputs = PlatformCameraManager::hostDevices("synthetic")();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0]->name(), host::kSyntheticCameraName);
    EXPECT_EQ(inputs[0]->modes().size(), 4u);
    EXPECT_TRUE(PlatformCameraManager::hostDevices("none such")().empty());
    // The synthetic backend has one camera, at index 0, so index 1 gives null.
    EXPECT_EQ(host::createVideoInput(1, "synthetic"), nullptr);

    // Without a backend named, ZINTH_VIDEO picks it.
    const char* saved = std::getenv("ZINTH_VIDEO");
    // Copied before setenv runs, because the pointer from getenv may no longer be valid
    // afterwards. From here on saved just tells whether the variable was set.
    std::string previous = saved ? saved : "";
    setenv("ZINTH_VIDEO", "synthetic", 1);
    EXPECT_EQ(host::videoInputBackend(), "synthetic");
    EXPECT_EQ(host::listVideoInputs(), std::vector<std::string> {host::kSyntheticCameraName});
    EXPECT_EQ(PlatformCameraManager::hostDevices()().size(), 1u);
    // The environment belongs to the whole process, so later tests must find it as it was,
    // including unset.
    if (saved)
        setenv("ZINTH_VIDEO", previous.c_str(), 1);
    else
        unsetenv("ZINTH_VIDEO");
}

TEST(PlatformCameraTest, ARealV4l2DeviceCapturesThirtyFrames)
{
    struct stat info;
    if (stat("/dev/video0", &info) != 0)
        GTEST_SKIP() << "no /dev/video0 on this machine: the V4L2 capture is not exercised";
    host::V4l2VideoInput input("/dev/video0");
    if (input.name().empty())
        GTEST_SKIP() << "/dev/video0 is not a capture device";
    std::vector<host::VideoMode> modes = input.modes();
    ASSERT_FALSE(modes.empty());
    // Frames may arrive on a thread of the input's own, so the lock guards both the count and the
    // flag.
    std::mutex lock;
    std::condition_variable arrived;
    int frames = 0;
    bool whole = true;
    ASSERT_TRUE(input.start(modes[0], [&](const std::shared_ptr<const host::VideoFrame>& frame) {
        std::lock_guard<std::mutex> guard(lock);
        ++frames;
        // Stays false once a single frame has a size other than its rows times its stride.
        whole = whole && frame->bytes.size() == static_cast<size_t>(frame->height) * frame->bytesPerRow;
        arrived.notify_all();
    }));
    {
        std::unique_lock<std::mutex> guard(lock);
        // The time limit turns a device that stalls into a failure instead of a hang. The
        // predicate also covers frames that came before the wait began and wakeups without a new
        // frame.
        arrived.wait_for(guard, std::chrono::seconds(20), [&] { return frames >= 30; });
        EXPECT_GE(frames, 30);
        EXPECT_TRUE(whole);
    }
    // Called after the lock is released, so a listener waiting for it can finish. The listener
    // refers to locals of this test and must not run once they are gone.
    input.stop();
    EXPECT_FALSE(input.running());
}

}  // namespace platform_camera_test

namespace platform_camera_test {

TEST(PlatformCameraTest, DrawFrameShowsTheBufferUprightInABitmap)
{
    // A back camera: the buffer holds the picture bottom row first, and the
    // drawing turns it upright again.
    CameraRig rig({deviceOf({{160, 120, 30}}, CameraPosition::Back)});
    CoreCamera* core = rig.core(0);
    core->setMode(160, 120, 15, true);
    auto frame = captureOne(rig);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(rig.camera(0)->flipRows());
    SBitmapCore bitmap;
    ASSERT_TRUE(bitmap.allocatePixels(kArgb32, 160, 120, nullptr, false, false));
    {
        // Held while drawing, so that no arriving frame changes the buffer halfway through.
        CoreCamera::FrameBufferGuard guard(core);
        ASSERT_TRUE(guard.acquired());
        rig.camera(0)->drawFrame(core->frameBuffer, &bitmap);
    }
    // The rows are read between lockBits and unlockBits.
    bitmap.lockBits(false);
    int32_t mismatches = 0;
    for (int32_t y = 0; y < 120; ++y)
        mismatches += std::memcmp(bitmap.lockedRow(y), frame->bytes.data() + static_cast<size_t>(y) * 640, 640) != 0;
    bitmap.unlockBits();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(host::SyntheticVideoInput::readCounter(bitmap.pixels, 160, 120, bitmap.rowBytes), 0);

    // A bitmap whose pixels another surface provides is left alone, and a
    // smaller bitmap takes only the rows and bytes it has room for.
    SBitmapCore video;
    // No pixels are allocated for this bitmap, so the null pointer checked below shows that
    // drawing did not create any either.
    video.kind = kVideoFrame;
    rig.camera(0)->drawFrame(core->frameBuffer, &video);
    EXPECT_EQ(video.pixels, nullptr);
    SBitmapCore small;
    ASSERT_TRUE(small.allocatePixels(kArgb32, 40, 30, nullptr, false, false));
    rig.camera(0)->drawFrame(core->frameBuffer, &small);
    small.lockBits(false);
    // The last row of the small bitmap equals the first 40 * 4 = 160 bytes of row 29 of the frame:
    // the picture is cut off at the top left corner, not scaled.
    EXPECT_EQ(std::memcmp(small.lockedRow(29), frame->bytes.data() + static_cast<size_t>(29) * 640, 160), 0);
    small.unlockBits();
}

}  // namespace platform_camera_test

namespace platform_camera_test {

// An input whose frames the test makes, whatever their geometry.
class ScriptedVideoInput : public host::VideoInput {
public:
    std::string name() const override { return "scripted"; }
    std::vector<host::VideoMode> modes() override { return {{160, 120, 30}}; }
    bool start(const host::VideoMode&, FrameListener listener) override
    {
        // The mode is ignored and starting succeeds regardless; frames come when the test calls
        // push.
        m_listener = std::move(listener);
        m_running = true;
        return true;
    }
    void stop() override
    {
        m_running = false;
        // Dropping the listener means that a later push no longer reaches the camera.
        m_listener = nullptr;
    }
    bool running() const override { return m_running; }
    void push(std::shared_ptr<const host::VideoFrame> frame)
    {
        // Stored before the listener runs, so a listener that asks the input for its frame finds
        // this one.
        keepFrame(frame);
        if (m_listener)
            m_listener(frame);
    }

private:
    FrameListener m_listener;
    bool m_running = false;
};

TEST(PlatformCameraTest, NativeModesTakeTheRequestRate)
{
    CameraRig rig;
    // The first listing corrects the rate: 5000 is cut to 1000, and -3 is replaced by 15.
    const struct {
        int32_t requestFps, firstFps;
    } rows[] = {{5000, 1000}, {-3, 15}, {20, 20}, {1000, 1000}};
    for (const auto& row : rows) {
        auto core = std::make_unique<CoreCamera>("9");
        CoreCamera* corePointer = core.get();
        // Built directly and not through the rig, so the listing below is the first one for this
        // core. The camera takes ownership of the core; the raw pointer stays valid as long as the
        // camera exists.
        PlatformCamera camera(rig.manager.get(), std::move(core), std::make_unique<host::SyntheticVideoInput>());
        CaptureMode request {160, 120, row.requestFps, 1, 0};
        camera.listNativeModes(request);
        ASSERT_EQ(corePointer->nativeModes.size(), 4u);
        EXPECT_EQ(corePointer->nativeModes[0].fps, row.firstFps) << row.requestFps;
        // Later calls give every mode the request's rate as it is.
        request.fps = 5000;
        camera.listNativeModes(request);
        for (const CaptureMode& mode : corePointer->nativeModes)
            EXPECT_EQ(mode.fps, 5000);
        // A second listing updates the four entries and does not append four more.
        EXPECT_EQ(corePointer->nativeModes.size(), 4u);
        CaptureMode copy = camera.copyCaptureMode(CaptureMode {33, 44, 55, 1, 1});
        EXPECT_EQ(copy.width, 33);
        EXPECT_EQ(copy.fps, 55);
        EXPECT_EQ(copy.favorArea, 1);
        // The copy keeps size, rate and preference but clears the exclusion mark, which was 1 in
        // the argument.
        EXPECT_EQ(copy.excluded, 0);
    }
}

TEST(PlatformCameraTest, HostileFrameGeometriesAreCopiedSafelyOrRefused)
{
    CameraRig rig;
    auto core = std::make_unique<CoreCamera>("7");
    CoreCamera* corePointer = core.get();
    auto input = std::make_unique<ScriptedVideoInput>();
    ScriptedVideoInput* scripted = input.get();
    PlatformCamera camera(rig.manager.get(), std::move(core), std::move(input));
    // The rig's manager did not create this pair, so the core has to be told of its camera before
    // a user can start it.
    corePointer->attachPlatformCamera(&camera);
    corePointer->addUsers(1);
    ASSERT_TRUE(camera.running());
    ASSERT_NE(corePointer->frameBuffer, nullptr);

    // A frame is copied when its bytes cover height times stride and the stride covers the width.
    // One byte short is 76799 of 76800. For 160 x 2^28 the product is 640 * 2^28, a multiple of
    // 2^32, so 32-bit arithmetic would wrap to 0 and let 4096 bytes pass. A stride of 100 has all
    // its bytes but cannot hold 640 * 4.
    const struct {
        const char* what;
        int32_t width, height, stride;
        size_t bytes;
        bool copied;
    } rows[] = {
        {"a whole frame", 160, 120, 640, 160 * 120 * 4, true},
        {"a padded stride", 160, 120, 1024, 1024 * 120, true},
        {"one byte short", 160, 120, 640, 160 * 120 * 4 - 1, false},
        {"a huge width with few bytes", 1 << 24, 1, 1 << 26, 4096, false},
        {"a huge height with few bytes", 160, 1 << 28, 640, 4096, false},
        {"a stride below one pixel", 160, 120, 2, 160 * 120 * 4, false},
        {"a stride far below the width", 640, 480, 100, 100 * 480, false},
        {"no width", 0, 120, 640, 640 * 120, false},
        {"a negative height", 160, -5, 640, 640 * 120, false},
        {"a megabyte-deep column", 1, 1 << 20, 4, 4u << 20, true},
        {"one pixel", 1, 1, 4, 4, true},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto frame = std::make_shared<host::VideoFrame>();
        frame->width = row.width;
        frame->height = row.height;
        frame->bytesPerRow = row.stride;
        // The byte count comes from the table and not from the geometry, which lets the two
        // disagree.
        frame->bytes.assign(row.bytes, 0x5A);
        scripted->push(frame);
        // Taken after the push, since an arrival is refused while the buffer is held, and released
        // at the end of each round so that the next push finds it free.
        CoreCamera::FrameBufferGuard guard(corePointer);
        ASSERT_TRUE(guard.acquired());
        EXPECT_EQ(camera.copyFrame(), row.copied);
    }
    // The time spent must not grow with the sizes a frame claims; walking 2^28 rows would show
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    corePointer->addUsers(-1);
}

}  // namespace platform_camera_test
