// The connection's lifecycle: construction and teardown (what it frees,
// where its transport goes, idempotence), the connect gate and the status
// codes, the collection of its classic object, the shutdown wait on an
// injected clock and the content-unload key, with a test subclass that
// records the virtual operations it is asked for.
#include "tests/net/rtmp/ConnectionFixture.h"

#include "net/rtmp/ChunkChannel.h"
#include "net/rtmp/NetConnectionEvent.h"
#include "net/rtmp/ResponseObject.h"
#include "tests/support/net/FakeRtmpStream.h"

#include <chrono>
#include <map>
#include <thread>
#include <utility>

namespace rtmpconnectiontest {
namespace {

// The shutdown wait's clock: sleeping advances it, nothing else does.
int g_now = 0;
// Keeps the length of each sleep in order, so a test can check both how often the shutdown waited
// and for how long.
std::vector<int> g_sleeps;
int fakeClock()
{
    return g_now;
}
// Moves the fake time forward by exactly the time asked for and returns at once. A wait of several
// seconds therefore costs no real time, and a loop that waits for a deadline still reaches it.
void fakeSleep(int milliseconds)
{
    g_sleeps.push_back(milliseconds);
    g_now += milliseconds;
}

// Adds the fake shutdown clock to the connection fixture, and helpers for connections whose
// threads are held at a chosen point. Real threads run behind a held connection, so a test must
// open the gate and wait for them before it deletes one.
class LifecycleTest : public ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        // The time starts at 1000 and not at 0, so the tests subtract 1000 to get the time waited.
        g_now = 1000;
        g_sleeps.clear();
        NetConnection::setShutdownClock(&fakeClock, &fakeSleep);
    }
    void TearDown() override
    {
        // The clock and the hooks are static and shared by all connections, so they are put back
        // here; otherwise they would still be in force in the next test.
        NetConnection::setShutdownClock(nullptr, nullptr);
        NetConnection::installScriptHooks({});
        ConnectionFixture::TearDown();
    }
    // Looks for the channel by comparing addresses and never reads from it, so it may be asked
    // about a channel that the writer has already freed.
    static bool writerHas(NetConnectionIO* io, ChunkChannel* channel)
    {
        for (ChunkChannel* c = io->writer().channels(); c; c = c->next) {
            if (c == channel)
                return true;
        }
        return false;
    }
    NetConnection* newListed()
    {
        auto* connection = new NetConnection(rtmp.get());
        NetConnection::addToPlayer(connection);
        return connection;
    }
    // A listed connection whose connection thread waits at the gate in its
    // first connect, so its threads have not finished until the gate opens.
    NetConnection* newHeld(const std::shared_ptr<testsupport::RtmpConnectGate>& gate)
    {
        // Each held connect is awaited by itself: the gate counts arrivals.
        const int earlier = gate->arrivals();
        // The gate is in the options only while the connection is constructed, so connections made
        // later do not stop at it. The connect itself starts after it has been taken out again.
        rtmp->socketOptions.gate = gate;
        NetConnection* connection = newListed();
        rtmp->socketOptions.gate = nullptr;
        connection->io->startConnect("127.0.0.1", 1935, NetConnection::kProtocolRtmp);
        // Returns only when the connection's own thread stands at the gate. Without this wait a
        // test could abort the connection before its thread got there.
        gate->awaitArrival(earlier + 1);
        return connection;
    }
    // Opens the gate and waits (real time, bounded) for the threads to end.
    static void release(testsupport::RtmpConnectGate& gate, NetConnectionIO* io)
    {
        gate.open();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!io->threadsFinished() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(io->threadsFinished());
    }
};

// The control channel exists from construction on and is registered with the writer. The
// connection does not own it, so it must not free it itself.
TEST_F(LifecycleTest, ConstructionRegistersTheControlChannel)
{
    auto* connection = new NetConnection(rtmp.get());
    EXPECT_EQ(connection->nextTransactionId, 1);
    EXPECT_EQ(connection->connectGate, 0);
    EXPECT_EQ(connection->peerWordB, 2u);
    EXPECT_EQ(connection->controlChannel.connection, connection);
    EXPECT_EQ(connection->controlChannel.stream, nullptr);
    ChunkChannel* channel = connection->controlChannel.chunkChannel;
    ASSERT_NE(channel, nullptr);
    EXPECT_FALSE(connection->controlChannel.ownsChunkChannel);
    EXPECT_TRUE(writerHas(connection->io, channel));
    EXPECT_EQ(channel->weight, 10u);
    EXPECT_EQ(channel->sourceValue, 2);
    EXPECT_EQ(channel->chunkStreamId, 3);
    delete connection;
}

// Fills each list and slot that teardown has to empty: streams, status codes, pending calls,
// events, the script object and a message at the gate. The transport is not deleted but moved to
// the player's closing list, with its link back to the connection cut.
TEST_F(LifecycleTest, TeardownFreesEverythingAndRetiresTheTransport)
{
    int destroyed = 0;
    NetConnection* connection = newListed();
    ScriptObject* nc = newConnectionObject();
    connection->scriptObject = nc;
    nc->setNativeDataDestructor(&NetConnection::onScriptObjectCollected);
    // The script object holds the address of the connection as its native data. Teardown must
    // clear that link, or the object would point to freed memory; ofScriptObject returning null
    // below shows that it did.
    nc->setNativeData(reinterpret_cast<uintptr_t>(connection));
    connection->addStream(new FakeRtmpStream(&destroyed));
    connection->addStream(new FakeRtmpStream(&destroyed));
    connection->postStatusCode("NetConnection.Connect.NetworkChange");
    addPendingCall(&connection->pendingCalls, new ResponseObject(gc, nc, 2));
    auto* event = new NetConnectionEvent;
    event->code = "x";
    // The event is linked by hand, so both ends of the queue must be set to the single node.
    connection->eventsHead = connection->eventsTail = event;
    connection->setConnectGate(reinterpret_cast<intptr_t>(buildRtmpMessage(nullptr, 20, nullptr, 0, 0)));
    // Both pointers are saved now because teardown sets the connection's own to null.
    NetConnectionIO* io = connection->io;
    ChunkChannel* channel = connection->controlChannel.chunkChannel;
    ASSERT_EQ(rtmp->connectionCount(), 1);

    connection->teardown();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(connection->streams, nullptr);
    EXPECT_EQ(connection->statusCodes, nullptr);
    EXPECT_EQ(connection->pendingCalls, nullptr);
    EXPECT_EQ(connection->eventsHead, nullptr);
    EXPECT_EQ(connection->connectGate, 0);
    EXPECT_EQ(connection->io, nullptr);
    EXPECT_EQ(rtmp->connectionCount(), 0);
    EXPECT_EQ(rtmp->closing, io);
    EXPECT_EQ(io->connection(), nullptr);
    EXPECT_EQ(rtmp->sharedObjectNotices, 1);
    EXPECT_EQ(NetConnection::ofScriptObject(nc), nullptr);
    EXPECT_EQ(connection->controlChannel.chunkChannel, nullptr);
    // The writer may already have dropped the channel, so its mark is read only while the channel
    // is still in the list.
    if (writerHas(io, channel)) {
        EXPECT_EQ(channel->closingMark, 1) << "closed in the writer, which frees it";
    }
    // Once only.
    connection->teardown();
    // The destructor follows two calls of teardown, yet the transport is listed once and the
    // shared objects were notified once.
    delete connection;
    EXPECT_EQ(rtmp->closingCount(), 1);
    EXPECT_EQ(rtmp->sharedObjectNotices, 1);
}

// A transport that never started a thread takes the same way to the closing list as a used one.
TEST_F(LifecycleTest, DestroyingANeverConnectedConnectionCompletes)
{
    auto* connection = new NetConnection(rtmp.get());
    NetConnectionIO* io = connection->io;
    delete connection;
    EXPECT_EQ(rtmp->closing, io);
    EXPECT_FALSE(io->started());
}

TEST_F(LifecycleTest, AGateOpenedOverAWaitingCommandFreesIt)
{
    // A server that answers before the command went out: the reply opens
    // the gate over the command (the leak checker sees the difference).
    auto* connection = new NetConnection(rtmp.get());
    connection->setConnectGate(reinterpret_cast<intptr_t>(buildRtmpMessage(nullptr, 20, nullptr, 0, 0)));
    // Opening the gate discards the command still waiting in it, and the gate must free it because
    // nobody else holds it.
    connection->setConnectGate(0);
    EXPECT_EQ(connection->takeConnectGate(), 0);
    WKMessage* command = buildRtmpMessage(nullptr, 20, nullptr, 0, 0);
    connection->setConnectGate(reinterpret_cast<intptr_t>(command));
    // Setting the message that is already there must not free it, as replacing it with another
    // value would. Otherwise the next take would return a deleted message.
    connection->setConnectGate(reinterpret_cast<intptr_t>(command));
    EXPECT_EQ(connection->takeConnectGate(), reinterpret_cast<intptr_t>(command)) << "set again, kept";
    // A message that has been taken belongs to the taker, so the test deletes it.
    deleteMessage(command);
    delete connection;
}

// The gate has three states. With 0 it is open and stays so however often it is asked; with a
// message it gives that message out once; after that it answers kGateClosed until it is set to 0
// again.
TEST_F(LifecycleTest, ConnectGatePassesOneMessageThenHolds)
{
    auto* connection = new NetConnection(rtmp.get());
    EXPECT_EQ(connection->takeConnectGate(), 0);
    WKMessage* command = buildRtmpMessage(nullptr, 20, nullptr, 0, 0);
    // The number of signals is read first, because the test needs the difference: putting a
    // command at the gate must signal the sender exactly once.
    const int signals = connection->io->sendSignals();
    connection->setConnectGate(reinterpret_cast<intptr_t>(command));
    EXPECT_EQ(connection->io->sendSignals(), signals + 1);
    EXPECT_EQ(connection->takeConnectGate(), reinterpret_cast<intptr_t>(command));
    EXPECT_EQ(connection->takeConnectGate(), NetConnection::kGateClosed);
    connection->setConnectGate(0);
    EXPECT_EQ(connection->takeConnectGate(), 0);
    deleteMessage(command);
    delete connection;
}

// Codes are added at the end of the list, so they are read in the order they were posted.
TEST_F(LifecycleTest, StatusCodesKeepTheirOrder)
{
    auto* connection = new NetConnection(rtmp.get());
    for (const char* code : {"a", "b", "c"})
        connection->postStatusCode(code);
    std::string seen;
    for (NetConnectionStatusCode* node = connection->statusCodes; node; node = node->next)
        seen += node->code.buffer();
    EXPECT_EQ(seen, "abc");
    connection->clearStatusCodes();
    EXPECT_EQ(connection->statusCodes, nullptr);
    delete connection;
}

TEST_F(LifecycleTest, KeepsStreamsOnCloseNeedsTheServerBitAndAServer)
{
    auto* connection = new NetConnection(rtmp.get());
    struct Row {
        int32_t capabilities;
        bool local;
        bool keeps;
    };
    // The row 0xDF has each of the low eight bits set except 0x20, which shows that only this bit
    // counts. A local connection does not keep its streams even when the bit is set.
    const Row rows[] = {{0, false, false}, {0x20, false, true}, {0x20, true, false}, {0xDF, false, false}};
    for (const Row& row : rows) {
        connection->serverCapabilities = row.capabilities;
        connection->isLocal = row.local;
        EXPECT_EQ(connection->keepsStreamsOnClose(), row.keeps) << row.capabilities << " " << row.local;
    }
    delete connection;
}

TEST_F(LifecycleTest, CollectingTheClassicObjectClosesTheTransport)
{
    // The connect waits at a gate, so its failure cannot close the
    // transport before the collection does.
    auto gate = std::make_shared<testsupport::RtmpConnectGate>();
    rtmp->socketOptions.gate = gate;
    NetConnection* connection = nullptr;
    {
        // The script object is named only inside this block, so that no variable of the test still
        // refers to it when the collection runs.
        ScriptObject* nc = newConnectionObject("http://127.0.0.1/dir/m.swf", false);
        ASSERT_TRUE(isTrue(connect(nc, str("rtmp://127.0.0.1/live"))));
        connection = connectionOf(nc);
    }
    rtmp->socketOptions.gate = nullptr;
    ASSERT_NE(connection, nullptr);
    gate->awaitArrival();
    EXPECT_FALSE(connection->io->closed());
    collectIgnoringStack();
    // The collection aborts the transport and clears the connection's pointer to the script
    // object, but the connection itself stays in the player's list.
    EXPECT_TRUE(connection->io->closedWithAbort());
    EXPECT_EQ(connection->scriptObject, nullptr);
    EXPECT_EQ(rtmp->connectionCount(), 1) << "the service pass removes it";
    // The thread is still waiting at the gate and must end before the fixture is taken down.
    release(*gate, connection->io);
}

// Two connections allow 2 * 3000 = 6000 ms, passed in 300 sleeps of 20 ms. When the time is up the
// list is emptied, but the two connections are not deleted, because their threads may still use
// them.
TEST_F(LifecycleTest, ShutdownGivesUpAfterThreeSecondsPerConnection)
{
    // A gate each: a shared one would count the first arrival for both, and
    // the second connection's thread could still be short of its gate when
    // the shutdown's abort reaches it, end, and be destroyed under the test.
    auto gateA = std::make_shared<testsupport::RtmpConnectGate>();
    auto gateB = std::make_shared<testsupport::RtmpConnectGate>();
    NetConnection* stuckA = newHeld(gateA);
    NetConnection* stuckB = newHeld(gateB);
    int destroyed = 0;
    stuckA->addStream(new FakeRtmpStream(&destroyed));
    NetConnection::closeAllAndWait(&rtmp->netConnectionList());
    EXPECT_EQ(rtmp->connections, nullptr);
    EXPECT_EQ(g_now - 1000, 6000);
    EXPECT_EQ(g_sleeps.size(), 300u);
    EXPECT_EQ(g_sleeps.front(), 20);
    EXPECT_EQ(destroyed, 1) << "streams go first";
    EXPECT_TRUE(stuckA->io->closedWithAbort());
    EXPECT_TRUE(stuckB->io->closedWithAbort());
    EXPECT_EQ(rtmp->closingCount(), 0) << "neither was destroyed";
    // Their threads end: the test destroys them itself.
    for (auto [c, gate] : {std::pair{stuckA, gateA.get()}, std::pair{stuckB, gateB.get()}}) {
        // The connection left the player's list without being destroyed, so its old link to a
        // neighbour is cut before it is deleted.
        c->next = nullptr;
        release(*gate, c->io);
        delete c;
    }
    EXPECT_EQ(rtmp->closingCount(), 2);
}

// The allowance counts the connections listed at the start: 3 * 3000 = 9000 ms, although two of
// them were finished and destroyed at once. Only the held one uses up the time.
TEST_F(LifecycleTest, ShutdownDestroysFinishedConnectionsAtOnce)
{
    newListed();
    auto gate = std::make_shared<testsupport::RtmpConnectGate>();
    NetConnection* stuck = newHeld(gate);
    newListed();
    NetConnection::closeAllAndWait(&rtmp->netConnectionList());
    EXPECT_EQ(rtmp->closingCount(), 2);
    EXPECT_EQ(g_now - 1000, 9000);
    stuck->next = nullptr;
    release(*gate, stuck->io);
    delete stuck;

    g_now = 0;
    g_sleeps.clear();
    // This connection never started a thread, so it counts as finished and the shutdown ends
    // without a single sleep.
    newListed();
    NetConnection::closeAllAndWait(&rtmp->netConnectionList());
    EXPECT_TRUE(g_sleeps.empty()) << "nothing left to wait for";
}

// A connection whose virtual operations record what they are asked, with a
// script instance standing for the script API's.
class RecordingConnection final : public NetConnection {
public:
    RecordingConnection(RtmpPlayerServices* player, uint32_t word)
        : NetConnection(player)
        , word(word)
    {
    }
    tolvane::ScriptObject* scriptInstance() override
    {
        calls.push_back("scriptInstance");
        // The address only serves as a value that is not null. It does not point to a real script
        // object and must not be used as one.
        return reinterpret_cast<tolvane::ScriptObject*>(this);
    }
    int32_t objectEncoding() override
    {
        calls.push_back("objectEncoding");
        return 3;
    }
    // Stands for the content of this connection. The hook adds 0x80000000 to it before comparing
    // it with the key.
    uint32_t word;
    std::vector<std::string> calls;
    int scriptCloses = 0;
};

TEST_F(LifecycleTest, ContentUnloadClosesOnlyConnectionsOfTheKey)
{
    NetConnection::ScriptHooks hooks;
    hooks.closeIfContentMatches = [](NetConnection* connection, uint32_t key) {
        // The cast holds only for a RecordingConnection. The list also contains a plain
        // NetConnection, so the hook must not be reached for that one.
        auto* recording = static_cast<RecordingConnection*>(connection);
        // With word 5 the sum is 0x80000005, which is the key asked for below; word 6 gives
        // 0x80000006 and is left alone.
        if (recording->word + 0x80000000u != key)
            return false;
        ++recording->scriptCloses;
        return true;
    };
    NetConnection::installScriptHooks(hooks);
    auto* mine = new RecordingConnection(rtmp.get(), 5);
    auto* other = new RecordingConnection(rtmp.get(), 6);
    auto* classicOnly = new NetConnection(rtmp.get());
    for (NetConnection* c : std::initializer_list<NetConnection*> {mine, other, classicOnly})
        NetConnection::addToPlayer(c);
    auto* stream = new FakeRtmpStream;
    mine->addStream(stream);
    NetConnection::closeConnectionsOfContent(rtmp->connections, 5 + 0x80000000u);
    EXPECT_EQ(mine->scriptCloses, 1);
    EXPECT_EQ(other->scriptCloses, 0);
    // The streams of a matching connection are closed along with it, once each.
    EXPECT_EQ(stream->closes, 1);
    EXPECT_EQ(mine->calls, std::vector<std::string>({"scriptInstance"}));
    // A script instance adds objectEncoding to the connect command.
    ScriptObject* nc = newConnectionObject();
    mine->scriptObject = nc;
    NativeCallInfo info {};
    info.player = classic.get();
    WKMessage* command = NetConnection::buildConnectCommand(mine, &info, "rtmp://h/a", "a", false, 1, 0);
    ASSERT_NE(command, nullptr);
    auto decoded = decode(command);
    ASSERT_FALSE(decoded->objectKeys.empty());
    // The key is expected last, so it is added after the other members of the command object.
    EXPECT_EQ(decoded->objectKeys.back(), "objectEncoding");
    // The command object is the third value, after the command name and the transaction id. The 3
    // is what the overridden objectEncoding() returned.
    EXPECT_EQ(member(decoded->values.at(2), "objectEncoding"), "3");
    deleteMessage(command);
    // The script object was attached by hand, so it is detached by hand before the test ends.
    mine->scriptObject = nullptr;
}

}  // namespace
}  // namespace rtmpconnectiontest
