// The threads that meet in a speaker: messages pushed on one, the device's
// audio thread returning buffers on another, the stream asking the time on
// a third; speakers made and destroyed while the microphone asks whether all
// are idle; Speex stored while the device reads the jitter buffer. The
// tests wait for conditions (with a deadline), never for a moment.

#include "tests/media/sound/live/SpeakerFixture.h"

#include <chrono>
#include <thread>

#include "media/sound/live/CoreSpeakerManager.h"
#include "tests/support/sound/AudioFixtures.h"
#include "tests/support/sound/VoiceFixtures.h"

namespace speakertest {
namespace {

// The device's audio thread: plays pieces of one output until stopped.
class AudioThread {
public:
    explicit AudioThread(NullAudioOutput* output)
        : thread([this, output] {
              while (!stop.load()) {
                  output->playBuffers(1);
                  std::this_thread::yield();
              }
          })
    {
    }
    ~AudioThread() { join(); }
    void join()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class SpeakerThreadsTest : public SpeakerTest {};

TEST_F(SpeakerThreadsTest, PushAudioAndClockThreadsMeetInOneSpeaker)
{
    auto speaker = makeSpeaker();
    const std::vector<int16_t> tone = soundtest::sineTone(22050, 1, 882, 440.0, 7000.0);
    // The first message sets the format before the audio thread starts.
    speaker->pushMessage(pcmMessage(0x3A, tone, 0), nullptr, nullptr);
    AudioThread audio(outputOf(*speaker));
    std::atomic<bool> pushing{true};
    std::atomic<int64_t> asked{0};
    std::atomic<int64_t> wrong{0};
    std::thread clock([&] {
        while (pushing.load()) {
            const int32_t now = speaker->currentTime();
            const bool playing = speaker->isPlaying();
            asked.fetch_add(1);
            // Stream times are never before the stream's start, and a
            // speaker that plays has audio queued.
            if (now < 0 || (playing && speaker->queuedMs() < 0))
                wrong.fetch_add(1);
            TestClock::advanceMs(1);
        }
    });
    std::thread pusher([&] {
        for (uint32_t i = 1; i < 600; ++i) {
            speaker->pushMessage(pcmMessage(0x3A, tone, i * 40), nullptr, nullptr);
            if (i % 100 == 0)
                speaker->pushMessage(emptyMessage(i * 40), nullptr, nullptr);
        }
        speaker->pushMessage(emptyMessage(600 * 40), nullptr, nullptr);
    });
    pusher.join();
    // The clock thread may not have been scheduled at all while the pusher
    // ran: the checks below need it to have asked at least once.
    EXPECT_TRUE(waitFor([&] { return asked.load() > 0; }));
    EXPECT_TRUE(waitFor([&] { return speaker->queuedMs() == 0; }));
    pushing = false;
    clock.join();
    audio.join();
    EXPECT_GT(asked.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(hostOf(*speaker)->queuedBuffers(), 0);
    EXPECT_GT(loudSamples(outputOf(*speaker)->recording()), 0);
    EXPECT_FALSE(speaker->isPlaying());
}

TEST_F(SpeakerThreadsTest, SpeakersComeAndGoWhileTheMicrophoneAsksWhetherAllAreIdle)
{
    std::atomic<bool> running{true};
    std::atomic<int64_t> answers{0};
    std::thread microphone([&] {
        while (running.load()) {
            CoreSpeakerManager::process().allSpeakersIdle();
            answers.fetch_add(1);
        }
    });
    const std::vector<int16_t> tone = soundtest::sineTone(22050, 1, 882, 440.0, 7000.0);
    for (int round = 0; round < 200; ++round) {
        auto speaker = makeSpeaker();
        speaker->pushMessage(pcmMessage(0x3A, tone, 0), nullptr, nullptr);
        speaker->pushMessage(pcmMessage(0x3A, tone, 40), nullptr, nullptr);
    }
    EXPECT_TRUE(waitFor([&] { return answers.load() > 0; }));
    running = false;
    microphone.join();
    EXPECT_EQ(CoreSpeakerManager::process().speakerCount(), 0);
    EXPECT_TRUE(CoreSpeakerManager::process().allSpeakersIdle());
}

TEST_F(SpeakerThreadsTest, SpeexStoredWhileTheDeviceReadsTheJitterBuffer)
{
    const std::vector<int16_t> voice = soundtest::voiceChirp(16000, 16000 * 4, 300.0, 900.0, 9000.0);
    const auto packets = soundtest::encodeSpeexWideband(voice, 8, 2);
    auto speaker = makeSpeaker();
    speaker->pushMessage(audioMessage(0xB2, packets[0], 0), nullptr, nullptr);
    AudioThread audio(outputOf(*speaker));
    std::thread pusher([&] {
        for (size_t i = 1; i < packets.size(); ++i) {
            speaker->pushMessage(audioMessage(0xB2, packets[i], static_cast<uint32_t>(i * 40)), nullptr, nullptr);
            std::this_thread::yield();
        }
        speaker->pushMessage(emptyMessage(static_cast<uint32_t>(packets.size() * 40)), nullptr, nullptr);
    });
    pusher.join();
    EXPECT_TRUE(waitFor([&] { return speaker->queuedMs() == 0; }));
    audio.join();
    EXPECT_EQ(hostOf(*speaker)->queuedBuffers(), 0);
    // Every packet was read out: nothing concealed, nothing lost, whatever
    // the interleaving (late ones are waited for while the device plays).
    EXPECT_GE(loudSamples(outputOf(*speaker)->recording()), static_cast<int64_t>(packets.size()) * 640 * 9 / 10);
}

}  // namespace
}  // namespace speakertest
