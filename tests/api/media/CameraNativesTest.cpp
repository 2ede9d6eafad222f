// Camera as content sees it, over the synthetic camera: the static members
// with and without devices, every accessor of an unbound camera and of a
// bound one, the core's clamps read back, two script objects on one core
// camera, the measured frame rate in whole tenths, the index text, the
// rescan, and settings changed while frames are painted on another thread.
#include "tests/api/media/CaptureFixture.h"
#include "tests/support/camera/SyntheticCamera.h"

#include "api/media/CameraObject.h"
#include "player/core/CorePlayer.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace tolvane {
namespace camera_natives_test {

using camera_test::SyntheticCameraManager;
using camera_test::SyntheticDevice;

class CameraNativesTest : public CaptureFixture {
protected:
    void SetUp() override
    {
        CaptureFixture::SetUp();
        if (HasFatalFailure())
            return;
        cameraClass = apiClassNamed("zinth.media.Camera");
        ASSERT_NE(cameraClass, nullptr);
    }
    void TearDown() override
    {
        cameras.reset();
        CaptureFixture::TearDown();
    }
    void withDevices(std::vector<SyntheticDevice> devices)
    {
        cameras = std::make_unique<SyntheticCameraManager>(player.get(), std::move(devices));
    }
    CameraObject* getCamera(Atom name = kUndefinedAtom, PlayerCodeContext* context = nullptr)
    {
        Atom made = kUndefinedAtom;
        asContent(
            [&] {
                made = name == kUndefinedAtom ? call(cameraClass, "getCamera") : call(cameraClass, "getCamera", {name});
            },
            context);
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        return dynamic_cast<CameraObject*>(objectOf(made));
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        auto* array = dynamic_cast<ArrayObject*>(objectOf(contentRead(cameraClass, "names")));
        for (uint32_t i = 0; array && i < array->getLength(); ++i)
            out.push_back(printed(array->getUintProperty(i)));
        return out;
    }

    ClassClosure* cameraClass = nullptr;
    std::unique_ptr<SyntheticCameraManager> cameras;
};

const SyntheticDevice kFront{"Front camera", "0"};
const SyntheticDevice kBack{"Back camera", "1"};

TEST_F(CameraNativesTest, StaticMembersFollowTheDeviceList)
{
    // No manager at all: no camera and no list.
    EXPECT_EQ(getCamera(), nullptr);
    EXPECT_EQ(contentRead(cameraClass, "names"), kNullObjectAtom);
    withDevices({});
    EXPECT_EQ(getCamera(), nullptr);
    EXPECT_TRUE(names().empty());
    cameras->devices() = {kFront, kBack};
    EXPECT_EQ(names(), (std::vector<std::string>{"Front camera", "Back camera"}));
    // The default camera without a name; the named one; a missing name.
    CameraObject* first = getCamera();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(printed(contentRead(first, "name")), "Front camera");
    CameraObject* back = getCamera(str("Back camera"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(number(contentRead(back, "index")), 1);
    EXPECT_EQ(getCamera(str("Side camera")), nullptr);
    EXPECT_EQ(contentRead(cameraClass, "isSupported"), kTrueAtom);
}

TEST_F(CameraNativesTest, EveryAccessorOfAnUnboundCameraAnswersNothingAndSettersChangeNothing)
{
    withDevices({kFront});
    // Constructed by content instead of getCamera: never bound.
    auto* loose = dynamic_cast<CameraObject*>(constructNamed("zinth.media.Camera", {}));
    ASSERT_NE(loose, nullptr);
    CameraObject* bound = getCamera();
    ASSERT_NE(bound, nullptr);
    contentCall(loose, "setMode", {integer(640), integer(480), num(30)});
    contentCall(loose, "setQuality", {integer(1000), integer(90)});
    contentCall(loose, "setKeyFrameInterval", {integer(3)});
    contentCall(loose, "setLoopback", {kTrueAtom});
    contentCall(loose, "setMotionLevel", {integer(7), integer(9)});
    const struct {
        const char* name;
        double none;
        double bound;
    } rows[] = {{"width", 0, 160},         {"height", 0, 120},          {"fps", 0, 15},
                {"currentFPS", 0, 0},      {"bandwidth", 0, 16384},     {"quality", 0, 0},
                {"motionLevel", 0, 50},    {"motionTimeout", 0, 2000},  {"keyFrameInterval", 0, 15},
                {"activityLevel", 0, -1},  {"index", 0, 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(number(contentRead(loose, row.name)), row.none) << row.name;
        EXPECT_EQ(number(contentRead(bound, row.name)), row.bound) << row.name;
    }
    EXPECT_EQ(contentRead(loose, "loopback"), kFalseAtom);
    EXPECT_EQ(contentRead(bound, "loopback"), kFalseAtom);
    EXPECT_EQ(contentRead(loose, "muted"), kFalseAtom);
    EXPECT_EQ(contentRead(bound, "muted"), kFalseAtom);
    EXPECT_EQ(contentRead(loose, "name"), kNullStringAtom);
    // The unbound setters never reached the instance.
    EXPECT_EQ(cameras->instance(0)->settings().keyFrameInterval, 15);
}

TEST_F(CameraNativesTest, SettersReadBackTheCoresClampedValues)
{
    withDevices({kFront});
    CameraObject* camera = getCamera();
    ASSERT_NE(camera, nullptr);
    const struct {
        const char* method;
        std::vector<Atom> args;
        const char* getter;
        double expected;
    } rows[] = {
        {"setKeyFrameInterval", {integer(100)}, "keyFrameInterval", 48},
        {"setKeyFrameInterval", {integer(0)}, "keyFrameInterval", 1},
        {"setKeyFrameInterval", {integer(20)}, "keyFrameInterval", 20},
        {"setMotionLevel", {integer(150), integer(-1)}, "motionLevel", 100},
        {"setMotionLevel", {integer(150), integer(-1)}, "motionTimeout", 2000},
        {"setMotionLevel", {integer(-3), integer(-7)}, "motionLevel", 0},
        {"setMotionLevel", {integer(20), integer(-7)}, "motionTimeout", 0},
        {"setMotionLevel", {integer(20), num(2147483647)}, "motionTimeout", 0},
        {"setMotionLevel", {integer(20)}, "motionTimeout", 2000},
        {"setQuality", {integer(-5), integer(0)}, "bandwidth", 16384},  // both off: nothing stored
        {"setQuality", {integer(-5), integer(120)}, "bandwidth", 0},
        {"setQuality", {integer(-5), integer(120)}, "quality", 100},
        {"setQuality", {integer(8000), integer(0)}, "bandwidth", 8000},
        {"setMode", {integer(640), integer(480), num(29.6)}, "width", 640},
        {"setMode", {integer(640), integer(480), num(29.6)}, "fps", 30},
        {"setMode", {integer(-10), integer(0), num(-4)}, "width", 160},
        {"setMode", {integer(-10), integer(0), num(-4)}, "fps", 0},
        {"setLoopback", {kTrueAtom}, "loopback", 1},
        {"setLoopback", {}, "loopback", 0},
    };
    for (const auto& row : rows) {
        asContent([&] {
            const Atom function = toplevel->getPublicProperty(camera, row.method);
            std::vector<Atom> argv{camera->toAtom()};
            argv.insert(argv.end(), row.args.begin(), row.args.end());
            lastError = raised([&] { atomToObject(function)->call(int32_t(row.args.size()), argv.data()); });
        });
        EXPECT_FALSE(lastError.raised) << row.method;
        EXPECT_EQ(number(contentRead(camera, row.getter)), row.expected) << row.method << " -> " << row.getter;
    }
    // setCursor changes nothing.
    const CameraSettings before = cameras->instance(0)->settings();
    contentCall(camera, "setCursor", {kTrueAtom});
    EXPECT_EQ(cameras->instance(0)->settings().width, before.width);
    EXPECT_EQ(cameras->instance(0)->settings().loopback, before.loopback);
}

TEST_F(CameraNativesTest, TwoCallsGiveTwoObjectsOnOneCoreCamera)
{
    withDevices({kFront});
    CameraObject* first = getCamera();
    CameraObject* second = getCamera();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->coreCamera(), second->coreCamera());
    EXPECT_EQ(cameras->instanceCount(), 1u);
    // The instance's weak reference names the newest object.
    EXPECT_EQ(cameras->instance(0)->scriptObjectReferent(), second);
    contentCall(first, "setKeyFrameInterval", {integer(9)});
    EXPECT_EQ(number(contentRead(second, "keyFrameInterval")), 9);
    // Content of another security context gets an instance of its own.
    m_contexts.other = codeContextOf("http://other.example/movie.swf");
    CameraObject* other = getCamera(kUndefinedAtom, m_contexts.other);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->coreCamera(), first->coreCamera());
    EXPECT_EQ(cameras->instanceCount(), 2u);
    Atom seen = kUndefinedAtom;
    asContent([&] { seen = read(other, "keyFrameInterval"); }, m_contexts.other);
    EXPECT_EQ(number(seen), 15);
    // Read by the first content, the other origin's camera is not found.
    EXPECT_EQ(number(contentRead(other, "keyFrameInterval")), 0);
}

TEST_F(CameraNativesTest, IndexParsesTheDeviceIndexTextAndFallsBackToZero)
{
    const struct {
        const char* text;
        double expected;
    } rows[] = {{"7", 7}, {"12", 12}, {"-3", -3}, {"usb-2", 0}, {"3x", 0}, {"", 0}, {"99999999999", 0}};
    for (const auto& row : rows) {
        cameras.reset();
        withDevices({{"Camera", row.text}});
        CameraObject* camera = getCamera();
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(number(contentRead(camera, "index")), row.expected) << row.text;
    }
}

TEST_F(CameraNativesTest, CurrentFpsIsTheMeasuredRateInWholeTenthsTowardZero)
{
    withDevices({kFront});
    CameraObject* camera = getCamera();
    ASSERT_NE(camera, nullptr);
    auto* instance = cameras->instance(0);
    // Frames 70 ms apart: 14.2857... frames a second.
    for (int64_t t = 0; t <= 980; t += 70)
        instance->tick(t);
    const double measured = instance->measuredFrameRate();
    ASSERT_GT(measured, 14);
    EXPECT_EQ(number(contentRead(camera, "currentFPS")), std::trunc(measured * 10) / 10);
    EXPECT_NE(number(contentRead(camera, "currentFPS")), measured);
    instance->setActivity(37);
    EXPECT_EQ(number(contentRead(camera, "activityLevel")), 37);
}

TEST_F(CameraNativesTest, ScanHardwareRescansTheCameras)
{
    withDevices({kFront});
    const Atom scan = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                        core->internConstantCString("zinth.media.scanHardware"));
    ASSERT_TRUE(isNonNullObject(scan));
    Atom argv[] = {kNullObjectAtom};
    asContent([&] { lastError = raised([&] { atomToObject(scan)->call(0, argv); }); });
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_EQ(cameras->rescans, 1);
}

TEST_F(CameraNativesTest, RunningWithoutCodeRaisesSecurityError2000)
{
    withDevices({kFront});
    CameraObject* camera = getCamera();
    ASSERT_NE(camera, nullptr);
    const Raised r = raised([&] { camera->get_width(); });
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.className, "SecurityError");
    EXPECT_EQ(r.id, 2000);
}

TEST_F(CameraNativesTest, SettingsChangeEveryMillisecondWhileFramesArePainted)
{
    withDevices({kFront});
    CameraObject* camera = getCamera();
    ASSERT_NE(camera, nullptr);
    auto* instance = cameras->instance(0);
    std::atomic<bool> stop{false};
    std::thread capture([&] {
        int64_t t = 0;
        while (!stop.load()) {
            instance->tick(t++);
            (void)instance->measuredFrameRate();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < 300; ++i) {
        const int32_t w = (i % 2) ? 320 : 640;
        contentCall(camera, "setMode", {integer(w), integer(w * 3 / 4), num(30)});
        contentCall(camera, "setKeyFrameInterval", {integer(i % 60)});
        EXPECT_EQ(number(contentRead(camera, "width")), w);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    capture.join();
    EXPECT_GT(instance->frameNumber(), 0u);
    const CameraSettings last = instance->settings();
    EXPECT_EQ(instance->lastFrame().size(), size_t(last.width) * size_t(last.height));
}

}  // namespace camera_natives_test
}  // namespace tolvane
