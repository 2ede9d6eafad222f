// A new stream's state, the channels it registers with its connection's
// chunk writer (and gives back when it goes), its byte input, and the
// message classifiers of the payload conventions.
#include "media/streams/NetStream.h"
#include "net/rtmp/ChunkChannel.h"
#include "tests/media/streams/StreamFixture.h"

#include <cstring>
#include <map>

namespace streamtest {
namespace {

using NetStreamConstructionTest = StreamFixture;

TEST_F(NetStreamConstructionTest, ANewStreamStartsInItsDocumentedState)
{
    NetStream* stream = newStream();
    struct Row {
        const char* field;
        double actual;
        double expected;
    };
    const Row rows[] = {
        {"localMinBufferTimeMs", double(stream->localMinBufferTimeMs), 2000},
        {"backBufferTimeMs", double(stream->backBufferTimeMs), 3000},
        {"maxPauseBufferTimeMs", double(stream->maxPauseBufferTimeMs), 600000},
        {"audioReliable", double(stream->audioReliable), 2},
        {"videoReliable", double(stream->videoReliable), 1},
        {"dataReliable", double(stream->dataReliable), 1},
        {"peerAudioSampleAccess", double(stream->peerAudioSampleAccess), 0},
        {"peerVideoSampleAccess", double(stream->peerVideoSampleAccess), 0},
        {"peerReceiveAudio", double(stream->peerReceiveAudio), 1},
        {"peerReceiveVideo", double(stream->peerReceiveVideo), 1},
        {"timeMayJump", double(stream->timeMayJump), 1},
        {"mode", double(stream->mode), 0},
        {"streamId", double(stream->streamId()), 0},
        {"dataGenerationMode", double(stream->dataGenerationMode), 0},
        {"playback.lastReceivedTime", double(stream->playback.lastReceivedTime), -1},
        {"playback.firstVideoTime", double(stream->playback.firstVideoTime), -1},
        {"playback.stepTargetTime", double(stream->playback.stepTargetTime), -1},
        {"playback.currentVideoTime", double(stream->playback.currentVideoTime), -1},
        {"playback.buffering", double(stream->playback.buffering), 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.field;
    EXPECT_EQ(stream->playback.owner, stream);
    EXPECT_EQ(stream->getScriptObject(), nullptr);
    EXPECT_FALSE(stream->hasScriptInstance());
    ASSERT_NE(stream->ownSoundOutput, nullptr);
    EXPECT_EQ(stream->soundOutput(), stream->ownSoundOutput);
    EXPECT_EQ(stream->dataChannel(), &stream->channels[NetStream::kChannelData]);
    // The playback clock starts at the time base's present reading.
    EXPECT_LE(stream->playback.clockStart, stream->now());
}

TEST_F(NetStreamConstructionTest, TheConsumerKindIsTwoThroughEitherInterface)
{
    NetStream* stream = newStream();
    VideoConsumerThreadList* video = stream;
    EXPECT_EQ(video->getConsumerKind(), 2);
    EXPECT_EQ(stream->getConsumerKind(), 2);
    // The second interface's pointer is adjusted, yet names the same stream.
    EXPECT_EQ(static_cast<NetStream*>(video), stream);
}

TEST_F(NetStreamConstructionTest, ChannelsAreRegisteredWithTheirWeightsLimitsAndSourceValues)
{
    const uint32_t before = writer().weightSum();
    NetStream* stream = newStream();
    // Four channels and the publish queue's audio and video sources.
    EXPECT_EQ(writer().weightSum() - before, 100u + 100u + 1u + 1u + 10u + 10u);
    struct Row {
        int kind;
        uint32_t weight;
        int32_t limit;
        int32_t drop;
    };
    const Row rows[] = {{0, 100, 1000, 500}, {1, 1, -1, 1}, {2, 10, -1, 1}, {3, 10, -1, 1}};
    for (const Row& row : rows) {
        RtmpStreamChannel& channel = stream->channels[row.kind];
        EXPECT_EQ(channel.stream, stream) << row.kind;
        EXPECT_EQ(channel.connection, connection) << row.kind;
        EXPECT_EQ(channel.limit, row.limit) << row.kind;
        EXPECT_EQ(channel.dropCount, row.drop) << row.kind;
        EXPECT_FALSE(channel.ownsChunkChannel) << row.kind;
        ASSERT_NE(channel.chunkChannel, nullptr);
        EXPECT_EQ(channel.chunkChannel->weight, row.weight) << row.kind;
        EXPECT_EQ(channel.chunkChannel->sourceValue, row.kind) << row.kind;
        EXPECT_GE(channel.chunkChannel->chunkStreamId, 3) << row.kind;
    }
    for (int kind = 0; kind < 2; ++kind) {
        ChunkChannel* source = stream->publishQueue.source(kind);
        EXPECT_EQ(source->weight, rows[kind].weight);
        EXPECT_EQ(source->sourceValue, kind);
    }
}

TEST_F(NetStreamConstructionTest, AGoneStreamClosesItsChannelsAndTheWriterNeverAsksIt)
{
    const uint32_t before = writer().weightSum();
    NetStream* stream = newStream();
    std::vector<ChunkChannel*> registered;
    for (RtmpStreamChannel& channel : stream->channels)
        registered.push_back(channel.chunkChannel);
    registered.push_back(stream->publishQueue.source(0));
    registered.push_back(stream->publishQueue.source(1));
    connection->destroyStreams();
    for (ChunkChannel* channel : registered) {
        EXPECT_EQ(channel->closingMark, 1);
        // A closed channel left with the writer until its purge asks no one.
        EXPECT_EQ(channel->sourceFunction, nullptr);
        EXPECT_EQ(channel->fetchMessage(), nullptr);
    }
    writer().purgeClosedChannels();
    EXPECT_EQ(writer().weightSum(), before);
    EXPECT_EQ(connection->streams, nullptr);
}

TEST_F(NetStreamConstructionTest, TheByteInputHoldsOneFlvDemuxerOfThisStream)
{
    NetStream* stream = newStream();
    ASSERT_NE(stream->byteInput.formats, nullptr);
    EXPECT_EQ(stream->byteInput.formats->next, nullptr);
    auto* flv = dynamic_cast<ByteStreamFormatFLV*>(stream->byteInput.formats);
    ASSERT_NE(flv, nullptr);
    EXPECT_EQ(flv->stream, stream);
    EXPECT_EQ(flv->input, &stream->byteInput);
    EXPECT_EQ(stream->byteInput.stream, stream);
}

TEST_F(NetStreamConstructionTest, DestroyingAStreamUnlinksItFromItsConnection)
{
    NetStream* first = newStream();
    NetStream* second = newStream();
    NetStream* third = newStream();
    delete second;
    int listed = 0;
    for (RtmpStreamServices* s = connection->streams; s; s = s->nextStream) {
        EXPECT_NE(s, static_cast<RtmpStreamServices*>(second));
        ++listed;
    }
    EXPECT_EQ(listed, 2);
    EXPECT_TRUE(NetStream::unlinkFromList(&connection->streams, first));
    EXPECT_FALSE(NetStream::unlinkFromList(&connection->streams, first));
    EXPECT_EQ(connection->streams, static_cast<RtmpStreamServices*>(third));
    delete first;
}

TEST_F(NetStreamConstructionTest, OutgoingMediaCountsIntoTheStatisticsByKind)
{
    NetStream* stream = newStream();
    stream->countMessage(100, WKMessage::kTypeAudio);
    stream->countMessage(300, WKMessage::kTypeVideo);
    stream->countMessage(7, 18);
    EXPECT_EQ(stream->statistics[NetStream::kStatAudioBytes].totalBytes, 100u);
    EXPECT_EQ(stream->statistics[NetStream::kStatVideoBytes].totalBytes, 300u);
    EXPECT_EQ(stream->statistics[NetStream::kStatDataBytes].totalBytes, 7u);
    EXPECT_EQ(stream->statistics[NetStream::kStatAllBytes].totalBytes, 407u);
    stream->close();
    EXPECT_EQ(stream->statistics[NetStream::kStatAllBytes].totalBytes, 0u);
}

// ---- Classifiers

WKMessage* media(int8_t type, std::vector<uint8_t> bytes, uint32_t timestamp = 0)
{
    WKMessage* message = WKMessage::create(static_cast<uint32_t>(bytes.size() + 1));
    message->setType(type);
    if (!bytes.empty())
        std::memcpy(message->data(), bytes.data(), bytes.size());
    message->setDataSize(static_cast<uint32_t>(bytes.size()));
    message->setTimestamp(timestamp);
    return message;
}

TEST(StreamClassifiersTest, PredicatesFollowTheFirstPayloadBytes)
{
    using namespace streammedia;
    struct Row {
        const char* what;
        int8_t type;
        std::vector<uint8_t> bytes;
        uint32_t timestamp;
        bool h264;
        bool sequenceHeader;  // isH264PacketType(0)
        bool headerOrEnd;     // isH264PacketType(-1)
        bool command;
        bool seekStart;
        bool seekEnd;
        bool atTimeOne;
    };
    const Row rows[] = {
        {"avc key sequence header", 9, {0x17, 0}, 0, true, true, true, false, true, false, false},
        {"avc key frame of one byte", 9, {0x17}, 0, true, false, false, false, false, false, false},
        {"avc end of sequence", 9, {0x27, 2}, 0, true, false, true, false, true, false, false},
        {"avc coded frame", 9, {0x27, 1}, 0, true, false, false, false, false, true, false},
        {"sorenson key", 9, {0x12, 0}, 0, false, false, false, false, true, false, false},
        {"command seek start", 9, {0x52, 0}, 0, false, false, false, true, true, false, false},
        {"command seek end 3", 9, {0x52, 3}, 1, false, false, false, true, false, true, true},
        {"command of one byte at 1", 9, {0x52}, 1, false, false, false, false, false, false, true},
        {"command frame as audio", 8, {0x52, 0}, 1, false, false, false, false, true, false, false},
        {"empty video", 9, {}, 1, false, false, false, false, false, false, false},
    };
    for (const Row& row : rows) {
        WKMessage* message = media(row.type, row.bytes, row.timestamp);
        EXPECT_EQ(isH264(message), row.h264) << row.what;
        EXPECT_EQ(isH264PacketType(message, 0), row.sequenceHeader) << row.what;
        EXPECT_EQ(isH264PacketType(message, -1), row.headerOrEnd) << row.what;
        EXPECT_EQ(isVideoCommandFrame(message), row.command) << row.what;
        EXPECT_EQ(isSeekStartCommand(message), row.seekStart) << row.what;
        EXPECT_EQ(isSeekEndCommand(message), row.seekEnd) << row.what;
        EXPECT_EQ(isCommandFrameAtTimeOne(message), row.atTimeOne) << row.what;
        deleteMessage(message);
    }
    EXPECT_FALSE(isH264(nullptr));
    EXPECT_FALSE(isVideoCommandFrame(nullptr));
    EXPECT_FALSE(isSeekStartCommand(nullptr));
    EXPECT_FALSE(isCommandFrameAtTimeOne(nullptr));
    EXPECT_FALSE(isCommand4(nullptr));
}

TEST(StreamClassifiersTest, AudioFormatAndAacHeader)
{
    using namespace streammedia;
    WKMessage* aacHeader = media(8, {0xAF, 0});
    WKMessage* aacFrame = media(8, {0xAF, 1});
    WKMessage* mp3 = media(8, {0x2F, 0});
    EXPECT_EQ(audioFormat(aacHeader), 10);
    EXPECT_TRUE(isAacSequenceHeader(aacHeader));
    EXPECT_FALSE(isAacSequenceHeader(aacFrame));
    EXPECT_EQ(audioFormat(mp3), 2);
    EXPECT_FALSE(isAacSequenceHeader(mp3));
    EXPECT_EQ(audioFormat(nullptr), -1);
    EXPECT_FALSE(isAacSequenceHeader(nullptr));
    for (WKMessage* m : {aacHeader, aacFrame, mp3})
        deleteMessage(m);
}

TEST(StreamClassifiersTest, BigEndianReadAndWrite)
{
    using namespace streammedia;
    uint8_t bytes[8] = {};
    writeBigEndian(bytes, 0x123456, 3);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0x56);
    EXPECT_EQ(readBigEndian(bytes, 3), 0x123456u);
    // Shifts of 32 or more give 0: the top bytes of a six-byte write.
    std::memset(bytes, 0xEE, sizeof bytes);
    writeBigEndian(bytes, 0xAABBCCDD, 6);
    const uint8_t expected[6] = {0, 0, 0xAA, 0xBB, 0xCC, 0xDD};
    EXPECT_EQ(std::memcmp(bytes, expected, 6), 0);
    EXPECT_EQ(bytes[6], 0xEE);
    EXPECT_EQ(readBigEndian(expected, 0), 0u);
}

}  // namespace
}  // namespace streamtest

namespace streamtest {
namespace {

TEST_F(NetStreamConstructionTest, TheDecompressorFollowsTheCodecOfEachMessage)
{
    NetStream* stream = newStream();
    WKMessage* sorenson = media(9, {0x12, 0});
    WKMessage* vp6 = media(9, {0x14, 0});
    WKMessage* unknown = media(9, {0x19, 0});
    EXPECT_FALSE(stream->videoGateOpen());
    EXPECT_EQ(stream->decompressorFramesNeeded(), 0);
    stream->selectDecompressor(sorenson, nullptr);
    VideoDecompressor* first = stream->decompressor;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(stream->videoCodecId, 2);
    EXPECT_TRUE(stream->videoGateOpen());
    stream->setVideoActive(false);
    EXPECT_FALSE(stream->videoGateOpen());
    stream->updateVideoActive();
    EXPECT_TRUE(stream->videoGateOpen());
    EXPECT_FALSE(stream->hasHardwareSurface());
    stream->selectDecompressor(sorenson, nullptr);
    EXPECT_EQ(stream->decompressor, first);
    stream->selectDecompressor(vp6, nullptr);
    EXPECT_NE(stream->decompressor, nullptr);
    EXPECT_EQ(stream->videoCodecId, 4);
    // Sorenson again: kept only when the VP6 decoder lists Sorenson too.
    VideoDecompressor* second = stream->decompressor;
    bool listsSorenson = false;
    for (int32_t k = 0; second->codecId(k) >= 0; ++k)
        listsSorenson = listsSorenson || second->codecId(k) == 2;
    stream->selectDecompressor(sorenson, nullptr);
    EXPECT_EQ(stream->decompressor == second, listsSorenson);
    stream->selectDecompressor(unknown, nullptr);
    EXPECT_EQ(stream->decompressor, nullptr);
    EXPECT_EQ(stream->videoCodecId, 9);
    for (WKMessage* m : {sorenson, vp6, unknown})
        deleteMessage(m);
}

}  // namespace
}  // namespace streamtest
