// The main thread against a running capture thread on the synthetic source
// in real time: settings changing every millisecond, the codec switching
// every 10 ms while sample data is fetched 10,000 times (capture restarts
// free the sample data under its lock), consumers and instances coming and
// going, and capture started and stopped 1000 times, each stop within the
// time-out. Nothing waits on timing for a result: the checks are on what was
// delivered, and asan watches the rest.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/audio/SyntheticAudioInput.h"
#include "media/sound/live/CoreMicrophoneManager.h"
#include "media/sound/live/HostMicrophone.h"
#include "media/sound/live/MicrophoneDevice.h"
#include "media/sound/live/MicrophoneInstance.h"
#include "player/swf/ScriptThread.h"
#include "tests/media/sound/live/MicrophoneFixture.h"
#include "tests/support/sound/FakeSoundPlayer.h"
#include "tests/support/sound/SoundTestPlayer.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/support/vmcore/CollectorTest.h"

namespace micthreads_test {

using SteadyClock = std::chrono::steady_clock;

uint64_t steadyMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count());
}

uint32_t steadyDeviceClock(void*)
{
    return static_cast<uint32_t>(steadyMs());
}

int64_t msSince(SteadyClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

class MicrophoneThreadsTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        harness = std::make_unique<soundtest::MixerHarness>(gc);
        player = std::make_unique<soundtest::SoundTestPlayer>(gc, &harness->mixer, &harness->globals);
        devices = std::make_unique<HostMicrophoneManager>(std::vector<std::string>{"Synthetic"}, [this](int32_t) {
            // A tone that starts and stops every 100 ms, on the real clock.
            std::vector<SyntheticAudioInput::Segment> script = {
                {SyntheticAudioInput::Kind::Tone, 100, 440.0, 0.5},
                {SyntheticAudioInput::Kind::Silence, 100, 0, 0},
            };
            return std::make_unique<mictest::GatedInput>(
                std::make_unique<SyntheticAudioInput>(script, true,
                                                      [speed = sourceSpeed] { return steadyMs() * speed; }),
                &gates);
        });
        manager = std::make_unique<CoreMicrophoneManager>(&player->sound, player.get(), devices.get());
        instance = microphone(-1);
    }
    void TearDown() override
    {
        manager.reset();
        for (ScriptThread* timeline : timelines)
            delete timeline;
        timelines.clear();
        devices.reset();
        player.reset();
        harness.reset();
        CollectorTest::TearDown();
    }
    MicrophoneInstance* microphone(int32_t index)
    {
        ScriptAtom object;
        manager->getMicrophone(index, &object);
        MicrophoneInstance* found = manager->findInstanceForObject(object);
        if (found) {
            found->deviceOf()->clock = steadyDeviceClock;
            found->deviceOf()->setSilenceLevel(10, 50);
        }
        return found;
    }
    ScriptThread* newTimeline()
    {
        auto* timeline = new (gc) ScriptThread(player.get());
        timelines.push_back(timeline);
        return timeline;
    }

    std::unique_ptr<soundtest::MixerHarness> harness;
    std::unique_ptr<soundtest::SoundTestPlayer> player;
    std::unique_ptr<HostMicrophoneManager> devices;
    std::unique_ptr<CoreMicrophoneManager> manager;
    MicrophoneInstance* instance = nullptr;
    mictest::InputGates gates;
    std::vector<ScriptThread*> timelines;
    // How many times faster than real time the source makes sound.
    uint64_t sourceSpeed = 1;
};

TEST_F(MicrophoneThreadsTest, SettingsChangeEveryMillisecondDuringCapture)
{
    ASSERT_NE(instance, nullptr);
    MicrophoneDevice* device = instance->deviceOf();
    mictest::RecordingStream stream(4);
    ScriptThread* timeline = newTimeline();
    instance->addStream(&stream, 0);
    instance->addThread(timeline, 0);
    ASSERT_TRUE(mictest::waitFor([&] { return gates.opens.load() >= 1; }));
    const int32_t rates[] = {5, 8, 11, 16, 22, 44};
    for (int i = 0; i < 600; ++i) {
        device->setRate(rates[i % 6]);
        if (i % 50 == 0)
            device->setCodec(i % 100 == 0 ? "speex" : "nellymoser");
        device->setGain(i % 101);
        device->setSilenceLevel(i % 30, i % 200);
        device->setFramesPerPacket(1 + i % 8);
        device->setEncodeQuality(i % 11);
        device->setNoiseSuppressionLevel(-(i % 40));
        device->setEnableVAD(i % 2);
        device->setUseEchoSuppression(i % 2 == 0, true);
        manager->dispatchEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // While the format changes every millisecond each chunk meets a new
    // format and is dropped; once the settings rest, capture sends again.
    ASSERT_TRUE(mictest::waitFor([&] { return stream.taken().size() > 3; }));
    const auto stopStart = SteadyClock::now();
    instance->removeThread(timeline);
    instance->removeStream(&stream);
    EXPECT_LT(msSince(stopStart), 2000 * testsupport::kSanitizerSlowdown);
    EXPECT_FALSE(device->captureThread.isRunning());

    const std::set<int> formats = {0x52, 0x42, 0x62, 0x66, 0x6A, 0x6E, 0xB2, 0xB6, 0xBA, 0xBE};
    const auto sent = stream.taken();
    for (const auto& message : sent) {
        if (message.dataSize == 0)
            continue;
        EXPECT_TRUE(formats.count(message.body[0])) << int(message.body[0]);
        if ((message.body[0] & 0xF0) != 0xB0) {
            EXPECT_EQ((message.dataSize - 1) % 64, 0u);
        }
    }
}

TEST_F(MicrophoneThreadsTest, CodecSwitchesEveryTenMillisecondsWhileSampleDataIsFetched)
{
    ASSERT_NE(instance, nullptr);
    // The source runs ten times faster than the clock, so that chunks come
    // between the switches and the sample data they leave is freed by the
    // restarts while the main thread reads it.
    sourceSpeed = 10;
    MicrophoneDevice* device = instance->deviceOf();
    device->setSilenceLevel(0, 2000);
    mictest::FakeMicrophoneObject as3;
    as3.listensForSampleData = true;
    instance->setScriptObject(&as3);
    mictest::RecordingStream stream(5);
    instance->addStream(&stream, 0);
    ASSERT_TRUE(mictest::waitFor([&] { return gates.opens.load() >= 1; }));
    auto lastSwitch = SteadyClock::now();
    bool speex = false;
    int switches = 0;
    for (int i = 0; i < 10000; ++i) {
        manager->dispatchEvents();
        if (msSince(lastSwitch) >= 10) {
            speex = !speex;
            device->setCodec(speex ? "speex" : "nellymoser");
            lastSwitch = SteadyClock::now();
            ++switches;
        }
        if (i % 10 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    instance->removeStream(&stream);
    // The listener alone keeps capture running.
    EXPECT_TRUE(device->captureThread.isRunning());
    as3.listensForSampleData = false;
    instance->updateCapture(false);
    EXPECT_FALSE(device->captureThread.isRunning());
    EXPECT_GT(switches, 5);
    // Every switch that met a chunk reopened capture.
    EXPECT_GT(gates.opens.load(), 2);
    size_t samples = 0;
    for (const auto& event : as3.events) {
        ASSERT_EQ(event.type, "sampleData");
        samples += event.bytes.size() / 4;
    }
    EXPECT_GT(samples, 0u);
    instance->setScriptObject(nullptr);
}

TEST_F(MicrophoneThreadsTest, ConsumersAndInstancesComeAndGoAndCaptureStopsInTime)
{
    ASSERT_NE(instance, nullptr);
    mictest::RecordingStream stream(6);
    mictest::RecordingStream idle(8, 0);
    ScriptThread* timeline = newTimeline();
    int64_t slowest = 0;
    int started = 0;
    for (int i = 0; i < 1000; ++i) {
        if (i % 250 == 249) {
            // The player shuts its microphones and gets them again.
            manager->clear();
            instance = microphone(i % 500 == 499 ? 0 : -1);
            ASSERT_NE(instance, nullptr);
        }
        instance->addStream(&stream, i);
        if (i % 3 == 0)
            instance->addThread(timeline, 0);
        if (i % 7 == 0)
            instance->addStream(&idle, 0);
        started += instance->deviceOf()->captureThread.isRunning() ? 1 : 0;
        if (i % 100 == 0) {
            // Let this run deliver something before it stops.
            const int64_t chunks = gates.chunks.load();
            ASSERT_TRUE(mictest::waitFor([&] { return gates.chunks.load() > chunks; }));
        }
        instance->removeStream(&idle);
        instance->removeThread(timeline);
        const auto stopStart = SteadyClock::now();
        instance->removeStream(&stream);
        slowest = std::max(slowest, msSince(stopStart));
        ASSERT_FALSE(instance->deviceOf()->captureThread.isRunning()) << i;
    }
    EXPECT_EQ(started, 1000);
    EXPECT_LT(slowest, 2000 * testsupport::kSanitizerSlowdown);
    EXPECT_GT(stream.taken().size(), 0u);
    // The idle stream never published, so it was never sent anything.
    EXPECT_EQ(idle.taken().size(), 0u);
}

}  // namespace micthreads_test
