// The socket base: its state changes with their notifications (the quiet
// flag reaches onConnect and holds back onClose only), and the send queue's
// flush over writes that take all, some or none of the bytes.
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/NetSocket.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "tests/support/foundation/PageHeapScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Drives the socket base through state changes and queue flushes without any network. The
// subclass's overrides record their calls as text, return fixed values, or take a scripted number
// of bytes, so a test compares plain strings. Sockets come from the fixture's socketIn, which
// brings them to a starting state and clears the log. The tests never delete them: the fixture's
// manager does so at the end of each test.
class RecordingSocket : public NetSocket {
public:
    explicit RecordingSocket(CorePlayerServices* player) : NetSocket(player) {}
    bool connect(const char*, int) override { return false; }
    bool connectToAddress(const PlatformSocketAddress&, const char*, int) override { return false; }
    void onConnect(int status, bool quiet) override
    {
        events.push_back("connect " + std::to_string(status) + (quiet ? " quiet" : ""));
    }
    void onClose() override { events.push_back("onClose"); }
    void onData(bool, const uint8_t*, int) override {}
    const char* hostName() const override { return "host"; }
    int port() const override { return 1; }
    const PlatformSocketAddress* address() const override { return nullptr; }
    // Takes at most the next allowance (all when none is left).
    int write(const uint8_t* data, int length) override
    {
        // Each allowance serves one write call, not one flush, and is used up even when it is 0.
        // With {4, 0, 0} the first call takes at most 4 bytes, the next two take none, and later
        // calls take everything.
        int take = length;
        if (!allowances.empty()) {
            take = std::min(length, allowances.front());
            allowances.erase(allowances.begin());
        }
        if (take > 0)
            written.append(reinterpret_cast<const char*>(data), static_cast<size_t>(take));
        return take;
    }
    void close() override { events.push_back("close"); }
    void shutdown() override { events.push_back("shutdown"); }

    std::vector<std::string> events;
    std::vector<int> allowances;
    std::string written;
};

class NetSocketTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Tests leave their sockets in different states, so every client still on the manager's
        // list gets the closed mark before the sweep that deletes finished clients.
        for (NetworkASync* client = manager.firstClient(); client; client = client->next())
            client->setClosed(true);
        manager.deleteFinishedClients(nullptr);
    }
    RecordingSocket* socketIn(int state)
    {
        auto* socket = new RecordingSocket(&player);
        // A new socket is already closed, so that state needs no step. The connected state takes
        // two steps, through connecting by address, and the other states take one.
        if (state != NetSocket::kStateClosed) {
            // Reach the state the way the platform layer does.
            socket->setState(state == NetSocket::kStateConnected ? NetSocket::kStateConnectingByAddress : state,
                             false);
            if (state == NetSocket::kStateConnected)
                socket->setState(NetSocket::kStateConnected, false);
        }
        // Reaching the connected state reports a connect of its own; clearing the log leaves only
        // what the test itself causes.
        socket->events.clear();
        return socket;
    }

    // Members are destroyed in reverse order: the heap scope must outlive the manager and the
    // player, and the player is built from the manager's address.
    PageHeapScope heap;
    ASyncManager manager;
    FakeCorePlayerServices player{&manager};
};

TEST_F(NetSocketTest, StateChangesAndTheirNotifications)
{
    struct Case {
        int from;
        int to;
        bool quiet;
        std::vector<std::string> events;
        bool closedMark;
    };
    // Events are compared in order. Leaving 3 for 0 gives onClose unless quiet; leaving 1 or 2 for
    // 0 gives a connect with status 1 instead, which quiet marks but does not suppress. The closed
    // mark comes from the change to 0, not from being in 0: the row 0 to 0 expects it unset.
    const Case cases[] = {
        {3, 0, false, {"onClose", "close", "shutdown"}, true},
        {3, 0, true, {"close", "shutdown"}, true},
        {1, 0, false, {"connect 1", "close", "shutdown"}, true},
        {2, 0, true, {"connect 1 quiet", "close", "shutdown"}, true},
        {2, 3, false, {"connect 0"}, false},
        {2, 3, true, {"connect 0 quiet"}, false},
        {0, 1, false, {}, false},
        {1, 2, false, {}, false},
        // Unchanged: nothing at all.
        {3, 3, false, {}, false},
        {1, 1, true, {}, false},
        {0, 0, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + (c.quiet ? " quiet" : ""));
        RecordingSocket* socket = socketIn(c.from);
        socket->setState(c.to, c.quiet);
        EXPECT_EQ(socket->state(), c.to);
        EXPECT_EQ(socket->events, c.events);
        EXPECT_EQ(socket->isClosed(), c.closedMark);
    }
}

TEST_F(NetSocketTest, TheFlushSendsWhileConnectedAndKeepsWhatAWriteRefused)
{
    RecordingSocket* socket = socketIn(NetSocket::kStateConnectingByAddress);
    const std::string first = "abcdef";
    const std::string second = "ghij";
    socket->queueOutput(reinterpret_cast<const uint8_t*>(first.data()), first.size());
    socket->queueOutput(reinterpret_cast<const uint8_t*>(second.data()), second.size());
    // No allowance is set yet, so a write made here would take all it was given and show up in the
    // written text.
    socket->flushSendQueue();
    EXPECT_EQ(socket->written, "") << "nothing leaves before the connection";
    socket->setState(NetSocket::kStateConnected, false);

    // A short write stops the flush; a refused one keeps every byte.
    socket->allowances = {4, 0, 0};
    // The first flush sends 4 of 10 bytes and must stop there. Had it tried again, it would have
    // used up a 0, and the third flush would find no allowance left and empty the queue instead of
    // keeping 6 bytes.
    socket->flushSendQueue();
    EXPECT_EQ(socket->written, "abcd");
    EXPECT_EQ(socket->queuedOutputBytes(), 6u);
    socket->flushSendQueue();
    EXPECT_EQ(socket->written, "abcd");
    EXPECT_EQ(socket->queuedOutputBytes(), 6u);
    socket->flushSendQueue();
    EXPECT_EQ(socket->queuedOutputBytes(), 6u);
    socket->flushSendQueue();
    EXPECT_EQ(socket->written, first + second) << "the rest in order once writes take it";
    EXPECT_EQ(socket->queuedOutputBytes(), 0u);
}

TEST_F(NetSocketTest, AppendingWhileClosedIsIgnored)
{
    RecordingSocket* closed = socketIn(NetSocket::kStateClosed);
    closed->appendText("lost");
    closed->appendByte(0);
    EXPECT_EQ(closed->queuedOutputBytes(), 0u);

    RecordingSocket* connecting = socketIn(NetSocket::kStateConnectingByName);
    connecting->appendText("ab");
    // The zero byte has to be queued separately, since appendText leaves it out: 2 + 1 + 2 bytes
    // make the 5 expected below, and the null text adds nothing.
    connecting->appendByte(0);
    const uint8_t more[] = {'c', 'd'};
    connecting->appendBytes(more, sizeof more);
    connecting->appendText(nullptr);
    EXPECT_EQ(connecting->queuedOutputBytes(), 5u) << "the text without its terminating zero";
    connecting->setState(NetSocket::kStateConnectingByAddress, false);
    connecting->setState(NetSocket::kStateConnected, false);
    connecting->flushSendQueue();
    // The explicit length keeps the zero inside the expected string; built from the literal alone,
    // it would end after "ab".
    EXPECT_EQ(connecting->written, std::string("ab\0cd", 5));
}

}  // namespace
