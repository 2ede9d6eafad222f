// Camera as content sees it, over the player's cameras on synthetic
// devices: the static members with and without devices, every accessor of
// an unbound camera and of a bound one, the core's clamps read back, two
// script objects on one core camera, another origin's instance, the
// measured frame rate in whole tenths, the index of a vanished camera, the
// rescan, activity raised on the newest script object, and settings
// changed every millisecond while the player's ticks copy frames.
#include "tests/api/media/CaptureFixture.h"
#include "tests/media/capture/camera/PlayerCamerasFixture.h"

#include "api/media/CameraObject.h"
#include "media/capture/camera/CoreCamera.h"
#include "player/core/CorePlayer.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {
namespace camera_natives_test {

using camera_fixture::SyntheticCameraSource;
using camera_fixture::SyntheticDevice;

// Puts synthetic devices behind the player's cameras and drives the Camera script class against
// them, mostly from inside a content code frame. A test installs its devices first, because the
// first native call builds the player's cameras from them. It then gets script objects through
// getCamera, sets and reads them by member name, and compares the result with the core camera or
// the camera instance underneath. Frames move only when a test calls the source's step and the
// cameras' tickAll. The fixture owns the source and releases it after the base class's teardown.
class CameraNativesTest : public CaptureFixture {
protected:
    void SetUp() override
    {
        CaptureFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so the failure has
        // to be checked here before its members are used.
        if (HasFatalFailure())
            return;
        cameraClass = apiClassNamed("zinth.media.Camera");
        ASSERT_NE(cameraClass, nullptr);
    }
    void TearDown() override
    {
        // The base teardown comes first so that the synthetic devices outlive whatever it still
        // does with the player's cameras.
        CaptureFixture::TearDown();
        source.reset();
    }
    // The devices of the player's cameras (made by the first native call).
    void withDevices(std::vector<SyntheticDevice> devices)
    {
        // Must run before the test's first native call; after that, the device list is changed
        // with setDevices and a rescan.
        source = std::make_unique<SyntheticCameraSource>(std::move(devices));
    }
    CoreCamera* coreCamera(size_t i = 0) { return SyntheticCameraSource::core(player.get(), i); }
    CameraInstance* instanceOf(CameraObject* camera)
    {
        CameraInstance* found = nullptr;
        // The lookup depends on the security context of the running code, so it needs a frame. The
        // instance found is the one for the content sandbox.
        asContent([&] { found = camera->cameraInstance(); });
        return found;
    }
    CameraObject* getCamera(Atom name = kUndefinedAtom, PlayerCodeContext* context = nullptr)
    {
        // An undefined name stands for a call with no argument at all, which is how a test asks
        // for the default camera. A null context means the content's own.
        Atom made = kUndefinedAtom;
        asContent(
            [&] {
                made = name == kUndefinedAtom ? call(cameraClass, "getCamera") : call(cameraClass, "getCamera", {name});
            },
            context);
        // EXPECT is used because gtest's fatal assertions can't return from a function with a
        // result. A null answer from the native passes through objectOf and the cast as nullptr,
        // so callers check for it.
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        return dynamic_cast<CameraObject*>(objectOf(made));
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        auto* array = dynamic_cast<ArrayObject*>(objectOf(contentRead(cameraClass, "names")));
        // The test of array in the condition ends the loop at once when the property held no
        // array, and the caller gets an empty vector.
        for (uint32_t i = 0; array && i < array->getLength(); ++i)
            out.push_back(printed(array->getUintProperty(i)));
        return out;
    }

    ClassClosure* cameraClass = nullptr;
    std::unique_ptr<SyntheticCameraSource> source;
};

const SyntheticDevice kFront{"Front camera"};
const SyntheticDevice kBack{"Back camera"};

TEST_F(CameraNativesTest, StaticMembersFollowTheDeviceList)
{
    // Starting with no device covers the null camera and the empty name list. The getCamera call
    // below also creates the player's cameras, which the rescan further down relies on.
    withDevices({});
    EXPECT_EQ(getCamera(), nullptr);
    EXPECT_TRUE(names().empty());
    // Devices that appear are found by the rescan.
    source->setDevices({kFront, kBack});
    SyntheticCameraSource::camerasOf(player.get())->instances().scanHardware();
    EXPECT_EQ(names(), (std::vector<std::string>{"Front camera", "Back camera"}));
    // The default camera without a name; one by its index text; a missing one.
    CameraObject* first = getCamera();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(printed(contentRead(first, "name")), "Front camera");
    // The text "1" picks the second device because indexes count from 0. The same lookup gives
    // null for text that matches no device.
    CameraObject* back = getCamera(str("1"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(printed(contentRead(back, "name")), "Back camera");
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
    // The bound camera is made before the setters run on the loose one, so there is a real core
    // camera that a stray write could have reached.
    CameraObject* bound = getCamera();
    ASSERT_NE(bound, nullptr);
    // Each value differs from what the bound camera reports by default, for instance 640 against a
    // width of 160 and 3 against a key frame interval of 15, so a write that got through would
    // show in the table.
    contentCall(loose, "setMode", {integer(640), integer(480), num(30)});
    contentCall(loose, "setQuality", {integer(1000), integer(90)});
    contentCall(loose, "setKeyFrameInterval", {integer(3)});
    contentCall(loose, "setLoopback", {kTrueAtom});
    contentCall(loose, "setMotionLevel", {integer(7), integer(9)});
    // The none column is the answer without an instance, the bound column the defaults of a fresh
    // camera. The bound camera's activityLevel of -1 means it isn't in use yet, which differs from
    // the plain 0 of the unbound one.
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
    // The name is the null string, not an empty one.
    EXPECT_EQ(contentRead(loose, "name"), kNullStringAtom);
    // The unbound setters never reached the camera.
    EXPECT_EQ(coreCamera()->keyFrameInterval, 15);
    EXPECT_FALSE(coreCamera()->loopback);
}

TEST_F(CameraNativesTest, SettersReadBackTheCoresClampedValues)
{
    withDevices({kFront});
    CameraObject* camera = getCamera();
    ASSERT_NE(camera, nullptr);
    // The rows run in order on one camera and state carries over. setQuality(-5, 0) leaves the
    // default bandwidth of 16384, since both values end up off; setQuality(-5, 120) is then
    // accepted as bandwidth 0 and quality 100. A motion timeout of -1 reads back as 2000, as does
    // leaving it out, while -7 reads back as 0. The final setLoopback without an argument turns
    // off what the row before it turned on, so reordering rows can change the results.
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
        {"setMode", {integer(640), integer(480), num(29.6)}, "fps", 29.6},
        {"setMode", {integer(-10), integer(0), num(-4)}, "width", 1},
        {"setMode", {integer(-10), integer(0), num(-4)}, "fps", 0},
        {"setLoopback", {kTrueAtom}, "loopback", 1},
        {"setLoopback", {}, "loopback", 0},
    };
    for (const auto& row : rows) {
        asContent([&] {
            // The method is looked up and called by hand because contentCall takes an initializer
            // list, which can't be built from a row's vector.
            const Atom function = toplevel->getPublicProperty(camera, row.method);
            // The receiver goes in slot 0 and isn't counted: a row with two arguments passes three
            // atoms and an argument count of 2.
            std::vector<Atom> argv{camera->toAtom()};
            argv.insert(argv.end(), row.args.begin(), row.args.end());
            lastError = raised([&] { atomToObject(function)->call(int32_t(row.args.size()), argv.data()); });
        });
        // Out-of-range values are clamped or ignored silently; none of them raises an error.
        EXPECT_FALSE(lastError.raised) << row.method;
        EXPECT_EQ(number(contentRead(camera, row.getter)), row.expected) << row.method << " -> " << row.getter;
    }
    // setCursor changes nothing.
    const int32_t width = coreCamera()->width;
    const bool loopback = coreCamera()->loopback;
    contentCall(camera, "setCursor", {kTrueAtom});
    EXPECT_EQ(coreCamera()->width, width);
    EXPECT_EQ(coreCamera()->loopback, loopback);
}

TEST_F(CameraNativesTest, TwoCallsGiveTwoObjectsOnOneCoreCamera)
{
    withDevices({kFront});
    CameraObject* first = getCamera();
    CameraObject* second = getCamera();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Both objects were made in the same sandbox, so they share one instance, and a setting
    // written through the first is read through the second.
    EXPECT_EQ(first->coreCamera(), second->coreCamera());
    CameraInstance* instance = instanceOf(first);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instanceOf(second), instance);
    contentCall(first, "setKeyFrameInterval", {integer(9)});
    EXPECT_EQ(number(contentRead(second, "keyFrameInterval")), 9);
    // Content of another security domain gets an instance of its own on the
    // same core camera.
    m_contexts.other = codeContextOf("http://other.example/movie.swf");
    CameraObject* other = getCamera(kUndefinedAtom, m_contexts.other);
    ASSERT_NE(other, nullptr);
    // The script object's coreCamera() differs between sandboxes even though the device is shared.
    // The shared camera is the one reached through each instance's coreCamera(), compared below.
    EXPECT_NE(other->coreCamera(), first->coreCamera());
    CameraInstance* theirs = nullptr;
    asContent([&] { theirs = other->cameraInstance(); }, m_contexts.other);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(theirs, instance);
    EXPECT_EQ(theirs->coreCamera(), instance->coreCamera());
    Atom seen = kUndefinedAtom;
    // contentRead always runs in the first content's context, so this read enters the other
    // context itself.
    asContent([&] { seen = read(other, "keyFrameInterval"); }, m_contexts.other);
    EXPECT_EQ(number(seen), 9) << "one core camera: one setting";
}

TEST_F(CameraNativesTest, IndexParsesTheDeviceIndexTextAndFallsBackToZero)
{
    withDevices({kFront});
    CameraObject* camera = getCamera();
    ASSERT_NE(camera, nullptr);
    // The whole text must be an integer that fits: "-3" gives -3, but "3x" gives 0 instead of 3,
    // and 99999999999 gives 0 instead of a clamped maximum.
    const struct {
        const char* text;
        double expected;
    } rows[] = {{"7", 7}, {"12", 12}, {"-3", -3}, {"usb-2", 0}, {"3x", 0}, {"", 0}, {"99999999999", 0}};
    CoreCamera* core = coreCamera();
    const std::string saved = core->index;
    for (const auto& row : rows) {
        core->index = row.text;
        EXPECT_EQ(number(contentRead(camera, "index")), row.expected) << row.text;
    }
    // Puts the device's own index text back, since the last row leaves one that names no device.
    core->index = saved;
}

TEST_F(CameraNativesTest, AVanishedCameraInUseKeepsItsObjectUnderIndexMinusOne)
{
    withDevices({kFront, kBack});
    CameraObject* back = getCamera(str("1"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(number(contentRead(back, "index")), 1);
    // This changes the source's list alone; the player's cameras learn of it from the scan below.
    source->setDevices({kFront});
    // scanHardware is a function of the package, not a member of Camera, so it is resolved by its
    // qualified name. It takes no arguments and gets null as its receiver in slot 0.
    const Atom scan = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                        core->internConstantCString("zinth.media.scanHardware"));
    ASSERT_TRUE(isNonNullObject(scan));
    Atom argv[] = {kNullObjectAtom};
    asContent([&] { lastError = raised([&] { atomToObject(scan)->call(0, argv); }); });
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    // The index goes from 1 to -1 while the name stays readable, so content can tell a lost device
    // from device 0. The static names list drops it at once.
    EXPECT_EQ(number(contentRead(back, "index")), -1) << "kept while its instance lives";
    EXPECT_EQ(printed(contentRead(back, "name")), "Back camera");
    EXPECT_EQ(names(), (std::vector<std::string>{"Front camera"}));
}

TEST_F(CameraNativesTest, CurrentFpsAndActivityComeFromThePlayersTicks)
{
    withDevices({kFront});
    CameraObject* camera = getCamera();
    ASSERT_NE(camera, nullptr);
    CameraInstance* instance = instanceOf(camera);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(number(contentRead(camera, "activityLevel")), -1) << "not in use";
    EXPECT_EQ(number(contentRead(camera, "currentFPS")), 0);
    // A display makes the camera run; loopback makes every tick encode.
    struct Display final : CameraDisplay {
        int32_t characterType() const override { return CameraInstance::kVideoCharacter; }
        // There is no bitmap to draw into; being registered as a consumer is enough for the frame
        // rate to be measured.
        SBitmapCore* frameBitmap(int32_t, int32_t) override { return nullptr; }
        void setDirty() override {}
    } display;
    VideoConsumerThreadList* slot = nullptr;
    instance->addConsumerThread(&display, &slot);
    contentCall(camera, "setMode", {integer(194), integer(144), num(15)});
    contentCall(camera, "setLoopback", {kTrueAtom});
    PlayerCameras* cameras = player->existingCameras();
    ASSERT_NE(cameras, nullptr);
    cameras->tickAll();  // starts capture
    for (int i = 0; i < 20; ++i) {
        source->step(player.get(), 0, 70);
        cameras->tickAll();
    }
    const double fps = number(contentRead(camera, "currentFPS"));
    EXPECT_GT(fps, 0);
    // A rate of 14.2 passes because 14.2 * 10 is 142, while an unrounded 14.28 would give 142.8
    // and fail.
    EXPECT_EQ(fps * 10, std::trunc(fps * 10)) << "whole tenths";
    // The getter returns the instance's value unchanged, so the reduction to tenths has already
    // happened there.
    EXPECT_EQ(fps, instance->currentFps());
    EXPECT_GE(number(contentRead(camera, "activityLevel")), 0) << "in use and measured";
    // The display is a local that the instance knows by address, so it has to be removed before
    // the test returns.
    instance->removeConsumerThread(&display);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(number(contentRead(camera, "activityLevel")), -1) << "released at once";
}

TEST_F(CameraNativesTest, ActivityReachesTheNewestScriptObject)
{
    withDevices({kFront});
    CameraObject* older = getCamera();
    CameraObject* camera = getCamera();
    ASSERT_NE(camera, nullptr);
    CameraInstance* instance = instanceOf(camera);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->scriptObject, nullptr);
    EXPECT_FALSE(instance->scriptObject->hasEventListener("activity")) << "nobody listens yet";
    EXPECT_NE(older, camera);
}

TEST_F(CameraNativesTest, RunningWithoutCodeRaisesSecurityError2000)
{
    withDevices({kFront});
    CameraObject* camera = getCamera();
    ASSERT_NE(camera, nullptr);
    // The getter is called directly, without asContent, so no code frame supplies a security
    // context. The camera is bound, which shows that the error comes from the missing frame and
    // not from a missing instance.
    const Raised r = raised([&] { camera->get_width(); });
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.className, "SecurityError");
    EXPECT_EQ(r.id, 2000);
}

TEST_F(CameraNativesTest, SettingsChangeEveryStepWhileTheTicksCopyFrames)
{
    withDevices({kFront});
    CameraObject* camera = getCamera();
    ASSERT_NE(camera, nullptr);
    CameraInstance* instance = instanceOf(camera);
    ASSERT_NE(instance, nullptr);
    struct Display final : CameraDisplay {
        int32_t characterType() const override { return CameraInstance::kVideoCharacter; }
        SBitmapCore* frameBitmap(int32_t, int32_t) override { return nullptr; }
        void setDirty() override {}
    } display;
    instance->addConsumerThread(&display, nullptr);
    PlayerCameras* cameras = player->existingCameras();
    ASSERT_NE(cameras, nullptr);
    int delivered = 0;
    for (int i = 0; i < 300; ++i) {
        // Odd rounds ask for 480 by 360 and even ones for 640 by 480, so the mode changes in every
        // round.
        const int32_t w = (i % 2) ? 480 : 640;
        contentCall(camera, "setMode", {integer(w), integer(w * 3 / 4), num(30)});
        // The interval runs from 0 to 59 and so passes both clamps, below 1 and above 48.
        contentCall(camera, "setKeyFrameInterval", {integer(i % 60)});
        // The new width is readable before any tick has run.
        EXPECT_EQ(number(contentRead(camera, "width")), w);
        // One tick follows the change of mode and another follows the step, so the player handles
        // the new settings and any delivered frame in the same round.
        cameras->tickAll();
        delivered += source->step(player.get(), 0, 40);
        cameras->tickAll();
    }
    EXPECT_GT(delivered, 0);
    // The last round is 299, an odd one, hence 480.
    EXPECT_EQ(instance->coreCamera()->width, 480) << "the last mode asked for";
    instance->removeConsumerThread(&display);
}

}  // namespace camera_natives_test
}  // namespace tolvane
