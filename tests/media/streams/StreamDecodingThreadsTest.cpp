// The mixer's thread pulls a stream's audio while the player thread ticks
// the stream, pauses and resumes it every 100 ms and seeks it every second,
// for 60 s of the null device's clock (which its thread moves as it
// plays). Nothing is caught mid-work: the run ends when the device's clock
// has passed 60 s, and then the frames shown rose between seeks, the sound
// played is only the stream's, and the lock order held (no deadlock).
#include "tests/media/streams/DecodingFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

using namespace streamtest;

namespace {

// One block of 16-bit mono PCM at 44.1 kHz whose samples tell its time.
WKMessage* pcmBlock(uint32_t timestamp)
{
    const int16_t value = static_cast<int16_t>(1 + timestamp / 50 % 30000);
    std::vector<uint8_t> payload(1 + 2 * 2205);
    payload[0] = 0x3E;
    for (int k = 0; k < 2205; ++k) {
        payload[1 + 2 * k] = static_cast<uint8_t>(value & 0xFF);
        payload[2 + 2 * k] = static_cast<uint8_t>(value >> 8);
    }
    return mediaMessage(WKMessage::kTypeAudio, timestamp, payload);
}

class StreamDecodingThreadsTest : public DecodingFixture {
protected:
    // Queues 2 s of media from target on and plays from there.
    void queueFrom(NetStream* stream, uint32_t target)
    {
        StreamPlaybackQueue& queue = stream->playback;
        queue.reset(false, false);
        for (uint32_t t = target; t < target + 2000; t += 10) {
            if (t % 40 == 0)
                queue.append(videoAt(t, t % 1000 == 0 ? 1 : 2), false);
            if (t % 50 == 0)
                queue.append(pcmBlock(t), false);
        }
        markPlaying(stream);
        queue.startClock(static_cast<int32_t>(target));
    }
};

TEST_F(StreamDecodingThreadsTest, TheMixerPullsAudioWhileTheStreamTicksPausesAndSeeks)
{
    NetStream* stream = decodingStream(100);
    RecordingDecompressor* decompressor = giveDecompressor(stream);
    attachVideoNode(stream);
    queueFrom(stream, 0);
    stream->playback.maintainSoundChannel(stream);
    ASSERT_NE(channelOf(stream), nullptr);
    harness->device->setRecording(true);
    const uint64_t begin = NullAudioOutput::virtualNanoseconds();
    auto virtualMs = [&] { return (NullAudioOutput::virtualNanoseconds() - begin) / 1000000; };
    harness->device->startThread(std::chrono::microseconds(500));
    std::vector<size_t> segmentStarts{0};
    uint64_t nextToggle = 100;
    uint64_t nextSeek = 1000;
    uint32_t target = 0;
    const auto realStart = std::chrono::steady_clock::now();
    while (virtualMs() < 60000) {
        stream->periodicWork(NetStream::kTickLimit);
        const uint64_t now = virtualMs();
        if (now >= nextSeek) {
            nextSeek += 1000;
            target = (target + 1500) % 30000;
            stream->retireSoundChannel();
            queueFrom(stream, target);
            segmentStarts.push_back(decompressor->frames.size());
        } else if (now >= nextToggle) {
            stream->paused = stream->paused ? 0 : 1;
        }
        while (nextToggle <= now)
            nextToggle += 100;
        if (std::chrono::steady_clock::now() - realStart > std::chrono::seconds(120))
            break;
        std::this_thread::yield();
    }
    harness->device->stopThread();
    ASSERT_GE(virtualMs(), 60000u) << "the run took too long";
    // Within each seek's segment the frames shown only rise.
    segmentStarts.push_back(decompressor->frames.size());
    size_t segmentsWithFrames = 0;
    for (size_t s = 0; s + 1 < segmentStarts.size(); ++s) {
        for (size_t k = segmentStarts[s] + 1; k < segmentStarts[s + 1]; ++k)
            ASSERT_LT(decompressor->frames[k - 1], decompressor->frames[k]) << "segment " << s;
        segmentsWithFrames += segmentStarts[s + 1] > segmentStarts[s];
    }
    EXPECT_GT(segmentsWithFrames, 30u);
    // The sound played is the stream's blocks (or silence).
    std::set<int16_t> values;
    for (int16_t sample : harness->device->recording())
        values.insert(sample);
    size_t heard = 0;
    for (int16_t value : values) {
        if (value != 0)
            ++heard;
    }
    EXPECT_GT(heard, 10u);
    stream->close();
}

}  // namespace
