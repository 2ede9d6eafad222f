// A publishing stream under its three threads: a camera thread and a
// microphone thread send their messages while a network thread takes them
// (through the publish queue's pull function, or as the connection's chunk
// writer does, pulling the stream's channels and the queue's sources) and
// the player thread keeps changing the buffer time (queueing on, off and
// between sizes) and reporting. Nothing is delivered twice, each path keeps
// its order, and nothing leaks (asan). The threads start together at a gate
// and the test reads the results only after joining them.
#include "tests/media/streams/PlaybackFixture.h"

#include "net/rtmp/ChunkStreamWriter.h"
#include "net/rtmp/NetConnectionIO.h"
#include "tests/media/streams/WriterHandshake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace streamtest {
namespace {

class PublishThreadsTest : public PlaybackFixture {
protected:
    static constexpr uint32_t kMessages = 20000;

    NetStream* publishingStream()
    {
        auto* stream = new NetStream(players.get(), connection, nullptr);
        connection->addStream(stream);
        stream->mode = NetStream::kModePublishingStream;
        stream->createStreamReply(5);
        return stream;
    }
    // Runs the camera, the microphone and network (called until it returns
    // false after the producers ended) against the player thread's buffer
    // time changes; the number of changes made.
    uint32_t run(NetStream* stream, const std::function<void(bool last)>& network)
    {
        std::mutex gateLock;
        std::condition_variable gateOpen;
        bool open = false;
        auto waitGate = [&] {
            std::unique_lock<std::mutex> hold(gateLock);
            gateOpen.wait(hold, [&] { return open; });
        };
        std::atomic<int> producing{2};
        auto producer = [&](bool video) {
            waitGate();
            for (uint32_t k = 0; k < kMessages; ++k) {
                // A key frame every 30 frames, else inter frames.
                stream->sendMessage(video ? videoAt(k * 33, k % 30 == 0 ? 1 : 2) : audioAt(k * 23));
            }
            --producing;
        };
        std::thread networkThread([&] {
            waitGate();
            for (;;) {
                const bool last = producing.load() == 0;
                network(last);
                if (last)
                    break;
                std::this_thread::yield();
            }
        });
        std::thread camera(producer, true);
        std::thread microphone(producer, false);
        {
            std::lock_guard<std::mutex> hold(gateLock);
            open = true;
        }
        gateOpen.notify_all();
        const uint32_t times[] = {0, 100, 1000, 0, 3000, 500};
        uint32_t changes = 0;
        while (producing.load() > 0) {
            stream->setBufferTime(times[changes++ % 6], false);
            stream->publishQueue.reportStatus(stream);
            advance(100);
            std::this_thread::yield();
        }
        camera.join();
        microphone.join();
        networkThread.join();
        return changes;
    }
};

TEST_F(PublishThreadsTest, CaptureNetworkAndPlayerThreadsShareThePublishQueue)
{
    NetStream* stream = publishingStream();
    std::vector<uint32_t> pulled[2];
    const uint32_t changes = run(stream, [&](bool) {
        for (int kind = 0; kind < 2; ++kind) {
            uint32_t id = 0;
            uint32_t time = 0;
            while (WKMessage* m = StreamPublishQueue::nextMessage(&stream->publishQueue, kind, &id, &time)) {
                EXPECT_EQ(id, 5u);
                pulled[kind].push_back(time);
                deleteMessage(m);
            }
        }
    });
    for (int kind = 0; kind < 2; ++kind) {
        EXPECT_TRUE(std::is_sorted(pulled[kind].begin(), pulled[kind].end())) << kind;
        EXPECT_EQ(std::adjacent_find(pulled[kind].begin(), pulled[kind].end()), pulled[kind].end()) << kind;
        EXPECT_LE(pulled[kind].size(), kMessages);
        // What went straight to the channel is in order too.
        std::vector<uint32_t> direct;
        for (WKMessage* m = stream->channels[kind].outgoing.head; m; m = m->next)
            direct.push_back(m->timestamp());
        EXPECT_TRUE(std::is_sorted(direct.begin(), direct.end())) << kind;
    }
    EXPECT_GT(changes, 0u);
}

uint32_t countingSink(void* context, const uint8_t*, uint32_t count)
{
    *static_cast<uint64_t*>(context) += count;
    return count;
}

TEST_F(PublishThreadsTest, TheChunkWriterPullsChannelsAndQueueWhileTheBufferTimeChanges)
{
    NetStream* stream = publishingStream();
    ChunkStreamWriter& writer = connection->io->writer();
    uint64_t bytes = 0;
    writer.setWriteFunction(&countingSink, &bytes);
    ASSERT_TRUE(skipWriterHandshake(writer));
    std::set<std::pair<int, uint32_t>> written;
    bool twice = false;
    run(stream, [&](bool last) {
        for (int round = 0; round < (last ? 1000000 : 64); ++round) {
            bool any = false;
            WKMessage* done = writer.writeNext(&any);
            if (done) {
                twice = twice || !written.insert({done->type(), done->timestamp()}).second;
                deleteMessage(done);
            }
            if (!any && !done)
                break;
        }
    });
    writer.setWriteFunction(nullptr, nullptr);
    EXPECT_FALSE(twice);
    EXPECT_GT(written.size(), 0u);
    EXPECT_LE(written.size(), 2u * kMessages);
    EXPECT_GT(bytes, 0u);
}

}  // namespace
}  // namespace streamtest
