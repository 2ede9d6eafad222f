// The sensor natives as content reaches them: objects built through their
// compiled classes under an application code context, listeners added as
// content adds them, and the polling timers driven by the interval manager
// on the manual clock over synthetic sources that read the same clock.
#include "tests/library/api/EventClassesFixture.h"
#include "tests/api/sensors/SyntheticSteps.h"

#include "api/net/PackageFunctions.h"
#include "api/sensors/SensorObjects.h"
#include "media/capture/sensors/HostSensorSources.h"
#include "player/core/CorePlayer.h"
#include "player/core/tick/IntervalMgr.h"
#include "player/foundation/platform/VirtualGlobals.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/security/UrlResolution.h"
#include "vm/core/MethodFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tolvane {
namespace sensor_objects_test {

// The platform: synthetic sources on the test's clock, with the scripts the
// test writes before the first listener arrives.
class ScriptedPlatform final : public VirtualGlobals {
public:
    // Counts each source it makes, so a test can tell from the total whether objects shared one
    // source or a new one had to be created. The source gets the test's clock as its time, so its
    // readings come due as the test advances virtualMs.
    SensorEventSource* createAccelerometerEventSource() override
    {
        ++made;
        return new SyntheticAccelerometerEventSource(coreGlobals(), accelerometer, clock);
    }
    SensorEventSource* createGeolocationEventSource() override
    {
        ++made;
        return new SyntheticGeolocationEventSource(coreGlobals(), geolocation, clock);
    }
    // The script has to be filled in before the source is created, since it is handed over at that
    // point.
    std::vector<SyntheticStep> accelerometer;
    std::vector<SyntheticStep> geolocation;
    std::function<double()> clock;
    // One total for both sensor kinds, which is why the tests that check it use a single kind.
    int made = 0;
};

using sensor_test::acceleration;
using sensor_test::failure;
using sensor_test::location;

// One recorded event. The fields of the other sensor kind are NaN: a location update has no x, an
// acceleration update no latitude.
struct Update {
    double timestamp;
    double x;
    double latitude;
};

// Joins the parts a sensor needs: a platform with scripted sources, a code context of a chosen
// sandbox to construct under, and two clocks that step() moves together. A test writes its script
// into platform, builds an object with newSensor(), adds listeners, and then drives the polling
// timers with step().
class SensorObjectsTest : public EventClassesFixture {
protected:
    void SetUp() override
    {
        EventClassesFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the lines below would use a collector and globals that may not exist.
        if (HasFatalFailure())
            return;
        // The fixture is not allocated by the collector, so the contexts held in it need a root of
        // their own to stay alive between calls.
        m_contextsRoot = std::make_unique<Krgc::GCRoot>(gc, &m_contexts, sizeof m_contexts);
        platform.setAccelerometerSupported(true);
        platform.setGeolocationSupported(true);
        // Reads virtualMs at the time of each call, so sources made earlier also follow later
        // steps.
        platform.clock = [this] { return virtualMs; };
        globals.setVirtualGlobals(&platform, false);
    }
    void TearDown() override
    {
        // The pointers are cleared while the root still covers them, and the root goes before the
        // base class tears down the collector it belongs to.
        m_contexts = {};
        m_contextsRoot.reset();
        EventClassesFixture::TearDown();
        // Detached after the base TearDown, so the platform stays installed while the player shuts
        // down. It is a member of this fixture and must not remain registered once the fixture is
        // destroyed.
        globals.setVirtualGlobals(nullptr, false);
    }

    // Makes a code context whose security domain has the given sandbox type. It shares the domain
    // environment of the API's own code context, so the sensor classes resolve as usual and the
    // sandbox is what differs.
    PlayerCodeContext* codeContextOf(int32_t sandboxType)
    {
        auto* domain = new (gc) SecurityDomain(nullptr, sandboxType, UrlResolution(), true);
        auto* security = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, domain, domain);
        CodeContext* api = toplevel->codeContext();
        // The context is zeroed, scanned for pointers and finalized by the collector, so nothing
        // deletes it by hand.
        auto* made = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(api->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)), nullptr, security);
        // The array is used as a ring: the ninth context has index 8 % 8 = 0 and replaces the
        // first, which is then no longer held here. The construction test makes exactly eight,
        // four sandboxes times two classes.
        m_contexts.items[m_contexts.used++ % 8] = made;
        return made;
    }
    // Constructs the sensor with a context of the given sandbox as the running code, because the
    // constructor's permission depends on who calls it. Returns null when construction is refused,
    // with the error left in lastError. Each call replaces m_app, so a later unlisten() runs as
    // the context of the newest sensor.
    SensorObject* newSensor(const char* className, int32_t sandbox = kSandboxApplication)
    {
        m_app = codeContextOf(sandbox);
        MethodFrameGuard running(core, m_app);
        return keep(dynamic_cast<SensorObject*>(constructNamed(className, {})));
    }
    // Adds a listener as application code; the updates it sees are recorded.
    TestListener* listenFor(SensorObject* sensor, const char* type, std::vector<Update>* seen,
                            std::function<void()> also = nullptr)
    {
        // The sensor kind decides which properties the handler reads, since an acceleration event
        // has no latitude and a location event no accelerationX.
        const bool geo = dynamic_cast<GeolocationObject*>(sensor) != nullptr;
        // The arguments are captured by value because the handler outlives this call. The vector
        // behind seen is not copied, so it must last as long as the listener can fire.
        return listen(sensor, type, [this, seen, also, geo](EventObject* event) {
            if (seen) {
                seen->push_back({core->atomToNumber(read(event, "timestamp")),
                                 geo ? NAN : core->atomToNumber(read(event, "accelerationX")),
                                 geo ? core->atomToNumber(read(event, "latitude")) : NAN});
            }
            // Runs after the update is recorded, so the callback already finds this event in the
            // vector.
            if (also)
                also();
        });
    }
    // Removes the listener as the current application context, or as the API's context when no
    // sensor has been made yet. The result is that of removeEventListener, which the tests expect
    // to be true for a listener that was added.
    bool unlisten(SensorObject* sensor, const char* type, TestListener* listener)
    {
        MethodFrameGuard running(core, m_app ? static_cast<CodeContext*>(m_app) : toplevel->codeContext());
        return sensor->removeEventListener(core->internConstantCString(type), listener, false);
    }
    // One frame pass, the clock ms later, another pass.
    void step(uint64_t ms)
    {
        // This pass runs before any time has gone by, so what is already due is handled at the old
        // time and not mixed with what the step brings.
        player->intervalManager()->runFramePass();
        clock.advanceMilliseconds(ms);
        // The player's clock paces the timers and virtualMs paces the sensor readings. They must
        // advance by the same amount before the second pass, or a timer would fire without the
        // reading a test expects for that moment.
        virtualMs += double(ms);
        player->intervalManager()->runFramePass();
    }

    ScriptedPlatform platform;
    double virtualMs = 0;
    // Null until the first newSensor().
    PlayerCodeContext* m_app = nullptr;

private:
    // A plain array inside the fixture, so the root can cover the pointers by address and size. A
    // std::vector would keep them in a separate heap block outside that range.
    struct Contexts {
        PlayerCodeContext* items[8] = {};
        size_t used = 0;
    };
    Contexts m_contexts;
    std::unique_ptr<Krgc::GCRoot> m_contextsRoot;
};

// Checks construction across four sandbox types. Local trusted content is refused just as remote
// content is.
TEST_F(SensorObjectsTest, OnlyApplicationAndRuntimeContentMayConstruct)
{
    struct Row {
        int32_t sandbox;
        bool allowed;
    };
    for (const Row row : {Row{kSandboxApplication, true}, Row{kSandboxRuntime, true}, Row{kSandboxRemote, false},
                          Row{kSandboxLocalTrusted, false}}) {
        for (const char* name : {"zinth.sensors.Accelerometer", "zinth.sensors.Geolocation"}) {
            SCOPED_TRACE(testing::Message() << name << " " << row.sandbox);
            SensorObject* made = newSensor(name, row.sandbox);
            // A refused construction shows as a null object, and the error is compared afterwards
            // because lastError means nothing for the allowed rows.
            EXPECT_EQ(made != nullptr, row.allowed);
            if (!row.allowed) {
                EXPECT_EQ(lastError.className, "SecurityError");
                EXPECT_EQ(lastError.id, 3205);
            }
        }
    }
}

TEST_F(SensorObjectsTest, IsSupportedFollowsThePlatform)
{
    ClassClosure* accelerometer = apiClassNamed("zinth.sensors.Accelerometer");
    ClassClosure* geolocation = apiClassNamed("zinth.sensors.Geolocation");
    ASSERT_TRUE(accelerometer && geolocation);
    EXPECT_EQ(read(accelerometer, "isSupported"), kTrueAtom);
    // The class was looked up before this change, so the false result below shows that the getter
    // asks the platform at each read instead of keeping an earlier answer.
    platform.setGeolocationSupported(false);
    EXPECT_EQ(read(geolocation, "isSupported"), kFalseAtom);
}

TEST_F(SensorObjectsTest, RequestedIntervalsAreWholeSaturatedMillisecondsAndNegativesThrow)
{
    SensorObject* sensor = newSensor("zinth.sensors.Accelerometer");
    ASSERT_NE(sensor, nullptr);
    struct Row {
        double asked;
        double stored;
        int32_t error;
    };
    // Fractions are cut off, not rounded (2.9 gives 2), NaN becomes 0, and 1e20 stops at the
    // largest 32-bit value. The sign is tested before the cut: -0.5 throws although truncation
    // alone would make it 0.
    const Row rows[] = {
        {0, 0, 0}, {2.9, 2, 0}, {1000.7, 1000, 0}, {NAN, 0, 0}, {1e20, 4294967295.0, 0}, {-0.5, 1000, 1508},
    };
    sensor->setRequestedUpdateInterval(1000);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.asked);
        // Goes through call() so that a raised error ends up in lastError instead of leaving the
        // test.
        call(sensor, "setRequestedUpdateInterval", {core->doubleToAtom(row.asked)});
        const Raised r = lastError;
        EXPECT_EQ(r.raised ? r.id : 0, row.error);
        if (row.error) {
            EXPECT_EQ(r.className, "ArgumentError");
        }
        // A rejected value leaves the interval as it was. That is the 1000 set before the loop and
        // restored after each accepted row.
        EXPECT_EQ(sensor->requestedUpdateInterval(), row.error ? 1000 : row.stored);
        if (!row.error)
            sensor->setRequestedUpdateInterval(1000);
    }
}

TEST_F(SensorObjectsTest, ThePlatformsMinimumIntervalRaisesSmallerRequests)
{
    // Despite its name, this minimum applies to both classes, as the loop over the two names
    // shows.
    player->minimumAccelerometerInterval = 15;
    struct Row {
        double asked;
        double stored;
    };
    for (const char* name : {"zinth.sensors.Accelerometer", "zinth.sensors.Geolocation"}) {
        SensorObject* sensor = newSensor(name);
        ASSERT_NE(sensor, nullptr);
        // Values below 15 are raised to it, 16 passes unchanged, and NaN, which counts as 0, ends
        // up at 15 too.
        for (const Row row : {Row{0, 15}, Row{5, 15}, Row{14.9, 15}, Row{15, 15}, Row{16, 16}, Row{NAN, 15}}) {
            SCOPED_TRACE(testing::Message() << name << " " << row.asked);
            call(sensor, "setRequestedUpdateInterval", {core->doubleToAtom(row.asked)});
            EXPECT_FALSE(lastError.raised);
            EXPECT_EQ(sensor->requestedUpdateInterval(), row.stored);
        }
    }
    // A listener's timer runs at the raised interval: a reading every
    // 5 ms of the sensor's clock is dispatched once per 15 ms.
    platform.accelerometer = {acceleration(5, 1, 0, 0), acceleration(10, 2, 0, 0), acceleration(15, 3, 0, 0),
                              acceleration(20, 4, 0, 0), acceleration(25, 5, 0, 0), acceleration(30, 6, 0, 0)};
    SensorObject* sensor = newSensor("zinth.sensors.Accelerometer");
    ASSERT_NE(sensor, nullptr);
    // Asks for 5 and gets 15, so the timer below skips two of every three readings.
    sensor->setRequestedUpdateInterval(5);
    std::vector<Update> seen;
    listenFor(sensor, "update", &seen);
    // Six steps of 5 ms make 30 ms, so the timer fires at 15 and at 30. It finds the third and the
    // sixth reading as the latest, whose x of 3 and 6 arrive negated.
    for (int i = 0; i < 6; ++i)
        step(5);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_DOUBLE_EQ(seen[0].x, -3);
    EXPECT_DOUBLE_EQ(seen[1].x, -6);
}

TEST_F(SensorObjectsTest, UpdatesArriveNegatedOnTheGetTimerScaleAndEachReadingOnce)
{
    platform.accelerometer = {acceleration(50, 0.1, -0.2, -0.98), acceleration(90, 0.3, 0, 0)};
    SensorObject* sensor = newSensor("zinth.sensors.Accelerometer");
    ASSERT_NE(sensor, nullptr);
    sensor->setRequestedUpdateInterval(50);
    std::vector<Update> seen;
    listenFor(sensor, "update", &seen);
    ASSERT_NE(sensor->timer(), nullptr);
    // getTimer follows the process clock: the first update's timestamp is
    // its reading at the dispatch, between the readings around the step.
    const double before = double(uint32_t(ZinthUtilScript::getTimer(sensor)));
    // Reaches 50 ms, where both the first reading and the first run of the 50 ms timer are due.
    step(50);
    const double after = double(uint32_t(ZinthUtilScript::getTimer(sensor)));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_DOUBLE_EQ(seen[0].x, -0.1);
    const double anchor = seen[0].timestamp;
    EXPECT_GE(anchor, before);
    EXPECT_LE(anchor, after);
    // Nothing newer: no event.
    step(20);
    EXPECT_EQ(seen.size(), 1u);
    // The sensor clock goes from 70 to 100 ms. The timer runs at 100 and finds the reading made at
    // 90, so the timestamp below moves by 90 - 50 = 40 and not by the 50 ms between dispatches.
    step(30);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_DOUBLE_EQ(seen[1].x, -0.3);
    // The reading came 40 ms after the first on the sensor's clock.
    EXPECT_EQ(seen[1].timestamp, anchor + 40);
    // The shared record holds the sensor's time again.
    EXPECT_EQ(sensor->source()->getEventInfo()->timestamp, 90);
}

// The second object joins after the first has already dispatched the reading of 20 ms. It must
// still get that reading once, and the first must not get it again, so what has been dispatched is
// tracked per object and not in the shared source.
TEST_F(SensorObjectsTest, TwoObjectsEachDispatchTheSameReadingOnceOnTheirOwnTimeBase)
{
    platform.accelerometer = {acceleration(20, 1, 0, 0), acceleration(200, 2, 0, 0)};
    SensorObject* first = newSensor("zinth.sensors.Accelerometer");
    SensorObject* second = newSensor("zinth.sensors.Accelerometer");
    ASSERT_TRUE(first && second);
    first->setRequestedUpdateInterval(20);
    second->setRequestedUpdateInterval(20);
    std::vector<Update> seenFirst;
    std::vector<Update> seenSecond;
    listenFor(first, "update", &seenFirst);
    step(40);
    listenFor(second, "update", &seenSecond);
    // At 140 ms the reading of 20 ms is still the latest, which is old for the first object and
    // new for the second.
    step(100);
    EXPECT_EQ(seenFirst.size(), 1u);
    ASSERT_EQ(seenSecond.size(), 1u);
    step(100);
    ASSERT_EQ(seenFirst.size(), 2u);
    ASSERT_EQ(seenSecond.size(), 2u);
    // Both differences are 200 - 20 = 180, the distance between the readings. The absolute
    // timestamps may differ, because each object fixes its base at its own first dispatch.
    EXPECT_EQ(seenFirst[1].timestamp - seenFirst[0].timestamp, 180);
    EXPECT_EQ(seenSecond[1].timestamp - seenSecond[0].timestamp, 180);
    // Two registered objects of one kind share a single source.
    EXPECT_EQ(platform.made, 1);
}

TEST_F(SensorObjectsTest, ListenerCountingStartsOneTimerAndStopsItWithTheLastUpdateListener)
{
    platform.accelerometer = {acceleration(10, 1, 0, 0), acceleration(500, 2, 0, 0), acceleration(900, 3, 0, 0)};
    SensorObject* sensor = newSensor("zinth.sensors.Accelerometer");
    ASSERT_NE(sensor, nullptr);
    sensor->setRequestedUpdateInterval(10);
    std::vector<Update> seen;
    TestListener* a = listenFor(sensor, "update", &seen);
    // Kept to compare by identity, so a timer that was stopped and started again could be noticed.
    IntervalMgr::Interval* timer = sensor->timer();
    TestListener* b = listenFor(sensor, "update", nullptr);
    EXPECT_EQ(sensor->timer(), timer) << "a second update listener starts no second timer";
    EXPECT_EQ(player->intervalManager()->liveCount(), 1u);
    EXPECT_TRUE(unlisten(sensor, "update", b));
    EXPECT_EQ(sensor->timer(), timer);
    step(20);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(unlisten(sensor, "update", a));
    EXPECT_EQ(sensor->timer(), nullptr);
    EXPECT_FALSE(sensor->registered());
    // Passes the reading due at 500 ms, which would be dispatched if the timer still ran.
    step(600);
    EXPECT_EQ(seen.size(), 1u);
}

// Registration and polling are separate: a listener of another type registers the object and sets
// the source running, but the timer waits for an update listener.
TEST_F(SensorObjectsTest, AStatusListenerAloneRegistersButStartsNoTimer)
{
    platform.accelerometer = {acceleration(10, 1, 0, 0)};
    SensorObject* sensor = newSensor("zinth.sensors.Accelerometer");
    ASSERT_NE(sensor, nullptr);
    int statuses = 0;
    listen(sensor, "status", [&](EventObject*) { ++statuses; });
    EXPECT_TRUE(sensor->registered());
    EXPECT_TRUE(static_cast<HostAccelerometerEventSource*>(sensor->source())->running());
    EXPECT_EQ(sensor->timer(), nullptr);
    // The reading due at 10 ms goes by without a status event, because it changes nothing about
    // the sensor's availability.
    step(200);
    EXPECT_EQ(statuses, 0);
    EXPECT_EQ(player->intervalManager()->liveCount(), 0u);
}

// The object is already registered when the update listener arrives, so the timer must depend on
// the first update listener and not on the first registration.
TEST_F(SensorObjectsTest, AnUpdateListenerAfterAnotherTypeStillStartsTheTimer)
{
    platform.accelerometer = {acceleration(10, 1, 0, 0), acceleration(300, 2, 0, 0)};
    SensorObject* sensor = newSensor("zinth.sensors.Accelerometer");
    ASSERT_NE(sensor, nullptr);
    sensor->setRequestedUpdateInterval(10);
    listenFor(sensor, "activate", nullptr);
    EXPECT_EQ(sensor->timer(), nullptr);
    std::vector<Update> seen;
    TestListener* update = listenFor(sensor, "update", &seen);
    step(20);
    EXPECT_EQ(seen.size(), 1u) << "activate then update delivers updates";
    // Removing "update" while "activate" stays stops the timer.
    EXPECT_TRUE(unlisten(sensor, "update", update));
    EXPECT_EQ(sensor->timer(), nullptr);
    // The remaining activate listener keeps the object registered even though nothing polls any
    // more.
    EXPECT_TRUE(sensor->registered());
    step(400);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(SensorObjectsTest, MutedOfAnUnregisteredObjectSurvivesTheSourceBeingDestroyed)
{
    SensorObject* a = newSensor("zinth.sensors.Geolocation");
    SensorObject* b = newSensor("zinth.sensors.Geolocation");
    ASSERT_TRUE(a && b);
    // The location source is stopped: muted.
    EXPECT_EQ(read(a, "muted"), kTrueAtom);
    TestListener* listener = listenFor(b, "update", nullptr);
    // Registering b started the location source, which ends the muted state.
    EXPECT_EQ(read(b, "muted"), kFalseAtom);
    EXPECT_TRUE(unlisten(b, "update", listener));
    EXPECT_EQ(read(a, "muted"), kTrueAtom);
    // Reading muted does not tie a to a source. It holds none while unregistered, so it has no
    // pointer left over when b's removal destroys the source.
    EXPECT_EQ(a->source(), nullptr);
    // a's first read made the source b registered with; b's leaving
    // destroyed it, and a's second read made a new one.
    EXPECT_EQ(platform.made, 2);
}

TEST_F(SensorObjectsTest, ADenialRaisesMutedStatusAndLeavesNaNReadings)
{
    // The fix is due at 1000 ms and the denial at 2000, so each of the first two steps brings
    // exactly one of them.
    platform.geolocation = {location(1000, 48.5, 2.25), failure(2000, 1)};
    SensorObject* sensor = newSensor("zinth.sensors.Geolocation");
    ASSERT_NE(sensor, nullptr);
    sensor->setRequestedUpdateInterval(1000);
    std::vector<Update> updates;
    std::vector<std::string> codes;
    listenFor(sensor, "update", &updates);
    listen(sensor, "status", [&](EventObject* event) { codes.push_back(printed(read(event, "code"))); });
    step(1000);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].latitude, 48.5);
    step(1000);
    EXPECT_EQ(codes, std::vector<std::string>{"Geolocation.Muted"});
    EXPECT_EQ(read(sensor, "muted"), kTrueAtom);
    auto* info = static_cast<GeolocationEventInfo*>(sensor->source()->getEventInfo());
    // The failure overwrites the record that held the earlier fix, so its old coordinates cannot
    // be taken for current ones.
    EXPECT_TRUE(std::isnan(info->latitude) && std::isnan(info->timestamp));
    // Three more timer intervals pass, yet the NaN record is not dispatched as an update.
    step(3000);
    EXPECT_EQ(updates.size(), 1u);
}

TEST_F(SensorObjectsTest, AStatusHandlerRemovingEveryListenerOfEveryObjectIsSafe)
{
    platform.geolocation = {failure(500, 1)};
    SensorObject* a = newSensor("zinth.sensors.Geolocation");
    SensorObject* b = newSensor("zinth.sensors.Geolocation");
    ASSERT_TRUE(a && b);
    a->setRequestedUpdateInterval(100);
    std::vector<TestListener*> listeners;
    int statuses = 0;
    // Captures the list by reference because it is still empty here. The handlers run during
    // step(), when all three entries are present in the order used below: a's status, a's update,
    // b's status.
    auto removeAll = [&] {
        ++statuses;
        unlisten(a, "status", listeners[0]);
        unlisten(a, "update", listeners[1]);
        unlisten(b, "status", listeners[2]);
    };
    listeners.push_back(listenFor(a, "status", nullptr, removeAll));
    listeners.push_back(listenFor(a, "update", nullptr));
    listeners.push_back(listenFor(b, "status", nullptr, removeAll));
    step(600);
    // Whichever status handler runs first also removes the other one, which then must not be
    // called even though the same failure concerns both objects.
    EXPECT_EQ(statuses, 1);
    EXPECT_FALSE(a->registered());
    EXPECT_FALSE(b->registered());
    EXPECT_EQ(a->timer(), nullptr);
    // Runs the passes once more with no object registered, where a leftover timer or a stale entry
    // in a list would still be touched.
    step(600);
}

}  // namespace sensor_objects_test
}  // namespace tolvane
