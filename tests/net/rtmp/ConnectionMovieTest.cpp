// A classic movie's NetConnection on the core player, reached as content
// reaches it: "new NetConnection()" through the classic globals, an
// "onStatus" handler that traces the code, "connect" and "close" through
// the prototype's natives of row 2100, and the replies heard on the
// player's play step. The movie is loaded from http://127.0.0.1/dir/m.swf;
// the server's side is played on the connection's channel. Remote shared
// objects of the player talk over such a connection.
#include "tests/player/core/ClassicNativesMovie.h"

#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "player/core/tick/CoreSharedObjects.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/security/SecurityScopes.h"
#include "player/foundation/platform/WKMessage.h"
#include "storage/sharedobjects/SharedObject.h"
#include "tests/support/net/HostRtmpSocket.h"

#include <cstring>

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
    // connect("rtmp:/live"), the transport's connect command taken, and
    // the server's success heard on a play step.
    NetConnection* connectLive(ScriptObject* nc)
    {
        invoke(nc, "connect", {str("rtmp:/live")});
        NetConnection* connection = connectionOf(nc);
        if (!connection)
            return nullptr;
        NetConnectionIO* io = connection->io;
        connection->setConnectGate(reinterpret_cast<intptr_t>(io->selectConnectCommand(false)));
        deleteMessage(connection->controlChannel.nextOutgoing(nullptr, nullptr));
        io->takeSelectedCommand();
        connection->controlChannel.queueIncoming(connectResult());
        player->doPlay(false);
        return connection;
    }
    SecurityContext* content = nullptr;
    std::vector<std::string> traced;
};

// A shared-object message body: name, version, flags, reserved word, then
// events of type, length and payload.
struct SharedObjectBytes {
    std::vector<uint8_t> b;
    SharedObjectBytes& u8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    SharedObjectBytes& u16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
    SharedObjectBytes& u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
    SharedObjectBytes& text(const std::string& t)
    {
        u16(uint16_t(t.size()));
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
    SharedObjectBytes& header(const std::string& name, uint32_t version = 1)
    {
        return text(name).u32(version).u32(0).u32(0);
    }
    SharedObjectBytes& event(uint8_t type, const SharedObjectBytes& payload)
    {
        u8(type).u32(uint32_t(payload.b.size()));
        b.insert(b.end(), payload.b.begin(), payload.b.end());
        return *this;
    }
    // A change event's payload: the property's name and an AMF0 number.
    static SharedObjectBytes change(const std::string& name, double value)
    {
        SharedObjectBytes p;
        p.text(name).u8(0);
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        return p.u32(uint32_t(bits >> 32)).u32(uint32_t(bits));
    }
    WKMessage* message(int8_t type = 19) const
    {
        return buildRtmpMessage(nullptr, type, b.data(), uint32_t(b.size()), 0);
    }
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

// A remote shared object of the player on a live connection: its use
// message goes out on the connection's command stream, the server's
// messages taken on a play step reach the player's registry and change the
// object's data, a message for an object of another name is dropped, and
// the connection's end disconnects the object.
TEST_F(ConnectionMovieTest, RemoteSharedObjectTalksOverItsConnection)
{
    ScriptObject* nc = newTracingConnection();
    NetConnection* connection = connectLive(nc);
    ASSERT_NE(connection, nullptr);
    ASSERT_EQ(traced, std::vector<std::string>({"NetConnection.Connect.Success"}));

    SharedObjectConnection* side = player->sharedObjectConnection(connection);
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(player->sharedObjectConnection(connection), side) << "one side per connection";
    EXPECT_EQ(side->sharedObjectConnectionUri(), "rtmp:/live");
    EXPECT_EQ(side->sharedObjectConnectionEncoding(), 0u);
    EXPECT_EQ(side->sharedObjectConnectionContext(), connection->creatorContext);

    SharedObjectRegistry* registry = player->sharedObjects();
    ASSERT_NE(registry, nullptr);
    auto* so = new SharedObject(player->m_sharedObjects.get(), registry);
    so->m_name = "game";
    so->m_object = newObject();
    so->resetData();
    registry->add(so);
    so->connectRemote(side, "");

    // The use event, on stream 0 as a type-19 message.
    WKMessage* use = connection->controlChannel.nextOutgoing(nullptr, nullptr);
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->type(), 19);
    EXPECT_EQ(use->streamId(), 0u);
    SharedObjectBytes expectedUse;
    expectedUse.header("game", 0).event(1, {});
    EXPECT_EQ(std::vector<uint8_t>(use->data(), use->data() + use->dataSize()), expectedUse.b);
    deleteMessage(use);

    // The server's answer: use success and a change, then a change for an
    // object nobody here uses.
    SharedObjectBytes answer;
    answer.header("game").event(11, {}).event(4, SharedObjectBytes::change("score", 7));
    SharedObjectBytes stranger;
    stranger.header("other").event(4, SharedObjectBytes::change("score", 9));
    connection->controlChannel.queueIncoming(answer.message());
    connection->controlChannel.queueIncoming(stranger.message());
    player->doPlay(false);
    EXPECT_EQ(connection->controlChannel.incoming.head, nullptr) << "every message taken";
    EXPECT_FALSE(so->m_awaitingInitialSync);
    ASSERT_NE(so->dataObject(), nullptr);
    EXPECT_EQ(number(get(so->dataObject(), "score")), 7);

    // A later change through the AMF3 kind is refused on an AMF0
    // connection, and changes nothing.
    SharedObjectBytes amf3;
    amf3.u8(0).header("game").event(4, SharedObjectBytes::change("score", 8));
    connection->controlChannel.queueIncoming(amf3.message(16));
    player->doPlay(false);
    EXPECT_EQ(number(get(so->dataObject(), "score")), 7);

    // The connection ends: the object lets go of it.
    invoke(nc, "close", {});
    for (int k = 0; k < 3 && player->netConnectionList(); ++k)
        player->doPlay(false);
    EXPECT_EQ(player->netConnectionList(), nullptr);
    EXPECT_FALSE(so->isConnected());
    // Its classic object carries no record here: the record goes while the
    // test still holds the object.
    delete so;
}

// The shared-object natives on the live player: getRemote's find and
// create for the connection's URI, connect(nc) sending the use message with
// the parameters on the live connection, and a connect to a connection of
// another path refused with "SharedObject.UriMismatch".
TEST_F(ConnectionMovieTest, RemoteSharedObjectNativesConnectOverTheLiveConnection)
{
    ScriptObject* nc = newTracingConnection();
    NetConnection* connection = connectLive(nc);
    ASSERT_NE(connection, nullptr);
    auto native = [this](uint32_t method, ScriptAtom self, std::vector<ScriptAtom> args) {
        NativeCallInfo info{};
        info.player = player.get();
        info.argc = static_cast<uint32_t>(args.size());
        info.argv = args.data();
        info.result = ScriptAtom::undefined();
        info.thisAtom = self;
        info.methodIndex = method;
        coreSharedObjectNative(&info);
        return info.result;
    };
    auto getRemote = [&](const char* name, const char* uri) {
        const ScriptAtom found = native(203, ScriptAtom::undefined(), {str(name), str(uri)});
        if (found.isObject())
            return found;
        ScriptObject* object = newObject();
        object->setSecurityContext(content);
        const ScriptAtom made = native(205, ScriptAtom::undefined(), {ScriptAtom::object(object), str(name), str(uri)});
        return made == ScriptAtom::boolean(true) ? ScriptAtom::object(object) : made;
    };
    SecurityContextScope scope(*player);
    scope.enter(content);
    const ScriptAtom so = getRemote("game", "rtmp:/live");
    ASSERT_TRUE(so.isObject()) << text(so);
    EXPECT_EQ(getRemote("game", "rtmp:/live"), so);
    EXPECT_EQ(native(0, so, {ScriptAtom::object(nc), str("seat=1")}), ScriptAtom::boolean(true));
    WKMessage* use = connection->controlChannel.nextOutgoing(nullptr, nullptr);
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->type(), 19);
    SharedObjectBytes expectedUse;
    expectedUse.header("game?seat=1", 0).event(1, {});
    EXPECT_EQ(std::vector<uint8_t>(use->data(), use->data() + use->dataSize()), expectedUse.b);
    deleteMessage(use);

    // In step after the server's use success, a property content stores on
    // the data goes out as a request change (setFps sends at once, with no
    // clock to wait for); its removal as a request remove, the property kept
    // as undefined until confirmed.
    SharedObjectBytes synced;
    synced.header("game").event(11, {});
    connection->controlChannel.queueIncoming(synced.message());
    player->doPlay(false);
    ScriptObject* data = get(so.objectValue(), "data").toScriptObject();
    ASSERT_NE(data, nullptr);
    set(data, "score", num(5));
    native(5, so, {num(30)});
    WKMessage* update = connection->controlChannel.nextOutgoing(nullptr, nullptr);
    ASSERT_NE(update, nullptr) << "the change is sent";
    SharedObjectBytes expectedUpdate;
    expectedUpdate.header("game", 1).event(3, SharedObjectBytes::change("score", 5));
    EXPECT_EQ(std::vector<uint8_t>(update->data(), update->data() + update->dataSize()), expectedUpdate.b);
    deleteMessage(update);
    SharedObjectBytes confirmed;
    confirmed.header("game").event(5, SharedObjectBytes().text("score"));
    connection->controlChannel.queueIncoming(confirmed.message());
    player->doPlay(false);
    EXPECT_TRUE(player->deleteSharedObjectProperty(data, player->internName("score")));
    EXPECT_NE(data->findVariableByCString("score"), nullptr) << "kept as undefined until the server confirms";
    native(5, so, {num(30)});
    WKMessage* removal = connection->controlChannel.nextOutgoing(nullptr, nullptr);
    ASSERT_NE(removal, nullptr);
    SharedObjectBytes expectedRemoval;
    expectedRemoval.header("game", 1).event(10, SharedObjectBytes().text("score"));
    EXPECT_EQ(std::vector<uint8_t>(removal->data(), removal->data() + removal->dataSize()), expectedRemoval.b);
    deleteMessage(removal);

    std::vector<std::string> statuses;
    const ScriptAtom other = getRemote("hall", "rtmp:/lobby");
    ASSERT_TRUE(other.isObject());
    set(other.objectValue(), "onStatus", ScriptAtom::object(function([&](NativeCallInfo& c) {
            statuses.push_back(text(get(c.argv[0].toScriptObject(), "code")));
            return ScriptAtom::undefined();
        })));
    EXPECT_EQ(native(0, other, {ScriptAtom::object(nc)}), ScriptAtom::boolean(false));
    EXPECT_EQ(statuses, std::vector<std::string>{"SharedObject.UriMismatch"});
    EXPECT_EQ(connection->controlChannel.nextOutgoing(nullptr, nullptr), nullptr) << "nothing sent for the mismatch";
}
}  // namespace
