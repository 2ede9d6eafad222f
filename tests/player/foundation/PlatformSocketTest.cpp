// The script socket: connect work on its own thread, service passes on the
// main thread, the connect time-out, reads per pass, and the walk over all
// sockets, against the loopback servers.
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/PlatformSocket.h"
#include "player/foundation/platform/NetworkAddress.h"
#include "tests/player/foundation/PlatformTestSupport.h"
#include "tests/player/foundation/ProcessStatus.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "tests/support/foundation/PageHeapScope.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/net/FullBacklogListener.h"
#include "tests/support/net/LoopbackEchoServer.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class RecordingSocket : public PlatformSocket {
public:
    explicit RecordingSocket(CorePlayerServices* player) : PlatformSocket(player) {}

    void onConnect(int result, bool) override { events.push_back("result " + std::to_string(result)); }
    void onClose() override { events.push_back("close"); }
    void onData(bool error, const uint8_t* data, int length) override
    {
        if (error) {
            events.push_back("receive error");
            return;
        }
        received.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        reads.push_back(length);
    }

    std::vector<std::string> events;
    std::string received;
    std::vector<int> reads;
};

using Events = std::vector<std::string>;

class PlatformSocketTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (NetworkASync* client = manager.firstClient(); client; client = client->next()) {
            if (NetSocket* socket = client->asSocket())
                socket->close();
            client->setClosed(true);
        }
        for (NetworkASync* client = manager.firstClient(); client; client = client->next())
            ASSERT_TRUE(eventually([&] { return client->canDelete(); }));
        manager.deleteFinishedClients(nullptr);
    }

    RecordingSocket* socket(FakeCorePlayerServices* owner = nullptr)
    {
        return new RecordingSocket(owner ? owner : &player);
    }

    // Waits for the connect work to end, then runs one pass.
    void passAfterConnectWork(RecordingSocket* s)
    {
        ASSERT_TRUE(eventually([&] { return !s->isConnectThreadRunning(); }));
        s->runIO();
    }

    // Runs passes until the condition holds.
    template <class Condition>
    bool passUntil(RecordingSocket* s, Condition condition)
    {
        return eventually([&] {
            s->runIO();
            return condition();
        });
    }

    PageHeapScope heap;
    ASyncManager manager;
    FakeCorePlayerServices player{&manager};
    LoopbackEchoServer server;
};

TEST_F(PlatformSocketTest, ConnectsByNameOrByAddressInOnePassAfterTheWork)
{
    RecordingSocket* byName = socket();
    EXPECT_EQ(byName->port(), -1);
    ASSERT_TRUE(byName->connect("localhost", server.port()));
    EXPECT_EQ(byName->state(), NetSocket::kStateConnectingByName);
    EXPECT_FALSE(byName->canDelete()) << "the connect work holds the receiver";
    passAfterConnectWork(byName);
    EXPECT_EQ(byName->state(), NetSocket::kStateConnected);
    EXPECT_EQ(byName->events, (Events{"result 0"}));
    EXPECT_TRUE(byName->canDelete());
    EXPECT_TRUE(byName->address()->equals(loopbackAddress(server.port()))) << "the address reached";
    EXPECT_STREQ(byName->hostName(), "localhost");
    EXPECT_EQ(byName->remotePort(), server.port());
    ZinthString host;
    int port = 0;
    byName->getLocalAddress(host, port);
    EXPECT_TRUE(host.equalsCString("127.0.0.1"));
    EXPECT_EQ(port, byName->localPort());

    RecordingSocket* byAddress = socket();
    ASSERT_TRUE(byAddress->connectToAddress(loopbackAddress(server.port()), "127.0.0.1", server.port()));
    EXPECT_EQ(byAddress->state(), NetSocket::kStateConnectingByAddress);
    passAfterConnectWork(byAddress);
    EXPECT_EQ(byAddress->state(), NetSocket::kStateConnected);
    EXPECT_EQ(byAddress->events, (Events{"result 0"}));

    // The receiver's views: a socket, never a URL stream; the message
    // owner's abort (a shutting-down player's) closes it.
    EXPECT_EQ(byAddress->asURLStream(), nullptr);
    EXPECT_EQ(byAddress->asSocket(), byAddress);
    EXPECT_EQ(byAddress->platformSocket(), byAddress);
    byAddress->cancelPendingWork();
    EXPECT_TRUE(passUntil(byAddress, [&] { return byAddress->state() == NetSocket::kStateClosed; }));
}

// Both connects are refused while a connect runs or the socket is
// connected, and a refused one changes nothing the connect work reads.
TEST_F(PlatformSocketTest, ConnectIsRefusedWhileConnectingOrConnected)
{
    const PlatformSocketAddress elsewhere = loopbackAddress(1);
    const auto byName = [&](RecordingSocket* s) { return s->connect("elsewhere", 1); };
    const auto byAddress = [&](RecordingSocket* s) { return s->connectToAddress(elsewhere, "elsewhere", 1); };
    for (const bool secondByAddress : {false, true}) {
        const auto second = [&](RecordingSocket* s) { return secondByAddress ? byAddress(s) : byName(s); };
        for (const bool firstByAddress : {false, true}) {
            RecordingSocket* s = socket();
            if (firstByAddress)
                ASSERT_TRUE(s->connectToAddress(loopbackAddress(server.port()), "127.0.0.1", server.port()));
            else
                ASSERT_TRUE(s->connect("127.0.0.1", server.port()));
            const int connecting = s->state();
            EXPECT_FALSE(second(s)) << firstByAddress << secondByAddress;
            EXPECT_EQ(s->state(), connecting);
            EXPECT_STREQ(s->hostName(), "127.0.0.1");
            EXPECT_EQ(s->port(), server.port());
            passAfterConnectWork(s);
            ASSERT_EQ(s->state(), NetSocket::kStateConnected);
            EXPECT_FALSE(second(s)) << firstByAddress << secondByAddress;
            EXPECT_EQ(s->state(), NetSocket::kStateConnected);
            EXPECT_FALSE(s->isConnectThreadRunning()) << "no second connect work";
            EXPECT_STREQ(s->hostName(), "127.0.0.1");
            EXPECT_EQ(s->port(), server.port());
            EXPECT_TRUE(s->address()->equals(loopbackAddress(server.port())));
            EXPECT_EQ(s->events, (Events{"result 0"}));
        }
    }
}

TEST_F(PlatformSocketTest, AFailedConnectClosesTheReceiver)
{
    int closedPort;
    {
        LoopbackEchoServer gone;
        closedPort = gone.port();
    }
    RecordingSocket* s = socket();
    ASSERT_TRUE(s->connect("", closedPort));
    passAfterConnectWork(s);
    EXPECT_EQ(s->state(), NetSocket::kStateClosed);
    EXPECT_EQ(s->events, (Events{"result 1"}));
    EXPECT_TRUE(s->isDeletable());
    manager.deleteFinishedClients(&player);
    EXPECT_EQ(manager.firstClient(), nullptr);
}

TEST_F(PlatformSocketTest, ContentBelowVersion9ReadsAtMost1024BytesAPass)
{
    struct Case {
        int version;
        int capacity;
    };
    const Case cases[] = {{8, PlatformSocket::kLegacyReceiveBytes}, {9, PlatformSocket::kReceiveBytes}};
    std::string payload(200000, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7 + i / 251);
    for (const Case& c : cases) {
        player.version = c.version;
        RecordingSocket* s = socket();
        s->queueOutput(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
        ASSERT_TRUE(s->connect("localhost", server.port()));
        ASSERT_TRUE(passUntil(s, [&] { return s->received.size() >= payload.size(); })) << c.version;
        EXPECT_EQ(s->received, payload);
        EXPECT_EQ(s->queuedOutputBytes(), 0u);
        int largest = 0;
        for (int n : s->reads)
            largest = std::max(largest, n);
        EXPECT_LE(largest, c.capacity) << c.version;
        if (c.version < 9)
            EXPECT_EQ(largest, c.capacity) << "a full buffer was read at least once";
        else
            EXPECT_GT(largest, PlatformSocket::kLegacyReceiveBytes);
    }
}

TEST_F(PlatformSocketTest, ThePeerClosingGivesOnCloseInTheNextPass)
{
    RecordingSocket* s = socket();
    ASSERT_TRUE(s->connect("localhost", server.port()));
    passAfterConnectWork(s);
    ASSERT_EQ(s->state(), NetSocket::kStateConnected);
    ASSERT_TRUE(eventually([&] { return server.acceptedCount() == 1; }));
    server.closeConnections();
    ASSERT_TRUE(passUntil(s, [&] { return s->state() == NetSocket::kStateClosed; }));
    EXPECT_EQ(s->events, (Events{"result 0", "close"}));
    EXPECT_TRUE(s->isClosed());
    EXPECT_FALSE(s->stream().isOpen());
}

TEST_F(PlatformSocketTest, AConnectThatHangsTimesOutAfter15Seconds)
{
    FullBacklogListener listener;
    if (!listener.isFull())
        GTEST_SKIP() << "the listener's accept queue could not be filled";
    ScopedManualClock clock(uint64_t{1} << 40);
    RecordingSocket* s = socket();
    ASSERT_TRUE(s->connect("127.0.0.1", listener.port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s->runIO();
    EXPECT_EQ(s->state(), NetSocket::kStateConnectingByName);
    clock.advanceMilliseconds(PlatformSocket::kConnectTimeoutMs);
    s->runIO();
    EXPECT_EQ(s->state(), NetSocket::kStateConnectingByName) << "not more than 15000 ms yet";
    clock.advanceMilliseconds(1);
    ASSERT_TRUE(passUntil(s, [&] { return s->state() == NetSocket::kStateClosed; }));
    EXPECT_EQ(s->events, (Events{"result 1"}));
    // Closing the stream ended the connect wait.
    EXPECT_TRUE(eventually([&] { return !s->isConnectThreadRunning(); }, std::chrono::seconds(10)));
    s->runIO();
    EXPECT_EQ(s->events, (Events{"result 1"})) << "the late failure of the work is not reported again";
}

TEST_F(PlatformSocketTest, DestroyingAConnectingSocketReturnsPromptly)
{
    FullBacklogListener listener;
    if (!listener.isFull())
        GTEST_SKIP() << "the listener's accept queue could not be filled";
    const int baseTasks = processTaskCount();
    RecordingSocket* s = socket();
    ASSERT_TRUE(s->connect("127.0.0.1", listener.port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(s->isConnectThreadRunning());
    const auto start = Clock::now();
    // Closed and its work cancelled, the socket can go; the manager deletes
    // it (receivers are never deleted past the manager, which lists them).
    s->setClosed(true);
    s->close();
    ASSERT_TRUE(eventually([&] { return s->canDelete(); }, std::chrono::seconds(10)));
    manager.deleteFinishedClients(&player);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2) * testsupport::kSanitizerSlowdown);
    EXPECT_EQ(manager.firstClient(), nullptr);
    EXPECT_TRUE(eventually([&] { return processTaskCount() <= baseTasks; }, std::chrono::seconds(10)));


    // The destructor alone cancels the connect too. The socket belongs to a
    // manager of its own that is never walked after the deletion.
    ASyncManager other;
    FakeCorePlayerServices owner(&other);
    auto* direct = new RecordingSocket(&owner);
    ASSERT_TRUE(direct->connect("127.0.0.1", listener.port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(direct->isConnectThreadRunning());
    const auto directStart = Clock::now();
    delete direct;
    EXPECT_LT(Clock::now() - directStart, std::chrono::seconds(2) * testsupport::kSanitizerSlowdown);
    EXPECT_TRUE(eventually([&] { return processTaskCount() <= baseTasks; }, std::chrono::seconds(10)));
}

TEST_F(PlatformSocketTest, APlayerShutDownCancelsAConnectInProgress)
{
    FullBacklogListener listener;
    if (!listener.isFull())
        GTEST_SKIP() << "the listener's accept queue could not be filled";
    RecordingSocket* s = socket();
    ASSERT_TRUE(s->connect("127.0.0.1", listener.port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = Clock::now();
    manager.shutdownPlayer(&player);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5) * testsupport::kSanitizerSlowdown);
    EXPECT_EQ(manager.firstClient(), nullptr) << "the socket finished and was deleted";
}

TEST_F(PlatformSocketTest, ServiceAllStopsAtAShuttingDownPlayerAndSkipsSuspendedOnes)
{
    FakeCorePlayerServices shuttingDown(&manager);
    FakeCorePlayerServices modal(&manager);
    FakeCorePlayerServices reset(&manager);
    // The manager lists its receivers newest first.
    RecordingSocket* last = socket();
    RecordingSocket* stopper = socket(&shuttingDown);
    RecordingSocket* modalSocket = socket(&modal);
    RecordingSocket* resetSocket = socket(&reset);
    RecordingSocket* first = socket();
    for (RecordingSocket* s : {last, stopper, modalSocket, resetSocket, first}) {
        ASSERT_TRUE(s->connect("localhost", server.port()));
        ASSERT_TRUE(eventually([&] { return !s->isConnectThreadRunning(); }));
    }
    shuttingDown.shuttingDown = true;
    modal.modalSuspend = 1;
    reset.resetSuspend = 2;
    PlatformSocket::serviceAll(manager);
    EXPECT_EQ(first->state(), NetSocket::kStateConnected);
    EXPECT_EQ(resetSocket->state(), NetSocket::kStateConnectingByName);
    EXPECT_EQ(modalSocket->state(), NetSocket::kStateConnectingByName);
    EXPECT_EQ(stopper->state(), NetSocket::kStateConnectingByName);
    EXPECT_EQ(last->state(), NetSocket::kStateConnectingByName) << "the walk stopped before it";

    shuttingDown.shuttingDown = false;
    shuttingDown.quitRequested = true;
    modal.modalSuspend = 0;
    PlatformSocket::serviceAll(manager);
    EXPECT_EQ(modalSocket->state(), NetSocket::kStateConnected);
    EXPECT_EQ(last->state(), NetSocket::kStateConnectingByName) << "a quit request stops the walk too";

    shuttingDown.quitRequested = false;
    reset.resetSuspend = 0;
    PlatformSocket::serviceAll(manager);
    for (RecordingSocket* s : {last, stopper, modalSocket, resetSocket, first})
        EXPECT_EQ(s->state(), NetSocket::kStateConnected);
}

}  // namespace
