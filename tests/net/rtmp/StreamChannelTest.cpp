// Stream channels: the limited lists, media refused on the command stream,
// the AMF3 partners of takeIncoming, the message source with the connect
// gate and the peer marks, stream ids assigned late, and the owner that the
// chunk writer names for a whole message.
#include "tests/net/rtmp/ConnectionFixture.h"

#include "net/rtmp/ChunkChannel.h"
#include "net/rtmp/RtmpStreamChannel.h"
#include "tests/support/net/FakeRtmpStream.h"

namespace rtmpconnectiontest {
namespace {

WKMessage* message(int8_t type, uint32_t streamId = 0, uint8_t tag = 0)
{
    WKMessage* m = buildRtmpMessage(nullptr, type, &tag, 1, 0);
    m->setStreamId(streamId);
    return m;
}

uint8_t tagOf(WKMessage* m)
{
    return m->data()[0];
}

std::vector<int> typesOf(WKMessage* list)
{
    std::vector<int> types;
    for (; list; list = list->next)
        types.push_back(list->type());
    return types;
}

TEST(StreamChannelListTest, AppendLimitedDropsTheOldestFirst)
{
    struct Row {
        int32_t limit;
        int32_t dropCount;
        int appended;
        int expectedCount;
        int firstTag;
    };
    const Row rows[] = {{-1, 1, 1500, 1500, 0}, {1000, 500, 1000, 1000, 0}, {1000, 500, 1001, 501, 500},
                        {4, 1, 10, 4, 6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.appended);
        WKMessage* list = nullptr;
        for (int k = 0; k < row.appended; ++k)
            RtmpStreamChannel::appendLimited(&list, message(20, 0, static_cast<uint8_t>(k % 256)), row.limit,
                                             row.dropCount);
        EXPECT_EQ(RtmpStreamChannel::countMessages(list, -1), row.expectedCount);
        EXPECT_EQ(tagOf(list), row.firstTag % 256);
        RtmpStreamChannel::deleteList(&list);
        EXPECT_EQ(list, nullptr);
    }
}

TEST(StreamChannelListTest, TakeFirstAndCountByType)
{
    WKMessage* list = nullptr;
    for (auto [type, id] : {std::pair<int8_t, uint32_t> {20, 0}, {18, 0}, {20, 5}, {9, 5}})
        RtmpStreamChannel::appendLimited(&list, message(type, id), -1, 1);
    EXPECT_EQ(RtmpStreamChannel::countMessages(list, 20), 2);
    EXPECT_EQ(RtmpStreamChannel::countMessages(list, 8), 0);
    WKMessage* withId = RtmpStreamChannel::takeFirst(&list, true);
    ASSERT_NE(withId, nullptr);
    EXPECT_EQ(withId->streamId(), 5u);
    EXPECT_EQ(withId->next, nullptr);
    EXPECT_EQ(typesOf(list), std::vector<int>({20, 18, 9}));
    deleteMessage(withId);
    WKMessage* head = RtmpStreamChannel::takeFirst(&list, false);
    EXPECT_EQ(head->type(), 20);
    deleteMessage(head);
    RtmpStreamChannel::deleteList(&list);
    WKMessage* empty = nullptr;
    EXPECT_EQ(RtmpStreamChannel::takeFirst(&empty, false), nullptr);
}

TEST(StreamChannelTest, TakeIncomingFindsTheAmf3Partners)
{
    RtmpStreamChannel channel;
    EXPECT_EQ(channel.takeIncoming(20), nullptr);
    for (int8_t type : {8, 17, 20, 15, 16, 18})
        channel.queueIncoming(message(type));
    struct Row {
        int asked;
        int taken;
    };
    // In list order: 20 takes the AMF3 command (17) that comes first.
    const Row rows[] = {{20, 17}, {20, 20}, {18, 15}, {19, 16}, {19, -2}, {-1, 8}, {-1, 18}, {-1, -2}};
    for (const Row& row : rows) {
        WKMessage* m = channel.takeIncoming(row.asked);
        EXPECT_EQ(m ? m->type() : -2, row.taken) << row.asked;
        deleteMessage(m);
    }
}

TEST(StreamChannelTest, MediaOnTheCommandStreamIsDeleted)
{
    RtmpStreamChannel channel;
    channel.queueOutgoing(nullptr);
    channel.queueOutgoing(message(8));
    channel.queueOutgoing(message(9));
    channel.queueOutgoing(message(8, 1));
    channel.queueOutgoing(message(20));
    EXPECT_EQ(typesOf(channel.outgoing), std::vector<int>({8, 20}));
    channel.discardOutgoing();
    EXPECT_EQ(channel.outgoing, nullptr);
}

TEST(StreamChannelTest, StreamChannelCountsAndWaitsForItsStreamId)
{
    FakeRtmpStream stream;
    RtmpStreamChannel channel;
    channel.stream = &stream;
    channel.kind = 0;
    sendRtmpMessage(&channel, 20, reinterpret_cast<const uint8_t*>("ab"), 2, 7);
    channel.queueOutgoing(message(4));
    ASSERT_EQ(stream.counted.size(), 1u);
    EXPECT_EQ(stream.counted[0].size, 2u);
    EXPECT_EQ(stream.counted[0].type, 20);
    uint32_t id = 99;
    uint32_t time = 99;
    EXPECT_EQ(channel.nextOutgoing(&id, &time), nullptr) << "no stream id yet";
    stream.id = 6;
    channel.assignStreamId();
    WKMessage* first = channel.nextOutgoing(&id, &time);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(id, 6u);
    EXPECT_EQ(time, 7u);
    EXPECT_EQ(first->type(), 20);
    deleteMessage(first);
    deleteMessage(channel.nextOutgoing(&id, &time));
    EXPECT_EQ(channel.outgoing, nullptr);
}

TEST(StreamChannelTest, PeerMarksHoldOrDropMessages)
{
    FakeRtmpStream stream(nullptr, 3);
    RtmpStreamChannel channel;
    channel.stream = &stream;
    channel.kind = RtmpStreamChannel::kDataChannelKind;
    channel.queueOutgoing(message(18, 3));
    // A peer id without a flow yet holds the data channel.
    stream.peerMarks[2] = 1;
    EXPECT_EQ(channel.nextOutgoing(nullptr, nullptr), nullptr);
    EXPECT_NE(channel.outgoing, nullptr);
    // The first mark drops what is taken.
    stream.peerMarks[2] = 0;
    stream.peerMarks[0] = 1;
    EXPECT_EQ(channel.nextOutgoing(nullptr, nullptr), nullptr);
    EXPECT_EQ(channel.outgoing, nullptr);
}

class ControlChannelTest : public ConnectionFixture {};

TEST_F(ControlChannelTest, GateSendsTheConnectCommandFirstThenHolds)
{
    auto* connection = new NetConnection(rtmp.get());
    RtmpStreamChannel& channel = connection->controlChannel;
    channel.queueOutgoing(message(20, 0, 1));
    WKMessage* command = message(20, 0, 9);
    connection->setConnectGate(reinterpret_cast<intptr_t>(command));
    EXPECT_EQ(channel.nextOutgoing(nullptr, nullptr), command);
    deleteMessage(command);
    EXPECT_EQ(channel.nextOutgoing(nullptr, nullptr), nullptr) << "held until the reply opens the gate";
    connection->setConnectGate(0);
    WKMessage* queued = channel.nextOutgoing(nullptr, nullptr);
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(tagOf(queued), 1);
    deleteMessage(queued);
    delete connection;
}

TEST_F(ControlChannelTest, WriterNamesTheStreamChannelOfAWholeMessage)
{
    auto* connection = new NetConnection(rtmp.get());
    connection->controlChannel.queueOutgoing(message(20, 0, 4));
    connection->io->writer().sendHandshakeStart();
    void* owner = nullptr;
    WKMessage* taken = connection->io->writer().takeNextMessage(&owner);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(tagOf(taken), 4);
    EXPECT_EQ(owner, &connection->controlChannel);
    deleteMessage(taken);
    delete connection;
}

TEST(StreamChannelTest, ResetGivesANewOwnedChunkChannel)
{
    RtmpStreamChannel channel;
    ChunkChannel* first = channel.chunkChannel;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->sourceContext, &channel);
    // Handed to a writer: the writer frees it, the reset makes another.
    channel.ownsChunkChannel = false;
    ChunkStreamWriter writer(nullptr);
    ASSERT_TRUE(writer.addChannel(first, 1, 0));
    channel.resetChunkChannel();
    EXPECT_NE(channel.chunkChannel, first);
    EXPECT_TRUE(channel.ownsChunkChannel);
    EXPECT_EQ(channel.chunkChannel->sourceFunction, &RtmpStreamChannel::messageSource);
    writer.closeChannel(first);
}

}  // namespace
}  // namespace rtmpconnectiontest
