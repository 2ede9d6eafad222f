// A publishing stream under its three threads: a camera thread and a
// microphone thread send their messages while a network thread pulls the
// publish queue through its sources' pull function and the player thread
// keeps changing the buffer time (queueing on, off and between sizes).
// Each path keeps its messages in order, nothing is delivered twice, and
// nothing leaks (asan). The threads start together at a gate and the test
// only reads the results after joining them.
#include "tests/media/streams/PlaybackFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace streamtest {
namespace {

using PublishThreadsTest = PlaybackFixture;

TEST_F(PublishThreadsTest, CaptureNetworkAndPlayerThreadsShareThePublishQueue)
{
    auto* stream = new NetStream(players.get(), connection, nullptr);
    connection->addStream(stream);
    stream->mode = NetStream::kModePublishingStream;
    stream->createStreamReply(5);
    constexpr uint32_t kMessages = 20000;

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
    std::vector<uint32_t> pulled[2];
    std::thread network([&] {
        waitGate();
        for (;;) {
            const bool last = producing.load() == 0;
            for (int kind = 0; kind < 2; ++kind) {
                uint32_t id = 0;
                uint32_t time = 0;
                while (WKMessage* m = StreamPublishQueue::nextMessage(&stream->publishQueue, kind, &id, &time)) {
                    EXPECT_EQ(id, 5u);
                    pulled[kind].push_back(time);
                    deleteMessage(m);
                }
            }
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
    network.join();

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

}  // namespace
}  // namespace streamtest
