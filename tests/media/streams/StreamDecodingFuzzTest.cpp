// Hostile media at a playing stream's intake, then decoded: video messages
// of every codec nibble, frame type and H.264 packet type, audio messages
// of every format byte, with truncated and random payloads, and megabyte
// messages, through the playback queue into the stream's real
// decompressors (each Video object's) and its sound channel's decoders.
// Each is decoded or dropped without a fault, the queue empties, and the
// work stays within a bound of thread CPU time. Seeded;
// ZINTH_STREAM_FUZZ_ITERATIONS runs longer.
#include "tests/media/streams/DecodingFixture.h"
#include "render/software/SBitmapCore.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>

using namespace streamtest;

namespace {

int fuzzIterations(int fallback)
{
    const char* text = std::getenv("ZINTH_STREAM_FUZZ_ITERATIONS");
    return text ? std::max(1, std::atoi(text)) : fallback;
}

std::vector<uint8_t> randomBytes(std::mt19937& random, size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

class StreamDecodingFuzzTest : public DecodingFixture {
protected:
    // A stream with two Video objects (the decompressors are the stream's
    // own, chosen by each message's codec) and a sound channel.
    NetStream* hostileStream()
    {
        NetStream* stream = decodingStream(100);
        for (int k = 0; k < 2; ++k) {
            SObject* node = attachVideoNode(stream);
            node->setOwnedBitmap(new SBitmapCore());
        }
        return stream;
    }
    // Plays what was queued: ticks, and the mixer's buffers on this thread,
    // until the queue is empty (or the rounds run out).
    void drain(NetStream* stream, int rounds = 400)
    {
        StreamPlaybackQueue& queue = stream->playback;
        queue.markDataComplete();
        for (int round = 0; round < rounds; ++round) {
            stream->periodicWork(NetStream::kTickLimit);
            // The mixer renders two buffers on this thread: the channel is
            // fed and its decoder decodes what it was handed.
            harness->play(2);
            while (stream->deliverNextDataMessage()) {
            }
            advanceTime(50);
            if (queue.bufferedDuration() == 0 && !queue.lists[WKMessage::kKindAudio].head &&
                !queue.lists[WKMessage::kKindVideo].head)
                break;
        }
    }
};

TEST_F(StreamDecodingFuzzTest, EveryVideoCodecFrameTypeAndPacketTypeIsDecodedOrDropped)
{
    std::mt19937 random(194);
    const double start = testsupport::threadCpuSeconds();
    const size_t sizes[] = {0, 1, 2, 3, 4, 5, 9, 17, 64, 600};
    for (int round = 0; round < fuzzIterations(1); ++round) {
        NetStream* stream = hostileStream();
        uint32_t time = 0;
        for (int codec = 0; codec < 16; ++codec) {
            for (int frameType = 0; frameType < 16; ++frameType) {
                for (size_t size : sizes) {
                    std::vector<uint8_t> payload = randomBytes(random, size);
                    if (!payload.empty())
                        payload[0] = static_cast<uint8_t>(frameType << 4 | codec);
                    if (payload.size() > 1 && codec == 7)
                        payload[1] = static_cast<uint8_t>(std::array<int, 5>{0, 1, 2, 3, 255}[random() % 5]);
                    stream->playback.append(mediaMessage(WKMessage::kTypeVideo, time, payload), false);
                    time += 3;
                }
            }
        }
        drain(stream);
        EXPECT_EQ(stream->playback.lists[WKMessage::kKindVideo].head, nullptr);
        EXPECT_GT(stream->statistics[NetStream::kStatDecodedVideoBytes].sampleCount, 100u) << "frames reached the decoders";
        stream->close();
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 60.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(StreamDecodingFuzzTest, EveryAudioFormatByteIsPlayedOrDropped)
{
    std::mt19937 random(1941);
    const double start = testsupport::threadCpuSeconds();
    const size_t sizes[] = {0, 1, 2, 3, 40, 417, 2000};
    for (int round = 0; round < fuzzIterations(1); ++round) {
        NetStream* stream = hostileStream();
        markPlaying(stream);
        stream->playback.startClock(0);
        uint32_t time = 0;
        for (int format = 0; format < 256; ++format) {
            for (size_t size : sizes) {
                std::vector<uint8_t> payload = randomBytes(random, size);
                if (!payload.empty())
                    payload[0] = static_cast<uint8_t>(format);
                stream->playback.lists[WKMessage::kKindAudio].pushBack(
                    mediaMessage(WKMessage::kTypeAudio, time, payload));
                time += 5;
            }
        }
        stream->playback.maintainSoundChannel(stream);
        ASSERT_NE(channelOf(stream), nullptr);
        drain(stream, 3000);
        EXPECT_EQ(stream->playback.lists[WKMessage::kKindAudio].head, nullptr);
        EXPECT_GT(stream->statistics[NetStream::kStatPlayedAudioBytes].sampleCount, 1000u) << "audio reached the channel";
        stream->close();
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 60.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(StreamDecodingFuzzTest, MegabyteMessagesAreDecodedOrDroppedInBoundedTime)
{
    std::mt19937 random(19412);
    NetStream* stream = hostileStream();
    markPlaying(stream);
    stream->playback.startClock(0);
    const size_t megabyte = 1 << 20;
    const uint8_t videoLeads[] = {0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    uint32_t time = 0;
    for (uint8_t lead : videoLeads) {
        std::vector<uint8_t> payload = randomBytes(random, megabyte);
        payload[0] = lead;
        payload[1] = 1;
        stream->playback.append(mediaMessage(WKMessage::kTypeVideo, time, payload), false);
        time += 40;
    }
    for (uint8_t format : {uint8_t{0x2F}, uint8_t{0x3F}, uint8_t{0x1F}, uint8_t{0x6E}, uint8_t{0xB6}}) {
        std::vector<uint8_t> payload = randomBytes(random, megabyte);
        payload[0] = format;
        stream->playback.lists[WKMessage::kKindAudio].pushBack(mediaMessage(WKMessage::kTypeAudio, time, payload));
        time += 40;
    }
    const double start = testsupport::threadCpuSeconds();
    stream->playback.maintainSoundChannel(stream);
    drain(stream, 200);
    // The audio of a megabyte message plays for up to a minute and a half
    // (Nellymoser): the mixer plays on until it is all taken.
    for (int round = 0; round < 2000 && stream->playback.lists[WKMessage::kKindAudio].head; ++round) {
        harness->play(4);
        stream->periodicWork(NetStream::kTickLimit);
    }
    EXPECT_EQ(stream->playback.lists[WKMessage::kKindVideo].head, nullptr);
    EXPECT_EQ(stream->playback.lists[WKMessage::kKindAudio].head, nullptr);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 30.0 * testsupport::kSanitizerSlowdown);
    stream->close();
}

}  // namespace
