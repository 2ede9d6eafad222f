// The channel scheduler and the control queues: weighted shares over the
// last 100 choices, chunk stream ids, closing with an Abort Message, null
// sources, and the writer driven from three threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "net/rtmp/ChunkChannel.h"
#include "tests/net/rtmp/RtmpTestBytes.h"

namespace {

// Always has a one-byte message of the given type.
WKMessage* endlessSource(void* context, int32_t, uint32_t* streamId, uint32_t* time)
{
    // A null context makes the source endless. Otherwise it points to a count that goes down by
    // one per message, and at zero the source has nothing more.
    auto* remaining = static_cast<int*>(context);
    if (remaining && *remaining == 0)
        return nullptr;
    if (remaining)
        --*remaining;
    WKMessage* message = WKMessage::create(1);
    message->setDataSize(1);
    message->setType(9);
    *streamId = 1;
    *time = 0;
    // The receiver owns the message and deletes it, as countChoices does.
    return message;
}

WKMessage* emptySource(void*, int32_t, uint32_t*, uint32_t*)
{
    return nullptr;
}

ChunkChannel* channelWith(ChunkStreamWriter& writer, ChunkChannel::SourceFunction source, void* context,
                          uint32_t weight)
{
    auto* channel = new ChunkChannel();
    // Source and context are set before the channel is added, so the writer finds them at its
    // first selection. The tests hand the channel over and do not delete it.
    channel->setSource(source, context);
    EXPECT_TRUE(writer.addChannel(channel, weight, 0));
    return channel;
}

// Counts the choices of `rounds` selections; a channel listed in `keep`
// holds its message (a long message under way), the others send theirs whole.
std::map<int32_t, int> countChoices(ChunkStreamWriter& writer, int rounds, const ChunkChannel* keep = nullptr)
{
    std::map<int32_t, int> counts;
    for (int i = 0; i < rounds; ++i) {
        bool fetched = false;
        // The chosen channel holds its message after the selection. Deleting it and clearing the
        // pointer stands for sending it whole, so that channel's source is asked again next time.
        // A null result means nothing is left to send, and the counts then add up to less than
        // rounds.
        ChunkChannel* chosen = writer.selectChannel(&fetched);
        if (!chosen)
            break;
        ++counts[chosen->chunkStreamId];
        if (chosen != keep) {
            deleteMessage(chosen->message);
            chosen->message = nullptr;
        }
    }
    return counts;
}

TEST(ChannelScheduler, SharesFollowTheWeights)
{
    struct Row {
        uint32_t heavy;
        uint32_t light;
    };
    for (const Row& row : {Row{1000, 10}, Row{100, 1}}) {
        SCOPED_TRACE(row.heavy);
        ChunkStreamWriter writer(nullptr);
        ChunkChannel* heavy = channelWith(writer, &endlessSource, nullptr, row.heavy);
        ChunkChannel* light = channelWith(writer, &endlessSource, nullptr, row.light);
        // The light channel holds a long message throughout.
        auto counts = countChoices(writer, 10000, light);
        // With 1000 and 10 the light share is 10000 * 10 / 1010, about 99, and 100 to 1 gives the
        // same. The tolerance is 2 percent plus one, so 97 to 101 choices pass.
        const double expected = 10000.0 * row.light / (row.heavy + row.light);
        EXPECT_NEAR(counts[light->chunkStreamId], expected, expected * 0.02 + 1);
        EXPECT_EQ(counts[heavy->chunkStreamId] + counts[light->chunkStreamId], 10000);
        EXPECT_EQ(counts.count(2), 0u);  // the idle control channel
        EXPECT_TRUE(writer.controlChannel()->isIdle());
    }
}

TEST(ChannelScheduler, WhenAudioRunsDryVideoProceeds)
{
    ChunkStreamWriter writer(nullptr);
    int audioLeft = 300;
    ChunkChannel* audio = channelWith(writer, &endlessSource, &audioLeft, 100);
    ChunkChannel* video = channelWith(writer, &endlessSource, nullptr, 1);
    auto counts = countChoices(writer, 1000, video);
    // At 100 to 1 audio uses up its 300 messages early in the run. Then it goes idle, its weight
    // no longer matters, and the other 700 choices fall to video.
    EXPECT_EQ(counts[audio->chunkStreamId], 300);
    EXPECT_EQ(counts[video->chunkStreamId], 700);
    EXPECT_TRUE(audio->isIdle());
    audio->setBusy();
    EXPECT_FALSE(audio->isIdle());
}

TEST(ChannelScheduler, IdsFromThreeAndReuse)
{
    ChunkStreamWriter writer(nullptr);
    ChunkChannel* a = channelWith(writer, &emptySource, nullptr, 10);
    ChunkChannel* b = channelWith(writer, &emptySource, nullptr, 10);
    ChunkChannel* c = channelWith(writer, &emptySource, nullptr, 10);
    EXPECT_EQ(a->chunkStreamId, 3);
    EXPECT_EQ(b->chunkStreamId, 4);
    EXPECT_EQ(c->chunkStreamId, 5);
    // Three channels of weight 10 come on top of the 1000 that the writer counts without them;
    // purging one takes its 10 off again.
    EXPECT_EQ(writer.weightSum(), 1030u);
    writer.closeChannel(b);
    writer.purgeClosedChannels();
    EXPECT_EQ(writer.weightSum(), 1020u);
    ChunkChannel* d = channelWith(writer, &emptySource, nullptr, 1);
    // The lowest free id is given out first. 4 is free right after the purge because no half-sent
    // message held it back; the next channel gets 6, as 3, 4 and 5 are then taken.
    EXPECT_EQ(d->chunkStreamId, 4);
    ChunkChannel* e = channelWith(writer, &emptySource, nullptr, 1);
    EXPECT_EQ(e->chunkStreamId, 6);
    std::vector<int32_t> ids;
    for (ChunkChannel* at = writer.channels(); at; at = at->next)
        ids.push_back(at->chunkStreamId);
    // The list is in id order, not in the order of adding: the reused 4 stands between 3 and 5.
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 4, 5, 6}));
}

TEST(ChannelScheduler, NullSourceDoesNotStopOthers)
{
    ChunkStreamWriter writer(nullptr);
    // The greater weight brings an empty channel nothing: it goes idle, and all 50 choices fall to
    // the channel of weight 1.
    ChunkChannel* none = channelWith(writer, &emptySource, nullptr, 1000);
    ChunkChannel* busy = channelWith(writer, &endlessSource, nullptr, 1);
    auto counts = countChoices(writer, 50);
    EXPECT_EQ(counts[busy->chunkStreamId], 50);
    EXPECT_TRUE(none->isIdle());
    // A missing source function counts as a source with nothing to send.
    ChunkChannel* nullFunction = channelWith(writer, nullptr, nullptr, 1000);
    counts = countChoices(writer, 5);
    EXPECT_EQ(counts[busy->chunkStreamId], 5);
    EXPECT_TRUE(nullFunction->isIdle());
}

TEST(ChannelScheduler, ClosedHalfSentMessageIsAbortedBeforeTheSecondQueue)
{
    rtmptest::WriterRig rig;
    rtmptest::ListSource source;
    source.add(9, 300, rig.writer.timeBase() + 5, 1, 0);
    ChunkChannel* channel = rtmptest::addSourceChannel(rig.writer, source, 1);
    bool wrote = false;
    // 300 bytes do not fit in one chunk, so no finished message is returned and the channel keeps
    // the rest under way. It is this state that makes closing the channel need an Abort Message.
    EXPECT_EQ(rig.writer.writeNext(&wrote), nullptr);  // first chunk only
    ASSERT_NE(channel->message, nullptr);
    const uint8_t ping[6] = {0, 6, 0, 0, 0, 1};
    // Queued before the channel is closed, yet it has to go out after the Abort Message.
    rig.writer.sendUserControl(ping, 6);
    rig.writer.closeChannel(channel);
    rig.writer.purgeClosedChannels();
    // Id 3 stays taken while its Abort Message waits.
    rtmptest::ListSource later;
    ChunkChannel* next = rtmptest::addSourceChannel(rig.writer, later, 1);
    EXPECT_EQ(next->chunkStreamId, 4);
    // Drops the bytes of the first chunk, so that the abort begins at out[0].
    rig.out.takeWritten();
    auto done = rig.run();
    EXPECT_TRUE(done.empty());
    const auto out = rig.out.takeWritten();
    // The Abort, then the user control message on the same channel (format
    // 2 or 3 after it; only the abort's bytes are checked exactly).
    rtmptest::ReaderHarness reader;
    reader.driver.push(rtmptest::serverHandshake());
    reader.driver.push(out);
    auto none = reader.drain();
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(reader.reader.error());
    ASSERT_EQ(reader.count(rtmpwire::kEventUserControl), 1);
    // The full header takes 12 bytes: 1 for format and chunk stream id, 3 for time, 3 for length,
    // 1 for type at index 7 and 4 for the stream id. The payload at index 12 is the id of the
    // aborted chunk stream, and its 4 bytes make 16.
    ASSERT_GE(out.size(), 16u);
    EXPECT_EQ(out[0], 0x02);
    EXPECT_EQ(out[7], 2);  // type: Abort Message
    EXPECT_EQ(rtmpwire::readBE32(&out[12]), 3u);
    // Once the abort went out, id 3 is free again.
    rtmptest::ListSource last;
    EXPECT_EQ(rtmptest::addSourceChannel(rig.writer, last, 1)->chunkStreamId, 3);
}

TEST(ChannelScheduler, TakeNextMessageWhole)
{
    ChunkStreamWriter writer(nullptr);
    rtmptest::ListSource source;
    source.add(20, 500, 7, 0, 0);
    rtmptest::addSourceChannel(writer, source, 10);
    // Starts as a non-null value so that the check below can tell whether the call wrote to it.
    void* owner = &source;
    WKMessage* message = writer.takeNextMessage(&owner);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->dataSize(), 500u);
    EXPECT_EQ(owner, &source);  // left as it was
    deleteMessage(message);
    EXPECT_EQ(writer.takeNextMessage(&owner), nullptr);
}

// Three threads on one writer for a while: a send loop, a reader-event feed
// of acknowledgements and peer bandwidth, and an owner that adds, closes and
// queues. Every message that was sent whole comes out whole, in order per
// channel, exactly once; the bytes read back through a reader agree.
TEST(ChannelScheduler, ThreeThreadsOnOneWriter)
{
    const char* env = std::getenv("ZINTH_RTMP_THREAD_SECONDS");
    // Text that is not a number reads as 0 and is raised to 1 second.
    const int seconds = env ? std::max(1, std::atoi(env)) : 10;
    testsupport::RtmpWireDriver out;
    ChunkStreamWriter writer(nullptr);
    writer.setWriteFunction(&testsupport::RtmpWireDriver::writeFunction, &out);
    bool wrote = false;
    // The handshake is finished before the threads start: one write, the peer's S1 without its
    // leading version byte, another write. Its bytes are then taken away, so out holds only what
    // the threads cause.
    writer.writeNext(&wrote);
    auto s1 = rtmptest::serverHandshake();
    writer.onPeerS1(s1.data() + 1, 0);
    writer.writeNext(&wrote);
    out.takeWritten();

    // Each owner channel has a queue of numbered messages: payload bytes
    // 0-3 the owner's number, 4-7 the sequence number.
    struct Owner {
        // Guards the queue, which the player thread fills while the sender empties it through
        // take. The number, sequence and closed flag are used by the player thread alone.
        std::mutex lock;
        std::vector<WKMessage*> queue;
        uint32_t number = 0;
        uint32_t nextSequence = 0;
        ChunkChannel* channel = nullptr;
        bool closed = false;
        static WKMessage* take(void* context, int32_t, uint32_t* streamId, uint32_t* time)
        {
            auto* self = static_cast<Owner*>(context);
            std::lock_guard<std::mutex> hold(self->lock);
            if (self->queue.empty())
                return nullptr;
            WKMessage* message = self->queue.front();
            self->queue.erase(self->queue.begin());
            *streamId = 1;
            *time = 0;
            return message;
        }
    };
    // A channel's source keeps its owner's address as context, so owners are held by pointer,
    // which growing the vector does not move, and stay in the list after their channel is closed.
    std::vector<std::unique_ptr<Owner>> owners;
    std::mutex ownersLock;
    std::atomic<bool> stop{false};
    // Filled by the sender alone and read after it has been joined, so it needs no lock.
    std::map<uint32_t, std::vector<uint32_t>> returned;  // owner -> sequences

    std::thread sender([&] {
        // A transport that takes at most 4096 bytes per write.
        out.setWriteRoom(4096);
        while (!stop) {
            for (int i = 0; i < 64; ++i) {
                bool any = false;
                WKMessage* done = writer.writeNext(&any);
                if (done) {
                    // A finished message comes back to this thread, which reads its two numbers
                    // and must delete it.
                    returned[rtmpwire::readBE32(done->data())].push_back(rtmpwire::readBE32(done->data() + 4));
                    deleteMessage(done);
                }
                if (!any && !done)
                    break;
            }
            std::this_thread::yield();
        }
    });
    std::thread events([&] {
        std::mt19937 random(3);
        while (!stop) {
            uint8_t ack[4];
            {
                // The count is read under the writer's lock, and the inner block gives the lock up
                // before the calls below.
                rtmpwire::SectionScope hold(writer.lock());
                rtmpwire::writeBE32(ack, writer.link().bytesSent);
            }
            writer.onAcknowledgement(ack);
            writer.setPeerBandwidth(static_cast<int32_t>(100000 + random() % 5000000), random() % 3);
            WKMessage* sendAck = WKMessage::create(4);
            sendAck->setDataSize(4);
            // The event carries the message pointer as an integer; this thread does not touch the
            // message after the call.
            writer.handleReaderEvent(rtmpwire::kEventSendAcknowledgement, reinterpret_cast<uintptr_t>(sendAck), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::thread player([&] {
        std::mt19937 random(5);
        uint32_t nextNumber = 1;
        while (!stop) {
            std::lock_guard<std::mutex> hold(ownersLock);
            // 0 adds an owner, 1 closes one and the rest queue a message. With fewer than two
            // owners one is added whatever the draw, and a 1 drawn with four or fewer queues a
            // message instead.
            const int action = random() % 10;
            if (action == 0 || owners.size() < 2) {
                auto owner = std::make_unique<Owner>();
                owner->number = nextNumber++;
                owner->channel = new ChunkChannel();
                owner->channel->setSource(&Owner::take, owner.get());
                writer.addChannel(owner->channel, 1 + random() % 200, 0);
                owners.push_back(std::move(owner));
            } else if (action == 1 && owners.size() > 4) {
                Owner* owner = owners[random() % owners.size()].get();
                if (!owner->closed) {
                    owner->closed = true;
                    writer.closeChannel(owner->channel);
                }
            } else {
                Owner* owner = owners[random() % owners.size()].get();
                if (!owner->closed) {
                    // Lengths run from 8 to 3007: the two numbers need 8 bytes, and a long message
                    // takes several chunks, so a close can cut it short.
                    const uint32_t length = 8 + random() % 3000;
                    WKMessage* message = WKMessage::create(length);
                    message->setDataSize(length);
                    message->setType(random() % 2 ? 9 : 8);
                    message->setStreamId(1);
                    rtmpwire::writeBE32(message->data(), owner->number);
                    rtmpwire::writeBE32(message->data() + 4, owner->nextSequence++);
                    // The message is complete before the lock is taken, as the sender may take it
                    // right after the push.
                    std::lock_guard<std::mutex> queueHold(owner->lock);
                    owner->queue.push_back(message);
                }
            }
            if (random() % 4 == 0)
                writer.sendWindowAckSize(1000 + random() % 100000);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    // All three threads are joined before the checks, which read the results and queues without
    // locks.
    sender.join();
    events.join();
    player.join();

    // Whole, in order, exactly once per owner.
    size_t total = 0;
    for (auto& [number, sequences] : returned) {
        for (size_t i = 1; i < sequences.size(); ++i)
            ASSERT_LT(sequences[i - 1], sequences[i]) << "owner " << number;
        total += sequences.size();
    }
    EXPECT_GT(total, 100u);
    // The bytes read back give every returned message (plus the messages
    // cut off by an abort, which the reader drops), and no reader error.
    rtmptest::ReaderHarness reader;
    reader.driver.push(rtmptest::serverHandshake());
    reader.driver.push(out.written());
    auto back = reader.drain();
    EXPECT_FALSE(reader.reader.error());
    std::map<uint32_t, std::vector<uint32_t>> seen;
    for (WKMessage* message : back) {
        // An owner's message has at least 8 bytes, so a shorter one is reported and skipped before
        // its numbers would be read past its end.
        if (message->dataSize() < 8) {
            ADD_FAILURE() << "a message of " << message->dataSize() << " bytes, type " << int(message->type())
                          << ", time " << message->timestamp();
            continue;
        }
        seen[rtmpwire::readBE32(message->data())].push_back(rtmpwire::readBE32(message->data() + 4));
    }
    rtmptest::deleteAll(back);
    // For each owner the reader must have seen exactly the finished messages, in the same order.
    // One cut off by a close is missing from both sides.
    EXPECT_EQ(seen, returned);
    for (auto& owner : owners) {
        // What is still queued was not handed to the writer, so it is deleted here.
        for (WKMessage* message : owner->queue)
            deleteMessage(message);
    }
}

}  // namespace
