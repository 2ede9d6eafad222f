// A real FLV appended as script appends it: ffmpeg writes a clip with
// H.264 (or Sorenson, where libx264 is missing) and AAC into a temporary
// folder at test time, ffprobe lists its video packets with their file
// positions, and the clip's bytes go to a stream in data generation mode in
// random pieces of 1 byte to 1 MB. The stream's seek points are the key
// frames ffprobe found at the positions it found, its first data message
// is "onMetaData" and reaches the client's handler, and the buffer fills.
// Skipped with a message when ffmpeg is missing.
#include "tests/media/streams/FlvKeyFrames.h"
#include "tests/media/streams/PlaybackFixture.h"
#include "tests/net/rtmp/NginxTestServer.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace streamtest {
namespace {

class AppendedFlvRealUseTest : public PlaybackFixture {
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        if (::access(rtmptest::kFfmpeg, X_OK) != 0 || ::access("/usr/bin/ffprobe", X_OK) != 0)
            GTEST_SKIP() << "ffmpeg is not installed";
        char pattern[] = "/tmp/zinth-appended-flv-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        if (!folder.empty())
            std::system(("rm -rf '" + folder + "'").c_str());
        PlaybackFixture::TearDown();
    }
    bool encode(const char* videoCodec)
    {
        const std::string path = folder + "/clip.flv";
        ::unlink(path.c_str());
        const pid_t encoder =
            rtmptest::spawn({rtmptest::kFfmpeg, "-nostdin", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=15", "-f",
                             "lavfi", "-i", "sine=frequency=440", "-t", "6", "-c:v", videoCodec, "-g", "15", "-c:a",
                             "aac", "-ar", "44100", "-f", "flv", path});
        if (encoder <= 0)
            return false;
        int status = 0;
        ::waitpid(encoder, &status, 0);
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 && !bytes.empty();
    }
    // The key frames of the clip: decode time (ms) and file position.
    std::vector<std::pair<uint32_t, uint64_t>> keyFrames() { return flvKeyFrames(folder + "/clip.flv"); }

    std::string folder;
    std::vector<uint8_t> bytes;
};

TEST_F(AppendedFlvRealUseTest, AnFfmpegClipInRandomPiecesGivesItsKeyFramesMetadataAndAFullBuffer)
{
    const char* codec = encode("libx264") ? "libx264" : "flv1";
    if (std::string(codec) == "flv1") {
        ASSERT_TRUE(encode("flv1")) << "ffmpeg wrote no clip";
    }
    const std::vector<std::pair<uint32_t, uint64_t>> keys = keyFrames();
    ASSERT_GE(keys.size(), 5u) << codec;
    std::mt19937 random(193);
    for (int round = 0; round < 4; ++round) {
        SeekPointStream* stream = appendingStream(2000);
        const uint32_t largest = round == 0 ? 1 : round == 1 ? 64 : 1 << 20;
        for (size_t at = 0; at < bytes.size();) {
            const size_t n = std::min<size_t>(bytes.size() - at, 1 + random() % largest);
            stream->appendBytes(bytes.data() + at, static_cast<uint32_t>(n));
            at += n;
        }
        // Every key frame ffprobe lists is a seek point at its position;
        // the others are the tags of AVC configuration and end of sequence,
        // which carry the key-frame nibble but are no pictures.
        size_t matched = 0;
        for (const auto& [time, offset] : stream->seekPoints) {
            if (matched < keys.size() && keys[matched] == std::make_pair(time, offset)) {
                ++matched;
                continue;
            }
            ASSERT_LT(offset + 12, bytes.size());
            EXPECT_EQ(bytes[offset], 9) << offset;
            EXPECT_EQ(bytes[offset + 11], 0x17) << offset;
            EXPECT_TRUE(bytes[offset + 12] == 0 || bytes[offset + 12] == 2) << offset;
        }
        EXPECT_EQ(matched, keys.size()) << codec << " round " << round << ::testing::PrintToString(stream->seekPoints);
        // The first data message is the clip's metadata; delivered, it
        // reaches the client's handler.
        const WKMessage* first = stream->playback.lists[WKMessage::kKindData].head;
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(stream->playback.isOnMetaData(first));
        int metadataCalls = 0;
        ScriptObject* onMetaData = classic->newFunction([&](NativeCallInfo& info) {
            ++metadataCalls;
            ScriptObject* values = info.argc ? info.argv[0].toScriptObject() : nullptr;
            const double duration = std::atof(property(values, "duration").c_str());
            EXPECT_GE(duration, 5.9) << codec;
            EXPECT_LE(duration, 6.5) << codec;
            info.result = ScriptAtom::undefined();
        });
        stream->classicObject->setVariableByCString("onMetaData", ScriptAtom::object(onMetaData), 0);
        stream->dispatchDataMessage(first->data(), first->dataSize(), NetStream::blockedDataHandlerNames());
        EXPECT_EQ(metadataCalls, 1);
        EXPECT_EQ(report(stream), std::vector<std::string>{"NetStream.Buffer.Full"}) << codec;
        EXPECT_GE(stream->bufferLengthMs(), 5800u);
        stream->appendBytesAction("endSequence");
        EXPECT_EQ(report(stream), std::vector<std::string>{"NetStream.Buffer.Flush"});
        delete stream;
    }
}

// The clip mutated byte by byte and appended in random pieces: every round
// ends in messages or "not yet", keeps no more than a tag header waiting,
// and stays within its time (asan: nothing read outside a buffer).
TEST_F(AppendedFlvRealUseTest, MutatedClipsInRandomPiecesEndInMessagesOrNotYet)
{
    if (!encode("libx264")) {
        ASSERT_TRUE(encode("flv1")) << "ffmpeg wrote no clip";
    }
    std::mt19937 random(0x193193);
    const double start = testsupport::threadCpuSeconds();
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> mutated = bytes;
        const int flips = 1 + static_cast<int>(random() % 64);
        for (int k = 0; k < flips; ++k)
            mutated[13 + random() % (mutated.size() - 13)] = static_cast<uint8_t>(random());
        SeekPointStream* stream = appendingStream(2000);
        for (size_t at = 0; at < mutated.size();) {
            const size_t n = std::min<size_t>(mutated.size() - at, 1 + random() % (round % 3 ? 65536 : 9));
            stream->appendBytes(mutated.data() + at, static_cast<uint32_t>(n));
            at += n;
        }
        EXPECT_LE(stream->byteInput.lengthA, ByteStreamFormatFLV::kTagHeaderBytes) << "round " << round;
        stream->appendBytesAction(round % 2 ? "endSequence" : "resetSeek");
        delete stream;
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
}  // namespace streamtest
