// Microphone as content sees it, over the player's microphone manager and
// synthetic inputs: the static members, every accessor of an unbound
// microphone and of a bound one with the device's rules read back, the
// integer setters from out-of-range Numbers, the codec and transform
// checks, the loopback output, and 440 Hz bursts heard as "activity" with
// a sample-data listener while settings change on the main thread.
#include "tests/api/media/CaptureFixture.h"
#include "tests/media/sound/live/MicrophoneFixture.h"

#include "api/media/MicrophoneObject.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamObject.h"
#include "api/media/SoundChannelObject.h"
#include "host/audio/SyntheticAudioInput.h"
#include "media/sound/live/CoreMicrophoneManager.h"
#include "media/sound/live/HostMicrophone.h"
#include "media/sound/live/MicrophoneDevice.h"
#include "media/sound/live/MicrophoneInstance.h"
#include "media/streams/NetStream.h"
#include "player/core/CorePlayer.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tolvane {
namespace microphone_natives_test {

using Segment = SyntheticAudioInput::Segment;
using Kind = SyntheticAudioInput::Kind;

// Runs the Microphone script class over two synthetic inputs that play a fixed script of tone and
// silence against a virtual clock. Calls go from content through the script object to a microphone
// instance and its device, while a capture thread feeds the device. Time advances only when a test
// moves the clock, and the gates count opened inputs and delivered chunks so that the main thread
// can wait for the capture thread. Script, clock and gates are fixture members, because the inputs
// use them until the player is torn down.
constexpr uint32_t kClockBase = 100000;
// Under ToInt32, 1e20 wraps to 1661992960 and -1e20 to -1661992960, NaN becomes 0 and 4294967303
// becomes 7. The set thus covers both signs, zero and a value that lands in a normal range.
const double kHugeNumbers[] = {1e20, -1e20, std::nan(""), 4294967296.0 + 7};

class MicrophoneNativesTest : public CaptureFixture {
protected:
    void SetUp() override
    {
        // The process's device list: two synthetic inputs on the test's
        // clock, made when the player first asks.
        globals.setMicrophoneDevicesFactory([this] {
            // The device number is ignored in the inner factory, so both names get an input built
            // from the same script.
            return std::make_unique<HostMicrophoneManager>(
                std::vector<std::string>{"Synthetic", "Second"}, [this](int32_t) {
                    // The gate wraps the synthetic input to count its activity for the waiting
                    // main thread. The clock is read through the fixture, so advancing it moves
                    // the inputs on.
                    return std::make_unique<mictest::GatedInput>(
                        std::make_unique<SyntheticAudioInput>(script, true, [this] { return clock.milliseconds(); }),
                        &gates);
                });
        });
        // The base SetUp runs after the factory is installed, so the synthetic devices are already
        // in place whenever the player asks for its list.
        CaptureFixture::SetUp();
        if (HasFatalFailure())
            return;
        rootWithPeriod(1000.0 / 30)->m_isAS3 = true;
        microphoneClass = apiClassNamed("zinth.media.Microphone");
        ASSERT_NE(microphoneClass, nullptr);
    }
    void TearDown() override
    {
        // The instances (and capture threads) go with the player.
        CaptureFixture::TearDown();
    }
    MicrophoneObject* getMicrophone(int32_t index = -2)
    {
        // The default of -2 means a call with no argument; -1 stays free to be passed as a real
        // index.
        Atom made = kUndefinedAtom;
        asContent([&] {
            made = index == -2 ? call(microphoneClass, "getMicrophone")
                               : call(microphoneClass, "getMicrophone", {integer(index)});
        });
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        return dynamic_cast<MicrophoneObject*>(objectOf(made));
    }
    MicrophoneDevice* deviceOf(MicrophoneObject* microphone)
    {
        // An unbound microphone has no instance and therefore gives a null device.
        MicrophoneInstance* instance = microphone->microphoneInstance();
        return instance ? instance->deviceOf() : nullptr;
    }
    Raised set(ScriptObject* object, const char* name, Atom value)
    {
        // contentWrite leaves its outcome in lastError. Returning a copy lets a caller keep one
        // result while further writes replace the field.
        contentWrite(object, name, value);
        return lastError;
    }

    // One second of a 440 Hz tone, then three of silence, four in total. The capture test steps
    // through exactly this span.
    std::vector<Segment> script = {{Kind::Tone, 1000, 440, 0.5}, {Kind::Silence, 3000, 0, 0}};
    // Moved by the main thread and read by the capture side through the factory's lambda.
    VirtualAudioClock clock;
    mictest::InputGates gates;
    ClassClosure* microphoneClass = nullptr;
};

TEST_F(MicrophoneNativesTest, StaticMembersReachThePlayersManager)
{
    // The manager is created on demand: it doesn't exist before the first native call, and reading
    // names below is enough to make it.
    EXPECT_EQ(player->existingMicrophoneManager(), nullptr);
    auto* names = dynamic_cast<ArrayObject*>(objectOf(contentRead(microphoneClass, "names")));
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->getLength(), 2u);
    EXPECT_EQ(printed(names->getUintProperty(0)), "Synthetic");
    EXPECT_EQ(printed(names->getUintProperty(1)), "Second");
    ASSERT_NE(player->existingMicrophoneManager(), nullptr);

    MicrophoneObject* byDefault = getMicrophone();
    ASSERT_NE(byDefault, nullptr);
    EXPECT_EQ(number(contentRead(byDefault, "index")), 0);
    EXPECT_EQ(printed(contentRead(byDefault, "name")), "Synthetic");
    MicrophoneObject* second = getMicrophone(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(printed(contentRead(second, "name")), "Second");
    // Only indexes 0 and 1 exist here; one past the list gives null and no error.
    EXPECT_EQ(getMicrophone(5), nullptr);
    EXPECT_EQ(contentRead(microphoneClass, "isSupported"), kTrueAtom);

    // A second object for the device replaces the first in its instance.
    MicrophoneObject* again = getMicrophone();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, byDefault);
    // The older script object keeps working, since both reach the same instance. Only the event
    // target moves to the newer object, and a gain written through one is read through the other.
    EXPECT_EQ(again->microphoneInstance(), byDefault->microphoneInstance());
    // The instance holds its script object as an event target, so the cast makes the comparison
    // use that base class's pointer.
    EXPECT_EQ(again->microphoneInstance()->scriptObjectOf(), static_cast<MicrophoneEventTarget*>(again));
    ASSERT_FALSE(set(again, "gain", num(20)).raised);
    EXPECT_EQ(number(contentRead(byDefault, "gain")), 20);

    // The classic natives reach the same manager.
    EXPECT_EQ(CoreMicrophoneManager::ofPlayer(player.get()), player->existingMicrophoneManager());
    // The manager goes with the player's shutdown.
    player->shutdown();
    // The player object itself is still there after shutdown, so both lookups can be asked and
    // must agree that the manager is gone.
    EXPECT_EQ(player->existingMicrophoneManager(), nullptr);
    EXPECT_EQ(CoreMicrophoneManager::ofPlayer(player.get()), nullptr);
}

TEST_F(MicrophoneNativesTest, AnUnboundMicrophoneAnswersNothingAndIgnoresSetters)
{
    auto* loose = dynamic_cast<MicrophoneObject*>(constructNamed("zinth.media.Microphone", {}));
    ASSERT_NE(loose, nullptr);
    MicrophoneObject* bound = getMicrophone();
    ASSERT_NE(bound, nullptr);
    for (const char* name : {"rate", "gain", "framesPerPacket", "encodeQuality", "noiseSuppressionLevel"})
        EXPECT_FALSE(set(loose, name, integer(3)).raised) << name;
    // 40 and 10 differ from the bound microphone's 10 and 2000, so a write that slipped through
    // would show in the table below.
    contentCall(loose, "setSilenceLevel", {num(40), integer(10)});
    // The second column is what any getter gives without an instance, the third the defaults of a
    // fresh device. An activityLevel of -1 on the bound one sets "not in use" apart from the 0 of
    // an unbound one.
    const struct {
        const char* name;
        double none;
        double bound;
    } rows[] = {{"index", 0, 0},           {"rate", 0, 8},           {"gain", 0, 50},
                {"silenceLevel", 0, 10},   {"silenceTimeout", 0, 2000}, {"encodeQuality", 0, 6},
                {"framesPerPacket", 0, 2}, {"noiseSuppressionLevel", 0, -30}, {"activityLevel", 0, -1}};
    for (const auto& row : rows) {
        EXPECT_EQ(number(contentRead(loose, row.name)), row.none) << row.name;
        EXPECT_EQ(number(contentRead(bound, row.name)), row.bound) << row.name;
    }
    for (const char* name : {"useEchoSuppression", "enableVAD", "muted"})
        EXPECT_EQ(contentRead(loose, name), kFalseAtom) << name;
    EXPECT_EQ(contentRead(loose, "name"), kNullStringAtom);
    EXPECT_EQ(contentRead(loose, "codec"), kNullStringAtom);
    EXPECT_EQ(printed(contentRead(bound, "codec")), "nellymoser");
    EXPECT_EQ(contentRead(bound, "muted"), kFalseAtom);
    // A default transform without an instance; the null checks raise in
    // every case.
    ScriptObject* transform = objectOf(contentRead(loose, "soundTransform"));
    // Unlike name and codec, which are null without an instance, the transform is a real object at
    // full volume, so content can read its members directly.
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(number(read(transform, "volume")), 1);
    for (ScriptObject* microphone : {static_cast<ScriptObject*>(loose), static_cast<ScriptObject*>(bound)}) {
        for (const char* name : {"codec", "soundTransform"}) {
            const Raised r = set(microphone, name, kNullObjectAtom);
            EXPECT_EQ(r.className, "TypeError") << name;
            EXPECT_EQ(r.id, 2007) << name;
        }
    }
}

TEST_F(MicrophoneNativesTest, BoundSettersReadBackTheDevicesRules)
{
    MicrophoneObject* mic = getMicrophone();
    ASSERT_NE(mic, nullptr);
    // The writes of a row are made in order, followed by a single read. A row can therefore switch
    // the codec and then test a setting under it.
    struct Row {
        const char* label;
        std::vector<std::pair<const char*, Atom>> writes;
        const char* getter;
        double expected;
    };
    // Rows share one microphone, so their order matters. Rates snap to supported ones: 7 reads
    // back as 8, 100 as 44 and -3 as 5. The row that selects "SPEEX" puts the rows after it under
    // that codec, where a rate of 44 becomes 16 and the encoder settings are clamped instead of
    // ignored. The last row returns to nellymoser, and the rate stays 16. Moving a row across a
    // codec switch changes what it tests.
    const Row rows[] = {
        {"rate 7", {{"rate", integer(7)}}, "rate", 8},
        {"rate 44", {{"rate", integer(44)}}, "rate", 44},
        {"rate 100", {{"rate", integer(100)}}, "rate", 44},
        {"rate 5", {{"rate", integer(-3)}}, "rate", 5},
        {"gain 0", {{"gain", num(0)}}, "gain", 0},
        {"gain 150", {{"gain", num(150)}}, "gain", 100},
        {"nellymoser ignores encodeQuality", {{"encodeQuality", integer(2)}}, "encodeQuality", 6},
        {"nellymoser ignores framesPerPacket", {{"framesPerPacket", integer(5)}}, "framesPerPacket", 2},
        {"nellymoser ignores noise level", {{"noiseSuppressionLevel", integer(-10)}}, "noiseSuppressionLevel", -30},
        {"SPEEX selects speex: rate 16", {{"codec", str("SPEEX")}, {"rate", integer(44)}}, "rate", 16},
        {"speex encodeQuality 0..10", {{"encodeQuality", integer(30)}}, "encodeQuality", 10},
        {"speex framesPerPacket 1..8", {{"framesPerPacket", integer(0)}}, "framesPerPacket", 1},
        {"speex positive noise level is 0", {{"noiseSuppressionLevel", integer(12)}}, "noiseSuppressionLevel", 0},
        {"speex negative noise level kept", {{"noiseSuppressionLevel", integer(-12)}}, "noiseSuppressionLevel", -12},
        {"back to nellymoser keeps the rate", {{"codec", str("nellymoser")}}, "rate", 16},
    };
    for (const Row& row : rows) {
        for (const auto& write : row.writes)
            EXPECT_FALSE(set(mic, write.first, write.second).raised) << row.label;
        EXPECT_EQ(number(contentRead(mic, row.getter)), row.expected) << row.label;
    }
    // enableVAD only with Speex.
    ASSERT_FALSE(set(mic, "enableVAD", kFalseAtom).raised);
    // The table leaves nellymoser selected, and there the write is accepted without an error but
    // has no effect.
    EXPECT_EQ(contentRead(mic, "enableVAD"), kTrueAtom);
    ASSERT_FALSE(set(mic, "codec", str("speex")).raised);
    ASSERT_FALSE(set(mic, "enableVAD", kFalseAtom).raised);
    EXPECT_EQ(contentRead(mic, "enableVAD"), kFalseAtom);
    // Silence level and time-out.
    const struct {
        double level;
        int32_t timeout;
        double readLevel;
        double readTimeout;
    } silences[] = {{101, 10, 100, 10}, {-5, -1, 0, 2000}, {30, -9, 30, 0}};
    for (const auto& s : silences) {
        contentCall(mic, "setSilenceLevel", {num(s.level), integer(s.timeout)});
        EXPECT_EQ(number(contentRead(mic, "silenceLevel")), s.readLevel) << s.level;
        EXPECT_EQ(number(contentRead(mic, "silenceTimeout")), s.readTimeout) << s.timeout;
    }
    contentCall(mic, "setUseEchoSuppression", {kTrueAtom});
    EXPECT_EQ(contentRead(mic, "useEchoSuppression"), kTrueAtom);
    // The getter can't tell a default from a choice, so the device's own flag is read to see that
    // the script's call was recorded.
    EXPECT_EQ(deviceOf(mic)->echoSuppressionIsDefault, 0) << "set by script";
}

TEST_F(MicrophoneNativesTest, AnUnknownCodecLeavesTheCodecAndDispatchesTheError)
{
    MicrophoneObject* mic = getMicrophone();
    ASSERT_NE(mic, nullptr);
    std::vector<std::string> heard;
    // The parts of the event are joined into one string so that a single comparison covers text,
    // error number and both flags.
    listen(mic, "error", [&](EventObject* event) {
        heard.push_back(printed(read(event, "text")) + "|" + printed(read(event, "errorID")) + "|" +
                        printed(read(event, "bubbles")) + "|" + printed(read(event, "cancelable")));
    });
    // A bad codec name is reported by event alone; the assignment itself doesn't raise.
    EXPECT_FALSE(set(mic, "codec", str("mp3")).raised);
    EXPECT_EQ(printed(contentRead(mic, "codec")), "nellymoser");
    // No call to dispatchEvents comes between, so the error event was delivered during the
    // assignment.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::string(MicrophoneObject::kUnknownCodecText) + "|0|false|false");
}

TEST_F(MicrophoneNativesTest, IntegerSettersTakeOutOfRangeNumbersAsTheirIntConversion)
{
    // The declared int parameters convert a Number as ToInt32 does (no
    // undefined cast): each huge or NaN value reads back as its converted
    // integer does.
    MicrophoneObject* mic = getMicrophone();
    // The reference is the other device. With separate instances, each one's settings are
    // independent and can be compared after every write.
    MicrophoneObject* reference = getMicrophone(1);
    ASSERT_NE(mic, nullptr);
    ASSERT_NE(reference, nullptr);
    // Under nellymoser both settings would be ignored and the comparison would hold whatever the
    // conversion did, so both microphones switch to Speex first.
    for (MicrophoneObject* m : {mic, reference})
        ASSERT_FALSE(set(m, "codec", str("speex")).raised);
    for (const double value : kHugeNumbers) {
        // The reference receives the value already converted, as an integer. For 4294967303 that
        // is 7, and for 1e20 it is 1661992960, which encodeQuality then limits to 10. The raw
        // Number given to the other microphone must end at the same setting.
        const Atom asInt = integer(core->atomToInt32(num(value)));
        for (const char* name : {"framesPerPacket", "encodeQuality"}) {
            ASSERT_FALSE(set(mic, name, num(value)).raised) << name;
            ASSERT_FALSE(set(reference, name, asInt).raised) << name;
            EXPECT_EQ(number(contentRead(mic, name)), number(contentRead(reference, name))) << name << " " << value;
        }
        // The level is the same 10 on both sides, so only the time-out's conversion is under test.
        contentCall(mic, "setSilenceLevel", {num(10), num(value)});
        contentCall(reference, "setSilenceLevel", {num(10), asInt});
        EXPECT_EQ(number(contentRead(mic, "silenceTimeout")), number(contentRead(reference, "silenceTimeout")))
            << value;
    }
    // The rate is compared under nellymoser, where low and high requests read back as different
    // rates such as 5, 8 and 44; a wrong conversion is then more likely to show.
    ASSERT_FALSE(set(mic, "codec", str("nellymoser")).raised);
    ASSERT_FALSE(set(reference, "codec", str("nellymoser")).raised);
    for (const double value : kHugeNumbers) {
        ASSERT_FALSE(set(mic, "rate", num(value)).raised);
        ASSERT_FALSE(set(reference, "rate", integer(core->atomToInt32(num(value)))).raised);
        EXPECT_EQ(number(contentRead(mic, "rate")), number(contentRead(reference, "rate"))) << value;
    }
}

TEST_F(MicrophoneNativesTest, SoundTransformIsStoredInHundredths)
{
    MicrophoneObject* mic = getMicrophone();
    ASSERT_NE(mic, nullptr);
    // 0.257 has a third decimal, which tells cutting from rounding: 25.7 hundredths are stored as
    // 25, not 26, and read back as 0.25.
    ScriptObject* transform = construct(SoundChannelObject::kSoundTransformClassId, {num(0.257), num(0)});
    ASSERT_NE(transform, nullptr);
    // The constructor takes volume and pan only, so this channel value is set as a property to
    // show that it survives the round trip as well.
    toplevel->setPublicProperty(transform, "leftToRight", num(0.5));
    ASSERT_FALSE(set(mic, "soundTransform", transform->toAtom()).raised);
    ScriptObject* back = objectOf(contentRead(mic, "soundTransform"));
    ASSERT_NE(back, nullptr);
    // The getter builds an object of its own from the stored numbers and doesn't hand back the one
    // that was assigned.
    EXPECT_NE(back, transform);
    EXPECT_EQ(number(read(back, "volume")), 0.25);
    EXPECT_EQ(number(read(back, "leftToRight")), 0.5);
    EXPECT_EQ(mic->microphoneInstance()->transform.volume, 25);
}

TEST_F(MicrophoneNativesTest, LoopBackLinksOneMicrophoneToTheRootTimeline)
{
    MicrophoneObject* first = getMicrophone();
    MicrophoneObject* second = getMicrophone(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Without an argument setLoopBack links, the opposite of Camera's setLoopback, where leaving
    // the argument out turns it off.
    contentCall(first, "setLoopBack");
    EXPECT_EQ(first->microphoneInstance()->threadCount(), 1);
    contentCall(first, "setLoopBack", {kTrueAtom});
    EXPECT_EQ(first->microphoneInstance()->threadCount(), 1) << "already linked";
    // Linking another detaches the first.
    contentCall(second, "setLoopBack", {kTrueAtom});
    // The first microphone is released by the second one's call, with no call of its own, so at
    // most one of them feeds the loopback output.
    EXPECT_EQ(first->microphoneInstance()->threadCount(), 0);
    EXPECT_EQ(second->microphoneInstance()->threadCount(), 1);
    contentCall(second, "setLoopBack", {kFalseAtom});
    EXPECT_EQ(second->microphoneInstance()->threadCount(), 0);
}

// A script Microphone handed to a stream reaches the stream as its core
// microphone (content's attachAudio goes through the classic stream's
// native): the stream is listed on the microphone's instance, a second
// microphone replaces it and null lets it go.
TEST_F(MicrophoneNativesTest, AStreamAttachesTheMicrophoneContentHandsIt)
{
    MicrophoneObject* first = getMicrophone();
    MicrophoneObject* second = getMicrophone(1);
    ASSERT_TRUE(first && second);
    ClassClosure* connections = toplevel->resolveClassById(NetConnectionObject::kNetConnectionClassIndex);
    ClassClosure* streams = toplevel->resolveClassById(NetStreamObject::kNetStreamClassIndex);
    NetStreamObject* stream = nullptr;
    asContent([&] {
        // The whole setup runs inside one content frame, and any script error lands in lastError
        // for the check after it.
        lastError = raised([&] {
            // Slot 0 holds the class as receiver and isn't counted, so this construct has an
            // argument count of 0 and the stream's below a count of 1.
            Atom none[] = {connections->toAtom()};
            auto* nc = dynamic_cast<NetConnectionObject*>(atomToObject(connections->construct(0, none)));
            // In a lambda a fatal assertion leaves the lambda alone. The test body therefore
            // checks lastError and the stream again before using them.
            ASSERT_NE(nc, nullptr);
            // The connection is opened, with a null command, before a stream is constructed on it.
            nc->connect(nullptr, nullptr, 0);
            Atom argv[] = {streams->toAtom(), nc->toAtom()};
            stream = dynamic_cast<NetStreamObject*>(atomToObject(streams->construct(1, argv)));
        });
    });
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    ASSERT_TRUE(stream && stream->coreStream());
    // The stream came straight from construct and not through objectOf, so it has to be kept
    // explicitly, as objectOf does for the other script objects.
    keep(stream);
    ::NetStream* core = stream->coreStream();

    contentCall(stream, "attachAudio", {first->toAtom()});
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    // Here core is the stream, hiding the fixture's script core of that name. The cast to the list
    // base makes the pointers comparable, because the stream refers to the microphone through that
    // type.
    EXPECT_EQ(core->microphone, static_cast<AudioConsumerStreamList*>(first->microphoneInstance()));
    contentCall(stream, "attachAudio", {second->toAtom()});
    // The second microphone replaces the first without a detach in between; passing null
    // afterwards clears the link.
    EXPECT_EQ(core->microphone, static_cast<AudioConsumerStreamList*>(second->microphoneInstance()));
    contentCall(stream, "attachAudio", {kNullObjectAtom});
    EXPECT_EQ(core->microphone, nullptr);
}

TEST_F(MicrophoneNativesTest, BurstsRaiseActivityWhileSettingsChangeDuringCapture)
{
    MicrophoneObject* mic = getMicrophone();
    ASSERT_NE(mic, nullptr);
    MicrophoneDevice* device = deviceOf(mic);
    ASSERT_NE(device, nullptr);
    // The lambda captures nothing and gets the virtual clock through the context pointer set
    // below. Its times start at the base of 100000, so the device never sees a time of zero.
    device->clock = [](void* context) {
        return kClockBase + static_cast<uint32_t>(static_cast<VirtualAudioClock*>(context)->milliseconds());
    };
    device->clockContext = &clock;
    // The tone has to rise above this level to count as activity. The script's silence lasts 3000
    // ms, longer than the 2000 ms time-out a new microphone starts with, which leaves room for the
    // end of activity to be noticed.
    contentCall(mic, "setSilenceLevel", {num(10)});
    std::vector<bool> activity;
    std::vector<double> levelsAtActivity;
    listen(mic, "activity", [&](EventObject* event) {
        activity.push_back(read(event, "activating") == kTrueAtom);
        // The level is sampled inside the listener because it would have changed by the time the
        // loop is over.
        levelsAtActivity.push_back(number(contentRead(mic, "activityLevel")));
    });
    int sampleEvents = 0;
    size_t sampleBytes = 0;
    listen(mic, "sampleData", [&](EventObject* event) {
        ++sampleEvents;
        // An event without a byte array still counts as an event but adds no bytes, so the two
        // totals are checked separately.
        if (auto* data = dynamic_cast<ByteArrayObject*>(objectOf(read(event, "data"))))
            sampleBytes += data->get_length();
    });
    // The sample-data listener is the demand that starts capture.
    ASSERT_TRUE(mictest::waitFor([&] { return gates.opens.load() >= 1; }));
    const uint64_t openedAt = clock.milliseconds();
    // Chunks already counted when the input opened form the baseline, so the loop's expectation
    // covers only what the clock's advances produce.
    const int64_t chunksAtOpen = gates.chunks.load();
    double highest = 0;
    // 4 s of the script, a 32 ms packet at a time; the settings change at
    // every step on the main thread while the capture thread runs.
    for (int step = 0; step < 125; ++step) {
        clock.advance(32);
        // One chunk is due for each 32 ms since opening: one after the first step, 125 after the
        // last, when the clock has moved 4000 ms.
        const int64_t expected = chunksAtOpen + int64_t((clock.milliseconds() - openedAt) / 32);
        // Waiting here keeps the capture thread in step with the virtual clock. Without it the
        // main thread could run through the whole script before the audio was captured.
        ASSERT_TRUE(mictest::waitForChunks(gates, expected)) << "chunk " << expected;
        ASSERT_FALSE(set(mic, "gain", num(40 + step % 20)).raised);
        // The codec is still nellymoser, which ignores this setting; the write must nevertheless
        // be accepted at any moment during capture. The gain beside it really moves, between 40
        // and 59.
        ASSERT_FALSE(set(mic, "encodeQuality", integer(step % 11)).raised);
        // Called on the main thread after the chunk has arrived, so listeners are served step by
        // step and not in one batch at the end.
        player->existingMicrophoneManager()->dispatchEvents();
        // The peak is taken during the tone alone, which covers the first 31 steps, up to 992 ms.
        if (clock.milliseconds() < 1000)
            highest = std::max(highest, number(contentRead(mic, "activityLevel")));
    }
    // Fatal because the lines below index the first two entries. They must be a start followed by
    // an end, matching the tone and the silence after it.
    ASSERT_GE(activity.size(), 2u);
    EXPECT_TRUE(activity[0]);
    EXPECT_FALSE(activity[1]);
    EXPECT_GT(levelsAtActivity[0], 0);
    EXPECT_GT(highest, 0);
    EXPECT_GT(sampleEvents, 0);
    EXPECT_GT(sampleBytes, 0u);
}

}  // namespace microphone_natives_test
}  // namespace tolvane
