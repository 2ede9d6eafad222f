// Stream channels: the limited lists, media refused on the command stream,
// the AMF3 partners of takeIncoming, the message source with the connect
// gate and the peer marks, stream ids assigned late, and the owner that the
// chunk writer names for a whole message; the lists' kept tails and lengths
// under every kind of change.
#include "tests/net/rtmp/ConnectionFixture.h"

#include "net/rtmp/ChunkChannel.h"
#include "net/rtmp/RtmpStreamChannel.h"
#include "tests/support/net/FakeRtmpStream.h"

#include <algorithm>
#include <deque>
#include <iterator>

namespace rtmpconnectiontest {
namespace {

// Drives RtmpStreamChannel with hand-built messages: they go in through queueIncoming or
// queueOutgoing and come back through takeIncoming or nextOutgoing, while FakeRtmpStream supplies
// the stream id, the byte counts and the marks. The static list calls are tried on bare
// RtmpMessageList values first, then in combination through a channel. Whoever takes a message
// owns it, so the tests pass what they take to deleteMessage and leave the rest to the list or the
// channel. The ControlChannelTest cases use the channel inside a NetConnection, where the connect
// gate and the chunk writer act on it.
WKMessage* message(int8_t type, uint32_t streamId = 0, uint8_t tag = 0)
{
    // The tag is the whole one-byte body, so tagOf can tell messages of the same type apart.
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
    // Reads the links without unlinking anything, so the caller's list keeps its messages.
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
    // The limit is tested before the append. With limit 1000 and drop count 500, the 1001st
    // message finds 1000 queued, 500 go, and 501 remain starting at tag 500; exactly 1000 messages
    // drop nothing. With limit 4 and drop count 1, ten appends leave tags 6 to 9. A limit of -1
    // turns dropping off.
    const Row rows[] = {{-1, 1, 1500, 1500, 0}, {1000, 500, 1000, 1000, 0}, {1000, 500, 1001, 501, 500},
                        {4, 1, 10, 4, 6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.appended);
        RtmpMessageList list;
        for (int k = 0; k < row.appended; ++k)
            RtmpStreamChannel::appendLimited(&list, message(20, 0, static_cast<uint8_t>(k % 256)), row.limit,
                                             row.dropCount);
        EXPECT_EQ(RtmpStreamChannel::countMessages(list, -1), row.expectedCount);
        // Tags are one byte and wrap, so 500 is compared as 244.
        EXPECT_EQ(tagOf(list.head), row.firstTag % 256);
        RtmpStreamChannel::deleteList(&list);
        EXPECT_EQ(list.head, nullptr);
    }
}

TEST(StreamChannelListTest, TakeFirstAndCountByType)
{
    RtmpMessageList list;
    // Two messages without a stream id stand ahead of the two with id 5, so a take that asks for
    // an id has to unlink from the middle of the list.
    for (auto [type, id] : {std::pair<int8_t, uint32_t> {20, 0}, {18, 0}, {20, 5}, {9, 5}})
        RtmpStreamChannel::appendLimited(&list, message(type, id), -1, 1);
    EXPECT_EQ(RtmpStreamChannel::countMessages(list, 20), 2);
    EXPECT_EQ(RtmpStreamChannel::countMessages(list, 8), 0);
    // The flag makes takeFirst skip messages whose stream id is 0; with false it takes the head
    // whatever its id.
    WKMessage* withId = RtmpStreamChannel::takeFirst(&list, true);
    ASSERT_NE(withId, nullptr);
    EXPECT_EQ(withId->streamId(), 5u);
    // A taken message must not keep its link, or its new owner could walk into the list it came
    // from.
    EXPECT_EQ(withId->next, nullptr);
    EXPECT_EQ(typesOf(list.head), std::vector<int>({20, 18, 9}));
    deleteMessage(withId);
    WKMessage* head = RtmpStreamChannel::takeFirst(&list, false);
    EXPECT_EQ(head->type(), 20);
    deleteMessage(head);
    RtmpStreamChannel::deleteList(&list);
    RtmpMessageList empty;
    EXPECT_EQ(RtmpStreamChannel::takeFirst(&empty, false), nullptr);
}

TEST(StreamChannelTest, TakeIncomingFindsTheAmf3Partners)
{
    RtmpStreamChannel channel;
    EXPECT_EQ(channel.takeIncoming(20), nullptr);
    // The order matters: takeIncoming returns the first match, so each AMF3 partner's place
    // against its AMF0 type decides which of them a row gets.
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
        // -2 stands for no message, since -1 already means any type in the asked column.
        EXPECT_EQ(m ? m->type() : -2, row.taken) << row.asked;
        deleteMessage(m);
    }
}

TEST(StreamChannelTest, MediaOnTheCommandStreamIsDeleted)
{
    RtmpStreamChannel channel;
    // A null message must be accepted and leave the list as it was.
    channel.queueOutgoing(nullptr);
    channel.queueOutgoing(message(8));
    channel.queueOutgoing(message(9));
    // The same audio type is kept once it has a stream id: only the pairing of types 8 and 9 with
    // id 0 is refused. The command with id 0 below stays too.
    channel.queueOutgoing(message(8, 1));
    channel.queueOutgoing(message(20));
    EXPECT_EQ(typesOf(channel.outgoing.head), std::vector<int>({8, 20}));
    channel.discardOutgoing();
    EXPECT_EQ(channel.outgoing.head, nullptr);
}

TEST(StreamChannelTest, StreamChannelCountsAndWaitsForItsStreamId)
{
    FakeRtmpStream stream;
    RtmpStreamChannel channel;
    channel.stream = &stream;
    channel.kind = 0;
    sendRtmpMessage(&channel, 20, reinterpret_cast<const uint8_t*>("ab"), 2, 7);
    // A user control message is queued like the command before it but adds no entry to the
    // stream's counts, so counted stays at one.
    channel.queueOutgoing(message(4));
    ASSERT_EQ(stream.counted.size(), 1u);
    EXPECT_EQ(stream.counted[0].size, 2u);
    EXPECT_EQ(stream.counted[0].type, 20);
    // Both start at 99 so that the 6 and 7 checked below can only have been written by
    // nextOutgoing.
    uint32_t id = 99;
    uint32_t time = 99;
    EXPECT_EQ(channel.nextOutgoing(&id, &time), nullptr) << "no stream id yet";
    stream.id = 6;
    // Stamps the stream's id on messages already queued. Both were built with id 0, and
    // nextOutgoing passes over such messages on a stream's channel, so without this call they
    // would stay queued.
    channel.assignStreamId();
    WKMessage* first = channel.nextOutgoing(&id, &time);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(id, 6u);
    EXPECT_EQ(time, 7u);
    EXPECT_EQ(first->type(), 20);
    deleteMessage(first);
    // Takes the user control message, which was stamped in the same call, and so empties the list.
    deleteMessage(channel.nextOutgoing(&id, &time));
    EXPECT_EQ(channel.outgoing.head, nullptr);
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
    EXPECT_NE(channel.outgoing.head, nullptr);
    // The first mark drops what is taken.
    stream.peerMarks[2] = 0;
    stream.peerMarks[0] = 1;
    EXPECT_EQ(channel.nextOutgoing(nullptr, nullptr), nullptr);
    EXPECT_EQ(channel.outgoing.head, nullptr);
}

// Every way the two lists change, mixed, against a plain model of them: after
// each step both lists hold the model's messages in order, and each list's
// kept tail and length agree with a walk of it (an append after a stale tail
// would lose messages or link a freed one).
TEST(StreamChannelListTest, ListsStayConsistentUnderMixedMutations)
{
    enum Op { kQueueOut, kQueueIn, kTakeIn, kNextOut, kAssignId, kDiscardOut, kSetLimit };
    struct Step {
        Op op;
        int a;  // type, stream id or limit
        int b;  // stream id or drop count
        int times;
    };
    // The steps aim at the moments when a tail or a count can go stale: taking the last message,
    // emptying a list and appending again, and dropping more than is queued. With limit 3 and drop
    // count 10, for example, four queued messages all go before the new one is linked. The 301
    // takes after the two runs of 300 remove one older message and then the second run from behind
    // 300 messages without an id.
    const Step steps[] = {
        {kQueueOut, 20, 0, 3},     {kQueueOut, 18, 0, 2},    {kNextOut, 0, 0, 2},    // no id yet: nothing taken
        {kAssignId, 4, 0, 1},      {kNextOut, 0, 0, 1},      {kQueueOut, 8, 0, 2},   // media without an id: dropped
        {kQueueOut, 9, 4, 3},      {kNextOut, 0, 0, 4},      {kQueueOut, 20, 4, 1},  {kNextOut, 0, 0, 3},
        {kQueueOut, 20, 4, 2},     {kQueueIn, 8, 0, 2},      {kQueueIn, 17, 0, 1},   {kQueueIn, 20, 0, 1},
        {kTakeIn, 20, 0, 1},       {kTakeIn, 20, 0, 1},      {kQueueIn, 19, 0, 1},   {kTakeIn, 19, 0, 1},
        {kQueueIn, 9, 0, 1},       {kTakeIn, 9, 0, 1},       {kQueueIn, 18, 0, 1},   {kTakeIn, 8, 0, 1},
        {kTakeIn, -1, 0, 1},       {kTakeIn, -1, 0, 3},      {kQueueIn, 20, 0, 2},   {kDiscardOut, 0, 0, 1},
        {kQueueOut, 20, 4, 1},     {kSetLimit, 5, 2, 1},     {kQueueIn, 9, 0, 7},    {kQueueOut, 18, 4, 9},
        {kTakeIn, 9, 0, 1},        {kQueueIn, 15, 0, 1},     {kTakeIn, 18, 0, 1},    {kSetLimit, 3, 10, 1},
        {kQueueOut, 20, 4, 4},     {kQueueIn, 8, 0, 4},      {kSetLimit, -1, 1, 1},  {kQueueOut, 20, 0, 300},
        {kQueueOut, 20, 4, 300},   {kNextOut, 0, 0, 301},    {kAssignId, 6, 0, 1},   {kQueueIn, 20, 0, 500},
        {kTakeIn, 20, 0, 499},     {kNextOut, 0, 0, 150},    {kQueueOut, 8, 6, 1},   {kDiscardOut, 0, 0, 1},
        {kTakeIn, -1, 0, 2},       {kQueueOut, 18, 6, 2},    {kQueueIn, 8, 0, 1},    {kNextOut, 0, 0, 3},
        {kQueueOut, 20, 0, 2},     // left for the channel's destructor
    };
    // What the model remembers of a message. The serial is unique across both lists, so two
    // messages of equal type and id can't be mistaken for each other.
    struct Entry {
        uint32_t serial;
        int type;
        uint32_t id;
    };
    // Declared before the channel so that it is destroyed after it: the channel holds a pointer to
    // it until its own end.
    FakeRtmpStream stream;
    RtmpStreamChannel channel;
    channel.stream = &stream;
    std::deque<Entry> out;
    std::deque<Entry> in;
    uint32_t serial = 0;
    // Writes the current serial into the body, high byte first, without advancing it. The caller
    // advances it once the model has its entry, so message and entry carry the same number.
    auto make = [&](int type, uint32_t id) {
        uint8_t bytes[4] = {uint8_t(serial >> 24), uint8_t(serial >> 16), uint8_t(serial >> 8), uint8_t(serial)};
        WKMessage* m = buildRtmpMessage(nullptr, static_cast<int8_t>(type), bytes, 4, 0);
        m->setStreamId(id);
        return m;
    };
    auto serialOf = [](WKMessage* m) {
        const uint8_t* b = m->data();
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    };
    // Mirrors appendLimited, with the size tested before the new entry goes in. It reads the
    // limits from the channel, so a kSetLimit step changes both sides at once. With limit 5 and
    // drop count 2, a list of 5 becomes 3 and then 4. Lowering the limit trims nothing until the
    // next append.
    auto appendModel = [&](std::deque<Entry>& list, Entry entry) {
        if (channel.limit != -1 && static_cast<int32_t>(list.size()) >= channel.limit) {
            for (int32_t k = 0; k < channel.dropCount && !list.empty(); ++k)
                list.pop_front();
        }
        list.push_back(entry);
    };
    auto check = [&](const RtmpMessageList& list, const std::deque<Entry>& model, const char* which) {
        SCOPED_TRACE(which);
        int32_t walked = 0;
        WKMessage* last = nullptr;
        for (WKMessage* m = list.head; m; m = m->next) {
            // Must be fatal: it guards the model index below and ends the walk if the links form a
            // loop. It leaves only this lambda, so the step loop looks for failures itself.
            ASSERT_LT(static_cast<size_t>(walked), model.size());
            EXPECT_EQ(serialOf(m), model[walked].serial);
            EXPECT_EQ(m->type(), model[walked].type);
            EXPECT_EQ(m->streamId(), model[walked].id);
            last = m;
            ++walked;
        }
        EXPECT_EQ(walked, static_cast<int32_t>(model.size()));
        EXPECT_EQ(list.count, walked);
        EXPECT_EQ(RtmpStreamChannel::countMessages(list, -1), walked);
        // An empty list must have a null tail, because last is still null when the walk finds
        // nothing.
        EXPECT_EQ(list.tail, last);
    };
    // The rule of takeIncoming written out separately: -1 takes anything, and 18, 19 and 20 also
    // take 15, 16 and 17.
    auto matches = [](int asked, int type) {
        return asked == -1 || type == asked || (asked >= 18 && asked <= 20 && type == asked - 3);
    };
    for (size_t s = 0; s < std::size(steps); ++s) {
        const Step& step = steps[s];
        SCOPED_TRACE("step " + std::to_string(s));
        for (int n = 0; n < step.times; ++n) {
            switch (step.op) {
            case kQueueOut: {
                const uint32_t id = static_cast<uint32_t>(step.b);
                channel.queueOutgoing(make(step.a, id));
                // The channel deletes media without a stream id, so the model gets no entry. The
                // serial still advances below, and the gap does no harm because serials are only
                // compared for equality.
                if (!(id == 0 && (step.a == 8 || step.a == 9)))
                    appendModel(out, {serial, step.a, id});
                ++serial;
                break;
            }
            case kQueueIn:
                channel.queueIncoming(make(step.a, 0));
                appendModel(in, {serial++, step.a, 0});
                break;
            case kTakeIn: {
                WKMessage* taken = channel.takeIncoming(step.a);
                // The model is searched after the channel has taken its message, but it is still
                // unchanged, so it names the message the channel should have found.
                auto found = std::find_if(in.begin(), in.end(), [&](const Entry& e) { return matches(step.a, e.type); });
                if (found == in.end()) {
                    EXPECT_EQ(taken, nullptr);
                } else {
                    ASSERT_NE(taken, nullptr);
                    EXPECT_EQ(serialOf(taken), found->serial);
                    EXPECT_EQ(taken->next, nullptr);
                    in.erase(found);
                }
                deleteMessage(taken);
                break;
            }
            case kNextOut: {
                uint32_t id = 0;
                WKMessage* taken = channel.nextOutgoing(&id, nullptr);
                // An entry without a stream id is passed over, not waited for: later ones that
                // have an id overtake it, and it keeps its place until kAssignId.
                auto found = std::find_if(out.begin(), out.end(), [](const Entry& e) { return e.id != 0; });
                if (found == out.end()) {
                    EXPECT_EQ(taken, nullptr);
                } else {
                    ASSERT_NE(taken, nullptr);
                    EXPECT_EQ(serialOf(taken), found->serial);
                    EXPECT_EQ(id, found->id);
                    out.erase(found);
                }
                deleteMessage(taken);
                break;
            }
            case kAssignId:
                stream.id = static_cast<uint32_t>(step.a);
                channel.assignStreamId();
                // Each queued entry takes the new id, as assignStreamId does for the channel's
                // outgoing list; incoming messages keep theirs.
                for (Entry& e : out)
                    e.id = stream.id;
                break;
            case kDiscardOut:
                channel.discardOutgoing();
                out.clear();
                break;
            case kSetLimit:
                channel.limit = step.a;
                channel.dropCount = step.b;
                break;
            }
            // Both lists are checked after every single repetition, including the one the step did
            // not touch, so a failure points at the change that caused it.
            check(channel.outgoing, out, "outgoing");
            check(channel.incoming, in, "incoming");
            // Stops at the first mismatch, since model and channel no longer agree and later steps
            // would only repeat the failure.
            if (testing::Test::HasFailure())
                return;
        }
    }
    // The steps end with two outgoing messages and one incoming, so the channel's destructor has
    // both lists to free.
    EXPECT_FALSE(out.empty());
    EXPECT_FALSE(in.empty());
}

class ControlChannelTest : public ConnectionFixture {};

TEST_F(ControlChannelTest, GateSendsTheConnectCommandFirstThenHolds)
{
    auto* connection = new NetConnection(rtmp.get());
    RtmpStreamChannel& channel = connection->controlChannel;
    channel.queueOutgoing(message(20, 0, 1));
    WKMessage* command = message(20, 0, 9);
    // The gate value is either a message pointer or 0. A pointer puts that message ahead of the
    // queue, so tag 9 leaves before tag 1 although it came later. Once it has been handed out, the
    // gate stays shut until it is set to 0.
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
    // The owner is the stream channel the message was queued on, not its chunk channel.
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
    // With ownership given up, the reset must leave the first chunk channel alive: the writer
    // still has it and closes it below. The new one belongs to the stream channel again.
    channel.resetChunkChannel();
    EXPECT_NE(channel.chunkChannel, first);
    EXPECT_TRUE(channel.ownsChunkChannel);
    EXPECT_EQ(channel.chunkChannel->sourceFunction, &RtmpStreamChannel::messageSource);
    writer.closeChannel(first);
}

}  // namespace
}  // namespace rtmpconnectiontest
