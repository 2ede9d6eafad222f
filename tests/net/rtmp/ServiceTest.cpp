// The per-tick service pass over the player's connections: the end of a
// connection whose transport closed (reported once, then destroyed, or kept
// while its streams live when the server keeps streams), local and remoting
// connections, the pins held for the pass, the per-stream delivery and
// shared-object limits, the close asked for during a status event, the
// streams' periodic work, and the two video queries.
#include "tests/net/rtmp/ConnectionFixture.h"

#include "net/rtmp/RtmpPinList.h"
#include "tests/support/net/FakeRtmpStream.h"

namespace rtmpconnectiontest {
namespace {

// Drives NetConnection::serviceAll one pass at a time and checks what each pass leaves behind. A
// test links connections into the player's list, through a script-level connect or by hand with
// addToPlayer, sets their flags, streams or queued messages, and then calls pass(). The effects
// are read from state shared through the fixture: the statuses heard, the connection list and its
// count, and the shared-object messages handed on. The last two tests run no pass and call static
// queries and handler dispatch directly.
class ServiceTest : public ConnectionFixture {
protected:
    bool pass()
    {
        // Both results start at false, so a true one was set by this pass. The first is returned;
        // the second stays in lastHad for the tests that ask about it.
        bool work = false;
        bool had = false;
        NetConnection::serviceAll(rtmp.get(), &rtmp->netConnectionList(), &work, &had);
        lastHad = had;
        return work;
    }
    // A connection made by connect whose every attempt was refused: its
    // transport is closed.
    NetConnection* refused(ScriptObject** out)
    {
        ScriptObject* nc = newConnectionObject();
        EXPECT_TRUE(isTrue(connect(nc, str("rtmp://127.0.0.1:1936/live"))));
        NetConnection* connection = connectionOf(nc);
        // The connect attempts run on threads, so the transport's state is settled once they have
        // finished. A pass made earlier could meet a connection that is still trying. No pass has
        // run yet on return, so the end is still unreported.
        EXPECT_TRUE(awaitThreadsFinished(connection->io));
        EXPECT_FALSE(connection->io->isOpen());
        *out = nc;
        return connection;
    }
    bool lastHad = false;
};

TEST_F(ServiceTest, AConnectionWhoseTransportClosedEndsOnceInThatPass)
{
    struct Row {
        bool connected;
        const char* code;
        const char* level;
    };
    // The script object's isConnected selects the report: an end before the connection was up is a
    // failure with level error, an end after it is a plain close with level status.
    const Row rows[] = {{false, "NetConnection.Connect.Failed", "error"},
                        {true, "NetConnection.Connect.Closed", "status"}};
    for (const Row& row : rows) {
        statuses.clear();
        ScriptObject* nc = nullptr;
        NetConnection* connection = refused(&nc);
        // The refused connect left no real connection, so the second row sets the property by
        // hand. The write carries the override flag to get past its read-only attribute.
        if (row.connected)
            nc->setVariableByCString("isConnected", ScriptAtom::boolean(true), 7 | ScriptVariable::kOverrideReadOnly);
        ASSERT_EQ(rtmp->connectionCount(), 1);
        ASSERT_EQ(connection, rtmp->connections);
        // This pass destroys the connection, so the pointer must not be used after it; the checks
        // below go through rtmp and statuses.
        pass();
        EXPECT_EQ(statuses, (std::vector<Status>{{row.code, row.level}})) << row.code;
        EXPECT_EQ(rtmp->connectionCount(), 0) << "gone in the same pass";
        pass();
        EXPECT_EQ(statuses.size(), 1u) << "reported once";
    }
}

TEST_F(ServiceTest, AServerThatKeepsStreamsKeepsTheConnectionWhileAStreamLives)
{
    ScriptObject* nc = nullptr;
    NetConnection* connection = refused(&nc);
    nc->setVariableByCString("isConnected", ScriptAtom::boolean(true), 7 | ScriptVariable::kOverrideReadOnly);
    // Without this capability the first pass would destroy the connection, as in the test before.
    // With it, the live stream holds the connection through two passes, and the second must not
    // repeat the report.
    connection->serverCapabilities = NetConnection::kKeepsStreamsCapability;
    int destroyed = 0;
    auto* stream = new FakeRtmpStream(&destroyed, 3);
    connection->addStream(stream);
    pass();
    pass();
    EXPECT_EQ(statuses, (std::vector<Status>{{"NetConnection.Connect.Closed", "status"}}));
    EXPECT_EQ(rtmp->connectionCount(), 1) << "the stream keeps it";
    // The stream goes: the next pass destroys the connection.
    connection->streams = nullptr;
    // The connection's stream list was emptied first, so the next pass cannot reach the deleted
    // stream.
    delete stream;
    pass();
    EXPECT_EQ(rtmp->connectionCount(), 0);
    EXPECT_EQ(statuses.size(), 1u);
}

TEST_F(ServiceTest, LocalAndRemotingConnections)
{
    // A local connection with neither stream nor object goes; one with an
    // object stays; a remoting one is skipped (and not counted).
    auto* bare = new NetConnection(rtmp.get());
    bare->isLocal = true;
    NetConnection::addToPlayer(bare);
    auto* kept = new NetConnection(rtmp.get());
    kept->isLocal = true;
    kept->scriptObject = newConnectionObject();
    NetConnection::addToPlayer(kept);
    auto* remoting = new NetConnection(rtmp.get());
    remoting->isRemoting = true;
    NetConnection::addToPlayer(remoting);
    pass();
    EXPECT_EQ(rtmp->connectionCount(), 2);
    // addToPlayer puts new connections at the front, so the list was remoting, kept, bare. With
    // bare destroyed, remoting leads straight to kept.
    EXPECT_EQ(rtmp->connections, remoting);
    EXPECT_EQ(remoting->next, kept);
    // The second result is true because of kept, the one connection left that is not remoting.
    // Once it is turned into a remoting one below, the result is false although the list still
    // holds two.
    EXPECT_TRUE(lastHad);
    kept->isLocal = false;
    kept->isRemoting = true;
    pass();
    EXPECT_FALSE(lastHad) << "only remoting connections";
    // The object was lent to the connection by hand, so it is taken back before the fixture is
    // torn down.
    kept->scriptObject = nullptr;
}

TEST_F(ServiceTest, AHandlerSeesItsObjectsPinnedForThePass)
{
    ScriptObject* nc = nullptr;
    refused(&nc);
    bool pinned = false;
    // The list is looked up while the handler runs, since it is withdrawn when the pass ends. The
    // flag starts at false, so the check below also fails if no status arrives.
    onStatus = [&](ScriptObject* object) {
        RtmpPinList* pins = rtmp->rtmpPinList();
        pinned = pins && pins->contains(object);
    };
    pass();
    EXPECT_TRUE(pinned);
    EXPECT_EQ(rtmp->rtmpPinList(), nullptr) << "withdrawn after the pass";
    EXPECT_EQ(rtmp->passes, 1);
}

TEST_F(ServiceTest, StreamsAndSharedObjectsHaveTheirLimitsPerPass)
{
    auto* connection = new NetConnection(rtmp.get());
    connection->isLocal = true;
    connection->scriptObject = newConnectionObject();
    NetConnection::addToPlayer(connection);
    auto* busy = new FakeRtmpStream(nullptr, 1);
    busy->undelivered = 40;
    busy->closePending = true;
    auto* quiet = new FakeRtmpStream(nullptr, 2);
    quiet->reportsWork = true;
    connection->addStream(busy);
    connection->addStream(quiet);
    for (int k = 0; k < 20; ++k) {
        const uint8_t body[1] = {1};
        // Type 19 is a shared-object message. The fourth of the twenty (k == 3) has length 0: it
        // uses up a place in the pass's limit but is not handed on.
        connection->controlChannel.queueIncoming(buildRtmpMessage(nullptr, 19, body, k == 3 ? 0 : 1, 0));
    }
    EXPECT_TRUE(pass()) << "a stream reported work";
    // One pass delivers at most 17 messages of a stream: 40 waiting become 23, then 6 after the
    // second pass.
    EXPECT_EQ(busy->deliveries, 17);
    EXPECT_EQ(quiet->deliveries, 0);
    EXPECT_EQ(rtmp->sharedObjectMessages.size(), 15u) << "16 taken, the empty one not handed on";
    EXPECT_EQ(busy->closes, 1);
    EXPECT_EQ(busy->limits, (std::vector<int32_t>{0x3FFFFFFF}));
    quiet->reportsWork = false;
    // The stream still delivers 17 more here, so deliveries alone do not make the pass report
    // work.
    EXPECT_FALSE(pass());
    EXPECT_EQ(busy->deliveries, 34);
    // The second pass takes the remaining 4 of the 20, and 15 + 4 = 19.
    EXPECT_EQ(rtmp->sharedObjectMessages.size(), 19u);
    EXPECT_EQ(busy->closes, 1) << "the mark was taken";
    connection->scriptObject = nullptr;
}

TEST_F(ServiceTest, VideoQueriesCountPlayingStreams)
{
    // With no connection the deadline is the largest 32-bit unsigned value, so any real stream
    // time is earlier.
    EXPECT_EQ(NetConnection::earliestStreamDeadline(nullptr), 4294967295.0);
    auto* connection = new NetConnection(rtmp.get());
    NetConnection::addToPlayer(connection);
    struct Row {
        bool playing, paused, surface;
        uint32_t next;
    };
    const Row rows[] = {{true, false, false, 900},   // counted for the deadline only
                        {true, true, true, 700},     // paused on a surface: both
                        {true, true, false, 100},    // paused without a surface: neither
                        {false, false, true, 50},    // no playing decoder: neither
                        {true, false, true, 800}};   // both
    for (const Row& row : rows) {
        auto* stream = new FakeRtmpStream();
        stream->playing = row.playing;
        stream->paused = row.paused;
        stream->surface = row.surface;
        stream->nextTime = row.next;
        connection->addStream(stream);
    }
    // The candidates are 900, 700 and 800, so 700 wins. The smaller 100 and 50 belong to streams
    // that are left out and would show here if they were considered.
    EXPECT_EQ(NetConnection::earliestStreamDeadline(rtmp->connections), 700.0);
    EXPECT_EQ(NetConnection::countActiveVideoStreams(rtmp->connections), 1);
    // The streams stay attached; marking the connection as remoting is enough to bring both
    // queries back to their empty results.
    connection->isRemoting = true;
    EXPECT_EQ(NetConnection::earliestStreamDeadline(rtmp->connections), 4294967295.0);
    EXPECT_EQ(NetConnection::countActiveVideoStreams(rtmp->connections), 0);
}

TEST_F(ServiceTest, HandlersNamedByAMessageUnlessReserved)
{
    ScriptObject* target = newConnectionObject();
    std::vector<std::string> heard;
    target->setVariableByCString("onSync", ScriptAtom::object(classic->newFunction([&](NativeCallInfo& info) {
                                     heard.push_back(std::to_string(info.argc));
                                     info.result = ScriptAtom::undefined();
                                 })),
                                 0);
    auto* connection = new NetConnection(rtmp.get());
    // The list ends with a null pointer. Names match without regard to case but as a whole, so
    // ONSYNCX does not cover onSync.
    const char* const reserved[] = {"onstatus", "ONSYNCX", nullptr};
    EXPECT_TRUE(nameInList(reserved, "onStatus"));
    EXPECT_FALSE(nameInList(reserved, "onSync"));
    EXPECT_FALSE(nameInList(nullptr, "onSync"));
    // The first value names the handler and the rest become its arguments, so the handler hears an
    // argument count of 2.
    const std::vector<uint8_t> payload = encodeValues({str("onSync"), str("a"), str("b")});
    NetConnection::invokeFromMessage(connection, target, payload.data(), static_cast<uint32_t>(payload.size()),
                                     reserved);
    EXPECT_EQ(heard, (std::vector<std::string>{"2"}));
    const char* const blocking[] = {"ONSYNC", nullptr};
    NetConnection::invokeFromMessage(connection, target, payload.data(), static_cast<uint32_t>(payload.size()),
                                     blocking);
    EXPECT_TRUE(invokeUnlessListed(connection, target, "onSync", nullptr, 0, reserved));
    EXPECT_FALSE(invokeUnlessListed(connection, target, "onSync", nullptr, 0, blocking));
    // The 0 comes from the direct call without arguments. Both calls under the blocking list left
    // no entry.
    EXPECT_EQ(heard, (std::vector<std::string>{"2", "0"}));
    // A payload whose first value is no string, and a cut one, run nothing.
    const std::vector<uint8_t> numbered = encodeValues({ScriptAtom::integer(3), str("onSync")});
    NetConnection::invokeFromMessage(connection, target, numbered.data(), static_cast<uint32_t>(numbered.size()),
                                     nullptr);
    // Three bytes cannot hold the six letters of the name, so decoding fails before a handler is
    // looked up. No list is passed, so the refusal is not due to a reserved name.
    NetConnection::invokeFromMessage(connection, target, payload.data(), 3, nullptr);
    EXPECT_EQ(heard.size(), 2u);
    // This connection was not added to the player, so the test deletes it itself.
    delete connection;
}

}  // namespace
}  // namespace rtmpconnectiontest
