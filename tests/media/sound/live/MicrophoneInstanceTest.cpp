// Microphone instances and the per-player manager, and the classic natives:
// the classic object with its read-only prototype properties, getMicrophone
// (default and indexed), consumer demand, access refusal, the activity and
// sample-data events, and every native against a table of hostile arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/SyntheticAudioInput.h"
#include "media/sound/live/CoreMicrophoneManager.h"
#include "media/sound/live/HostMicrophone.h"
#include "media/sound/live/MicrophoneDevice.h"
#include "media/sound/live/MicrophoneInstance.h"
#include "media/sound/live/MicrophoneNatives.h"
#include "media/sound/live/SectionLock.h"
#include "tests/media/sound/live/MicrophoneFixture.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/sound/FakeSoundPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "tests/support/vmcore/SpecialDoubles.h"

namespace micinstance_test {

// Runs the classic microphone natives, the instances behind them and their manager against fake
// players and scripted audio devices. SetUp builds a player of version 10, and a test that needs
// another version or device list drops the players and builds them again. Script calls go through
// call(), which fills a native call record as a player would. The tests then look up the instance
// behind the returned object and inspect its device directly. Time comes from a virtual clock, and
// the shared gates count what the inputs do, so a test can wait for the capture thread rather than
// guess its timing.
class MicrophoneInstanceTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        // The collector has to exist first, because the players are constructed on gc.
        CollectorTest::SetUp();
        makePlayers(10);
    }
    void TearDown() override
    {
        // The players go before the base class tears down the collector they were built on.
        dropPlayers();
        CollectorTest::TearDown();
    }
    // Builds the whole chain in dependency order: classic player, global class, sound player,
    // devices, manager. It overwrites the pointers, so a test that calls it a second time runs
    // dropPlayers first to keep the teardown order.
    void makePlayers(int version)
    {
        classic = std::make_unique<TestClassicPlayer>(gc);
        classic->rootVersion = version;
        classic->current = context.opaque();
        // The global "Microphone" class whose prototype the objects share.
        ScriptObject* global = classic->getGlobalObject(true);
        // A failed ASSERT leaves only makePlayers. When SetUp made the call, gtest then skips the
        // test body, so no test runs with a null manager.
        ASSERT_NE(global, nullptr);
        RCScriptAtom classAtom;
        ScriptObject* classObject = nullptr;
        ScriptObject* prototype = nullptr;
        ASSERT_TRUE(classic->newNativeClass(&classAtom, nullptr, 0, &classObject, &prototype));
        // This happens before any microphone is requested, so the class is in place when the first
        // classic object is made.
        global->setVariableByCString("Microphone", classAtom.atom(), 0);
        sound = std::make_unique<soundtest::FakeSoundPlayer>(gc);
        // The factory ignores the device index and gives each input its own synthetic source but
        // the same gates, so the counters are totals over the devices. The lambdas capture the
        // fixture, so the clock and gates they reach must outlive the devices.
        devices = std::make_unique<HostMicrophoneManager>(names, [this](int32_t) {
            return std::make_unique<mictest::GatedInput>(
                std::make_unique<SyntheticAudioInput>(SyntheticAudioInput::defaultScript(), true,
                                                      [this] { return clock.milliseconds(); }),
                &gates);
        });
        manager = std::make_unique<CoreMicrophoneManager>(sound.get(), classic.get(), devices.get());
    }
    void dropPlayers()
    {
        // The manager holds raw pointers to the other three, so it is destroyed first; the rest
        // follow in reverse order of construction.
        manager.reset();
        devices.reset();
        sound.reset();
        classic.reset();
    }

    // A native call: the result.
    ScriptAtom call(uintptr_t method, ScriptAtom self, std::vector<ScriptAtom> arguments)
    {
        NativeCallInfo record{};
        record.player = classic.get();
        record.argc = static_cast<int32_t>(arguments.size());
        // argv points into the by-value vector, so the arguments live exactly as long as this
        // call.
        record.argv = arguments.data();
        // Starting from undefined means that a method which leaves the result alone reads as
        // "nothing answered", which many tests check for.
        record.result = ScriptAtom::undefined();
        record.thisAtom = self;
        record.methodIndex = method;
        MicrophoneNatives(&record);
        return record.result;
    }
    // Method 200 is getMicrophone. It is called without a receiver; an empty list asks for the
    // default microphone and an integer asks for that device index.
    ScriptAtom get(std::vector<ScriptAtom> arguments = {}) { return call(200, ScriptAtom::undefined(), arguments); }
    double number(ScriptAtom value) { return classic->atomToNumber(value, true); }

    FakeSecurityContext context;
    // Device 0 is "Built-in" and device 1 is "Headset"; tests rely on this order when they choose
    // by index or by name.
    std::vector<std::string> names{"Built-in", "Headset"};
    VirtualAudioClock clock;
    // Declared ahead of the devices, so it is also destroyed after them: closing an input still
    // writes to these counters.
    mictest::InputGates gates;
    std::unique_ptr<TestClassicPlayer> classic;
    std::unique_ptr<soundtest::FakeSoundPlayer> sound;
    std::unique_ptr<HostMicrophoneManager> devices;
    std::unique_ptr<CoreMicrophoneManager> manager;
};

TEST_F(MicrophoneInstanceTest, DefaultAndIndexedMicrophonesAreTwoObjectsOnOneDevice)
{
    // The list is replaced and the players are rebuilt, since SetUp has already made a manager
    // with two devices. With a single device, the default and index 0 must meet on the same one,
    // and index 1 is the first index past the end.
    names = {"Only"};
    dropPlayers();
    makePlayers(10);
    const ScriptAtom byDefault = get();
    ASSERT_TRUE(byDefault.isObject());
    // Undefined asks for the default too, and finds the same object.
    EXPECT_EQ(get({ScriptAtom::undefined()}).toScriptObject(), byDefault.toScriptObject());
    const ScriptAtom first = get({ScriptAtom::integer(0)});
    ASSERT_TRUE(first.isObject());
    EXPECT_NE(first.toScriptObject(), byDefault.toScriptObject());
    EXPECT_EQ(get({ScriptAtom::integer(0)}).toScriptObject(), first.toScriptObject());
    MicrophoneInstance* a = manager->findInstanceForObject(byDefault);
    MicrophoneInstance* b = manager->findInstanceForObject(first);
    ASSERT_TRUE(a && b);
    // Identity belongs to the pair of device and way of asking: two instances with their own
    // script objects share one device, and isDefault tells them apart. A setting made on the
    // device through one object is therefore shared with the other.
    EXPECT_EQ(a->deviceOf(), b->deviceOf());
    EXPECT_EQ(a->isDefault, 1);
    EXPECT_EQ(b->isDefault, 0);
    EXPECT_EQ(a->classicObjectOf()->kind(), MicrophoneInstance::kClassicObjectKind);

    // Indexes past the devices, and integers that do not fit, give null.
    struct Case {
        const char* label;
        ScriptAtom index;
    };
    const Case none[] = {
        {"1", ScriptAtom::integer(1)},
        {"-2", ScriptAtom::integer(-2)},
        {"1e20", classic->number(1e20)},
        {"-1e20", classic->number(-1e20)},
    };
    for (const Case& c : none) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(get({c.index}).isNull());
    }
    // A context that may not reach the objects gets instances of its own.
    FakeSecurityContext stranger;
    stranger.domain = 5;
    // The current context decides which existing instances a lookup may return, so the same
    // default request now yields a new object.
    classic->current = stranger.opaque();
    const ScriptAtom theirs = get();
    ASSERT_TRUE(theirs.isObject());
    EXPECT_NE(theirs.toScriptObject(), byDefault.toScriptObject());
}

TEST_F(MicrophoneInstanceTest, DefaultMicrophoneSettingChoosesByName)
{
    // Set after the manager was built, which shows that the setting is read when the default is
    // resolved and not once at construction.
    sound->stringSettings["defaultmicrophone"] = "Headset";
    MicrophoneInstance* chosen = manager->findInstanceForObject(get());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->deviceOf()->index, 1);
    // Without a microphone as receiver the getter answers undefined, which text() renders as the
    // word "undefined".
    EXPECT_EQ(classic->text(call(102, ScriptAtom::undefined(), {})), "undefined");
    // The name getter asks deviceName, which keeps the platform's default.
    ScriptAtom self;
    self.setObject(chosen->classicObjectOf());
    EXPECT_EQ(classic->text(call(102, self, {})), "Headset");
    // A name that matches no device falls back to index 0.
    sound->stringSettings["defaultmicrophone"] = "Gone";
    EXPECT_EQ(manager->defaultIndex(), 0);
    ScriptAtom list;
    manager->getNames(&list);
    ASSERT_TRUE(list.isObject());
    ScriptObject* array = list.toScriptObject();
    ScriptVariable* zero = array->findVariableByCString("0");
    ScriptVariable* one = array->findVariableByCString("1");
    ASSERT_TRUE(zero && one);
    EXPECT_EQ(classic->text(zero->m_value.atom()), "Built-in");
    EXPECT_EQ(classic->text(one->m_value.atom()), "Headset");
    // The list has exactly the keys "0" and "1" for two devices, with no entry past the end.
    EXPECT_EQ(array->findVariableByCString("2"), nullptr);
}

TEST_F(MicrophoneInstanceTest, PrototypePropertiesAreReadOnlyAndTheirGettersReadTheDevice)
{
    const ScriptAtom self = get({ScriptAtom::integer(0)});
    MicrophoneInstance* instance = manager->findInstanceForObject(self);
    ASSERT_NE(instance, nullptr);
    ScriptObject* prototype = instance->classicObjectOf()->getProto();
    ASSERT_NE(prototype, nullptr);
    // The flag on the shared prototype marks that the properties have been added to it.
    EXPECT_TRUE(prototype->objFlags() & MicrophoneInstance::kPrototypePrepared);
    for (const char* name : MicrophoneInstance::kPropertyNames)
        EXPECT_NE(prototype->findVariableByCString(name), nullptr) << name;

    // Assigning runs the setter that does nothing.
    instance->classicObjectOf()->setVariableByCString("gain", ScriptAtom::integer(10), 0);
    // 50 is the gain the device started with. The assignment of 10 is swallowed, and getter 106
    // below reads "50" as well.
    EXPECT_EQ(instance->deviceOf()->gainValue(), 50);

    // These four methods give getters 107, 109, 110 and 111 values to read back: true becomes "1",
    // "Speex" becomes the lower-case "speex", and 4 and 9 come back unchanged.
    call(3, self, {ScriptAtom::boolean(true)});
    call(4, self, {classic->string("Speex")});
    call(5, self, {ScriptAtom::integer(4)});
    call(6, self, {ScriptAtom::integer(9)});
    struct Case {
        uintptr_t id;
        std::string text;
    };
    // Besides the getters 100 to 111, the table probes ids just outside the used ranges, such as
    // 7, 99, 112 and 202. They must answer undefined rather than fall into a neighbouring method.
    const Case cases[] = {
        {100, "0"},  {101, "-1"},   {102, "Built-in"}, {103, "10"},  {104, "2000"},       {105, "16"},
        {106, "50"}, {107, "1"},    {108, "false"},    {109, "speex"}, {110, "4"},        {111, "9"},
        {1000, "undefined"}, {7, "undefined"}, {99, "undefined"}, {112, "undefined"}, {202, "undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ScriptAtom value = call(c.id, self, {});
        EXPECT_EQ(classic->text(value), c.text);
        // "useEchoSuppression" is a number, not a Boolean.
        if (c.id == 107) {
            EXPECT_TRUE(value.isNumberType());
        }
    }
    // Refused access turns getter 108 from "false" to "true". Getter 101 stays at -1, the value it
    // had with access granted.
    sound->accessDenied = true;
    EXPECT_EQ(classic->text(call(108, self, {})), "true");
    EXPECT_EQ(number(call(101, self, {})), -1);
}

TEST_F(MicrophoneInstanceTest, ContentOfSwf9DoesNotSeeTheSpeexProperties)
{
    dropPlayers();
    // The version has to be in place before the first microphone is made, because the prototype is
    // filled for the version of the content.
    makePlayers(9);
    MicrophoneInstance* instance = manager->findInstanceForObject(get());
    ASSERT_NE(instance, nullptr);
    ScriptObject* prototype = instance->classicObjectOf()->getProto();
    ASSERT_NE(prototype, nullptr);
    for (int i = 0; i < MicrophoneInstance::kPropertyCount; ++i) {
        const bool seen = prototype->findVariableByCString(MicrophoneInstance::kPropertyNames[i]) != nullptr;
        // The table order matters: with kPropertiesBeforeSwf10 equal to n, names 0 to n-1 are
        // visible to version 9 and names from n on are hidden. A newer property therefore belongs
        // at the end of kPropertyNames.
        EXPECT_EQ(seen, i < MicrophoneInstance::kPropertiesBeforeSwf10) << MicrophoneInstance::kPropertyNames[i];
    }
}

TEST_F(MicrophoneInstanceTest, SettersReadTheirArgumentsAndIgnoreOtherReceivers)
{
    const ScriptAtom self = get();
    MicrophoneInstance* instance = manager->findInstanceForObject(self);
    ASSERT_NE(instance, nullptr);
    MicrophoneDevice* device = instance->deviceOf();
    mictest::FakeMicrophoneObject as3;
    // The instance takes a reference on this object, which lives on the stack. It has to be
    // detached before the test returns, because the instance itself lasts until TearDown.
    instance->setScriptObject(&as3);

    // One argument: the time-out goes back to 2000 ms.
    call(0, self, {ScriptAtom::integer(30), ScriptAtom::integer(500)});
    EXPECT_EQ(device->silenceTimeoutMs, 500);
    call(0, self, {ScriptAtom::integer(20)});
    EXPECT_EQ(device->silenceLevel, 20);
    EXPECT_EQ(device->silenceTimeoutMs, 2000);
    // Integers that do not fit saturate instead of overflowing.
    call(1, self, {classic->number(1e20)});
    EXPECT_EQ(device->rate(), 44);
    // An unknown codec leaves the current one in place and reports an error event to the
    // ActionScript 3 object. It is the only event so far, so the earlier setters sent none.
    call(4, self, {classic->string("MP3")});
    EXPECT_EQ(device->codecName(), "nellymoser");
    ASSERT_EQ(as3.events.size(), 1u);
    EXPECT_EQ(as3.events[0].type, "error");
    EXPECT_EQ(as3.events[0].errorId, 0);
    EXPECT_EQ(as3.events[0].text, "The codec string was unknown.");
    call(4, self, {classic->string("speex")});
    // The other end of the range: -1e20 becomes the smallest 32-bit integer, which the device
    // raises to its minimum of 1 frame per packet.
    call(5, self, {classic->number(-1e20)});
    EXPECT_EQ(device->framesPerPacket, 1);
    call(2, self, {classic->number(75)});
    EXPECT_EQ(device->gainValue(), 75);

    // Without arguments, and on receivers that are no microphone of this
    // player, nothing changes and nothing is answered.
    const ScriptAtom receivers[] = {
        ScriptAtom::undefined(),
        ScriptAtom::null(),
        ScriptAtom::integer(3),
        classic->string("mic"),
        TestClassicPlayer::objectAtom(classic->keep(classic->newScriptObject(0))),
    };
    for (uintptr_t method = 0; method <= 6; ++method) {
        SCOPED_TRACE(method);
        EXPECT_TRUE(call(method, self, {}).isUndefined());
        for (const ScriptAtom& receiver : receivers)
            EXPECT_TRUE(call(method, receiver, {ScriptAtom::integer(1)}).isUndefined());
    }
    // Had one of the receivers been taken for the microphone, method 2 with the argument 1 would
    // have left a gain of 1 here instead of 75.
    EXPECT_EQ(device->gainValue(), 75);
    EXPECT_EQ(device->silenceLevel, 20);
    EXPECT_EQ(device->framesPerPacket, 1);
    EXPECT_EQ(device->codecName(), "speex");
    instance->setScriptObject(nullptr);
    // Zero shows that each retain was matched by a release once the object was detached.
    EXPECT_EQ(as3.references, 0);
}

TEST_F(MicrophoneInstanceTest, HostileArgumentsKeepEverySettingInRange)
{
    const ScriptAtom self = get({ScriptAtom::integer(1)});
    MicrophoneInstance* instance = manager->findInstanceForObject(self);
    ASSERT_NE(instance, nullptr);
    MicrophoneDevice* device = instance->deviceOf();
    // The values aim at the conversions: numbers that are not finite, numbers beyond 32 bits,
    // 2147483647.5 just above the largest 32-bit integer, "1e400" which exceeds a double, a very
    // long string, and objects where a number or string is expected.
    const std::vector<ScriptAtom> hostile = {
        classic->number(special_doubles::kNaN), classic->number(special_doubles::kInfinity),
        classic->number(-special_doubles::kInfinity), classic->number(1e20), classic->number(-1e20),
        classic->number(-0.5), classic->number(2147483647.5), classic->string(""), classic->string("speex"),
        classic->string("1e400"), classic->string(std::string(100000, 'x').c_str()), ScriptAtom::undefined(),
        ScriptAtom::null(), ScriptAtom::boolean(true), self,
        TestClassicPlayer::objectAtom(classic->keep(classic->newArrayObject(0))),
    };
    // Real methods are mixed with ids that have none, up to the largest value the index type can
    // hold, so a dispatcher that indexed a table unchecked would show up here.
    const std::vector<uintptr_t> methods = {0, 1, 2, 3, 4, 5, 6, 100, 101, 102, 103, 104, 105, 106, 107,
                                            108, 109, 110, 111, 200, 201, 1000, 4096, UINTPTR_MAX};
    for (uintptr_t method : methods) {
        for (const ScriptAtom& a : hostile) {
            // Pairs matter because method 0 reads two arguments: 16 values give 256 combinations
            // for each method.
            for (const ScriptAtom& b : hostile) {
                const ScriptAtom result = call(method, self, {a, b});
                // Setters and unknown ids must answer undefined. Methods 100 to 201 may return a
                // value that depends on the arguments, so their results are not checked.
                if (method < 100 || method == 1000 || method > 201) {
                    EXPECT_TRUE(result.isUndefined());
                }
            }
            // The hostile value also serves as the receiver. The result is not checked; the call
            // only has to return.
            call(method, a, {a});
        }
    }
    // After thousands of calls the exact values depend on their order, so only the invariants are
    // checked: a known codec, and each number within its range or its set of allowed rates.
    const std::string codec = device->codecName();
    EXPECT_TRUE(codec == "speex" || codec == "nellymoser");
    EXPECT_GE(device->gainValue(), 0);
    EXPECT_LE(device->gainValue(), 100);
    EXPECT_FALSE(std::isnan(device->gainValue()));
    EXPECT_GE(device->silenceLevel, 0);
    EXPECT_LE(device->silenceLevel, 100);
    EXPECT_GE(device->silenceTimeoutMs, 0);
    EXPECT_TRUE(device->rate() == 5 || device->rate() == 8 || device->rate() == 11 || device->rate() == 16 ||
                device->rate() == 22 || device->rate() == 44);
    EXPECT_GE(device->framesPerPacket, 1);
    EXPECT_LE(device->framesPerPacket, 8);
    EXPECT_GE(device->encodeQuality, 0);
    EXPECT_LE(device->encodeQuality, 10);
}

TEST_F(MicrophoneInstanceTest, DemandCountsConsumersOnceAndAccessRefusalStopsCapture)
{
    MicrophoneInstance* instance = manager->findInstanceForObject(get());
    ASSERT_NE(instance, nullptr);
    MicrophoneDevice* device = instance->deviceOf();
    mictest::RecordingStream first(1);
    mictest::RecordingStream second(2);
    sound->accessDenied = true;
    instance->addStream(&first, 0);
    // Adding the same stream again with another second argument does not register it twice, so one
    // removal is enough later.
    instance->addStream(&first, 7);
    EXPECT_EQ(instance->streamCount(), 1);
    // The stream stays registered while access is refused but does not count as demand, so no
    // thread starts and no input is opened.
    EXPECT_EQ(instance->consumerDemand(), 0);
    EXPECT_FALSE(device->captureThread.isRunning());
    EXPECT_EQ(gates.opens.load(), 0);

    sound->accessDenied = false;
    // Demand is worked out from the current access state: the stream added earlier counts again
    // without being added anew.
    EXPECT_EQ(instance->consumerDemand(), 1);
    instance->addStream(&second, 0);
    EXPECT_EQ(instance->consumerDemand(), 2);
    EXPECT_TRUE(device->captureThread.isRunning());
    // The device is opened on the capture thread, so the count may lag behind isRunning() and has
    // to be polled.
    ASSERT_TRUE(mictest::waitFor([&] { return gates.opens.load() == 1; }));
    // One consumer remains, so capture must go on; only the last removal stops it.
    instance->removeStream(&first);
    EXPECT_TRUE(device->captureThread.isRunning());
    instance->removeStream(&second);
    EXPECT_FALSE(device->captureThread.isRunning());
    EXPECT_EQ(instance->consumerDemand(), 0);
    // Read without waiting: removing the last stream has to return only after the thread has ended
    // and the input is closed. Both streams are locals, so they must be out of the instance by the
    // end of the test.
    EXPECT_EQ(gates.closes.load(), 1);
}

TEST_F(MicrophoneInstanceTest, ActivityReachesTheClassicObjectOrTheScriptObject)
{
    MicrophoneInstance* instance = manager->findInstanceForObject(get());
    ASSERT_NE(instance, nullptr);
    // The handler returns its single argument; the test itself relies on the player's call
    // counter.
    auto* handler = classic->newFunction([](NativeCallInfo& record) {
        record.result = record.argc == 1 ? record.argv[0] : ScriptAtom::undefined();
    });
    ScriptAtom handlerAtom;
    handlerAtom.setObject(handler);
    instance->classicObjectOf()->setVariableByCString("onActivity", handlerAtom, 0);
    classic->queuedActions = true;

    // A baseline is taken because the counter covers calls made through the player in general, so
    // the checks compare differences.
    const int callsBefore = classic->calls;
    manager->dispatchEvents();
    EXPECT_EQ(classic->calls, callsBefore);  // nothing pending
    // The flags are set by hand in place of a capture run: silent tells which way activity
    // changed, and activityPending asks for an event on the next dispatch.
    instance->deviceOf()->silent = 0;
    instance->activityPending = 1;
    sound->accessDenied = true;
    manager->dispatchEvents();
    EXPECT_EQ(classic->calls, callsBefore);
    // Refused access postpones the event instead of dropping it. The flag stays set, and the first
    // dispatch after access returns delivers it once.
    EXPECT_EQ(instance->activityPending.load(), 1);
    sound->accessDenied = false;
    manager->dispatchEvents();
    EXPECT_EQ(classic->calls, callsBefore + 1);
    // The queued actions are run once, after the one handler call; the earlier dispatches that
    // delivered nothing did not run them.
    EXPECT_EQ(classic->doActionsCalls, 1);
    EXPECT_EQ(instance->activityPending.load(), 0);

    // ActionScript 3 content hears it on its object instead.
    mictest::FakeMicrophoneObject as3;
    instance->setScriptObject(&as3);
    sound->actionScript3 = true;
    // A silent device makes the event report activating as false.
    instance->deviceOf()->silent = 1;
    instance->activityPending = 1;
    manager->dispatchEvents();
    EXPECT_EQ(classic->calls, callsBefore + 1);
    ASSERT_EQ(as3.events.size(), 1u);
    EXPECT_EQ(as3.events[0].type, "activity");
    EXPECT_FALSE(as3.events[0].activating);
    instance->setScriptObject(nullptr);
}

TEST_F(MicrophoneInstanceTest, SampleDataEventsCarryFourBytesPerSampleInRange)
{
    MicrophoneInstance* instance = manager->findInstanceForObject(get());
    ASSERT_NE(instance, nullptr);
    MicrophoneDevice* device = instance->deviceOf();
    mictest::FakeMicrophoneObject as3;
    // Sample data is wanted only while a listener is registered and access is granted; both
    // conditions are exercised in this test.
    as3.listensForSampleData = true;
    instance->setScriptObject(&as3);
    EXPECT_TRUE(instance->wantsSampleData());
    // updateCapture passes the instance's wish on to the flag on the device.
    instance->updateCapture(false);
    EXPECT_TRUE(device->wantsSampleData.load());
    // The extremes matter most: -32768 maps to exactly -1.0, while 32767 maps to about 0.99997 and
    // so stays below 1.
    const int16_t samples[] = {-32768, -16384, -1, 0, 1, 16384, 32767};
    const int32_t count = static_cast<int32_t>(std::size(samples));
    {
        // These fields are shared with the capture side, so the buffer, its length and its
        // position change together under the lock.
        SectionLock guard(device->sampleDataLock);
        // The buffer passes to the device; the test does not free it.
        device->sampleData = static_cast<uint8_t*>(std::malloc(sizeof samples));
        std::memcpy(device->sampleData, samples, sizeof samples);
        device->sampleDataCapacity = sizeof samples;
        device->sampleDataLength = sizeof samples;
        // The device stores the position after the last sample, while the event reports that of
        // the first: 1007 minus 7 samples gives 1000.
        device->sampleDataPosition = 1000 + count;
    }
    manager->dispatchEvents();
    ASSERT_EQ(as3.events.size(), 1u);
    const auto& event = as3.events[0];
    EXPECT_EQ(event.position, 1000);
    // Each 16-bit sample grows to a 32-bit float, so 7 samples take 28 bytes.
    ASSERT_EQ(event.bytes.size(), size_t(count) * 4);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* at = event.bytes.data() + i * 4;
        // The floats are stored with the high byte first. The sample 16384 is 0.5, or 0x3F000000,
        // and arrives as the bytes 3F 00 00 00.
        const uint32_t word = uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
        float value;
        std::memcpy(&value, &word, sizeof value);
        EXPECT_GE(value, -1.0f);
        EXPECT_LT(value, 1.0f);
        EXPECT_FLOAT_EQ(value, samples[i] / 32768.0f);
    }
    // Fetched: the next tick has nothing to send.
    manager->dispatchEvents();
    EXPECT_EQ(as3.events.size(), 1u);
    sound->accessDenied = true;
    EXPECT_FALSE(instance->wantsSampleData());
    as3.listensForSampleData = false;
    instance->setScriptObject(nullptr);
    // With no listener left, the same call clears the flag on the device again.
    instance->updateCapture(false);
    EXPECT_FALSE(device->wantsSampleData.load());
}

TEST_F(MicrophoneInstanceTest, VanishedDeviceStaysDetachedWhileUsedAndReadsIndexAsUnsigned)
{
    const ScriptAtom self = get({ScriptAtom::integer(1)});
    MicrophoneInstance* instance = manager->findInstanceForObject(self);
    ASSERT_NE(instance, nullptr);
    get({ScriptAtom::integer(0)});
    // The new names take effect on the manager's side through rescan(), so the two calls belong
    // together.
    devices->setDeviceNames({"Built-in"});
    manager->rescan();
    EXPECT_EQ(manager->deviceCount(), 1);
    // An instance still uses the device, so it is kept and marked with index -1 rather than
    // destroyed. deviceCount() leaves it out.
    EXPECT_EQ(instance->deviceOf()->index, -1);
    // The getter reads the index as an unsigned 32-bit number, so -1 shows up in script as
    // 4294967295.
    EXPECT_EQ(number(call(100, self, {})), 4294967295.0);
    // The list still holds the detached device at its end.
    MicrophoneDevice* last = devices->firstDevice();
    // Walking the list reaches detached devices too, so its length can exceed deviceCount(): here
    // the count is 1, and the detached device still sits at the tail.
    while (last && last->next)
        last = last->next;
    EXPECT_EQ(last, instance->deviceOf());
}

}  // namespace micinstance_test
