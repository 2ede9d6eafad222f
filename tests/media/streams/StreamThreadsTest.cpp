// The receive side and the player thread meet in a connection's streams: a
// router thread (standing for the transport's receive thread) routes reply
// commands and media messages to the stream of their message stream id,
// finding it in the connection's list under the list's lock, while the
// player thread makes, calls, closes and drops streams every tick and runs
// the connection's command pass. Every reply reaches its stream once, none
// after its stream went, and nothing leaks (asan).
#include "media/streams/NetStream.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/ResponseObject.h"
#include "tests/media/streams/StreamNatives.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace streamtest {
namespace {

using StreamThreadsTest = NativesFixture;

// The "_error" reply to transaction id (its code names the id).
WKMessage* errorReply(uint32_t streamId, int32_t id)
{
    const std::string code = "Call." + std::to_string(id);
    std::vector<uint8_t> bytes = {0x02, 0x00, 0x06, '_', 'e', 'r', 'r', 'o', 'r', 0x00};
    uint8_t number[8];
    const double value = id;
    std::memcpy(number, &value, 8);
    for (int k = 7; k >= 0; --k)
        bytes.push_back(number[k]);
    bytes.push_back(0x05);
    bytes.insert(bytes.end(), {0x03, 0x00, 0x04, 'c', 'o', 'd', 'e', 0x02, 0x00, static_cast<uint8_t>(code.size())});
    bytes.insert(bytes.end(), code.begin(), code.end());
    bytes.insert(bytes.end(), {0x00, 0x00, 0x09});
    WKMessage* message = buildRtmpMessage(nullptr, 20, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    message->setStreamId(streamId);
    return message;
}

TEST_F(StreamThreadsTest, RoutedRepliesReachTheirStreamsOnceWhileStreamsComeAndGo)
{
    constexpr int kStreams = 20;
    constexpr int kMessages = 100000;
    struct Work {
        uint32_t streamId;
        int32_t transactionId;
    };
    std::mutex lock;
    std::condition_variable more;
    std::deque<Work> work;
    bool done = false;
    std::atomic<int> routed{0};
    std::atomic<int> dropped{0};
    std::map<int32_t, int> delivered;  // id -> onStatus count (player thread only)
    std::map<int32_t, uint32_t> queuedToLive;  // id -> the listed stream it was handed to
    std::mutex queuedLock;

    std::thread router([&] {
        int sent = 0;
        while (sent < kMessages) {
            Work item{};
            {
                std::unique_lock<std::mutex> hold(lock);
                more.wait(hold, [&] { return !work.empty() || done; });
                if (work.empty())
                    break;
                item = work.front();
                work.pop_front();
            }
            // A reply and a media message for the stream of the id.
            WKMessage* reply = errorReply(item.streamId, item.transactionId);
            WKMessage* media = WKMessage::create(8);
            media->setType(WKMessage::kTypeAudio);
            media->setDataSize(8);
            media->setStreamId(item.streamId);
            bool found = false;
            {
                rtmpwire::SectionScope hold(connection->streamsLock);
                for (RtmpStreamServices* s = connection->streams; s; s = s->nextStream) {
                    if (s->streamId() != item.streamId)
                        continue;
                    auto* stream = static_cast<NetStream*>(s);
                    {
                        std::lock_guard<std::mutex> note(queuedLock);
                        queuedToLive[item.transactionId] = item.streamId;
                    }
                    stream->dataChannel()->queueIncoming(reply);
                    stream->channels[NetStream::kChannelAudio].queueIncoming(media);
                    found = true;
                    break;
                }
            }
            if (!found) {
                deleteMessage(reply);
                deleteMessage(media);
                dropped += 2;
            }
            routed += 2;
            sent += 2;
        }
    });

    ScriptObject* responder = classic->newScriptObject(0);
    classic->keep(responder);
    std::vector<ScriptObject*> live;
    std::map<ScriptObject*, uint32_t> idOf;
    std::set<uint32_t> droppedIds;
    uint32_t nextId = 1;
    onStatus = [] {};
    auto track = [&] {
        for (const std::string& code : codes) {
            if (code.rfind("Call.", 0) == 0)
                ++delivered[std::stoi(code.substr(5))];
        }
        codes.clear();
    };
    int tick = 0;
    int issued = 0;
    while (routed.load() < kMessages) {
        ++tick;
        // Make streams up to twenty, each with its own id.
        while (live.size() < kStreams) {
            ScriptObject* object = nullptr;
            NetStream* stream = construct(&object);
            ASSERT_NE(stream, nullptr);
            const uint32_t id = nextId++;
            call(nullptr, NetStream::kCreateStreamReply, {ScriptAtom::object(object), number(id)});
            command(object, "play", ScriptAtom::null(), {str("clip")});
            live.push_back(object);
            idOf[object] = id;
        }
        // Every stream calls the server once with a responder.
        if (issued < kMessages / 2) {
            std::lock_guard<std::mutex> hold(lock);
            for (ScriptObject* object : live) {
                const int32_t transaction = connection->nextTransactionId;
                command(object, "call", ScriptAtom::object(responder));
                work.push_back({idOf[object], transaction});
                ++issued;
            }
        }
        more.notify_all();
        NetConnection::processCommands(connection);
        track();
        // Close one stream (it stays listed) and drop another (it goes).
        ScriptObject* closing = live[static_cast<size_t>(tick) % live.size()];
        call(closing, NetStream::kClose);
        ScriptObject* dropping = live[static_cast<size_t>(tick * 7 + 3) % live.size()];
        std::erase(live, dropping);
        droppedIds.insert(idOf[dropping]);
        dropping->info()->nativeDestructor(dropping, dropping->info()->nativeData);
        for (ScriptObject* object : live)
            streamOf(object)->discardOutgoing();
        if (tick % 50 == 0)
            collect();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    more.notify_all();
    router.join();
    // Drain what was routed to the streams that are still here.
    for (int pass = 0; pass < 1000; ++pass) {
        NetConnection::processCommands(connection);
        track();
    }
    for (const auto& [id, count] : delivered)
        EXPECT_EQ(count, 1) << id;
    // Every reply handed to a stream that was not dropped arrived; none
    // reached a stream that was not handed it.
    int missing = 0;
    for (const auto& [id, streamId] : queuedToLive) {
        if (!droppedIds.count(streamId))
            missing += delivered.count(id) ? 0 : 1;
    }
    EXPECT_EQ(missing, 0);
    for (const auto& [id, count] : delivered)
        EXPECT_TRUE(queuedToLive.count(id)) << id;
    EXPECT_EQ(routed.load(), kMessages);
    EXPECT_GT(delivered.size(), static_cast<size_t>(kMessages / 4));
    RecordProperty("dropped", dropped.load());
    RecordProperty("ticks", tick);
}

}  // namespace
}  // namespace streamtest
