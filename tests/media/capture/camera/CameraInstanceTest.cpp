// Camera instances over synthetic cameras on a virtual clock, reached as the
// scripts reach them (the classic natives): one object per camera, security
// domain and way of asking; the default camera's choice and its saved name;
// the names list; ticks that use the camera while it has displays, draw the
// newest frame and release at once when the last display goes; activity on
// a moving and a still pattern; streams that cannot take frames; and every
// native id against a table of hostile arguments.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/capture/camera/CameraInstanceManager.h"
#include "media/capture/camera/CoreCamera.h"
#include "media/capture/camera/PlatformCamera.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"
#include "player/classic/model/ScriptVariable.h"
#include "tests/media/capture/camera/CameraFixture.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"

namespace camera_instance_test {

using camera_fixture::CameraRig;
using camera_fixture::DeviceSpec;

// Player services whose answers are plain fields, so a test can change access, script version or
// settings between two ticks.
class FakeServices final : public CameraPlayerServices {
public:
    explicit FakeServices(camera_fixture::VirtualClock* clock) : clock(clock) {}
    bool cameraAccessDenied(ScriptObject*) override { return denied; }
    bool rootRunsActionScript3() override { return actionScript3; }
    // operator[] adds an empty entry for a name not yet set, so an unset setting reads as an empty
    // string.
    std::string stringSetting(const char* name) override { return settings[name]; }
    void setSetting(const char* name, const std::string& value) override
    {
        settings[name] = value;
        ++writes;
    }
    // Reads the same virtual clock the cameras run on, cut to 32 bits, so activity timeouts pass
    // only when a test advances time.
    uint32_t elapsedMs() override { return static_cast<uint32_t>(clock->ms.load()); }
    // Domains are compared by address, which is why the fixture keeps two separate context
    // objects.
    bool sameSecurityDomain(SecurityContext* a, SecurityContext* b) override { return a == b; }
    VideoPlayerServices* videoPlayer() override { return nullptr; }

    // Borrowed, not owned. It must point at a living clock whenever the manager may ask for the
    // time.
    camera_fixture::VirtualClock* clock;
    bool denied = false;
    bool actionScript3 = false;
    std::map<std::string, std::string> settings;
    int writes = 0;
};

class FakeDisplay final : public CameraDisplay {
public:
    int32_t characterType() const override { return type; }
    SBitmapCore* frameBitmap(int32_t width, int32_t height) override
    {
        // The bitmap is kept while the size stays the same and replaced when it changes, so its
        // m_width and m_height tell a test the size of the last frame requested.
        if (!bitmap || bitmap->m_width != width || bitmap->m_height != height) {
            bitmap = std::make_unique<SBitmapCore>();
            if (!bitmap->allocatePixels(kArgb32, width, height, nullptr, false, false))
                return nullptr;
        }
        return bitmap.get();
    }
    void setDirty() override { ++dirty; }

    int32_t type = CameraInstance::kVideoCharacter;
    std::unique_ptr<SBitmapCore> bitmap;
    int dirty = 0;
    // The address of this field is handed over with the display, and the instance clears it when
    // the display is removed.
    VideoConsumerThreadList* source = nullptr;
};

// Listens for "activity" alone and keeps the reported states in order, so a test can check both
// their number and their sequence.
class FakeTarget final : public CameraEventTarget {
public:
    bool hasEventListener(const char* type) override { return listening && std::string(type) == "activity"; }
    void dispatchActivityEvent(bool activating) override { events.push_back(activating); }
    bool listening = true;
    std::vector<bool> events;
};

// Publishing and with an id, but never ready: the combination for which a frame counts as dropped.
class FakeStream final : public CameraPublishingStream {
public:
    int32_t publishState() const override { return 1; }
    uint32_t streamId() const override { return 5; }
    bool readyForFrames() const override { return false; }
    void dropFrame() override { ++dropped; }
    int dropped = 0;
};

// A publishing stream that takes frames as told and records them.
class RecordingStream final : public CameraPublishingStream {
public:
    // The arguments are the conditions that decide whether a frame is sent, dropped or merely
    // timed. They stay fixed for the stream's life.
    RecordingStream(int32_t state, uint32_t id, bool ready, bool multicastAlone = false)
        : state(state), id(id), ready(ready), multicastAlone(multicastAlone)
    {
    }
    int32_t publishState() const override { return state; }
    uint32_t streamId() const override { return id; }
    bool readyForFrames() const override { return ready; }
    bool multicastWithoutReceivers() const override { return multicastAlone; }
    void dropFrame() override { ++dropped; }
    bool publishFrame(const VideoCaptureFrame& frame, uint8_t codec) override
    {
        sizes.emplace_back(frame.width, frame.height);
        codecs.push_back(codec);
        // The pixels belong to the camera, so the row is copied, at 4 bytes per pixel. assign
        // replaces the former content, leaving the top row in memory of the latest frame.
        firstRow.assign(frame.pixels, frame.pixels + frame.width * 4);
        // Moving from 1 to 2 marks the single requested frame as taken. The instance acts on that
        // by detaching the stream and setting the state to 0. Streams at 0 are left alone.
        if (singleFrameState == 1)
            singleFrameState = 2;
        return true;
    }
    // Keeps calls that count a frame apart from calls that only move the time on.
    void updatePublishTime(bool countFrame) override { ++(countFrame ? counted : timeOnly); }

    int32_t state;
    uint32_t id;
    bool ready;
    bool multicastAlone;
    int dropped = 0;
    int counted = 0;
    int timeOnly = 0;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    std::vector<uint8_t> codecs;
    std::vector<uint8_t> firstRow;
};

// Joins a classic player, synthetic cameras and a camera manager on one clock. SetUp makes the
// player only, so a test must call makeCameras before it uses call, get or frame.
class CameraInstanceTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        classic = std::make_unique<TestClassicPlayer>(gc);
        classic->rootVersion = 10;
        // The current context decides which domain a script call comes from. Tests switch it to
        // domainB to ask as another movie.
        classic->current = domainA.opaque();
        ScriptObject* global = classic->getGlobalObject(true);
        ASSERT_NE(global, nullptr);
        RCScriptAtom classAtom;
        ScriptObject* classObject = nullptr;
        ScriptObject* prototype = nullptr;
        ASSERT_TRUE(classic->newNativeClass(&classAtom, nullptr, 0, &classObject, &prototype));
        // The class goes onto the global object under its script name before a test asks for a
        // camera.
        global->setVariableByCString("Camera", classAtom.atom(), 0);
    }
    void TearDown() override
    {
        // The manager goes first because it was given raw pointers to both the player and the
        // rig's platform manager. The collector under the player goes last.
        manager.reset();
        rig.reset();
        classic.reset();
        CollectorTest::TearDown();
    }
    // Replaces the rig before the manager, so a test calling this a second time must reset the
    // manager first, or the old one would outlive the rig it points into.
    void makeCameras(std::vector<DeviceSpec> devices = {DeviceSpec {}})
    {
        rig = std::make_unique<CameraRig>(std::move(devices), false);  // the collector test has the heap
        // The clock lives inside the rig, so the services must be pointed at the new one each time
        // a rig is made.
        services.clock = &rig->clock;
        manager = std::make_unique<CameraInstanceManager>(classic.get(), &services, rig->manager.get());
    }
    // Calls a native by id as a script would. The arguments are taken by value because the record
    // points into the vector, which must live until the native returns.
    ScriptAtom call(uintptr_t id, ScriptAtom self, std::vector<ScriptAtom> arguments)
    {
        NativeCallInfo record {};
        record.player = classic.get();
        record.argc = static_cast<uint32_t>(arguments.size());
        record.argv = arguments.data();
        // Set beforehand, so a native that writes no result reads as undefined. The hostile
        // argument test relies on this.
        record.result = ScriptAtom::undefined();
        record.thisAtom = self;
        record.methodIndex = id;
        CameraInstance::callNative(&record);
        return record.result;
    }
    // Id 200 asks for a camera and needs no receiver. Without arguments it means the default
    // camera, with a string the camera of that index.
    ScriptAtom get(std::vector<ScriptAtom> arguments = {}) { return call(200, ScriptAtom::undefined(), arguments); }
    double number(ScriptAtom value) { return classic->atomToNumber(value, true); }
    CameraInstance* instanceOf(ScriptAtom object) { return manager->findCameraInstanceForAtom(object); }
    // Advances the clock by ms, delivers what fell due on camera 0, ticks.
    bool frame(uint64_t ms = 100)
    {
        // The clock moves before the tick, so a frame that falls due in this step is seen by the
        // same tick. The result tells whether a display was updated.
        rig->step(0, ms);
        return manager->tickAll();
    }

    FakeSecurityContext domainA;
    FakeSecurityContext domainB;
    std::unique_ptr<TestClassicPlayer> classic;
    std::unique_ptr<CameraRig> rig;
    // Gives the services a valid clock until makeCameras points them at the rig's.
    camera_fixture::VirtualClock unusedClock;
    FakeServices services {&unusedClock};
    std::unique_ptr<CameraInstanceManager> manager;
};

TEST_F(CameraInstanceTest, ObjectsPerCameraDomainAndWayOfAsking)
{
    makeCameras();
    const ScriptAtom first = get();
    ASSERT_TRUE(first.isObject());
    // Compares object addresses: asking again must find the existing object and not make an equal
    // one.
    EXPECT_EQ(get().objectValue(), first.objectValue()) << "the default camera twice is one object";
    const ScriptAtom byName = get({classic->string("0")});
    ASSERT_TRUE(byName.isObject());
    EXPECT_NE(byName.objectValue(), first.objectValue()) << "camera \"0\" by name is another object";
    classic->current = domainB.opaque();
    const ScriptAtom other = get();
    ASSERT_TRUE(other.isObject());
    EXPECT_NE(other.objectValue(), first.objectValue()) << "another security domain gets another object";
    // The three objects are separate, yet they share one core camera, and with it the capture, the
    // mode and the count of users.
    EXPECT_EQ(instanceOf(other)->coreCamera(), instanceOf(first)->coreCamera());
    EXPECT_EQ(instanceOf(byName)->coreCamera(), instanceOf(first)->coreCamera());
    EXPECT_TRUE(get({classic->string("7")}).isNull()) << "no camera with that index";
    // The classic object is a Camera whose prototype serves the properties.
    EXPECT_EQ(first.objectValue()->kind(), CameraInstance::kClassicObjectKind);
    // 113 reads the name, 114 the index as text and 110 the activity level, which is -1 while the
    // camera is not used.
    EXPECT_EQ(classic->text(call(113, first, {})), rig->camera(0)->name());
    EXPECT_EQ(classic->text(call(114, first, {})), "0");
    EXPECT_EQ(number(call(110, first, {})), -1) << "not in use";
}

TEST_F(CameraInstanceTest, DefaultCameraSkipsCaptureCardDriversAndIsSaved)
{
    struct Case {
        std::vector<std::string> names;
        std::string saved;
        std::string index;
        std::string savedAfter;
    };
    // In the second row both drivers are passed over whatever their letter case, so index 2 is
    // chosen and "Front" saved. In the last row the unknown saved name yields camera 0 but stays
    // saved, so it can match again if that camera returns.
    const Case cases[] = {
        {{"ATI Rage Capture", "USB Cam"}, "", "1", "USB Cam"},
        {{"Generic VfW", "pinnacle AtI", "Front"}, "", "2", "Front"},
        {{"USB Cam", "Front"}, "Front", "1", "Front"},
        {{"ati", "vfw"}, "", "0", ""},
        {{"USB Cam"}, "Gone", "0", "Gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.front() + " saved " + c.saved);
        // The old manager still points into the old rig, which makeCameras is about to destroy.
        manager.reset();
        std::vector<DeviceSpec> devices;
        for (const std::string& name : c.names) {
            DeviceSpec spec;
            spec.name = name;
            devices.push_back(spec);
        }
        // The services outlive each case, so a name saved by the row before would otherwise win in
        // this one.
        services.settings.clear();
        if (!c.saved.empty())
            services.settings["defaultcamera"] = c.saved;
        makeCameras(devices);
        EXPECT_EQ(manager->defaultCameraIndex(), c.index);
        // A setting never written reads as an empty string here, which is what the row with
        // nothing but drivers expects.
        EXPECT_EQ(services.settings["defaultcamera"], c.savedAfter);
        const ScriptAtom camera = get();
        ASSERT_TRUE(camera.isObject());
        // The object handed to the script must stand for the same camera that defaultCameraIndex
        // named.
        EXPECT_EQ(instanceOf(camera)->coreCamera()->index, c.index);
    }
}

TEST_F(CameraInstanceTest, NamesListByIndex)
{
    DeviceSpec a;
    a.name = "Back";
    DeviceSpec b;
    b.name = "Front";
    makeCameras({a, b});
    const ScriptAtom names = call(201, ScriptAtom::undefined(), {});
    ASSERT_TRUE(names.isObject());
    ScriptObject* array = names.objectValue();
    ScriptAtom first;
    ScriptAtom second;
    array->getElement(0, &first);
    array->getElement(1, &second);
    EXPECT_EQ(classic->text(first), "Back");
    EXPECT_EQ(classic->text(second), "Front");
}

TEST_F(CameraInstanceTest, ACameraThatVanishesInUseKeepsItsObjectUnderMinusOne)
{
    DeviceSpec a;
    a.name = "Back";
    DeviceSpec b;
    b.name = "Front";
    DeviceSpec c;
    c.name = "Side";
    makeCameras({a, b, c});
    const ScriptAtom front = get({classic->string("1")});
    ASSERT_TRUE(front.isObject());
    FakeDisplay display;
    // The display and the tick after it put "Front" in use. That is the one difference between it
    // and "Side" when both vanish.
    instanceOf(front)->addConsumerThread(&display, &display.source);
    frame();
    // Only "Back" remains plugged in. The scan has to drop "Side" but keep "Front", whose instance
    // still holds the core camera.
    rig->setDevices({a});
    manager->scanHardware();
    EXPECT_EQ(classic->text(call(114, front, {})), "-1");
    EXPECT_EQ(classic->text(call(113, front, {})), "Front");
    std::vector<std::string> names;
    for (PlatformCamera* camera : rig->manager->cameras())
        names.push_back(camera->name());
    EXPECT_EQ(names, (std::vector<std::string> {"Back", "Front"})) << "the unused vanished camera is gone";
    const ScriptAtom list = call(201, ScriptAtom::undefined(), {});
    ASSERT_TRUE(list.isObject());
    // -1 is not an array position, so the entry is looked up as a named property and not with
    // getElement.
    ScriptVariable* gone = list.objectValue()->findVariableByCString("-1");
    ASSERT_NE(gone, nullptr) << "element -1";
    EXPECT_EQ(classic->text(gone->m_value.atom()), "Front");
    // A tick and a release on the vanished camera must still work, since the script may hold its
    // object for as long as it likes.
    frame();
    instanceOf(front)->removeConsumerThread(&display);
    EXPECT_FALSE(instanceOf(front)->usingCamera);
}

TEST_F(CameraInstanceTest, TicksUseTheCameraWhileADisplayShowsItAndDrawTheNewestFrame)
{
    makeCameras();
    const ScriptAtom object = get();
    CameraInstance* instance = instanceOf(object);
    CoreCamera* core = instance->coreCamera();
    // Native 0 sets the mode: width, height and frames per second.
    call(0, object, {classic->number(194), classic->number(144), classic->number(10)});
    EXPECT_FALSE(frame()) << "no consumer: the camera is not used";
    EXPECT_EQ(core->users, 0);

    FakeDisplay display;
    instance->addConsumerThread(&display, &display.source);
    // This tick starts the capture. The clock has not moved, so no frame is expected from it yet.
    manager->tickAll();
    EXPECT_TRUE(instance->usingCamera);
    EXPECT_EQ(core->users, 1);
    EXPECT_TRUE(core->capturing);
    int updates = 0;
    for (int i = 0; i < 20; ++i)
        updates += frame(100) ? 1 : 0;
    // The margin of five ticks allows for start-up and for pacing that does not fall exactly on
    // the 100 ms steps.
    EXPECT_GE(updates, 15) << "a 10 fps camera on 100 ms ticks updates nearly every tick";
    // One mark per tick that reported an update: the two counts drifting apart would mean a redraw
    // missed or made for nothing.
    EXPECT_EQ(display.dirty, updates);
    ASSERT_TRUE(display.bitmap);
    EXPECT_EQ(display.bitmap->m_width, core->width);
    EXPECT_EQ(display.bitmap->m_height, core->height);
    // Ticking without moving the clock brings no frame, so the same picture must not be drawn
    // twice.
    EXPECT_FALSE(manager->tickAll()) << "no new frame: nothing is drawn again";
    const double fps = number(call(112, object, {}));
    EXPECT_GT(fps, 5);
    EXPECT_LE(fps, 10.5);
    // The rate is cut, not rounded, to tenths: 9.8 passes, while 9.87 would become 9.8 here and
    // fail.
    EXPECT_EQ(fps, std::trunc(fps * 10) / 10) << "one decimal";

    // A node that is not a video node is skipped.
    FakeDisplay notVideo;
    // Any type other than kVideoCharacter will do. The node is a consumer like the first, but it
    // must never be marked for redrawing.
    notVideo.type = 6;
    instance->addConsumerThread(&notVideo, &notVideo.source);
    frame(100);
    EXPECT_EQ(notVideo.dirty, 0);
    instance->removeConsumerThread(&notVideo);
    EXPECT_TRUE(instance->usingCamera);

    // Removing the last display releases the camera in the same call.
    instance->removeConsumerThread(&display);
    // No tick lies between the removal and these checks, so the release has to happen inside
    // removeConsumerThread itself.
    EXPECT_FALSE(instance->usingCamera);
    EXPECT_EQ(core->users, 0);
    EXPECT_EQ(instance->activityLevel, -1);
    EXPECT_EQ(display.source, nullptr) << "the back-reference slot is cleared";
}

TEST_F(CameraInstanceTest, AModeChangeInUseRestartsCaptureAtTheNewSizeInOneTick)
{
    makeCameras();
    const ScriptAtom object = get();
    CameraInstance* instance = instanceOf(object);
    CoreCamera* core = instance->coreCamera();
    FakeDisplay display;
    instance->addConsumerThread(&display, &display.source);
    call(0, object, {classic->number(194), classic->number(144), classic->number(15)});
    for (int i = 0; i < 3; ++i)
        frame(100);
    ASSERT_TRUE(display.bitmap);
    EXPECT_EQ(display.bitmap->m_width, 194);
    call(0, object, {classic->number(640), classic->number(480), classic->number(15)});
    // The stop comes with the call, before any tick, so no frame of the old size can arrive under
    // the new mode.
    EXPECT_FALSE(core->capturing) << "a new mode stops capture";
    frame(100);
    EXPECT_TRUE(instance->usingCamera) << "released and used again in the same tick";
    // Release and renewed use must balance. A missed release would leave 2 users here, and the
    // camera would never stop.
    EXPECT_EQ(core->users, 1);
    EXPECT_TRUE(core->capturing);
    // The restarted capture needs a few steps to deliver. The display's bitmap changes size when
    // the first 640 x 480 frame is drawn.
    for (int i = 0; i < 3; ++i)
        frame(100);
    EXPECT_EQ(display.bitmap->m_width, 640);
    EXPECT_EQ(display.bitmap->m_height, 480);
}

TEST_F(CameraInstanceTest, TwoDomainsShareTheCameraUntilNeitherHasADisplay)
{
    makeCameras();
    CameraInstance* a = instanceOf(get());
    // Same default camera, other domain: b is a second instance on a's core camera.
    classic->current = domainB.opaque();
    CameraInstance* b = instanceOf(get());
    ASSERT_NE(a, b);
    FakeDisplay da;
    FakeDisplay db;
    a->addConsumerThread(&da, &da.source);
    b->addConsumerThread(&db, &db.source);
    frame();
    // Each instance counts as one user of the core camera. Capture goes on at 1 and stops at 0.
    EXPECT_EQ(a->coreCamera()->users, 2);
    a->removeConsumerThread(&da);
    EXPECT_EQ(a->coreCamera()->users, 1);
    EXPECT_TRUE(a->coreCamera()->capturing);
    b->removeConsumerThread(&db);
    EXPECT_EQ(a->coreCamera()->users, 0);
    EXPECT_FALSE(a->coreCamera()->capturing);
}

TEST_F(CameraInstanceTest, ADisplayThatGoesFirstIsDroppedAtTheNextTick)
{
    makeCameras();
    CameraInstance* instance = instanceOf(get());
    auto display = std::make_unique<FakeDisplay>();
    instance->addConsumerThread(display.get(), &display->source);
    frame();
    EXPECT_TRUE(instance->usingCamera);
    // Destroyed without removeConsumerThread, so the instance gets no call to release the camera.
    // The next tick must notice the loss without touching the dead display.
    display.reset();
    frame();
    EXPECT_FALSE(instance->usingCamera) << "the gone display no longer counts";
    EXPECT_EQ(instance->displayCount(), 0);
}

TEST_F(CameraInstanceTest, ActivityFollowsMotionWithTheTimeout)
{
    // With this flag set, activity goes to scriptObject as an event and not to an onActivity
    // handler of the classic object.
    services.actionScript3 = true;
    makeCameras();
    const ScriptAtom object = get();
    CameraInstance* instance = instanceOf(object);
    FakeTarget target;
    instance->scriptObject = &target;
    call(0, object, {classic->number(194), classic->number(144), classic->number(10)});
    // Motion level 20 and a timeout of 500 ms: activity starts at a level of 20 and ends after
    // half a second without it.
    call(3, object, {classic->number(20), classic->number(500)});
    FakeDisplay display;
    instance->addConsumerThread(&display, &display.source);
    rig->input(0)->setMoving(true);
    for (int i = 0; i < 10; ++i)
        frame(100);
    ASSERT_FALSE(target.events.empty()) << "a moving pattern is active; level " << instance->activityLevel;
    EXPECT_TRUE(target.events.front());
    EXPECT_GE(instance->activityLevel, 20);
    const size_t afterMoving = target.events.size();
    EXPECT_EQ(afterMoving, 1u) << "the change is reported once";
    rig->input(0)->setMoving(false);
    // Collects the motion measure and level of every still tick, so a failure shows when the level
    // fell.
    std::string levels;
    // 30 ticks of 100 ms make 3000 ms, well past the timeout of 500, so one inactive report is due
    // and a second would be an error.
    for (int i = 0; i < 30; ++i) {
        frame(100);
        levels += std::to_string(instance->lastMotion) + "/" + std::to_string(instance->activityLevel) + " ";
    }
    ASSERT_EQ(target.events.size(), 2u) << levels << "level " << instance->activityLevel;
    EXPECT_FALSE(target.events.back());
    rig->input(0)->setMoving(true);
    for (int i = 0; i < 10; ++i)
        frame(100);
    ASSERT_EQ(target.events.size(), 3u);
    EXPECT_TRUE(target.events.back());
    // Releasing the camera reports inactivity at once.
    instance->removeConsumerThread(&display);
    ASSERT_EQ(target.events.size(), 4u);
    EXPECT_FALSE(target.events.back());
}

TEST_F(CameraInstanceTest, ClassicMoviesHearOnActivity)
{
    makeCameras();
    const ScriptAtom object = get();
    CameraInstance* instance = instanceOf(object);
    std::vector<bool> heard;
    ScriptObject* handler = classic->newFunction([&](NativeCallInfo& call) {
        // Records true only for a call with exactly one argument that is true, so a call with a
        // wrong argument count shows up as false.
        heard.push_back(call.argc == 1 && classic->atomToBoolean(call.argv[0]));
    });
    ASSERT_NE(handler, nullptr);
    // The handler is looked up on the script's own Camera object, so it is set there as a movie
    // would do it.
    object.objectValue()->setVariableByCString("onActivity", TestClassicPlayer::objectAtom(handler), 0);
    FakeDisplay display;
    instance->addConsumerThread(&display, &display.source);
    for (int i = 0; i < 10; ++i)
        frame(100);
    ASSERT_EQ(heard.size(), 1u) << "level " << instance->activityLevel;
    EXPECT_TRUE(heard.front());
    instance->removeConsumerThread(&display);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FALSE(heard.back());
}

TEST_F(CameraInstanceTest, MotionLevelHundredRaisesNoActivityAndDeniedAccessNothing)
{
    services.actionScript3 = true;
    makeCameras();
    const ScriptAtom object = get();
    CameraInstance* instance = instanceOf(object);
    FakeTarget target;
    instance->scriptObject = &target;
    // 100 is the top of the range and works as a switch for no activity reports, even with the
    // pattern moving.
    call(3, object, {classic->number(100)});
    // Loopback makes the frames go through encoding, which is what measures motion when no
    // activity report needs it.
    call(4, object, {ScriptAtom::boolean(true)});
    FakeDisplay display;
    instance->addConsumerThread(&display, &display.source);
    for (int i = 0; i < 10; ++i)
        frame(100);
    EXPECT_TRUE(target.events.empty());
    EXPECT_GE(instance->activityLevel, 0) << "loopback encodes: the level is still measured";

    services.denied = true;
    // The answer on access is asked for again on ticks, so a denial takes effect on a camera
    // already in use. 111 then reads true.
    frame(100);
    EXPECT_FALSE(instance->usingCamera) << "denied access: no capture";
    EXPECT_TRUE(classic->atomToBoolean(call(111, object, {})));
    EXPECT_TRUE(target.events.empty()) << "and no activity report";
}

TEST_F(CameraInstanceTest, AStreamThatCannotTakeFramesCountsThemDropped)
{
    makeCameras();
    const ScriptAtom object = get();
    CameraInstance* instance = instanceOf(object);
    FakeStream stream;
    // The instance writes itself into this slot when the stream is added and clears it on removal.
    VideoConsumerStreamList* slot = nullptr;
    instance->addConsumerStream(&stream, &slot);
    EXPECT_EQ(slot, instance) << "the stream's pointer to its source";
    int ticks = 0;
    for (int i = 0; i < 10; ++i)
        ticks += frame(100) ? 1 : 0;
    EXPECT_EQ(ticks, 0) << "no display to update";
    // Ten ticks, less the one that starts the capture and one for pacing, leave at least eight
    // frames to drop.
    EXPECT_GE(stream.dropped, 8);
    EXPECT_EQ(instance->activityLevel, -1) << "nothing encodes without a listener or loopback";
    EXPECT_TRUE(instance->usingCamera);
    instance->removeConsumerStream(&stream);
    EXPECT_EQ(slot, nullptr);
    EXPECT_FALSE(instance->usingCamera);
}

TEST_F(CameraInstanceTest, EachPublishingStreamThatCanTakeAFrameGetsIt)
{
    makeCameras();
    const ScriptAtom object = get();
    CameraInstance* instance = instanceOf(object);
    call(0, object, {classic->number(320), classic->number(240), classic->number(10)});
    struct Row {
        const char* name;
        RecordingStream stream;
        int framesSent;  // of the five frames
        int dropped;
        int timeOnly;
    };
    // Publishing alone is not enough. A stream that is not ready counts a drop only once it has an
    // id, so the one with id 0 counts nothing. Multicast without receivers sends no picture but
    // still moves its publish time on, once for each of the five frames.
    Row rows[] = {
        {"ready", RecordingStream(1, 4, true), 5, 0, 0},
        {"another ready, its own frames", RecordingStream(1, 6, true), 5, 0, 0},
        {"not ready", RecordingStream(1, 5, false), 0, 5, 0},
        {"not ready, no id yet", RecordingStream(1, 0, false), 0, 0, 0},
        {"not publishing", RecordingStream(0, 7, false), 0, 0, 0},
        {"multicast nobody receives", RecordingStream(1, 0, false, true), 0, 0, 5},
    };
    // Sized in full at the start, because the instance keeps the address of each slot and growing
    // the vector would move them.
    std::vector<VideoConsumerStreamList*> slots(std::size(rows), nullptr);
    for (size_t k = 0; k < std::size(rows); ++k)
        instance->addConsumerStream(&rows[k].stream, &slots[k]);
    frame(100);  // the first tick starts the capture
    for (int n = 0; n < 5; ++n)
        frame(100);
    CoreCamera* core = instance->coreCamera();
    for (size_t k = 0; k < std::size(rows); ++k) {
        const Row& row = rows[k];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<int>(row.stream.sizes.size()), row.framesSent);
        EXPECT_EQ(row.stream.dropped, row.dropped);
        EXPECT_EQ(row.stream.timeOnly, row.timeOnly);
        for (const auto& size : row.stream.sizes)
            EXPECT_EQ(size, std::make_pair(core->width, core->height));
        for (uint8_t codec : row.stream.codecs)
            EXPECT_EQ(codec, 2);
        EXPECT_EQ(slots[k], instance);
    }
    // The frame the streams took is the camera's own buffer.
    ASSERT_FALSE(rows[0].stream.firstRow.empty());
    // The stream keeps its latest row and the clock has not moved since, so both sides show the
    // same fifth frame.
    EXPECT_TRUE(std::equal(rows[0].stream.firstRow.begin(), rows[0].stream.firstRow.end(), core->frameBuffer));
    // The published frames measure the motion, listener or not.
    EXPECT_GE(instance->activityLevel, 0);
    EXPECT_GE(instance->lastMotion, 0);

    // A stream that asked for one frame gets one and leaves the list.
    RecordingStream single(1, 9, true);
    VideoConsumerStreamList* singleSlot = nullptr;
    // 1 asks for one frame. Taking it moves the state to 2, and the instance then detaches the
    // stream and returns it to 0, so the second tick finds nothing to send it.
    single.singleFrameState = 1;
    instance->addConsumerStream(&single, &singleSlot);
    frame(100);
    frame(100);
    EXPECT_EQ(single.sizes.size(), 1u);
    EXPECT_EQ(single.singleFrameState, 0);
    EXPECT_EQ(singleSlot, nullptr) << "detached after its frame";
    // The five frames from before plus the two just ticked: a stream leaving the list mid-walk
    // must not make its neighbours miss a frame.
    EXPECT_EQ(rows[0].stream.sizes.size(), 7u) << "the others go on";

    // The streams are locals that the instance points to, so they are removed before they go. The
    // last removal releases the camera.
    for (Row& row : rows)
        instance->removeConsumerStream(&row.stream);
    EXPECT_FALSE(instance->usingCamera);
}

TEST_F(CameraInstanceTest, IntegerArgumentsSaturate)
{
    makeCameras();
    const ScriptAtom object = get();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Converting 1e20 or NaN straight to an integer is undefined in C++, so the natives have to
    // clamp first. NaN becomes 0.
    call(0, object, {classic->number(1e20), classic->number(-1e20), classic->number(nan)});
    // 10000 x 1 at 0 fps: the widest crop of the chosen mode, no rate. A
    // request that overflowed would ask for a square.
    EXPECT_EQ(number(call(109, object, {})), 0);
    EXPECT_GT(number(call(107, object, {})), 100 * number(call(108, object, {})));
    call(2, object, {classic->number(1e20)});
    // The key frame interval is held to 1 to 48, so the two extremes land on its ends.
    EXPECT_EQ(number(call(101, object, {})), 48);
    call(2, object, {classic->number(-1e20)});
    EXPECT_EQ(number(call(101, object, {})), 1);
    call(3, object, {classic->number(1e20), classic->number(1e20)});
    EXPECT_EQ(number(call(103, object, {})), 100);
    // The first argument is the bandwidth, the second the quality. The quality stops at 100.
    call(1, object, {classic->number(-1e20), classic->number(1e20)});
    EXPECT_EQ(number(call(105, object, {})), 100);
}

TEST_F(CameraInstanceTest, EveryNativeIdAgainstHostileArguments)
{
    makeCameras();
    const ScriptAtom object = get();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each value fills a whole argument list: not finite, too large, a string that is no number,
    // and types other than a number.
    const std::vector<ScriptAtom> values = {
        classic->number(nan), classic->number(inf),  classic->number(-inf), classic->number(1e20),
        classic->number(-1e20), classic->string("12x"), classic->string(""), ScriptAtom::undefined(),
        ScriptAtom::null(),   ScriptAtom::boolean(true),
    };
    // The first receiver is a real camera. The others are no object, an object that is not a
    // Camera, and a plain number.
    const std::vector<ScriptAtom> receivers = {
        object, ScriptAtom::undefined(), TestClassicPlayer::objectAtom(classic->keep(classic->newScriptObject(0))),
        classic->number(3)};
    // The ids in use together with neighbours outside their ranges. 27 ids by 4 receivers, 5
    // argument counts and 10 values make 5400 calls.
    std::vector<uintptr_t> ids = {0, 1, 2, 3, 4, 5, 99, 199, 200, 201, 202, 1000};
    for (uintptr_t id = 100; id <= 114; ++id)
        ids.push_back(id);
    const auto start = std::chrono::steady_clock::now();
    CoreCamera* core = instanceOf(object)->coreCamera();
    for (uintptr_t id : ids) {
        for (const ScriptAtom& self : receivers) {
            for (size_t count = 0; count <= 4; ++count) {
                for (const ScriptAtom& value : values) {
                    std::vector<ScriptAtom> arguments(count, value);
                    const ScriptAtom result = call(id, self, arguments);
                    // Ids below 200 work on a Camera receiver, so with any other they must leave
                    // the result undefined. From 200 on no camera receiver is needed, so those
                    // results are not checked here.
                    if (id < 200 && !(self.isObject() && self.objectValue() == object.objectValue())) {
                        EXPECT_TRUE(result.isUndefined()) << "id " << id;
                    }
                }
            }
        }
        // Checked after each id and not once at the end, so a setting pushed out of its range is
        // caught close to the native that did it.
        EXPECT_GE(core->keyFrameInterval, 1);
        EXPECT_LE(core->keyFrameInterval, 48);
        EXPECT_GE(core->motionLevel, 0);
        EXPECT_LE(core->motionLevel, 100);
        EXPECT_GE(core->quality, 0);
        EXPECT_LE(core->quality, 100);
        EXPECT_GE(core->fps, 0);
        EXPECT_FALSE(std::isnan(core->fps));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // After all the calls the object must still lead to its instance and the instance back to the
    // same object.
    EXPECT_EQ(manager->findCameraInstanceForAtom(object)->classicObject(), object.objectValue());
}

}  // namespace camera_instance_test

namespace camera_instance_test {

// The result is the share of blocks that did not change, cut to a whole percent: one of eight
// changed leaves 7 * 100 / 8 = 87. A step of 2 counts as noise and a step of 3 as change.
TEST(MotionMeterTest, StillnessPercentOfBlocks)
{
    // 32 x 16 BGRA: eight 8 x 8 blocks.
    struct Case {
        const char* what;
        int32_t changedBlocks;
        int32_t step;
        int32_t expected;
    };
    const Case cases[] = {
        {"identical frame", 0, 0, 100},
        {"one block brighter by 40", 1, 40, 87},
        {"every block brighter by 40", 8, 40, 0},
        {"a step within the noise", 8, 2, 100},
        {"half the blocks", 4, 3, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> frame(32 * 16 * 4, 100);
        // A new meter for each case, because it remembers the last frame and would compare across
        // cases.
        MotionMeter meter;
        EXPECT_EQ(meter.measure(frame.data(), 32, 16, 4), -1) << "nothing to compare with";
        for (int32_t block = 0; block < c.changedBlocks; ++block) {
            // Blocks are numbered along rows of four: block 5 is column 1, row 1, so its pixels
            // run from 8 to 15 both ways. The loop over k changes the three colour bytes and
            // leaves the fourth alone.
            const int32_t bx = block % 4;
            const int32_t by = block / 4;
            for (int32_t y = by * 8; y < by * 8 + 8; ++y)
                for (int32_t x = bx * 8; x < bx * 8 + 8; ++x)
                    for (int32_t k = 0; k < 3; ++k)
                        frame[(static_cast<size_t>(y) * 32 + x) * 4 + k] = static_cast<uint8_t>(100 + c.step);
        }
        EXPECT_EQ(meter.measure(frame.data(), 32, 16, 4), c.expected);
        // 16 x 32 takes the same 2048 bytes, so the buffer still fits, but a meter that compared
        // byte counts and not both dimensions would miss the change.
        EXPECT_EQ(meter.measure(frame.data(), 16, 32, 4), -1) << "a new size starts afresh";
    }
}

}  // namespace camera_instance_test
