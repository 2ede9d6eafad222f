// A classic movie's NetConnection on the core player, reached as content
// reaches it: "new NetConnection()" through the classic globals, an
// "onStatus" handler that traces the code, "connect" and "close" through
// the prototype's natives of row 2100, and the replies heard on the
// player's play step. The movie is loaded from http://127.0.0.1/dir/m.swf;
// the server's side is played on the connection's channel.
#include "tests/player/core/ClassicNativesMovie.h"

#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "player/foundation/platform/WKMessage.h"
#include "tests/support/net/HostRtmpSocket.h"

namespace {

// The player's sockets wait at this gate in their first connect, so the
// transport stays open (its strategy unfinished) while the test plays the
// server on the channel.
std::shared_ptr<testsupport::RtmpConnectGate> g_gate;

std::unique_ptr<RtmpSocket> heldSocket()
{
    return std::make_unique<testsupport::HostRtmpSocket>(
        testsupport::HostRtmpSocket::Options{nullptr, {}, true, g_gate});
}

class ConnectionMovieTest : public ClassicNativesMovieTest {
protected:
    void SetUp() override
    {
        g_gate = std::make_shared<testsupport::RtmpConnectGate>();
        RtmpPlayerServices::setSocketMaker(&heldSocket);
        ClassicNativesMovieTest::SetUp();
        content = player->securityContextTable().contextForUrl("http://127.0.0.1/dir/m.swf", version());
    }
    void TearDown() override
    {
        // Let the held connects go (refused) before the player shuts down.
        g_gate->open();
        ClassicNativesMovieTest::TearDown();
        RtmpPlayerServices::setSocketMaker(nullptr);
    }
    // nc = new NetConnection(); nc.onStatus = function(i) { trace(i.code) }
    ScriptObject* newTracingConnection()
    {
        const ScriptAtom made = construct(get(global, "NetConnection"), {});
        EXPECT_TRUE(get(global, "NetConnection").isObject());
        ScriptObject* nc = made.toScriptObject();
        EXPECT_NE(nc, nullptr) << text(made);
        if (!nc)
            return newObject();
        nc->setSecurityContext(content);
        ScriptObject* handler = function([this](NativeCallInfo& c) {
            traced.push_back(text(get(c.argv[0].toScriptObject(), "code")));
            return ScriptAtom::undefined();
        });
        set(nc, "onStatus", ScriptAtom::object(handler));
        return nc;
    }
    NetConnection* connectionOf(ScriptObject* nc) { return NetConnection::ofScriptObject(nc); }
    // The server's "_result" for the connect command.
    WKMessage* connectResult()
    {
        WKScriptVariableParser writer(player.get(), false);
        ScriptObject* info = newObject();
        set(info, "code", str("NetConnection.Connect.Success"));
        set(info, "level", str("status"));
        RCScriptAtom values[4];
        values[0].setCString(player.get(), "_result", version());
        values[1].setDouble(1, player.get());
        values[2].setNull();
        values[3].setObject(info);
        for (RCScriptAtom& v : values)
            writer.serializeAtomAndReset(&v, false);
        return buildRtmpMessage(nullptr, 20, writer.buffer(), writer.length(), 0);
    }
    SecurityContext* content = nullptr;
    std::vector<std::string> traced;
};

TEST_F(ConnectionMovieTest, ConnectHearsSuccessOnTheNextTickAndCloseHearsClosed)
{
    ScriptObject* nc = newTracingConnection();
    EXPECT_EQ(get(nc, "isConnected"), ScriptAtom::boolean(false));
    EXPECT_EQ(invoke(nc, "connect", {str("rtmp:/live")}), ScriptAtom::boolean(true));
    NetConnection* connection = connectionOf(nc);
    ASSERT_NE(connection, nullptr);
    NetConnectionIO* io = connection->io;
    EXPECT_STREQ(io->host().buffer(), "127.0.0.1");
    EXPECT_EQ(io->port(), -1);
    EXPECT_EQ(io->protocol(), 1);
    EXPECT_TRUE(traced.empty());

    // The transport connects directly and puts its command on the gate.
    connection->setConnectGate(reinterpret_cast<intptr_t>(io->selectConnectCommand(false)));
    WKMessage* command = connection->controlChannel.nextOutgoing(nullptr, nullptr);
    io->takeSelectedCommand();
    ASSERT_NE(command, nullptr);
    WKScriptVariableParser reader(command->data(), command->dataSize(), player.get(), false);
    RCScriptAtom name;
    RCScriptAtom id;
    RCScriptAtom object;
    reader.serializeAtomAndReset(&name, false);
    reader.serializeAtomAndReset(&id, false);
    reader.serializeAtomAndReset(&object, false);
    EXPECT_EQ(text(name.atom()), "connect");
    EXPECT_EQ(number(id.atom()), 1);
    ScriptObject* commandObject = object.atom().toScriptObject();
    ASSERT_NE(commandObject, nullptr);
    EXPECT_EQ(text(get(commandObject, "app")), "live");
    EXPECT_EQ(text(get(commandObject, "tcUrl")), "rtmp:/live");
    EXPECT_EQ(text(get(commandObject, "zinthVer")), "IOS 10,2,153,1");
    EXPECT_EQ(number(get(commandObject, "capabilities")), 232);
    EXPECT_EQ(number(get(commandObject, "audioCodecs")), 2167);
    EXPECT_EQ(number(get(commandObject, "videoCodecs")), 124);
    deleteMessage(command);
    EXPECT_EQ(connection->takeConnectGate(), NetConnection::kGateClosed);

    connection->controlChannel.queueIncoming(connectResult());
    player->doPlay(false);
    EXPECT_EQ(traced, std::vector<std::string>({"NetConnection.Connect.Success"}));
    EXPECT_EQ(get(nc, "isConnected"), ScriptAtom::boolean(true));
    EXPECT_EQ(connection->takeConnectGate(), 0) << "the gate opened";

    invoke(nc, "close", {});
    EXPECT_EQ(traced, std::vector<std::string>({"NetConnection.Connect.Success", "NetConnection.Connect.Closed"}));
    EXPECT_TRUE(io->closedWithAbort());
}

TEST_F(ConnectionMovieTest, ConnectToNullSucceedsBeforeConnectReturns)
{
    ScriptObject* nc = newTracingConnection();
    EXPECT_EQ(invoke(nc, "connect", {ScriptAtom::null()}), ScriptAtom::boolean(true));
    EXPECT_EQ(traced, std::vector<std::string>({"NetConnection.Connect.Success"}));
    EXPECT_EQ(get(nc, "isConnected"), ScriptAtom::boolean(true));
}

}  // namespace
