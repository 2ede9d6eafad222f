/*
 * Checks how sensor sources register listeners, choose an interval, convert raw host readings,
 * report failures and end their own lives. Most tests get a source from a test platform whose
 * factories return counting subclasses, then feed it readings by hand and look at the stored
 * record and the shared counts. Removing the last listener destroys a source that the platform
 * owns, so a test must not use its source pointer after that. The last tests replace the host with
 * scripted steps on a hand-moved clock, and pass readings between two threads through a mailbox.
 */
#include "media/capture/sensors/HostSensorSources.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/foundation/platform/VirtualGlobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

// A registered sensor object as the source sees it.
struct FakeListener final : SensorListener {
    explicit FakeListener(double interval = 100) : interval(interval) {}
    double requestedUpdateInterval() const override { return interval; }
    void dispatchStatus(bool muted) override
    {
        statuses.push_back(muted);
        // Runs inside the source's walk over its listeners, which lets a test change the
        // registrations in the middle of it.
        if (onStatus)
            onStatus();
    }
    double interval;
    std::vector<bool> statuses;
    std::function<void()> onStatus;
};

// Counts the sources the globals destroy, and the starts and stops.
struct Counts {
    int starts = 0;
    int stops = 0;
    int destroyed = 0;
    // The intervals handed to the host, in order; a call that leaves the interval alone adds no
    // entry.
    std::vector<double> applied;
};

// Replaces the host calls with counters. The counts belong to the platform and not to the source,
// because the destructor writes to them and tests read them after the source is gone.
class CountingAccelerometer final : public HostAccelerometerEventSource {
public:
    CountingAccelerometer(CoreGlobals* globals, Counts* counts) : HostAccelerometerEventSource(globals), m_counts(counts) {}
    ~CountingAccelerometer() override { ++m_counts->destroyed; }
    void applyInterval() override { m_counts->applied.push_back(interval()); }

private:
    void startHost() override { ++m_counts->starts; }
    void stopHost() override { ++m_counts->stops; }
    Counts* m_counts;
};

class CountingGeolocation final : public HostGeolocationEventSource {
public:
    CountingGeolocation(CoreGlobals* globals, Counts* counts) : HostGeolocationEventSource(globals), m_counts(counts) {}
    ~CountingGeolocation() override { ++m_counts->destroyed; }

private:
    void startHost() override { ++m_counts->starts; }
    void stopHost() override { ++m_counts->stops; }
    Counts* m_counts;
};

// Supplies the counting sources through the factory methods. With makeSources false the factories
// return null, and the getters fall back on what setSensorFallbacks allows.
class TestVirtualGlobals final : public VirtualGlobals {
public:
    SensorEventSource* createAccelerometerEventSource() override
    {
        return makeSources ? new CountingAccelerometer(coreGlobals(), &counts) : nullptr;
    }
    SensorEventSource* createGeolocationEventSource() override
    {
        return makeSources ? new CountingGeolocation(coreGlobals(), &counts) : nullptr;
    }
    bool makeSources = true;
    Counts counts;
};

class SensorSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform.setAccelerometerSupported(true);
        platform.setGeolocationSupported(true);
        globals.setVirtualGlobals(&platform, false);
    }
    // The platform is declared after the globals and so is destroyed first; unhooking it here
    // keeps the globals from holding a pointer to a dead object.
    void TearDown() override { globals.setVirtualGlobals(nullptr, false); }
    CountingAccelerometer* accelerometer()
    {
        // The cast holds only while makeSources is true, since the fallback source is of another
        // class. Each call asks the platform again, so after a source was destroyed this gives a
        // new one.
        return static_cast<CountingAccelerometer*>(platform.getAccelerometerEventSource());
    }
    CountingGeolocation* geolocation() { return static_cast<CountingGeolocation*>(platform.getGeolocationEventSource()); }

    CoreGlobals globals;
    TestVirtualGlobals platform;
};

bool allNaN(const GeolocationEventInfo& info)
{
    // NaN is unequal even to itself, so the fields need isnan and cannot be compared with a NaN
    // value.
    for (double value : {info.timestamp, info.latitude, info.longitude, info.altitude, info.horizontalAccuracy,
                         info.verticalAccuracy, info.speed, info.heading})
        if (!std::isnan(value))
            return false;
    return true;
}

TEST(SensorEventInfos, FreshAndResetRecordsAreNaNAndAssignCopiesOnlyTheSameClass)
{
    AccelerometerEventInfo acceleration;
    EXPECT_TRUE(std::isnan(acceleration.timestamp) && std::isnan(acceleration.x) && std::isnan(acceleration.y)
                && std::isnan(acceleration.z));
    GeolocationEventInfo location;
    EXPECT_TRUE(allNaN(location));

    AccelerometerEventInfo other;
    other.timestamp = 5;
    other.x = 1;
    other.y = 2;
    other.z = 3;
    acceleration.assign(other);
    EXPECT_EQ(acceleration.z, 3);
    // A record of another class is ignored as a whole: not even the timestamp 5, which both
    // classes have, is copied.
    location.assign(other);
    EXPECT_TRUE(allNaN(location));
    acceleration.reset();
    EXPECT_TRUE(std::isnan(acceleration.timestamp) && std::isnan(acceleration.z));
}

TEST(SensorOrientation, NamesMapToCodesAndCodesRotateTheAxes)
{
    struct Row {
        const char* name;
        uint32_t code;
        double x;
        double y;
    };
    // The device reading (0.5, 0.25) is stored negated, then rotated.
    const Row rows[] = {
        {"default", 1, -0.5, -0.25},
        {"upsideDown", 2, 0.5, 0.25},
        {"rotatedRight", 3, 0.25, -0.5},
        {"rotatedLeft", 4, -0.25, 0.5},
        {"unknown", 0, -0.5, -0.25},
        {"sideways", 0, -0.5, -0.25},
    };
    CoreGlobals globals;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A name that is not known gives code 0, which leaves the axes as "default" does.
        EXPECT_EQ(orientationCode(row.name), row.code);
        HostAccelerometerEventSource source(&globals);
        FakeListener listener;
        // Without a listener the reading below would be dropped and the record would stay NaN.
        source.addListener(&listener);
        source.setOrientation(orientationCode(row.name));
        // The fields are seconds, x, y, z. For "rotatedRight" the negated pair (-0.5, -0.25)
        // becomes (-y, x) = (0.25, -0.5); "rotatedLeft" gives (y, -x) = (-0.25, 0.5). The z axis
        // is only negated. These inputs are exact in binary, so plain equality works.
        source.onAcceleration({2.5, 0.5, 0.25, -1.0});
        EXPECT_EQ(source.reading()->x, row.x);
        EXPECT_EQ(source.reading()->y, row.y);
        EXPECT_EQ(source.reading()->z, 1.0);
        EXPECT_EQ(source.reading()->timestamp, 2500.0);
    }
}

TEST_F(SensorSources, ADefaultStageReadingIsNegatedWithMillisecondTimestamps)
{
    FakeListener listener;
    accelerometer()->addListener(&listener);
    // No player: the stage counts as "default".
    EXPECT_EQ(accelerometer()->orientation(), 1u);
    accelerometer()->onAcceleration({1.25, 0.1, -0.2, -0.98});
    const AccelerometerEventInfo& info = *accelerometer()->reading();
    EXPECT_DOUBLE_EQ(info.x, -0.1);
    EXPECT_DOUBLE_EQ(info.y, 0.2);
    EXPECT_DOUBLE_EQ(info.z, 0.98);
    EXPECT_EQ(info.timestamp, 1250.0);
    accelerometer()->removeListener(&listener);
}

TEST_F(SensorSources, ReadingsWithoutListenersAreDropped)
{
    HostAccelerometerEventSource source(&globals);
    source.onAcceleration({1, 1, 1, 1});
    EXPECT_TRUE(std::isnan(source.reading()->x));
    HostGeolocationEventSource location(&globals);
    location.onLocation({1, 10, 20, 30, 1, 1, 1});
    // A heading arrives by its own path, so that path has to drop it too.
    location.onHeading(1, 90);
    EXPECT_TRUE(allNaN(*location.reading()));
}

TEST_F(SensorSources, TheIntervalFollowsTheFirstListenerUntilRecomputedOrRemoved)
{
    FakeListener first(50);
    FakeListener second(20);
    CountingAccelerometer* source = accelerometer();
    source->addListener(&first);
    EXPECT_EQ(source->interval(), 50);
    // A later registration leaves the interval at 50 although it asks for 20; only
    // recomputeInterval takes the smaller request into account.
    source->addListener(&second);
    EXPECT_EQ(source->interval(), 50);
    EXPECT_EQ(platform.counts.starts, 1);
    source->recomputeInterval();
    EXPECT_EQ(source->interval(), 20);
    // Raising the request to 70 first shows that the removal reads the remaining requests afresh:
    // a kept value would still be 20.
    second.interval = 70;
    source->removeListener(&first);
    EXPECT_EQ(source->interval(), 70);
    // Three entries for four steps: adding the second listener applied nothing.
    EXPECT_EQ(platform.counts.applied, (std::vector<double>{50, 20, 70}));
    source->removeListener(&second);
}

TEST_F(SensorSources, RequestsAboveOneDayAreAppliedAsOneDay)
{
    FakeListener slow(1e12);
    accelerometer()->addListener(&slow);
    // One day is 24 * 60 * 60 * 1000 = 86400000 ms.
    EXPECT_EQ(accelerometer()->interval(), 86400000.0);
    accelerometer()->removeListener(&slow);
}

TEST_F(SensorSources, RemovingAStrangerChangesNothingAndTheLastRemovalDestroysTheSource)
{
    FakeListener member(30);
    // Asks for less than the member's 30, so the interval would drop to 10 if the stranger were
    // counted by mistake.
    FakeListener stranger(10);
    CountingAccelerometer* source = accelerometer();
    source->addListener(&member);
    source->removeListener(&stranger);
    EXPECT_EQ(source->listenerCount(), 1u);
    EXPECT_EQ(source->interval(), 30);
    EXPECT_EQ(platform.counts.applied.size(), 1u);
    // The source is destroyed inside this call; from here on only the platform's counts may be
    // read.
    source->removeListener(&member);
    EXPECT_EQ(platform.counts.stops, 1);
    EXPECT_EQ(platform.counts.destroyed, 1);
    // The next request makes a new one.
    EXPECT_NE(platform.getAccelerometerEventSource(), nullptr);
    // Still one: the source just made is alive.
    EXPECT_EQ(platform.counts.destroyed, 1);
}

TEST_F(SensorSources, The129thListenerGrowsTheListFrom128To192)
{
    std::vector<FakeListener> listeners(129);
    CountingAccelerometer* source = accelerometer();
    for (int i = 0; i < 128; ++i)
        source->addListener(&listeners[i]);
    // A list that is exactly full has not grown yet. The next listener adds half the capacity: 128
    // + 64 = 192.
    EXPECT_EQ(source->listenerCapacity(), 128u);
    source->addListener(&listeners[128]);
    EXPECT_EQ(source->listenerCapacity(), 192u);
    // Removal keeps registration order.
    source->removeListener(&listeners[5]);
    // Listeners after the removed one move down by one place: number 6 to index 5, number 128 to
    // index 127.
    EXPECT_EQ(source->listenerAt(5), &listeners[6]);
    EXPECT_EQ(source->listenerAt(127), &listeners[128]);
    // Listener 5 has already left, so its second removal is that of a stranger. Listener 128 is
    // the last one registered, so the source dies in the final pass and no later pass touches it.
    for (auto& listener : listeners)
        source->removeListener(&listener);
    EXPECT_EQ(platform.counts.destroyed, 1);
}

// A setting of -1 follows the platform's support; 0 never mutes and 1 always does, whether
// supported or not.
TEST_F(SensorSources, AccelerometerMuteRules)
{
    struct Row {
        int8_t setting;
        bool supported;
        bool muted;
    };
    const Row rows[] = {
        {-1, true, false}, {-1, false, true}, {0, false, false}, {0, true, false}, {1, true, true}, {1, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.setting) << " " << row.supported);
        globals.config().muteAccelerometer = row.setting;
        platform.setAccelerometerSupported(row.supported);
        EXPECT_EQ(accelerometer()->isMuted(), row.muted);
    }
    globals.config().muteAccelerometer = -1;
}

TEST_F(SensorSources, LocationIsMutedWhileStoppedOrUnsupported)
{
    FakeListener listener;
    CountingGeolocation* source = geolocation();
    // With no listener the source has not been started, and that alone mutes it even though
    // location is supported.
    EXPECT_TRUE(source->isMuted());
    source->addListener(&listener);
    EXPECT_FALSE(source->isMuted());
    platform.setGeolocationSupported(false);
    EXPECT_TRUE(source->isMuted());
    platform.setGeolocationSupported(true);
    source->removeListener(&listener);
}

TEST_F(SensorSources, LocationFixesKeepTheHeadingAndHeadingsKeepTheFix)
{
    FakeListener listener;
    CountingGeolocation* source = geolocation();
    source->addListener(&listener);
    source->onHeading(1.0, 270);
    source->onLocation({2.0, 48.5, 2.25, 35, 5, 8, 1.5});
    // A reference to the source's live record, so the checks after the second heading see the new
    // values without fetching it again.
    const GeolocationEventInfo& info = *source->reading();
    EXPECT_EQ(info.heading, 270);
    EXPECT_EQ(info.latitude, 48.5);
    EXPECT_EQ(info.timestamp, 2000);
    source->onHeading(3.0, 90);
    EXPECT_EQ(info.latitude, 48.5);
    EXPECT_EQ(info.speed, 1.5);
    EXPECT_EQ(info.heading, 90);
    // The heading moves the shared timestamp on to 3000 although the position still dates from
    // 2000.
    EXPECT_EQ(info.timestamp, 3000);
    source->removeListener(&listener);
}

// Code 1 is the denial. After the other codes the source keeps running and is not muted, even
// though its listeners were told true.
TEST_F(SensorSources, FailuresMuteEveryListenerResetTheReadingAndOnlyDenialStops)
{
    struct Row {
        int code;
        bool stops;
    };
    for (const Row row : {Row{1, true}, Row{0, false}, Row{2, false}}) {
        SCOPED_TRACE(row.code);
        FakeListener a;
        FakeListener b;
        CountingGeolocation* source = geolocation();
        source->addListener(&a);
        source->addListener(&b);
        source->onLocation({1, 1, 2, 3, 4, 5, 6});
        // The counter adds up over the rows, and each row ends with removals, so only the
        // difference across the failure is checked.
        const int stops = platform.counts.stops;
        // True means that the source outlived the call and may still be used.
        EXPECT_TRUE(source->onLocationFailure(row.code));
        EXPECT_EQ(a.statuses, std::vector<bool>{true});
        EXPECT_EQ(b.statuses, std::vector<bool>{true});
        EXPECT_TRUE(allNaN(*source->reading()));
        EXPECT_EQ(platform.counts.stops - stops, row.stops ? 1 : 0);
        EXPECT_EQ(source->running(), !row.stops);
        EXPECT_EQ(source->isMuted(), row.stops);
        // Denial keeps the listeners registered.
        EXPECT_EQ(source->listenerCount(), 2u);
        // Emptying the source ends it, so the next row starts with a fresh one that is running
        // again.
        source->removeListener(&a);
        source->removeListener(&b);
    }
}

TEST_F(SensorSources, AStatusHandlerThatRemovesEveryListenerLeavesTheSourceAliveUntilTheWalkEnds)
{
    FakeListener a;
    FakeListener b;
    FakeListener c;
    CountingGeolocation* source = geolocation();
    for (FakeListener* listener : {&a, &b, &c})
        source->addListener(listener);
    // The third removal empties the list while the source is still walking it. Destroying the
    // source at that point would leave the walk in freed memory, so its end has to wait until the
    // walk is over.
    a.onStatus = [&] {
        for (FakeListener* listener : {&a, &b, &c})
            source->removeListener(listener);
    };
    // False tells the caller that the source is gone and must not be touched again.
    EXPECT_FALSE(source->onLocationFailure(1));
    EXPECT_EQ(a.statuses.size(), 1u);
    // b and c left before their turn: they get nothing.
    EXPECT_TRUE(b.statuses.empty() && c.statuses.empty());
    EXPECT_EQ(platform.counts.destroyed, 1);
}

TEST_F(SensorSources, WithoutAFactoryTheFallbackFlagDecides)
{
    platform.makeSources = false;
    SensorEventSource* plain = platform.getAccelerometerEventSource();
    ASSERT_NE(plain, nullptr);
    // The fallback is a plain source without the host part, hence the null from the dynamic_cast.
    EXPECT_EQ(dynamic_cast<HostAccelerometerEventSource*>(plain), nullptr);
    FakeListener listener;
    plain->addListener(&listener);
    // Removing the only listener gives up the plain source, so the getters below have to decide
    // anew under the changed flags.
    plain->removeListener(&listener);
    platform.setSensorFallbacks(false, false);
    EXPECT_EQ(platform.getAccelerometerEventSource(), nullptr);
    EXPECT_EQ(platform.getGeolocationEventSource(), nullptr);
}

TEST(SyntheticSensors, ScriptedReadingsArriveOnTheVirtualClock)
{
    CoreGlobals globals;
    // The lambda reads this variable by reference, so changing it moves the source's clock. The
    // steps count from 1000: the first is due at 1050, the second at 1100.
    double now = 1000;
    SyntheticStep first;
    first.atMs = 50;
    first.acceleration = {0.05, 0.1, 0.2, 0.3};
    SyntheticStep second = first;
    second.atMs = 100;
    second.acceleration = {0.1, 0.4, 0.5, 0.6};
    SyntheticAccelerometerEventSource source(&globals, {first, second}, [&] { return now; });
    FakeListener listener;
    source.addListener(&listener);
    // At 1049 the first step is 1 ms short of due, so pump delivers nothing but still returns
    // true.
    now += 49;
    EXPECT_TRUE(source.pump());
    EXPECT_TRUE(std::isnan(source.reading()->x));
    now += 1;
    source.pump();
    EXPECT_EQ(source.reading()->x, -0.1);
    // The timestamp comes from the scripted 0.05 seconds and not from the clock, which stands at
    // 1050.
    EXPECT_EQ(source.reading()->timestamp, 50);
    now += 500;
    source.pump();
    EXPECT_EQ(source.reading()->z, -0.6);
    source.removeListener(&listener);
}

TEST_F(SensorSources, AScriptedDenialThatEmptiesTheSourceEndsThePump)
{
    double now = 0;
    SyntheticStep fix;
    fix.kind = SyntheticStep::kLocation;
    fix.atMs = 1000;
    fix.fix = {1, 10, 20, 0, 1, 1, 0};
    SyntheticStep denial;
    denial.kind = SyntheticStep::kFailure;
    denial.atMs = 2000;
    denial.failureCode = 1;
    platform.makeSources = false;
    platform.setSensorFallbacks(false, false);
    // Made with a bare new because ownership passes to the globals; the removal in the status
    // handler later destroys it.
    auto* source = new SyntheticGeolocationEventSource(&globals, {fix, denial, fix}, [&] { return now; });
    FakeListener listener;
    // The globals own it from here.
    struct Adopting final : VirtualGlobals {
        SensorEventSource* made = nullptr;
        SensorEventSource* createGeolocationEventSource() override { return made; }
    } owner;
    owner.setGeolocationSupported(true);
    owner.made = source;
    // The source works with the globals it was built on, so these must point to the owner for the
    // time the source lives.
    globals.setVirtualGlobals(&owner, false);
    ASSERT_EQ(owner.getGeolocationEventSource(), source);
    source->addListener(&listener);
    now = 1000;
    EXPECT_TRUE(source->pump());
    EXPECT_EQ(source->reading()->latitude, 10);
    listener.onStatus = [&] { source->removeListener(&listener); };
    // Both remaining steps are now overdue. The denial runs first and its handler removes the only
    // listener, so pump has to stop there: the last fix would go to a destroyed source.
    now = 5000;
    EXPECT_FALSE(source->pump());
    EXPECT_EQ(listener.statuses, std::vector<bool>{true});
    // The owner is a local object and dies when the test returns, so the globals go back to the
    // fixture's platform first.
    globals.setVirtualGlobals(&platform, false);
}

TEST(SensorHandOver, TenThousandReadingsWhileTheMainThreadPollsAreNeverTorn)
{
    ReadingMailbox<RawAcceleration> mailbox;
    constexpr int kReadings = 10000;
    std::thread reader([&] {
        // Each field is a fixed multiple of i, so a mix of two readings breaks one of the
        // equalities below. Counting from 1 puts the first reading above the starting value of
        // last.
        for (int i = 1; i <= kReadings; ++i)
            mailbox.post({double(i), double(i), 2.0 * i, 3.0 * i});
    });
    RawAcceleration seen;
    double last = 0;
    int taken = 0;
    // Polls until the reader is done and the last reading was taken.
    while (last < kReadings) {
        // False means nothing new has come since the last take.
        if (!mailbox.take(&seen))
            continue;
        ++taken;
        ASSERT_EQ(seen.y, 2 * seen.x);
        ASSERT_EQ(seen.z, 3 * seen.x);
        ASSERT_EQ(seen.seconds, seen.x);
        // A strict increase rules out taking a reading twice or going back to an older one. Gaps
        // are allowed, since the reader does not wait for the poller.
        ASSERT_GT(seen.x, last);
        last = seen.x;
    }
    reader.join();
    EXPECT_GE(taken, 1);
    // Counts the posts themselves, so it reaches 10000 even when far fewer readings were taken.
    EXPECT_EQ(mailbox.posted(), uint64_t{kReadings});
}

} // namespace
