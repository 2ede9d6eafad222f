// The pieces together, as the shell drives them: a worker thread connects
// its own socket, echoes a megabyte through the loopback server and posts
// what comes back to a receiver on the main thread, while a script socket
// echoes another megabyte. The main loop pumps the queue each 33 ms frame
// with the frame as its budget and services the script sockets after each
// frame and every 250 ms.
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/NetworkASync.h"
#include "player/foundation/platform/NetworkASyncMessage.h"
#include "player/foundation/platform/PlatformPrimitiveSocketTCP.h"
#include "player/foundation/platform/PlatformSocket.h"
#include "player/foundation/platform/TSafeThread.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "tests/support/foundation/PageHeapScope.h"
#include "tests/support/net/LoopbackEchoServer.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kPayloadBytes = size_t{1} << 20;
// Upper bound for one send and one receive of the worker. The checks at the end hold the script
// socket's reads to it as well.
constexpr int kReadBytes = 64 * 1024;
constexpr auto kFrame = std::chrono::milliseconds(33);
constexpr auto kSocketTimer = std::chrono::milliseconds(250);

// A linear congruential generator, so a seed gives the same bytes on every run. Seed 1 steps to
// 0x41C67EA6 and starts with byte 0x41, seed 2 starts with 0x83. Two different payloads reveal
// bytes that end up on the wrong connection.
std::string makePayload(unsigned seed)
{
    std::string payload(kPayloadBytes, '\0');
    uint32_t state = seed;
    for (char& byte : payload) {
        state = state * 1103515245u + 12345u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        byte = static_cast<char>(state >> 24);
    }
    return payload;
}

// The message type names its receiver and the receiver's handler names the message, so one of them
// must be declared ahead.
class EchoReceiver;

// Carries its own copy of the bytes, which lets the worker reuse its buffer as soon as the message
// is posted.
struct DataMessage : NetworkASyncMessage<DataMessage, EchoReceiver> {
    std::string bytes;
    bool failed = false;
};

// The main-thread side of the worker's connection.
class EchoReceiver : public NetworkASync {
public:
    explicit EchoReceiver(CorePlayerServices* player) : NetworkASync(player) {}
    URLStream* asURLStream() override { return nullptr; }
    NetSocket* asSocket() override { return nullptr; }

    void handleMessage(DataMessage* message)
    {
        // Once set, the failure stays set, so a later good message cannot hide it.
        failed = failed || message->failed;
        received += message->bytes;
        largestMessage = std::max(largestMessage, message->bytes.size());
    }

    std::string received;
    size_t largestMessage = 0;
    bool failed = false;
};

// The worker: connect, then send and receive without blocking on either,
// posting each read of at most 64 KiB.
struct EchoWork {
    // These pointers are borrowed from the test's stack and heap. They have to stay valid until
    // the worker has stopped.
    TSafeThread* thread;
    EchoReceiver* receiver;
    int port;
    const std::string* payload;

    static void run(void* argument)
    {
        auto* work = static_cast<EchoWork*>(argument);
        PlatformPrimitiveSocketTCP socket;
        // Failure travels through the queue like data, so the main loop ends early instead of
        // running into its time limit.
        auto fail = [&] {
            auto* message = new DataMessage;
            message->failed = true;
            work->receiver->postMessage(message);
        };
        if (!socket.connectToHost("localhost", work->port, false) || !socket.setNonBlocking()) {
            fail();
            return;
        }
        size_t sent = 0;
        size_t received = 0;
        std::vector<char> buffer(kReadBytes);
        // Counts what came back, not what was sent. The poll timeout of 100 ms limits how long a
        // stop request can go unseen while the socket is idle.
        while (received < work->payload->size() && !work->thread->isStopRequested()) {
            // POLLOUT is asked for only while bytes remain to be sent. A connected socket is
            // writable most of the time, so asking for longer would turn the wait into a busy
            // loop.
            pollfd wait{socket.descriptor(), static_cast<short>(POLLIN | (sent < work->payload->size() ? POLLOUT : 0)),
                        0};
            if (poll(&wait, 1, 100) < 0)
                break;
            if ((wait.revents & POLLOUT) && sent < work->payload->size()) {
                const int n = socket.send(work->payload->data() + sent,
                                          static_cast<int>(std::min<size_t>(work->payload->size() - sent, kReadBytes)));
                // A send may take only part of the block, and the next round continues from there.
                // A send that takes nothing is simply tried again.
                if (n > 0)
                    sent += static_cast<size_t>(n);
            }
            // Hang-up and error also lead to receive, whose result of zero or less then reports
            // them.
            if (wait.revents & (POLLIN | POLLHUP | POLLERR)) {
                const int n = socket.receive(buffer.data(), kReadBytes);
                // The loop runs only while bytes are missing, so even an orderly close by the
                // server is a failure here.
                if (n <= 0) {
                    fail();
                    return;
                }
                auto* message = new DataMessage;
                message->bytes.assign(buffer.data(), static_cast<size_t>(n));
                work->receiver->postMessage(message);
                received += static_cast<size_t>(n);
            }
        }
    }
};

class EchoSocket : public PlatformSocket {
public:
    explicit EchoSocket(CorePlayerServices* player) : PlatformSocket(player) {}
    void onConnect(int result, bool) override { connectResult = result; }
    void onData(bool error, const uint8_t* data, int length) override
    {
        failed = failed || error;
        received.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        largestRead = std::max(largestRead, length);
    }
    // Stays at -1 until onConnect has delivered a result.
    int connectResult = -1;
    std::string received;
    int largestRead = 0;
    bool failed = false;
};

TEST(EchoThroughQueueTest, AMegabyteEachWayArrivesIntact)
{
    PageHeapScope heap;
    ASyncManager manager;
    FakeCorePlayerServices player(&manager);
    // Atomic because posting from the worker can raise the notification on that thread while the
    // test runs on this one.
    std::atomic<int> pumpRequests{0};
    player.onNotify = [&](NetworkASync*) { pumpRequests.fetch_add(1); };
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());

    const std::string workerPayload = makePayload(1);
    const std::string socketPayload = makePayload(2);

    // Not deleted by the test: once marked closed, the receiver and the script socket are removed
    // by deleteFinishedClients at the end.
    auto* receiver = new EchoReceiver(&player);
    TSafeThread worker;
    EchoWork work{&worker, receiver, server.port(), &workerPayload};
    ASSERT_TRUE(worker.start(&EchoWork::run, &work, 0));

    auto* script = new EchoSocket(&player);
    // Queued before connecting, so the socket has to hold a full megabyte until the connection is
    // up.
    script->queueOutput(reinterpret_cast<const uint8_t*>(socketPayload.data()), socketPayload.size());
    ASSERT_TRUE(script->connect("localhost", server.port()));

    const auto limit = Clock::now() + std::chrono::seconds(60);
    auto nextTimer = Clock::now() + kSocketTimer;
    int frames = 0;
    while (Clock::now() < limit) {
        const auto frameStart = Clock::now();
        manager.pump(static_cast<int>(kFrame.count()));
        PlatformSocket::serviceAll(manager);
        if (Clock::now() >= nextTimer) {
            PlatformSocket::serviceAll(manager);
            // Advances from the planned time, not from now, so late frames do not stretch the
            // interval. With 33 ms frames it falls due about every eighth frame.
            nextTimer += kSocketTimer;
        }
        ++frames;
        // Surplus bytes also end the loop and are then caught by the comparisons with the
        // payloads.
        const bool done = receiver->received.size() >= workerPayload.size() && script->received.size() >= socketPayload.size();
        if (done || receiver->failed || script->failed || script->state() == NetSocket::kStateClosed)
            break;
        // Sleeps for what is left of the frame, and not at all when the work took longer than 33
        // ms.
        std::this_thread::sleep_until(frameStart + kFrame);
    }
    // The worker must be stopped before its stack data goes away. The pump that follows delivers
    // messages posted since the last frame.
    EXPECT_TRUE(worker.stopAndWait(10000));
    manager.pump(1000);

    EXPECT_FALSE(receiver->failed);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not a megabyte of bytes.
    EXPECT_TRUE(receiver->received == workerPayload) << "worker path: " << receiver->received.size() << " bytes";
    EXPECT_LE(receiver->largestMessage, static_cast<size_t>(kReadBytes));
    EXPECT_GE(pumpRequests.load(), 1);

    EXPECT_EQ(script->connectResult, NetSocket::kConnectSucceeded);
    EXPECT_FALSE(script->failed);
    EXPECT_TRUE(script->received == socketPayload) << "script socket: " << script->received.size() << " bytes";
    EXPECT_LE(script->largestRead, kReadBytes);
    EXPECT_GE(frames, 1);

    receiver->setClosed(true);
    script->close();
    script->setClosed(true);
    manager.deleteFinishedClients(nullptr);
    EXPECT_EQ(manager.firstClient(), nullptr);
}

}  // namespace
