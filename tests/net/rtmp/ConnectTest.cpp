// The connect sequence and the natives of class 2100: the receiver walk,
// connect's refusals and its local, remoting, serverless and RTMP roads,
// the connect command as it would go on the wire, close and the getters,
// and the calls made from inside "onStatus".
#include "tests/net/rtmp/ConnectionFixture.h"

#include "net/rtmp/FAPPacket.h"

#include "net/rtmp/RtmpStreamChannel.h"

namespace rtmpconnectiontest {
namespace {

// Each test calls the natives through the fixture's connect and call helpers, then checks the
// returned atom, the recorded statuses, the connection attached to the script object and the state
// of its transport. The call helper presets the result to undefined, so an undefined answer means
// that the native returned without setting one. The statuses vector grows through a whole test, so
// a test that loops over refusals clears it for each row. No service pass runs here, so a
// connection replaced by a second connect can still be inspected.
class ConnectTest : public ConnectionFixture {};

const Status kSuccess {"NetConnection.Connect.Success", "status"};
// Status equality compares code and level together, so a right code sent with the wrong level
// fails a test. Only the failure is an "error"; a close reports "status", as a success does.
const Status kFailed {"NetConnection.Connect.Failed", "error"};
const Status kClosed {"NetConnection.Connect.Closed", "status"};

TEST_F(ConnectTest, ConnectToNullSucceedsBeforeItReturns)
{
    ScriptObject* nc = newConnectionObject();
    std::vector<std::string> connectedDuringStatus;
    // Reads the property while the handler is still running. The object starts with "isConnected"
    // false, so "true" here shows that connect sets it before it sends the status, not after.
    onStatus = [&](ScriptObject* object) { connectedDuringStatus.push_back(property(object, "isConnected")); };
    EXPECT_TRUE(isTrue(connect(nc, ScriptAtom::null())));
    EXPECT_EQ(statuses, std::vector<Status>({kSuccess}));
    EXPECT_EQ(connectedDuringStatus, std::vector<std::string>({"true"}));
    NetConnection* connection = connectionOf(nc);
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->isLocal);
    EXPECT_TRUE(connection->isConnected());
    EXPECT_FALSE(connection->io->started());
    EXPECT_EQ(rtmp->connections, connection);
}

TEST_F(ConnectTest, RefusedUrisFailWithoutAConnection)
{
    struct Row {
        const char* uri;
        int32_t apiVersion;
    };
    // The fourth and fifth rows pair an encrypted scheme with an API version of 668 or more. The
    // upper-case one shows that the scheme is matched without regard to case.
    const Row rows[] = {{"", 668}, {"rtmp:", 668}, {"rtmp:app", 668}, {"rtmpe://h/app", 668}, {"RTMPTE:/app", 673}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uri);
        statuses.clear();
        rtmp->apiVersion = row.apiVersion;
        ScriptObject* nc = newConnectionObject();
        EXPECT_EQ(connect(nc, str(row.uri)), ScriptAtom::boolean(false));
        EXPECT_EQ(statuses, std::vector<Status>({kFailed}));
        EXPECT_EQ(connectionOf(nc), nullptr);
        // The property holds the text the script passed even though the attempt was refused, so it
        // is no sign that a connection exists.
        EXPECT_EQ(property(nc, "uri"), row.uri);
    }
    // Counted after the loop, so it covers every row: none of the refusals left a connection in
    // the player's list.
    EXPECT_EQ(rtmp->connectionCount(), 0);
}

TEST_F(ConnectTest, EncryptedRtmpBelowApi668IsNotRefusedHere)
{
    // One below the limit, with the same URL as a refused row of the test above, so the version
    // alone makes the difference.
    rtmp->apiVersion = 667;
    ScriptObject* nc = newConnectionObject();
    EXPECT_TRUE(isTrue(connect(nc, str("rtmpe://h/app"))));
    ASSERT_NE(connectionOf(nc), nullptr);
    // Protocol code 2: a remoting connection, no status yet.
    EXPECT_TRUE(connectionOf(nc)->isRemoting);
    EXPECT_TRUE(statuses.empty());
}

TEST_F(ConnectTest, AsfunctionAndRefusedRequestsFailThroughTheConnection)
{
    struct Row {
        const char* uri;
        int decision;
    };
    // The asfunction URL fails even with decision 1, while the rtmp URL is one that would
    // otherwise go ahead and is paired with 0, so there the player's answer causes the refusal.
    const Row rows[] = {{"asfunction:foo", 1}, {"rtmp://h/app", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uri);
        statuses.clear();
        rtmp->urlDecision = row.decision;
        ScriptObject* nc = newConnectionObject();
        EXPECT_EQ(connect(nc, str(row.uri)), ScriptAtom::boolean(false));
        EXPECT_EQ(statuses, std::vector<Status>({kFailed}));
        EXPECT_EQ(connectionOf(nc), nullptr);
        EXPECT_EQ(rtmp->connectionCount(), 0) << "the destroyed connection left the list";
        EXPECT_EQ(property(nc, "isConnected"), "false");
    }
}

TEST_F(ConnectTest, RtmpConnectStartsTheTransportWithTwoCommands)
{
    ScriptObject* nc = newConnectionObject();
    EXPECT_TRUE(isTrue(connect(nc, str("rtmp:/live"))));
    EXPECT_TRUE(statuses.empty());
    NetConnection* connection = connectionOf(nc);
    ASSERT_NE(connection, nullptr);
    NetConnectionIO* io = connection->io;
    EXPECT_TRUE(io->started());
    EXPECT_STREQ(io->host().buffer(), "127.0.0.1");
    // -1 stands for a URL that names no port; a default has not been filled in at this point.
    EXPECT_EQ(io->port(), -1);
    EXPECT_EQ(io->protocol(), NetConnection::kProtocolRtmp);
    // The player is asked about the completed URL, not about the short form the script passed.
    EXPECT_EQ(rtmp->checkedUrls, std::vector<std::string>({"rtmp://127.0.0.1/live"}));
    // The counter starts at 1 and moves by one although two commands are built: both are forms of
    // the same connect and share transaction id 1.
    EXPECT_EQ(connection->nextTransactionId, 2);
    // Both forms are kept: url and the script's "uri" property hold the text as passed, uri holds
    // the completed address.
    EXPECT_STREQ(connection->url.buffer(), "rtmp:/live");
    EXPECT_STREQ(connection->uri.url(), "rtmp://127.0.0.1/live");
    EXPECT_EQ(property(nc, "uri"), "rtmp:/live");

    // Through a discovered proxy the first command ("zpad" true) is kept.
    for (bool throughProxy : {true, false}) {
        SCOPED_TRACE(throughProxy);
        // Each pass asks a fresh connection once, so neither answer can depend on an earlier
        // selection.
        ScriptObject* other = newConnectionObject();
        ASSERT_TRUE(isTrue(connect(other, str("rtmp://127.0.0.1/live"))));
        WKMessage* kept = connectionOf(other)->io->selectConnectCommand(throughProxy);
        ASSERT_NE(kept, nullptr);
        auto command = decode(kept);
        // Value 0 is the command name, value 1 the transaction id and value 2 the command object.
        EXPECT_EQ(member(command->values.at(2), "zpad"), throughProxy ? "true" : "false");
    }
}

TEST_F(ConnectTest, ConnectCommandCarriesThePropertiesInOrder)
{
    rtmp->pageUrl = "http://127.0.0.1/page.html";
    ScriptObject* nc = newConnectionObject();
    ASSERT_TRUE(isTrue(connect(nc, str("rtmp:/live/inst"), {str("extra"), ScriptAtom::boolean(true)})));
    WKMessage* message = connectionOf(nc)->io->selectConnectCommand(false);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->type(), 20);
    EXPECT_EQ(message->streamId(), 0u);
    auto command = decode(message);
    // Name, transaction id and command object, then the two extra arguments: 3 + 2 = 5.
    ASSERT_EQ(command->values.size(), 5u);
    EXPECT_EQ(text(command->values[0]), "connect");
    EXPECT_EQ(text(command->values[1]), "1");
    // The order matters here, so decode collects these keys by walking the raw bytes instead of
    // asking the object it has read.
    const std::vector<std::string> keys = {"app",          "zinthVer",    "swfUrl",      "tcUrl",
                                           "zpad",         "capabilities", "audioCodecs", "videoCodecs",
                                           "videoFunction", "pageUrl"};
    EXPECT_EQ(command->objectKeys, keys) << "objectEncoding is absent without a script instance";
    const RCScriptAtom* object = command->values[2];
    // The app is the path without its leading slash, while "tcUrl" below repeats the script's text
    // without the host filled in.
    EXPECT_EQ(member(object, "app"), "live/inst");
    EXPECT_EQ(member(object, "zinthVer"), "IOS 10,2,153,1");
    EXPECT_EQ(member(object, "swfUrl"), "http://127.0.0.1/dir/m.swf");
    EXPECT_EQ(member(object, "tcUrl"), "rtmp:/live/inst");
    EXPECT_EQ(member(object, "capabilities"), "232");
    EXPECT_EQ(member(object, "audioCodecs"), "2167");
    EXPECT_EQ(member(object, "videoCodecs"), "124");
    EXPECT_EQ(member(object, "videoFunction"), "1");
    EXPECT_EQ(member(object, "pageUrl"), "http://127.0.0.1/page.html");
    EXPECT_EQ(text(command->values[3]), "extra");
    EXPECT_EQ(text(command->values[4]), "true");
}

TEST_F(ConnectTest, FileUrlsLeaveSwfUrlAndPageUrlUndefined)
{
    rtmp->pageUrl = "FILE:///tmp/page.html";
    ScriptObject* nc = newConnectionObject("file:///tmp/m.swf");
    ASSERT_TRUE(isTrue(connect(nc, str("rtmp://127.0.0.1/live"))));
    auto command = decode(connectionOf(nc)->io->selectConnectCommand(false));
    // The helper would give "<absent>" for a missing key, so "undefined" shows that the key is
    // still sent, without revealing the local path. The upper-case "FILE" of the page URL is
    // recognised too.
    EXPECT_EQ(member(command->values.at(2), "swfUrl"), "undefined");
    EXPECT_EQ(member(command->values.at(2), "pageUrl"), "undefined");
}

TEST_F(ConnectTest, CommandLongerThanItsSizeFieldIsNotSent)
{
    ScriptObject* nc = newConnectionObject();
    // RTMP's message length field has three bytes and ends at 16,777,215; 17 * 1,048,576 =
    // 17,825,792 does not fit.
    const std::string huge(17u * 1024 * 1024, 'x');
    EXPECT_EQ(connect(nc, str("rtmp://127.0.0.1/live"), {str(huge)}), ScriptAtom::boolean(false));
    EXPECT_EQ(statuses, std::vector<Status>({kFailed}));
    EXPECT_EQ(connectionOf(nc), nullptr);
    // The destroyed connection's transport never started and holds no command.
    ASSERT_EQ(rtmp->closingCount(), 1);
    EXPECT_FALSE(rtmp->closing->started());
    EXPECT_EQ(rtmp->closing->selectConnectCommand(false), nullptr);
    // The channel's own builder refuses the same length.
    std::vector<uint8_t> bytes(RtmpStreamChannel::kLargestPayload + 1);
    EXPECT_EQ(buildRtmpMessage(nullptr, 20, bytes.data(), static_cast<uint32_t>(bytes.size()), 0), nullptr);
    // Exactly the limit is accepted and one byte more is refused, which pins the comparison on
    // both sides.
    WKMessage* largest = buildRtmpMessage(nullptr, 20, bytes.data(), RtmpStreamChannel::kLargestPayload, 0);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->dataSize(), RtmpStreamChannel::kLargestPayload);
    deleteMessage(largest);
}

TEST_F(ConnectTest, ServerlessRtmfpBuildsNoCommand)
{
    ScriptObject* nc = newConnectionObject();
    EXPECT_TRUE(isTrue(connect(nc, str("rtmfp:"))));
    NetConnection* connection = connectionOf(nc);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->io->protocol(), NetConnection::kProtocolRtmfp);
    EXPECT_EQ(connection->io->selectConnectCommand(false), nullptr);
    // With no server to address, no command is built and no transaction id is used up, unlike the
    // RTMP case, where the counter reaches 2.
    EXPECT_EQ(connection->nextTransactionId, 1);
}

TEST_F(ConnectTest, HttpConnectMakesARemotingConnectionWithoutStatus)
{
    ScriptObject* nc = newConnectionObject();
    EXPECT_TRUE(isTrue(connect(nc, str("http://127.0.0.1/gateway.php"))));
    NetConnection* connection = connectionOf(nc);
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->isRemoting);
    EXPECT_FALSE(connection->io->started());
    EXPECT_TRUE(statuses.empty());
    // The first remoting packet waits for calls to the gateway's URL.
    FAPPacket* packet = connection->remotingPackets;
    ASSERT_NE(packet, nullptr);
    EXPECT_STREQ(packet->url(), "http://127.0.0.1/gateway.php");
    EXPECT_FALSE(packet->closed);
    EXPECT_EQ(packet->version, 0);
    EXPECT_EQ(packet->callCount(), 0);
}

TEST_F(ConnectTest, SecondConnectClosesTheFirstBeforeTheNewAttempt)
{
    ScriptObject* nc = newConnectionObject();
    ASSERT_TRUE(isTrue(connect(nc, ScriptAtom::null())));
    NetConnection* first = connectionOf(nc);
    ASSERT_TRUE(isTrue(connect(nc, ScriptAtom::null())));
    // The first connect gives the first success; the second gives the close of the old connection
    // and then its own success, in that order.
    EXPECT_EQ(statuses, std::vector<Status>({kSuccess, kClosed, kSuccess}));
    // Both connections are alive at this point, so different addresses do mean different
    // connections.
    EXPECT_NE(connectionOf(nc), first);
    EXPECT_TRUE(first->io->closedWithAbort());
    EXPECT_EQ(first->scriptObject, nullptr);
    EXPECT_EQ(rtmp->connectionCount(), 2) << "the old one waits for the service pass";
}

TEST_F(ConnectTest, CloseReportsClosedAndClosesTheTransport)
{
    ScriptObject* nc = newConnectionObject();
    ASSERT_TRUE(isTrue(connect(nc, str("rtmp://127.0.0.1/live"))));
    // Taken before the close, because afterwards the script object no longer leads to the
    // connection.
    NetConnection* connection = connectionOf(nc);
    call(nc, NetConnection::kClose, {});
    // Closed is reported although no success ever arrived: the connect had only been started.
    EXPECT_EQ(statuses, std::vector<Status>({kClosed}));
    EXPECT_TRUE(connection->io->closedWithAbort());
    EXPECT_EQ(property(nc, "uri"), "undefined");
    EXPECT_EQ(connectionOf(nc), nullptr);
    // A second close finds no connection.
    call(nc, NetConnection::kClose, {});
    EXPECT_EQ(statuses.size(), 1u);
}

TEST_F(ConnectTest, ConnectAndCloseFromInsideOnStatusDoNothing)
{
    ScriptObject* nc = newConnectionObject();
    std::vector<ScriptAtom> results;
    onStatus = [&](ScriptObject* object) {
        // The handler records the status before it calls this, so the size is 1 during the first
        // one. The guard keeps a nested connect that did report from recursing without end.
        if (statuses.size() == 1) {
            results.push_back(connect(object, ScriptAtom::null()));
            call(object, NetConnection::kClose, {});
        }
    };
    ASSERT_TRUE(isTrue(connect(nc, ScriptAtom::null())));
    EXPECT_EQ(statuses, std::vector<Status>({kSuccess}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], ScriptAtom::undefined()) << "connect returned before setting a result";
    EXPECT_EQ(rtmp->connectionCount(), 1);
    EXPECT_FALSE(connectionOf(nc)->io->closed());
}

TEST_F(ConnectTest, ReceiverWalkAndArgumentRules)
{
    // A plain object whose prototype is the NetConnection object reaches it.
    ScriptObject* nc = newConnectionObject();
    ScriptObject* derived = classic->keep(classic->newScriptObject(0));
    derived->setProto(ScriptAtom::object(nc), 0);
    ASSERT_EQ(derived->protoLink(), nc);
    EXPECT_TRUE(isTrue(connect(derived, ScriptAtom::null())));
    EXPECT_NE(connectionOf(nc), nullptr);
    // Another kind ends the walk.
    ScriptObject* other = classic->keep(classic->newScriptObject(0));
    other->setKind(ScriptObject::kKindArray);
    EXPECT_EQ(connect(other, ScriptAtom::null()), ScriptAtom::undefined());
    // Too few arguments.
    ScriptObject* fresh = newConnectionObject();
    EXPECT_EQ(call(fresh, NetConnection::kConnect, {}), ScriptAtom::undefined());
    // This method needs an object and a URL; one argument is too few and, as the quit count below
    // shows, is ignored without asking the player to quit.
    EXPECT_EQ(call(fresh, NetConnection::kScriptConnect, {ScriptAtom::null()}), ScriptAtom::undefined());
    EXPECT_EQ(connectionOf(fresh), nullptr);
    EXPECT_EQ(rtmp->quitRequests, 0);
    // Method 300 with a foreign argument 0 asks the player to quit.
    ScriptObject* foreign = classic->keep(classic->newScriptObject(0));
    EXPECT_EQ(call(fresh, NetConnection::kScriptConnect, {ScriptAtom::object(foreign), str("rtmp://h/a")}),
              ScriptAtom::undefined());
    EXPECT_EQ(rtmp->quitRequests, 1);
    EXPECT_EQ(connectionOf(fresh), nullptr);
    // The constructor marks argument 0.
    ScriptObject* made = classic->keep(classic->newScriptObject(0));
    // Called without a receiver: the constructor works on argument 0 and does not need "this".
    call(nullptr, NetConnection::kConstructor, {ScriptAtom::object(made)});
    EXPECT_EQ(made->kind(), NetConnection::kKindNetConnection);
    EXPECT_EQ(property(made, "contentType"), "application/x-kcs");
}

TEST_F(ConnectTest, GettersFollowTheConnectionState)
{
    ScriptObject* nc = newConnectionObject();
    EXPECT_EQ(call(nc, NetConnection::kConnectedProxyType, {}), ScriptAtom::null());
    EXPECT_EQ(call(nc, NetConnection::kUsingTls, {}), ScriptAtom::null());
    EXPECT_EQ(call(nc, NetConnection::kProtocol, {}), ScriptAtom::undefined());
    EXPECT_EQ(call(nc, NetConnection::kNearId, {}), ScriptAtom::undefined());
    ASSERT_TRUE(isTrue(connect(nc, str("rtmps://127.0.0.1/live"))));
    NetConnection* connection = connectionOf(nc);
    // Not connected yet: null, null, untouched.
    EXPECT_EQ(call(nc, NetConnection::kConnectedProxyType, {}), ScriptAtom::null());
    EXPECT_EQ(call(nc, NetConnection::kProtocol, {}), ScriptAtom::undefined());
    // The fake's sockets refuse every connect, so the connected state is set by reporting success
    // directly.
    NetConnection::notifyConnectResult(connection, true);
    // The refused connect's strategy has ended, so the link set here stays.
    ASSERT_TRUE(awaitThreadsFinished(connection->io));
    struct Row {
        int mode;
        const char* name;
        // A CONNECT tunnel carries plain RTMP.
        const char* protocol;
    };
    // The URL was rtmps, yet the first row expects "rtmp": the name follows the link in use, not
    // the scheme the script asked for.
    const Row rows[] = {{NetConnectionIO::kTunnelNone, "none", "rtmp"},
                        {NetConnectionIO::kTunnelHttp, "HTTP", "rtmpt"},
                        {NetConnectionIO::kTunnelHttps, "HTTPS", "rtmps"},
                        {NetConnectionIO::kTunnelConnect, "CONNECT", "rtmp"}};
    for (const Row& row : rows) {
        connection->io->setLink(row.mode, row.mode == NetConnectionIO::kTunnelHttps);
        EXPECT_EQ(classic->text(call(nc, NetConnection::kConnectedProxyType, {})), row.name);
        EXPECT_EQ(call(nc, NetConnection::kUsingTls, {}),
                  ScriptAtom::boolean(row.mode == NetConnectionIO::kTunnelHttps));
        EXPECT_EQ(classic->text(call(nc, NetConnection::kProtocol, {})), row.protocol);
    }
    // Once connected, these methods answer with an empty string instead of leaving the result
    // undefined.
    for (uintptr_t method : {7u, 8u, 9u, 10u})
        EXPECT_EQ(classic->text(call(nc, method, {})), "") << method;
}

}  // namespace
}  // namespace rtmpconnectiontest
