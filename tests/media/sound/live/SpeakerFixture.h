#pragma once

// A speaker on the fake player with null outputs the test holds, an injected
// millisecond clock, and builders of FLV-style audio messages. The device's
// audio thread is played by the test: playPieces hands pieces back on the
// calling thread, so nothing races unless a test starts threads itself.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "host/audio/NullAudioOutput.h"
#include "media/sound/live/CoreSpeaker.h"
#include "media/sound/live/HostSpeaker.h"
#include "player/foundation/platform/WKMessage.h"
#include "tests/support/sound/FakeSoundPlayer.h"
#include "vm/core/ElapsedClock.h"

namespace speakertest {

// The process clock, moved by the test only.
class TestClock {
public:
    static void install()
    {
        base().store(ElapsedClock::process().startMicroseconds() * 1000 + 1000000000ull);
        offset().store(0);
        ElapsedClock::process().setSource(&read);
    }
    static void uninstall() { ElapsedClock::process().setSource(nullptr); }
    static void advanceMs(int64_t ms) { offset().fetch_add(static_cast<uint64_t>(ms) * 1000000ull); }
    static uint32_t nowMs() { return static_cast<uint32_t>(getElapsedMilliseconds()); }

private:
    static uint64_t read() { return base().load() + offset().load(); }
    static std::atomic<uint64_t>& base()
    {
        static std::atomic<uint64_t> value{0};
        return value;
    }
    static std::atomic<uint64_t>& offset()
    {
        static std::atomic<uint64_t> value{0};
        return value;
    }
};

// An audio message: the format byte, then the body.
inline WKMessage* audioMessage(uint8_t formatByte, std::span<const uint8_t> body, uint32_t timestamp,
                               uint32_t streamId = 1)
{
    WKMessage* message = WKMessage::create(static_cast<uint32_t>(body.size() + 1));
    message->setType(WKMessage::kTypeAudio);
    message->data()[0] = formatByte;
    if (!body.empty())
        std::memcpy(message->data() + 1, body.data(), body.size());
    message->setDataSize(static_cast<uint32_t>(body.size() + 1));
    message->setTimestamp(timestamp);
    message->setStreamId(streamId);
    return message;
}

inline WKMessage* pcmMessage(uint8_t formatByte, std::span<const int16_t> samples, uint32_t timestamp)
{
    return audioMessage(formatByte,
                        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(samples.data()),
                                                 samples.size() * sizeof(int16_t)),
                        timestamp);
}

inline WKMessage* emptyMessage(uint32_t timestamp)
{
    WKMessage* message = WKMessage::create(0);
    message->setType(WKMessage::kTypeAudio);
    message->setTimestamp(timestamp);
    return message;
}

class SpeakerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestClock::install();
        player.speakerOutputs = [this] {
            auto output = std::make_unique<NullAudioOutput>();
            std::lock_guard<std::mutex> guard(outputsLock);
            outputs.push_back(output.get());
            if (refuse)
                output->setRefusedFormats(refuse);
            return output;
        };
    }
    void TearDown() override { TestClock::uninstall(); }

    std::unique_ptr<CoreSpeaker> makeSpeaker(const void* source = nullptr)
    {
        return std::make_unique<CoreSpeaker>(&player, source);
    }
    static HostSpeaker* hostOf(CoreSpeaker& speaker) { return static_cast<HostSpeaker*>(speaker.platformDevice()); }
    static NullAudioOutput* outputOf(CoreSpeaker& speaker)
    {
        return static_cast<NullAudioOutput*>(hostOf(speaker)->output());
    }
    // Plays count device pieces (silence when nothing is handed over).
    static void playPieces(CoreSpeaker& speaker, int count) { outputOf(speaker)->playBuffers(count); }
    // Plays until the device holds nothing (or waits, paused or not
    // started); answers the pieces played.
    static int drain(CoreSpeaker& speaker, int limit = 100000)
    {
        int played = 0;
        HostSpeaker* host = hostOf(speaker);
        while (host->queuedBuffers() > 0 && host->isStarted() && !host->isPaused() && played < limit) {
            playPieces(speaker, 1);
            ++played;
        }
        return played;
    }

    // Plays ms of device time when the device is playing: the device keeps
    // pace with a source that delivers in real time.
    // Time below a piece is carried to the next call.
    void playFor(CoreSpeaker& speaker, int32_t ms)
    {
        HostSpeaker* host = hostOf(speaker);
        if (!host->isStarted() || host->isPaused())
            return;
        pacedMs += ms;
        playPieces(speaker, pacedMs / HostSpeaker::kPieceMs);
        pacedMs %= HostSpeaker::kPieceMs;
    }
    int32_t pacedMs = 0;

    soundtest::FakeSoundPlayer player{nullptr};
    std::mutex outputsLock;
    std::vector<NullAudioOutput*> outputs;
    std::function<bool(const AudioFormat&)> refuse;
};

// Interleaved samples of a recording that are not silent, counted.
inline int64_t loudSamples(const std::vector<int16_t>& samples, int threshold = 64)
{
    int64_t count = 0;
    for (int16_t sample : samples)
        count += (sample > threshold || sample < -threshold) ? 1 : 0;
    return count;
}

}  // namespace speakertest
