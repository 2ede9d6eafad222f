// A camera shown by a classic movie in a headless core player: the movie's
// Video object (a 64 x 48 video character) attaches the camera that row
// 2102 hands out, and the player's own play step copies each paced frame
// into the node, so the synthetic pattern's counter steps by one a frame;
// with loopback on the node shows the decoded picture, close to the raw
// one; attaching null lets the camera go; shut-down releases the cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "media/capture/camera/CoreCamera.h"
#include "player/core/ClassicNativeTable.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "player/display/node/SObjectExtension.h"
#include "render/software/SBitmapCore.h"
#include "tests/media/capture/camera/PlayerCamerasFixture.h"
#include "tests/player/core/classic/ClassicClipMovie.h"

namespace camera_player_test {

using camera_fixture::SyntheticCameraSource;

class CameraPlayerTest : public ClassicClipMovieTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClassicClipMovieTest::SetUp());
        video = named("vid");
        ASSERT_NE(video, nullptr);
        videoObject = player->ensureTimelineScriptObject(video->thread.value());
        ASSERT_NE(videoObject, nullptr);
        videoObject->setKind(kClassicVideoKind);
    }
    void TearDown() override
    {
        ClassicClipMovieTest::TearDown();
        cameras.reset();
    }
    bool usesMemoryStage() const override { return false; }
    ScriptAtom camera()
    {
        const ScriptAtom made = native(2102, 200, nullptr, {});
        EXPECT_TRUE(made.isObject());
        return made;
    }
    void attach(ScriptAtom source) { native(667, 1, videoObject, {source}); }
    CoreCamera* core() { return SyntheticCameraSource::core(player.get(), 0); }
    // One camera frame's time passes on the device, then the player plays a
    // frame (its play step ticks the cameras).
    void frame(uint64_t cameraMs)
    {
        cameras->step(player.get(), 0, cameraMs);
        coreplayer_test::tickOneFrame(player.get(), clock);
    }
    SBitmapCore* shown() { return video->ext().ownedBitmap; }
    int32_t counterShown()
    {
        SBitmapCore* bitmap = shown();
        if (!bitmap || !bitmap->pixels)
            return -1;
        bitmap->lockBits(false);
        const int32_t counter = host::SyntheticVideoInput::readCounter(bitmap->lockedPixels, bitmap->m_width,
                                                                       bitmap->m_height, bitmap->rowBytes);
        bitmap->unlockBits();
        return counter;
    }

    // A camera of unknown position (as every V4L2 camera), its rows turned
    // upright.
    static camera_fixture::DeviceSpec linuxCamera()
    {
        camera_fixture::DeviceSpec spec;
        spec.position = host::CameraPosition::Unspecified;
        return spec;
    }
    std::unique_ptr<SyntheticCameraSource> cameras {
        std::make_unique<SyntheticCameraSource>(std::vector<camera_fixture::DeviceSpec> {linuxCamera()}, false)};
    SObject* video = nullptr;
    ScriptObject* videoObject = nullptr;
};

TEST_F(CameraPlayerTest, AVideoObjectShowsTheCameraFrameByFrame)
{
    const ScriptAtom cam = camera();
    native(2102, 0, cam.objectValue(), {i(640), i(480), i(15)});
    ASSERT_NE(core(), nullptr);
    EXPECT_EQ(core()->width, 640);
    EXPECT_EQ(core()->fps, 15);
    attach(cam);
    attach(cam);
    EXPECT_EQ(video->thread.value()->m_videoSource, SyntheticCameraSource::camerasOf(player.get())->videoSourceFor(cam))
        << "the source field names the camera";
    coreplayer_test::tickOneFrame(player.get(), clock);  // the first tick starts capture
    EXPECT_EQ(core()->users, 1) << "attached twice, one user";
    std::vector<int32_t> counters;
    for (int n = 0; n < 8; ++n) {
        frame(67);
        counters.push_back(counterShown());
    }
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->m_width, 640);
    EXPECT_EQ(shown()->m_height, 480);
    for (size_t n = 1; n < counters.size(); ++n)
        EXPECT_EQ(counters[n], counters[n - 1] + 1) << "frame " << n << " of the paced 15 fps";
    EXPECT_GE(counters.front(), 0);

    // No new camera frame: the picture stays.
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(counterShown(), counters.back());

    // null lets the camera go in the same call.
    attach(ScriptAtom::null());
    EXPECT_EQ(video->thread.value()->m_videoSource, nullptr);
    EXPECT_EQ(core()->users, 0);
    EXPECT_FALSE(core()->capturing);
}

TEST_F(CameraPlayerTest, LoopbackShowsTheDecodedPictureCloseToTheRawFrame)
{
    const ScriptAtom cam = camera();
    native(2102, 0, cam.objectValue(), {i(480), i(360), i(15)});
    // Quality rather than bandwidth: a fixed quantiser for every frame.
    native(2102, 1, cam.objectValue(), {i(0), i(80)});
    native(2102, 4, cam.objectValue(), {ScriptAtom::boolean(true)});
    attach(cam);
    coreplayer_test::tickOneFrame(player.get(), clock);
    for (int n = 0; n < 4; ++n)
        frame(67);
    SBitmapCore* bitmap = shown();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->m_width, 480);
    CoreCamera* camera = core();
    ASSERT_NE(camera->frameBuffer, nullptr);
    // The raw frame the encoder took: the camera's buffer, bottom row first.
    double squares = 0;
    size_t samples = 0;
    bitmap->lockBits(false);
    const size_t stride = static_cast<size_t>(camera->width) * camera->bytesPerPixel;
    for (int32_t y = 0; y < camera->height; ++y) {
        const uint8_t* raw = camera->frameBuffer + static_cast<size_t>(camera->height - 1 - y) * stride;
        const uint8_t* decoded = bitmap->lockedRow(y);
        for (int32_t x = 0; x < camera->width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double d = double(raw[x * camera->bytesPerPixel + c]) - double(decoded[x * 4 + c]);
                squares += d * d;
                ++samples;
            }
        }
    }
    bitmap->unlockBits();
    const double mse = squares / double(samples);
    const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    EXPECT_GE(psnr, 30) << "mse " << mse;
    EXPECT_LT(psnr, 99) << "a decoded picture, not the raw copy";
}

TEST_F(CameraPlayerTest, ShutDownReleasesTheCamerasAndTheirVideoObjects)
{
    const ScriptAtom cam = camera();
    attach(cam);
    coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_EQ(core()->users, 1);
    ASSERT_NE(player->existingCameras(), nullptr);
    const auto absentBefore = player->absentShutdownOwners();
    EXPECT_EQ(std::count(absentBefore.begin(), absentBefore.end(), std::string("camera manager")), 0);
    player->shutdown();
    EXPECT_EQ(player->existingCameras(), nullptr);
    EXPECT_EQ(video->thread.value() ? video->thread.value()->m_videoSource : nullptr, nullptr);
    EXPECT_EQ(player->cameras(), nullptr) << "none is made after shut-down";
}

TEST_F(CameraPlayerTest, OnActivityFollowsThePatternsMotionWithTheTimeout)
{
    const ScriptAtom cam = camera();
    ScriptObject* object = cam.objectValue();
    std::vector<bool> heard;
    set(object, "onActivity", ScriptAtom::object(function([&](NativeCallInfo& c) {
            heard.push_back(c.argc > 0 && c.argv[0].typeCode() == ScriptAtom::kTypeBoolean && c.argv[0].boolValue());
            return ScriptAtom::undefined();
        })));
    native(2102, 0, object, {i(194), i(144), i(15)});
    native(2102, 3, object, {i(20), i(400)});
    attach(cam);
    coreplayer_test::tickOneFrame(player.get(), clock);
    for (int n = 0; n < 4; ++n)
        frame(67);
    ASSERT_EQ(heard, std::vector<bool> {true}) << "moving: active once";
    EXPECT_GE(player->atomToNumber(native(2102, 110, object, {}), true), 20);
    host::SyntheticVideoInput* input = SyntheticCameraSource::input(player.get(), 0);
    input->setMoving(false);
    // Still, but within the timeout: nothing yet.
    frame(67);
    frame(67);
    EXPECT_EQ(heard.size(), 1u);
    for (int n = 0; n < 8; ++n)
        frame(67);
    ASSERT_EQ(heard, (std::vector<bool> {true, false})) << "inactive after the timeout";
    EXPECT_LT(player->atomToNumber(native(2102, 110, object, {}), true), 20);
    input->setMoving(true);
    for (int n = 0; n < 3; ++n)
        frame(67);
    EXPECT_EQ(heard, (std::vector<bool> {true, false, true}));
    // Letting go of the display releases the camera, which reports inactivity.
    attach(ScriptAtom::null());
    EXPECT_EQ(heard, (std::vector<bool> {true, false, true, false}));
    EXPECT_EQ(player->atomToNumber(native(2102, 110, object, {}), true), -1);
}

TEST_F(CameraPlayerTest, AVideoObjectThatGoesLetsTheCameraGo)
{
    const ScriptAtom cam = camera();
    attach(cam);
    coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_EQ(core()->users, 1);
    // The movie goes with its nodes and timelines; the cameras' next tick
    // finds the display gone and stops using the camera.
    player->unloadAll(false);
    ASSERT_NE(player->existingCameras(), nullptr);
    cameras->step(player.get(), 0, 67);
    EXPECT_FALSE(player->existingCameras()->tickAll()) << "nothing left to draw into";
    EXPECT_EQ(core()->users, 0);
    EXPECT_FALSE(core()->capturing);
}

TEST_F(CameraPlayerTest, AMovieOfAnotherDomainGetsAnotherObjectOnTheSameCamera)
{
    const ScriptAtom ours = camera();
    SecurityContext* other = player->securityContextTable().contextForUrl("http://two.test/other.swf", version());
    ASSERT_NE(other, nullptr);
    // Row 2102's getCamera as the other movie's code runs it.
    ClassicNativeHandler row = nullptr;
    for (const ClassicNativeEntry& entry : classicNativeTable())
        row = entry.classId == 2102 ? entry.handler : row;
    ASSERT_NE(row, nullptr);
    NativeCallInfo record {};
    record.player = player.get();
    record.result = ScriptAtom::undefined();
    record.thisAtom = ScriptAtom::undefined();
    record.methodIndex = 200;
    player->setActiveSecurityContext(other);
    row(&record);
    player->setActiveSecurityContext(own);
    const ScriptAtom theirs = record.result;
    ASSERT_TRUE(theirs.isObject());
    EXPECT_NE(theirs.objectValue(), ours.objectValue());
    EXPECT_EQ(camera().objectValue(), ours.objectValue()) << "our domain again: our object";
    CorePlayerCameras* cameras = SyntheticCameraSource::camerasOf(player.get());
    auto* a = static_cast<CameraInstance*>(cameras->videoSourceFor(ours));
    auto* b = static_cast<CameraInstance*>(cameras->videoSourceFor(theirs));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->coreCamera(), b->coreCamera());
    // A setting made through one is the camera's.
    native(2102, 2, theirs.objectValue(), {i(7)});
    EXPECT_EQ(player->atomToNumber(native(2102, 101, ours.objectValue(), {}), true), 7);
    // Their object shown, then ours instead: the camera runs throughout for
    // one user at a time, and stops when nobody shows it.
    attach(theirs);
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(core()->users, 1);
    EXPECT_EQ(b->displayCount(), 1);
    attach(ours);
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(b->displayCount(), 0);
    EXPECT_EQ(a->displayCount(), 1);
    EXPECT_EQ(core()->users, 1);
    EXPECT_TRUE(core()->capturing);
    attach(ScriptAtom::undefined());
    EXPECT_EQ(core()->users, 0);
}

TEST_F(CameraPlayerTest, AttachKeepsTheCameraForOtherObjectsAndLetsGoForOtherValues)
{
    const ScriptAtom cam = camera();
    ScriptObject* plain = newObject();
    ScriptObject* stream = newObject();
    stream->setKind(kClassicNetStreamKind);
    const struct {
        const char* what;
        ScriptAtom value;
        bool keeps;
    } rows[] = {
        {"a plain object", ScriptAtom::object(plain), true},
        {"a NetStream object", ScriptAtom::object(stream), true},
        {"a Video object", ScriptAtom::object(videoObject), true},
        {"undefined", ScriptAtom::undefined(), false},
        {"null", ScriptAtom::null(), false},
        {"a number", i(2102), false},
        {"a string", str("Camera"), false},
        {"a boolean", ScriptAtom::boolean(true), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        attach(cam);
        coreplayer_test::tickOneFrame(player.get(), clock);
        ASSERT_EQ(core()->users, 1);
        attach(row.value);
        coreplayer_test::tickOneFrame(player.get(), clock);
        EXPECT_EQ(core()->users, row.keeps ? 1 : 0);
        EXPECT_EQ(video->thread.value()->m_videoSource != nullptr, row.keeps);
    }
    // Without an argument nothing changes.
    attach(cam);
    native(667, 1, videoObject, {});
    EXPECT_NE(video->thread.value()->m_videoSource, nullptr);
}

}  // namespace camera_player_test
