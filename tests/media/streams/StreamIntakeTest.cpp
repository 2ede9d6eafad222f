// What the transport's receive side does with a stream's messages: each
// kind handed to the connection's router for a stream with its id. Audio
// and video are the stream's (counted, and not left queued on any channel
// where nothing would take them); data and commands wait on the data
// channel for the player's passes.
#include "media/streams/NetStream.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnectionIO.h"
#include "tests/media/streams/StreamNatives.h"

namespace streamtest {
namespace {

using StreamIntakeTest = NativesFixture;

TEST_F(StreamIntakeTest, RoutedMessagesLandByKind)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    ASSERT_NE(stream, nullptr);
    call(nullptr, NetStream::kCreateStreamReply, {ScriptAtom::object(object), number(3)});
    ASSERT_EQ(stream->streamId(), 3u);

    struct Row {
        int8_t type;
        uint32_t size;
        NetStream::Statistic bytes;
        uint32_t videoMessages;  // the count after the row
        int32_t queuedOnData;    // the data channel's length after the row
    };
    const Row rows[] = {
        {WKMessage::kTypeAudio, 40, NetStream::kStatAudioBytes, 0, 0},
        {WKMessage::kTypeVideo, 300, NetStream::kStatVideoBytes, 1, 0},
        {WKMessage::kTypeVideo, 0, NetStream::kStatVideoBytes, 2, 0},
        {18, 25, NetStream::kStatDataBytes, 2, 1},
        {20, 30, NetStream::kStatDataBytes, 2, 2},
        {WKMessage::kTypeAudio, 1 << 16, NetStream::kStatAudioBytes, 2, 2},
    };
    uint64_t all = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << int(row.type) << " size " << row.size);
        const double before = stream->statistics[row.bytes].totalBytes;
        WKMessage* message = WKMessage::create(row.size ? row.size : 1);
        message->setType(row.type);
        message->setDataSize(row.size);
        message->setStreamId(3);
        connection->io->dispatchMessages(true, message);
        all += row.size;
        EXPECT_EQ(stream->statistics[row.bytes].totalBytes - before, row.size);
        EXPECT_EQ(stream->statistics[NetStream::kStatAllBytes].totalBytes, all);
        EXPECT_EQ(stream->statistics[NetStream::kStatVideoMessages].sampleCount, row.videoMessages);
        EXPECT_EQ(RtmpStreamChannel::countMessages(stream->dataChannel()->incoming, -1), row.queuedOnData);
        for (int kind : {NetStream::kChannelAudio, NetStream::kChannelVideo})
            EXPECT_EQ(RtmpStreamChannel::countMessages(stream->channels[kind].incoming, -1), 0);
    }
    {
        rtmpwire::SectionScope hold(stream->receiveQueue.lock());
        EXPECT_TRUE(stream->receiveQueue.dataArrived);
    }
}

}  // namespace
}  // namespace streamtest
