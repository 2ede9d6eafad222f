// A clip's audio on the core player: attachAudio (class 900, index 8) with a
// NetStream and with a Microphone, both made by the landed natives, keeps
// the source in the clip's audio source slot, which the source maintains; a
// timeline that goes lets its source go; the microphone playback records of
// timelines; and, end to end, a Microphone attached to a clip plays its
// synthetic tone on that clip's own speaker, heard on the null output.
//
// The microphone devices are the test's: one synthetic tone on a virtual
// clock, behind gates that count what the capture thread took, so the test
// waits for the thread instead of racing it. The player's elapsed clock is
// the fixture's manual clock, moved with the tone's.
#include "player/core/classic/ClassicClipNatives.h"
#include "tests/player/core/classic/ClassicClipMovie.h"

#include "host/audio/NullAudioOutput.h"
#include "host/audio/SyntheticAudioInput.h"
#include "media/sound/live/AudioConsumers.h"
#include "media/sound/live/CoreMicrophoneManager.h"
#include "media/sound/live/CoreSpeaker.h"
#include "media/sound/live/HostMicrophone.h"
#include "media/sound/live/HostSpeaker.h"
#include "media/sound/live/MicrophoneDevice.h"
#include "media/sound/live/MicrophoneInstance.h"
#include "media/sound/live/MicrophonePlayback.h"
#include "media/streams/NetStream.h"
#include "tests/media/sound/live/MicrophoneFixture.h"
#include "tests/support/sound/VoiceFixtures.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kToneHz = 440.0;
constexpr double kToneAmplitude = 0.5;
// One Nellymoser packet of the default 8 kHz microphone.
constexpr int32_t kPacketMs = 32;

class ClipAudioTest : public ClassicClipMovieTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        // The player's microphone devices: one steady tone.
        globals.setMicrophoneDevicesFactory([this] {
            return std::make_unique<HostMicrophoneManager>(std::vector<std::string>{"Tone"}, [this](int32_t) {
                std::vector<SyntheticAudioInput::Segment> script{
                        {SyntheticAudioInput::Kind::Tone, 60000, kToneHz, kToneAmplitude}};
                return std::make_unique<mictest::GatedInput>(
                        std::make_unique<SyntheticAudioInput>(script, true, [this] { return audioClock.milliseconds(); }),
                        &gates);
            });
        });
        ASSERT_NO_FATAL_FAILURE(ClassicClipMovieTest::SetUp());
    }
    void TearDown() override
    {
        for (ScriptThread* timeline : timelines)
            delete timeline;
        timelines.clear();
        ClassicClipMovieTest::TearDown();
    }
    int version() const override { return GetParam(); }
    bool usesMemoryStage() const override { return false; }

    // Microphone.get() through the Microphone natives, and its instance.
    ScriptAtom microphone(MicrophoneInstance** instance)
    {
        const ScriptAtom made = native(2104, 200, nullptr, {});
        CoreMicrophoneManager* manager = player->existingMicrophoneManager();
        *instance = manager ? manager->findInstanceForObject(made) : nullptr;
        return made;
    }
    static AudioConsumerThreadList* slotOf(SObject* node)
    {
        return AudioConsumerThreadList::inSlot(node->thread.value()->m_attached[ScriptThread::kAudioSourceSlot]);
    }
    void attachAudio(SObject* node, ScriptAtom value) { clipNative(8, node, {value}); }
    ScriptThread* newTimeline()
    {
        auto* timeline = new (gc) ScriptThread(player.get());
        timelines.push_back(timeline);
        return timeline;
    }
    void destroy(ScriptThread* timeline)
    {
        std::erase(timelines, timeline);
        delete timeline;
    }

    VirtualAudioClock audioClock;
    mictest::InputGates gates;
    std::vector<ScriptThread*> timelines;
};

// The stream's timeline list holds the clips that play it: the same stream
// twice keeps one entry; newer content than SWF 7 plays a stream through
// the clip attached last, older content through all; a Microphone takes the
// clip off the stream; a value that is not an object detaches.
TEST_P(ClipAudioTest, AttachAudioKeepsTheSourceInTheClipsSlot)
{
    NetStream* stream = nullptr;
    const ScriptAtom ns = netStream(&stream);
    ASSERT_NE(stream, nullptr);
    MicrophoneInstance* instance = nullptr;
    const ScriptAtom mic = microphone(&instance);
    ASSERT_NE(instance, nullptr);
    SObject* a = named("a");
    SObject* btn = named("btn");
    AudioConsumerThreadList* streamList = stream;
    AudioConsumerThreadList* micList = instance;

    attachAudio(a, ns);
    attachAudio(a, ns);
    EXPECT_EQ(stream->audioConsumerCount(), 1);
    EXPECT_EQ(slotOf(a), streamList);

    attachAudio(btn, ns);
    const bool replaces = version() > 7;
    EXPECT_EQ(stream->audioConsumerCount(), replaces ? 1 : 2);
    EXPECT_EQ(slotOf(a), replaces ? nullptr : streamList) << "the stream keeps the slot of a clip it let go";
    EXPECT_EQ(slotOf(btn), streamList);

    attachAudio(btn, mic);
    EXPECT_EQ(stream->audioConsumerCount(), replaces ? 0 : 1);
    EXPECT_EQ(instance->threadCount(), 1);
    EXPECT_EQ(slotOf(btn), micList);

    // An object that stands for no source changes nothing.
    attachAudio(btn, ScriptAtom::object(newObject()));
    EXPECT_EQ(slotOf(btn), micList);

    attachAudio(btn, ScriptAtom::null());
    EXPECT_EQ(instance->threadCount(), 0);
    EXPECT_EQ(slotOf(btn), nullptr);
    attachAudio(a, ScriptAtom::undefined());
    EXPECT_EQ(stream->audioConsumerCount(), 0);
    EXPECT_EQ(slotOf(a), nullptr);
}

// A source that goes first empties the slots it kept: the manager's
// instances are deleted at shutdown, and the clip detaches later without
// reaching the deleted instance (the sanitizer run checks that).
TEST_P(ClipAudioTest, ASourceThatGoesEmptiesTheSlot)
{
    MicrophoneInstance* instance = nullptr;
    const ScriptAtom mic = microphone(&instance);
    ASSERT_NE(instance, nullptr);
    SObject* a = named("a");
    attachAudio(a, mic);
    ASSERT_NE(slotOf(a), nullptr);
    player->existingMicrophoneManager()->clear();
    EXPECT_EQ(slotOf(a), nullptr);
    attachAudio(a, ScriptAtom::null());
    EXPECT_EQ(slotOf(a), nullptr);
}

// A timeline destroyed with a source in its slot lets the source go (the
// slot's release through the player), whichever source it is.
TEST_P(ClipAudioTest, ADestroyedTimelineLeavesItsSource)
{
    NetStream* stream = nullptr;
    netStream(&stream);
    ASSERT_NE(stream, nullptr);
    MicrophoneInstance* instance = nullptr;
    microphone(&instance);
    ASSERT_NE(instance, nullptr);
    const struct {
        const char* what;
        AudioConsumerThreadList* source;
        std::function<int()> count;
    } cases[] = {
            {"stream", stream, [stream] { return stream->audioConsumerCount(); }},
            {"microphone", instance, [instance] { return instance->threadCount(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptThread* kept = newTimeline();
        ScriptThread* doomed = newTimeline();
        for (ScriptThread* t : {kept, doomed})
            c.source->attachThread(t, &t->m_attached[ScriptThread::kAudioSourceSlot], false);
        ASSERT_EQ(c.count(), 2);
        EXPECT_EQ(AudioConsumerThreadList::inSlot(doomed->m_attached[ScriptThread::kAudioSourceSlot]), c.source);
        destroy(doomed);
        EXPECT_EQ(c.count(), 1);
        c.source->removeThread(kept);
        EXPECT_EQ(kept->m_attached[ScriptThread::kAudioSourceSlot], nullptr);
        EXPECT_EQ(c.count(), 0);
    }
}

// The playback records of a timeline (ScriptThread::attachMicrophonePlayback)
// on the core player: one record per microphone, reused while it is the
// same, the timeline listed once; another microphone (or none) replaces it;
// a record whose microphone the manager deleted is detached without
// reaching it.
TEST_P(ClipAudioTest, MicrophonePlaybackRecordsListTheTimeline)
{
    MicrophoneInstance* first = nullptr;
    microphone(&first);
    ASSERT_NE(first, nullptr);
    // A second instance of the device: the non-default one of index 0.
    const ScriptAtom other = native(2104, 200, nullptr, {i(0)});
    MicrophoneInstance* second = player->existingMicrophoneManager()->findInstanceForObject(other);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    ScriptThread* timeline = named("a")->thread.value();
    int sound = 0;

    void* started = timeline->attachMicrophonePlayback(&sound, first);
    ASSERT_NE(started, nullptr);
    auto* record = static_cast<MicrophonePlayback*>(started);
    EXPECT_EQ(record->microphone(), first);
    EXPECT_EQ(record->timeline(), timeline);
    EXPECT_EQ(record->soundObject(), &sound);
    EXPECT_EQ(timeline->attachMicrophonePlayback(&sound, first), started) << "the same microphone: reused";
    EXPECT_EQ(first->threadCount(), 1);

    EXPECT_NE(timeline->attachMicrophonePlayback(&sound, second), nullptr);
    EXPECT_EQ(first->threadCount(), 0);
    EXPECT_EQ(second->threadCount(), 1);
    EXPECT_EQ(timeline->attachMicrophonePlayback(&sound, nullptr), nullptr) << "no microphone: nothing plays";
    EXPECT_EQ(second->threadCount(), 0);

    timeline->attachMicrophonePlayback(&sound, first);
    ASSERT_EQ(first->threadCount(), 1);
    timeline->detachMicrophonePlayback(&sound);
    EXPECT_EQ(first->threadCount(), 0);

    timeline->attachMicrophonePlayback(&sound, second);
    player->existingMicrophoneManager()->clear();
    timeline->detachMicrophonePlayback(&sound);
    EXPECT_EQ(timeline->attachMicrophonePlayback(&sound, second), nullptr) << "a deleted microphone gives no source";
    timeline->detachMicrophonePlayback(&sound);
}

// The normalised correlation of a recording's window with a tone of
// frequency hz at the best phase (lags up to one period).
double toneCorrelation(std::span<const int16_t> window, int32_t rate, double hz, size_t length)
{
    std::vector<int16_t> tone(length);
    for (size_t n = 0; n < length; ++n)
        tone[n] = static_cast<int16_t>(16000 * std::sin(2 * std::numbers::pi * hz * double(n) / rate));
    return soundtest::bestCorrelation(tone, window, static_cast<int32_t>(rate / hz) + 1).value;
}

// The microphone's path end to end, from the clip native: the Microphone the natives made,
// attached to a clip, is captured, encoded, delivered to the clip and played
// on the clip's own speaker; the null output's recording is the tone.
TEST_P(ClipAudioTest, AnAttachedMicrophonePlaysItsToneOnTheClipsSpeaker)
{
    MicrophoneInstance* instance = nullptr;
    const ScriptAtom mic = microphone(&instance);
    ASSERT_NE(instance, nullptr);
    SObject* a = named("a");
    ScriptThread* clip = a->thread.value();
    attachAudio(a, mic);
    ASSERT_TRUE(mictest::waitFor([&] { return gates.opens.load() >= 1; })) << "capture starts with a consumer";
    const int64_t chunksAtOpen = gates.chunks.load();

    // Two seconds, a packet at a time: the capture thread handles each packet
    // before the test plays what the clip's speaker holds, about as fast as
    // it came.
    NullAudioOutput* output = nullptr;
    int32_t owedMs = 0;
    constexpr int kPackets = 64;
    for (int k = 1; k <= kPackets; ++k) {
        audioClock.advance(kPacketMs);
        clock.advanceMilliseconds(kPacketMs);
        ASSERT_TRUE(mictest::waitForChunks(gates, chunksAtOpen + k)) << "packet " << k;
        CoreSpeaker* speaker = clip->liveSpeaker();
        if (!speaker)
            continue;
        auto* host = static_cast<HostSpeaker*>(speaker->platformDevice());
        output = host ? static_cast<NullAudioOutput*>(host->output()) : nullptr;
        if (!output)
            continue;
        for (owedMs += kPacketMs; owedMs >= HostSpeaker::kPieceMs; owedMs -= HostSpeaker::kPieceMs)
            output->playBuffers(1);
    }
    ASSERT_NE(clip->liveSpeaker(), nullptr) << "the clip's own speaker plays the microphone";
    EXPECT_EQ(named("btn")->thread.value()->liveSpeaker(), nullptr) << "a clip that attached nothing hears nothing";
    ASSERT_NE(output, nullptr);

    const std::vector<int16_t> recording = output->recording();
    const int32_t channels = output->format().channels;
    const int32_t rate = output->format().sampleRate;
    ASSERT_GT(channels, 0);
    std::vector<int16_t> left;
    for (size_t n = 0; n + channels <= recording.size(); n += static_cast<size_t>(channels))
        left.push_back(recording[n]);
    const auto first = std::find_if(left.begin(), left.end(), [](int16_t s) { return std::abs(s) > 2000; });
    ASSERT_NE(first, left.end()) << "the recording is silent";
    const size_t start = static_cast<size_t>(first - left.begin());
    const size_t length = static_cast<size_t>(rate / 20);  // 50 ms windows
    const size_t room = length + static_cast<size_t>(rate / kToneHz) + 2;
    ASSERT_GT(left.size(), start + room * 10) << "less than half a second was heard";
    double toneSum = 0;
    double otherSum = 0;
    int windows = 0;
    for (size_t at = start + length; at + room <= left.size(); at += length) {
        const std::span<const int16_t> window(left.data() + at, room);
        toneSum += toneCorrelation(window, rate, kToneHz, length);
        otherSum += toneCorrelation(window, rate, kToneHz * 2.5, length);
        ++windows;
    }
    // Two seconds were captured; the speaker's hold-back and the encoder's
    // late first block keep some of it back.
    EXPECT_GE(windows * 50, 1200) << "most of the tone was heard";
    ASSERT_GT(windows, 0);
    EXPECT_GE(toneSum / windows, 0.9) << "the tone, over " << windows << " windows at " << rate << " Hz";
    EXPECT_LE(otherSum / windows, 0.3) << "and not another tone";

    attachAudio(a, ScriptAtom::null());
    EXPECT_EQ(instance->threadCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, ClipAudioTest, ::testing::Values(7, 8),
                         [](const ::testing::TestParamInfo<int>& info) { return "Swf" + std::to_string(info.param); });

}  // namespace
