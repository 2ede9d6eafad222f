// The microphone's capture thread on the synthetic source and a virtual
// clock: the test moves the clock one packet at a time and waits, through the
// input's counters, until the thread has handled what the clock released.
// Bursts of a tone become Nellymoser or Speex messages for a publishing
// stream and for a timeline's own speaker; activity, end of speech, time
// stamps, silence settings, gain clipping and sample data; a timeline
// destroyed while it plays the microphone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/SyntheticAudioInput.h"
#include "media/sound/decoders/NellyCodecKit.h"
#include "media/sound/live/CoreMicrophoneManager.h"
#include "media/sound/live/CoreSpeaker.h"
#include "media/sound/live/HostMicrophone.h"
#include "media/sound/live/MicrophoneDevice.h"
#include "media/sound/live/MicrophoneInstance.h"
#include "media/sound/live/MicrophoneNatives.h"
#include "player/swf/ScriptThread.h"
#include "tests/media/sound/live/MicrophoneFixture.h"
#include "tests/support/sound/FakeSoundPlayer.h"
#include "tests/support/sound/SoundTestPlayer.h"
#include "tests/support/sound/VoiceFixtures.h"
#include "tests/support/vmcore/CollectorTest.h"

namespace miccapture_test {

using Segment = SyntheticAudioInput::Segment;
using Kind = SyntheticAudioInput::Kind;

constexpr double kToneHz = 440.0;
constexpr double kToneAmplitude = 0.5;
// The device's clock starts here, so that no reading is 0.
constexpr uint32_t kClockBase = 5000;

std::vector<Segment> burstScript(int32_t toneMs, int32_t silenceMs)
{
    return {{Kind::Tone, toneMs, kToneHz, kToneAmplitude}, {Kind::Silence, silenceMs, 0, 0}};
}

double rms(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    double sum = 0;
    to = std::min(to, samples.size());
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

class MicrophoneCaptureTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        harness = std::make_unique<soundtest::MixerHarness>(gc);
        player = std::make_unique<soundtest::SoundTestPlayer>(gc, &harness->mixer, &harness->globals);
    }
    void TearDown() override
    {
        for (ScriptThread* timeline : timelines)
            delete timeline;
        timelines.clear();
        manager.reset();
        devices.reset();
        player.reset();
        harness.reset();
        CollectorTest::TearDown();
    }
    // The manager over one synthetic device playing the script; the
    // default microphone's instance on the virtual clock.
    void start(std::vector<Segment> script)
    {
        devices = std::make_unique<HostMicrophoneManager>(std::vector<std::string>{"Synthetic"},
                                                          [this, script](int32_t) {
            return std::make_unique<mictest::GatedInput>(
                std::make_unique<SyntheticAudioInput>(script, true, [this] { return clock.milliseconds(); }),
                &gates);
        });
        manager = std::make_unique<CoreMicrophoneManager>(&player->sound, player.get(), devices.get());
        // What Microphone.get() reaches: the natives' method 200 without
        // arguments.
        NativeCallInfo call{};
        call.player = player.get();
        call.result = ScriptAtom::undefined();
        call.thisAtom = ScriptAtom::undefined();
        call.methodIndex = 200;
        MicrophoneNatives(&call);
        instance = manager->findInstanceForObject(call.result);
        ASSERT_NE(instance, nullptr);
        device = instance->deviceOf();
        device->clock = [](void* context) {
            return kClockBase + static_cast<uint32_t>(static_cast<VirtualAudioClock*>(context)->milliseconds());
        };
        device->clockContext = &clock;
    }
    // Waits for the n-th open of the input; the clock stands still meanwhile,
    // so the input opened at the current reading.
    void awaitOpen(int n, int32_t chunkMs)
    {
        ASSERT_TRUE(mictest::waitFor([&] { return gates.opens.load() >= n; }));
        openedAt = clock.milliseconds();
        chunksAtOpen = gates.chunks.load();
        packetMs = chunkMs;
    }
    // Moves the clock by ms, a packet at a time, dispatching the player's
    // events after each packet.
    void run(int64_t ms)
    {
        for (int64_t done = 0; done < ms; done += packetMs) {
            clock.advance(static_cast<uint64_t>(packetMs));
            const int64_t expected = chunksAtOpen + int64_t((clock.milliseconds() - openedAt) / packetMs);
            ASSERT_TRUE(mictest::waitForChunks(gates, expected)) << "chunk " << expected;
            manager->dispatchEvents();
        }
    }
    ScriptThread* newTimeline()
    {
        auto* timeline = new (gc) ScriptThread(player.get());
        timelines.push_back(timeline);
        return timeline;
    }
    std::vector<std::string> activityCalls() { return player->callsStartingWith("method onActivity"); }

    std::unique_ptr<soundtest::MixerHarness> harness;
    std::unique_ptr<soundtest::SoundTestPlayer> player;
    std::unique_ptr<HostMicrophoneManager> devices;
    std::unique_ptr<CoreMicrophoneManager> manager;
    MicrophoneInstance* instance = nullptr;
    MicrophoneDevice* device = nullptr;
    VirtualAudioClock clock;
    mictest::InputGates gates;
    std::vector<ScriptThread*> timelines;
    uint64_t openedAt = 0;
    int64_t chunksAtOpen = 0;
    int32_t packetMs = 32;
};

TEST_F(MicrophoneCaptureTest, BurstsBecomeNellymoserMessagesWithActivityAndOneEndOfSpeech)
{
    ASSERT_NO_FATAL_FAILURE(start(burstScript(1000, 3000)));
    mictest::RecordingStream stream(7);
    ScriptThread* root = newTimeline();
    instance->addStream(&stream, 0);
    instance->addThread(root, 0);
    ASSERT_NO_FATAL_FAILURE(awaitOpen(1, 32));
    // The first burst's first packet (32 ms at 8 kHz) turns activity on.
    ASSERT_NO_FATAL_FAILURE(run(32));
    EXPECT_EQ(activityCalls(), std::vector<std::string>{"method onActivity 1 true"});
    EXPECT_EQ(device->activityLevel(), 100 * 10430 / 16384);
    ASSERT_NO_FATAL_FAILURE(run(3968));
    const std::vector<std::string> expectedCalls = {"method onActivity 1 true", "method onActivity 1 false"};
    EXPECT_EQ(activityCalls(), expectedCalls);

    const std::vector<mictest::SentMessage> sent = stream.taken();
    std::vector<uint8_t> code;
    std::vector<uint32_t> stamps;
    int ends = 0;
    uint32_t endStamp = 0;
    for (const auto& message : sent) {
        EXPECT_EQ(message.type, 8);
        EXPECT_EQ(message.streamId, 7u);
        if (message.dataSize == 0) {
            ++ends;
            endStamp = message.timestamp;
            continue;
        }
        ASSERT_EQ(message.dataSize, 65u);
        EXPECT_EQ(message.body[0], 0x52);
        EXPECT_EQ(ends, 0) << "nothing is sent during silence";
        code.insert(code.end(), message.body.begin() + 1, message.body.end());
        stamps.push_back(message.timestamp);
    }
    EXPECT_EQ(ends, 1);
    // The encoder answers one block late: the burst's 31 packets give 30
    // messages, and the quiet frames before silence is declared follow.
    ASSERT_GE(stamps.size(), 30u);
    for (size_t i = 1; i < stamps.size(); ++i)
        EXPECT_GE(stamps[i] - stamps[i - 1], 32u) << i;
    // Silence starts 2000 ms after the first quiet frame (the burst ends at
    // 1000 ms).
    EXPECT_GE(endStamp, kClockBase + 3000);
    EXPECT_LE(endStamp, kClockBase + 3100);
    EXPECT_EQ(stream.stops.load(), 1);
    EXPECT_EQ(stream.audioTimes.load(), static_cast<int>(stamps.size()));

    // The blocks decode through the kit into the tone.
    nelly::DecoderContext* decoder = nullptr;
    ASSERT_EQ(nelly::createDecoder(&decoder), nelly::kOk);
    std::vector<int16_t> decoded;
    for (size_t at = 0; at + 64 <= code.size(); at += 64) {
        int16_t block[256];
        nelly::BlockDescriptor descriptor{block, 256, code.data() + at, 64, {}};
        ASSERT_EQ(nelly::decodeBlock(decoder, &descriptor), nelly::kOk);
        decoded.insert(decoded.end(), block, block + 256);
    }
    nelly::destroyDecoder(&decoder);
    SyntheticAudioInput reference(burstScript(1000, 3000), false, [] { return uint64_t{0}; });
    std::vector<int16_t> tone;
    for (int64_t n = 0; n < 6000; ++n)
        tone.push_back(reference.sampleAt(n, 8000));
    const soundtest::Correlation match = soundtest::bestCorrelation(tone, decoded, 1024);
    EXPECT_GE(match.value, 0.9) << "lag " << match.lag;

    // The timeline's own speaker got every message, the end included.
    ASSERT_NE(root->liveSpeaker(), nullptr);
    EXPECT_EQ(player->liveSpeakersMade.load(), 1);
    EXPECT_EQ(player->liveMessages.load(), static_cast<int>(sent.size()));
    EXPECT_EQ(root->liveSpeaker()->formatWord() & 0xF0, 0x50);
    instance->removeThread(root);
    EXPECT_EQ(root->liveSpeaker(), nullptr);
    instance->removeStream(&stream);
    EXPECT_FALSE(device->captureThread.isRunning());
}

TEST_F(MicrophoneCaptureTest, SwitchingToSpeexReopensCaptureAndSendsWidebandPackets)
{
    ASSERT_NO_FATAL_FAILURE(start(burstScript(4000, 1000)));
    mictest::RecordingStream stream(3);
    instance->addStream(&stream, 0);
    ASSERT_NO_FATAL_FAILURE(awaitOpen(1, 32));
    ASSERT_NO_FATAL_FAILURE(run(320));
    ASSERT_EQ(device->setCodec("speex"), 0);
    // The next chunk has the old layout: dropped, and capture reopens with
    // 640-sample chunks (40 ms at 16 kHz).
    clock.advance(32);
    ASSERT_NO_FATAL_FAILURE(awaitOpen(2, 40));
    EXPECT_EQ(device->format.sampleCount, 640);
    const size_t nellyCount = stream.taken().size();
    ASSERT_NO_FATAL_FAILURE(run(2000));

    const auto sent = stream.taken();
    std::vector<std::vector<uint8_t>> packets;
    for (size_t i = nellyCount; i < sent.size(); ++i) {
        ASSERT_GT(sent[i].dataSize, 1u);
        EXPECT_EQ(sent[i].body[0], 0xB2);
        packets.emplace_back(sent[i].body.begin() + 1, sent[i].body.end());
        if (i > nellyCount) {
            EXPECT_GE(sent[i].timestamp - sent[i - 1].timestamp, 40u);
        }
    }
    ASSERT_GE(packets.size(), 45u);
    const std::vector<int16_t> decoded = soundtest::decodeSpeexWideband(packets, 2);
    ASSERT_EQ(decoded.size(), packets.size() * 640);
    // Past the first packet, the level is within 3 dB of the tone's. (The
    // preprocessor's denoiser learns a tone that never changes as noise and
    // fades it after about half a second; speech is no such tone.)
    const double input = kToneAmplitude * 32767 / std::sqrt(2.0);
    const double output = rms(decoded, 640, 640 * 11);
    EXPECT_NEAR(20 * std::log10(output / input), 0.0, 3.0);
    instance->removeStream(&stream);
}

TEST_F(MicrophoneCaptureTest, SilenceSettingsGainClippingAndSampleData)
{
    struct Case {
        const char* label;
        double level;
        int32_t timeoutMs;
        double gain;
        // Non-empty messages after the tone's last packet before silence,
        // and whether an end of speech is sent at all.
        int quietMessages;
        bool ends;
        // Echo suppression on while the mixer's output is open: half level.
        bool echo;
    };
    const Case cases[] = {
        {"level 0: every frame is speech", 0, 2000, 50, -1, false, false},
        {"time-out 0: the second quiet frame", 10, 0, 50, 1, true, false},
        {"gain 100 clips", 10, 0, 100, 1, true, false},
        {"echo suppression halves the samples", 10, 0, 50, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        gates.opens = 0;
        gates.chunks = 0;
        gates.reads = 0;
        ASSERT_NO_FATAL_FAILURE(start(burstScript(320, 5000)));
        device->setSilenceLevel(c.level, c.timeoutMs);
        device->setGain(c.gain);
        device->setUseEchoSuppression(c.echo, true);
        devices->mixerOutputOpen = [](void*) { return true; };
        mictest::FakeMicrophoneObject as3;
        as3.listensForSampleData = true;
        instance->setScriptObject(&as3);
        mictest::RecordingStream stream(1);
        instance->addStream(&stream, 0);
        ASSERT_NO_FATAL_FAILURE(awaitOpen(1, 32));
        ASSERT_NO_FATAL_FAILURE(run(640));
        const auto sent = stream.taken();
        int ends = 0;
        int afterTone = 0;
        for (const auto& message : sent) {
            if (message.dataSize == 0)
                ++ends;
            else if (message.timestamp > kClockBase + openedAt + 320)
                ++afterTone;
        }
        EXPECT_EQ(ends > 0, c.ends);
        EXPECT_LE(ends, 1);
        if (c.quietMessages >= 0) {
            EXPECT_EQ(afterTone, c.quietMessages);
        } else {
            EXPECT_GE(afterTone, 9);
        }

        // The sample data: 4 bytes per sample in [-1, 1), speech only, at
        // the positions of the packets they came from.
        int64_t samples = 0;
        float lowest = 1, highest = -1;
        double lastPosition = -1;
        for (const auto& event : as3.events) {
            if (event.type != "sampleData")
                continue;
            ASSERT_EQ(event.bytes.size() % 4, 0u);
            EXPECT_GT(event.position, lastPosition);
            lastPosition = event.position;
            for (size_t at = 0; at < event.bytes.size(); at += 4) {
                const uint32_t word = uint32_t{event.bytes[at]} << 24 | uint32_t{event.bytes[at + 1]} << 16 |
                                      uint32_t{event.bytes[at + 2]} << 8 | event.bytes[at + 3];
                float value;
                std::memcpy(&value, &word, sizeof value);
                ASSERT_GE(value, -1.0f);
                ASSERT_LT(value, 1.0f);
                lowest = std::min(lowest, value);
                highest = std::max(highest, value);
            }
            samples += int64_t(event.bytes.size() / 4);
        }
        EXPECT_EQ(samples % 256, 0);
        EXPECT_GE(samples, 10 * 256);
        if (c.gain == 100) {
            EXPECT_EQ(lowest, -1.0f);
            EXPECT_EQ(highest, 32767 / 32768.0f);
        } else if (c.echo) {
            EXPECT_GT(highest, 0.2f);
            EXPECT_LT(highest, 0.26f);
        } else {
            EXPECT_GT(highest, 0.45f);
            EXPECT_LT(highest, 0.51f);
        }
        instance->removeStream(&stream);
        instance->setScriptObject(nullptr);
        manager.reset();
        devices.reset();
    }
}

TEST_F(MicrophoneCaptureTest, ATimelineDestroyedWhilePlayingTheMicrophoneIsSkipped)
{
    ASSERT_NO_FATAL_FAILURE(start(burstScript(4000, 1000)));
    mictest::RecordingStream stream(2);
    ScriptThread* doomed = newTimeline();
    ScriptThread* kept = newTimeline();
    instance->addStream(&stream, 0);
    instance->addThread(doomed, 0);
    instance->addThread(kept, 0);
    ASSERT_NO_FATAL_FAILURE(awaitOpen(1, 32));
    ASSERT_NO_FATAL_FAILURE(run(320));
    ASSERT_NE(doomed->liveSpeaker(), nullptr);
    const int playedBefore = player->liveMessages.load();
    EXPECT_GT(playedBefore, 0);

    timelines.erase(std::find(timelines.begin(), timelines.end(), doomed));
    delete doomed;
    const size_t sentBefore = stream.taken().size();
    ASSERT_NO_FATAL_FAILURE(run(320));
    const int delivered = static_cast<int>(stream.taken().size() - sentBefore);
    EXPECT_EQ(delivered, 10);
    // Only the live timeline played the later messages; the dead entry's
    // copies were released (asan reports a leak otherwise).
    EXPECT_EQ(player->liveMessages.load() - playedBefore, delivered);
    EXPECT_EQ(instance->deadThreadsSeen.load(), delivered);
    EXPECT_EQ(instance->threadCount(), 2);
    // The next consumer change drops the dead entry.
    mictest::RecordingStream other(9);
    instance->addStream(&other, 0);
    EXPECT_EQ(instance->threadCount(), 1);
    instance->removeStream(&other);
    instance->removeThread(kept);
    instance->removeStream(&stream);
    EXPECT_FALSE(device->captureThread.isRunning());
}

}  // namespace miccapture_test
