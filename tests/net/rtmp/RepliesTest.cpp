// What a connection hears on the player thread: the connect reply (gate,
// "isConnected", the server's info object, the object-encoding check,
// capabilities), "onStatus" from the server, the 16-per-pass rule, the
// malformed-message rule with the channel's limit, hostile transaction ids,
// the event queue and its attributes, the plain status codes, the "System"
// fallback, and producers on other threads.
#include "tests/net/rtmp/ConnectionFixture.h"

#include "net/rtmp/NetConnectionEvent.h"
#include "tests/support/net/FakeRtmpStream.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace rtmpconnectiontest {
namespace {

// A connection with a script instance of the given object encoding, whose
// server calls are recorded.
class ScriptLikeConnection final : public NetConnection {
public:
    // The parameter and the field share the name `encoding`. In the initializer the outer one is
    // the field and the inner one the parameter.
    ScriptLikeConnection(RtmpPlayerServices* player, int32_t encoding)
        : NetConnection(player)
        , encoding(encoding)
    {
    }
    tolvane::ScriptObject* scriptInstance() override { return reinterpret_cast<tolvane::ScriptObject*>(this); }
    // The value chosen at construction. With 3 the tests expect outgoing calls as type 17 and
    // compare the number with the "objectEncoding" in the server's connect info.
    int32_t objectEncoding() override { return encoding; }
    bool invokeClientMethod(ScriptObject*, const char* name, const ScriptAtom*, int count) override
    {
        // Keeps the name and the number of arguments but not their values, so a call of "other"
        // without arguments is recorded as "other/0". Returning true reports the call as handled.
        serverCalls.push_back(std::string(name) + "/" + std::to_string(count));
        return true;
    }
    int32_t encoding;
    std::vector<std::string> serverCalls;
};

// Helpers that build server messages and put them on a connection's queue by hand. Nothing is
// delivered until a test runs a pass itself, so what is queued between two passes is exactly what
// the test put there.
class RepliesTest : public ConnectionFixture {
protected:
    // A connected-looking RTMP connection of a classic object.
    NetConnection* connected(ScriptObject** out = nullptr, NetConnection* connection = nullptr, bool withState = true)
    {
        // With `withState` false the object starts without its "isConnected" property, which the
        // lost-peer test needs.
        ScriptObject* nc = newConnectionObject("http://127.0.0.1/dir/m.swf", true, withState);
        if (!connection)
            connection = new NetConnection(rtmp.get());
        // The link goes both ways: the connection points to its script object, and the object's
        // native data holds the connection. Both ends are set before the connection joins the
        // player's list, so a pass cannot meet a half-linked pair.
        connection->scriptObject = nc;
        nc->setNativeDataDestructor(&NetConnection::onScriptObjectCollected);
        nc->setNativeData(reinterpret_cast<uintptr_t>(connection));
        // Tests do not delete a connection that was added to the player. Those that skip this step
        // delete theirs by hand.
        NetConnection::addToPlayer(connection);
        // The transport sent the connect command: the gate holds.
        connection->connectGate = NetConnection::kGateClosed;
        if (out)
            *out = nc;
        return connection;
    }
    ScriptObject* object(std::initializer_list<std::pair<const char*, ScriptAtom>> properties)
    {
        // The properties are set in the order of the list, and a name given twice would end with
        // its last value.
        ScriptObject* o = classic->keep(classic->newScriptObject(0));
        for (const auto& [name, value] : properties)
            o->setVariableByCString(name, value, 0);
        return o;
    }
    ScriptAtom num(double x)
    {
        // The number lives in a slot of the fixture and the returned atom is read from that slot.
        // Each call takes the next slot, so several numbers can be used in one message.
        RCScriptAtom& slot = held.next();
        slot.setDouble(x, classic.get());
        return slot.atom();
    }
    // A command message of the values (type 20; 17 with the leading byte).
    WKMessage* command(std::vector<ScriptAtom> values, int8_t type = 20, int leading = -1)
    {
        // `leading` is an int with -1 for "no byte", because 0 is itself a byte that has to be
        // sent. For example, type 17 with leading 0 gives the payload 00 followed by the encoded
        // values, and leading 7 gives a wrong first byte.
        std::vector<uint8_t> bytes;
        if (leading >= 0)
            bytes.push_back(static_cast<uint8_t>(leading));
        const std::vector<uint8_t> encoded = encodeValues(values);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        return buildRtmpMessage(nullptr, type, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    }
    // Goes straight to the control channel's incoming list, as if it had arrived from the server.
    // The tests do not free a message after queueing it.
    void queue(NetConnection* connection, WKMessage* message) { connection->controlChannel.queueIncoming(message); }
    WKMessage* statusFromServer(const std::string& code)
    {
        // The four values are the method name, transaction id 0, a null in the place of the
        // command object, and the info object. Three values are the least that a command may have,
        // so this one is well formed.
        return command({str("onStatus"), num(0), ScriptAtom::null(),
                        ScriptAtom::object(object({{"code", str(code)}, {"level", str("status")}}))});
    }
    std::vector<std::string> codes() const
    {
        // Drops the levels, for tests where just the codes and their order matter.
        std::vector<std::string> out;
        for (const Status& s : statuses)
            out.push_back(s.code);
        return out;
    }
};

// The reply carries id 1, the connect command's own id, which is what marks it as the connect
// reply and not as the answer to a call.
TEST_F(RepliesTest, ResultForConnectOpensTheGateAndPassesTheServersObject)
{
    ScriptObject* nc = nullptr;
    NetConnection* connection = connected(&nc);
    ScriptObject* info = object({{"code", str("NetConnection.Connect.Success")},
                                 {"level", str("status")},
                                 {"fromServer", str("yes")}});
    std::vector<std::string> seen;
    // The hook runs while the status is being delivered, so `seen` holds the property as a
    // script's handler would find it. The expected "true" shows that "isConnected" is updated
    // before onStatus runs; checking after the pass could not tell the two orders apart.
    onStatus = [&](ScriptObject*) { seen.push_back(property(nc, "isConnected")); };
    // The third value is the server's properties, from which the capabilities are taken. The
    // fourth is the info object that is passed on to onStatus.
    queue(connection, command({str("_result"), num(1),
                               ScriptAtom::object(object({{"capabilities", num(33)}})), ScriptAtom::object(info)}));
    NetConnection::processCommands(connection);
    EXPECT_EQ(statuses, std::vector<Status>({{"NetConnection.Connect.Success", "status"}}));
    EXPECT_EQ(seen, std::vector<std::string>({"true"}));
    // An open gate is 0. The helper had set it to kGateClosed, so the change comes from this
    // reply.
    EXPECT_EQ(connection->connectGate, 0);
    EXPECT_EQ(connection->serverCapabilities, 33);
    EXPECT_TRUE(connection->keepsStreamsOnClose());
    EXPECT_TRUE(connection->isConnected());
}

// The server's info object still reaches onStatus, but neither the property nor the gate changes.
TEST_F(RepliesTest, ErrorForConnectKeepsTheGateClosed)
{
    ScriptObject* nc = nullptr;
    NetConnection* connection = connected(&nc);
    ScriptObject* info = object({{"code", str("NetConnection.Connect.Rejected")}, {"level", str("error")}});
    // The upper-case name is deliberate: reply names are compared without regard to case.
    queue(connection, command({str("_ERROR"), num(1), ScriptAtom::null(), ScriptAtom::object(info)}));
    NetConnection::processCommands(connection);
    EXPECT_EQ(statuses, std::vector<Status>({{"NetConnection.Connect.Rejected", "error"}}));
    EXPECT_EQ(property(nc, "isConnected"), "false");
    EXPECT_EQ(connection->connectGate, NetConnection::kGateClosed);
}

// The connection speaks encoding 3 while the server's info says 0. The info itself says Success,
// yet the script must hear one Failed status in its place and no Success before it.
TEST_F(RepliesTest, ObjectEncodingMismatchFailsOnceAndCloses)
{
    ScriptObject* nc = nullptr;
    auto* connection = connected(&nc, new ScriptLikeConnection(rtmp.get(), 3));
    ScriptObject* info = object({{"code", str("NetConnection.Connect.Success")},
                                 {"level", str("status")},
                                 {"objectEncoding", num(0)}});
    // Type 17 needs the zero byte before its values. Without it the message would be dropped as
    // malformed and the encoding check would not be reached.
    queue(connection, command({str("_result"), num(1), ScriptAtom::null(), ScriptAtom::object(info)}, 17, 0));
    NetConnection::processCommands(connection);
    EXPECT_EQ(statuses, std::vector<Status>({{"NetConnection.Connect.Failed", "error"}}));
    EXPECT_TRUE(connection->io->closedWithAbort());
    // These are read through `nc`, since the close has already detached the script object from the
    // connection.
    EXPECT_EQ(property(nc, "isConnected"), "false");
    EXPECT_EQ(property(nc, "uri"), "undefined");
    EXPECT_EQ(connection->scriptObject, nullptr) << "detached as on close";
}

// The counterpart of the mismatch test: the same type 17 message with 3 in place of 0. As nothing
// else in the info differs, the encoding value alone decides between success and failure.
TEST_F(RepliesTest, MatchingObjectEncodingPasses)
{
    auto* connection = connected(nullptr, new ScriptLikeConnection(rtmp.get(), 3));
    ScriptObject* info = object({{"code", str("NetConnection.Connect.Success")},
                                 {"level", str("status")},
                                 {"objectEncoding", num(3)}});
    queue(connection, command({str("_result"), num(1), ScriptAtom::null(), ScriptAtom::object(info)}, 17, 0));
    NetConnection::processCommands(connection);
    EXPECT_EQ(codes(), std::vector<std::string>({"NetConnection.Connect.Success"}));
    EXPECT_FALSE(connection->io->closed());
}

// One connection serves all the rows, so each row also shows that the malformed message before it
// did no lasting harm.
TEST_F(RepliesTest, MalformedMessagesAreDroppedAndEndThePass)
{
    auto* connection = connected(nullptr, new ScriptLikeConnection(rtmp.get(), 3));
    // `make` is a function, so a row's message is built when its turn comes and not when the table
    // is filled.
    struct Row {
        const char* what;
        std::function<WKMessage*()> make;
    };
    // Each row breaks one requirement: at least three values, a string first, a zero byte at the
    // start of type 17, and a payload at all.
    const std::vector<Row> rows = {
        {"two values", [&] { return command({str("onStatus"), num(0)}); }},
        {"first value no string", [&] { return command({num(5), num(0), ScriptAtom::null()}); }},
        {"type 17 without its zero", [&] { return command({str("onStatus"), num(0), ScriptAtom::null()}, 17, 7); }},
        {"empty payload", [&] { return buildRtmpMessage(nullptr, 20, nullptr, 0, 0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        statuses.clear();
        queue(connection, row.make());
        // A well-formed message behind the bad one shows where the pass stops. If the pass went on
        // after the drop, "behind" would be heard in the first pass.
        queue(connection, statusFromServer("behind"));
        NetConnection::processCommands(connection);
        EXPECT_TRUE(statuses.empty()) << "the reply behind waits for the next pass";
        // Two messages were queued and one is left: the malformed one is gone and "behind" is
        // untouched.
        EXPECT_EQ(RtmpStreamChannel::countMessages(connection->controlChannel.incoming, -1), 1);
        NetConnection::processCommands(connection);
        EXPECT_EQ(codes(), std::vector<std::string>({"behind"}));
    }
}

// 40 replies at 16 a pass take 16, 16 and 8, and the fourth pass finds nothing. The distinct codes
// c0 to c39 then show that the order holds across the pass boundaries.
TEST_F(RepliesTest, SixteenCommandsPerPassInArrivalOrder)
{
    NetConnection* connection = connected();
    for (int k = 0; k < 40; ++k)
        queue(connection, statusFromServer("c" + std::to_string(k)));
    std::vector<size_t> perPass;
    for (int pass = 0; pass < 4; ++pass) {
        // `statuses` grows over the whole test, so the share of one pass is the size after it
        // minus the size before it.
        const size_t before = statuses.size();
        NetConnection::processCommands(connection);
        perPass.push_back(statuses.size() - before);
    }
    EXPECT_EQ(perPass, std::vector<size_t>({16, 16, 8, 0}));
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(statuses.at(k).code, "c" + std::to_string(k));
}

// First floods the queue without running a pass, to test the limit alone, then fills it exactly to
// the limit to test the draining.
TEST_F(RepliesTest, HundredThousandRepliesStayBoundedAndInOrder)
{
    NetConnection* connection = connected();
    constexpr int kReplies = 100000;
    for (int k = 0; k < kReplies; ++k) {
        // The counter is stored with its highest byte first, so each message can be recognised
        // later. For example, 95904 becomes 00 01 76 A0.
        uint8_t bytes[4] = {static_cast<uint8_t>(k >> 24), static_cast<uint8_t>(k >> 16), static_cast<uint8_t>(k >> 8),
                            static_cast<uint8_t>(k)};
        // Cheap stand-ins for replies while queueing; only the survivors
        // are decoded, so they are made real below.
        queue(connection, buildRtmpMessage(nullptr, 20, bytes, 4, 0));
        // Checked after every single message, as the limit has to hold while queueing and no pass
        // runs here to shorten the list.
        ASSERT_LE(RtmpStreamChannel::countMessages(connection->controlChannel.incoming, -1),
                  NetConnection::kControlIncomingLimit);
    }
    // The oldest went first: the survivors are the newest 4096, in order.
    int expected = kReplies - NetConnection::kControlIncomingLimit;
    // Walks the list from its head, the oldest survivor. With 100000 messages and a limit of 4096
    // the first expected number is 95904.
    for (WKMessage* m = connection->controlChannel.incoming.head; m; m = m->next, ++expected) {
        const uint8_t* b = m->data();
        // Reverses the packing above. The numbers stay below 100000, so the shift by 24 cannot
        // overflow an int.
        ASSERT_EQ(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3], expected);
    }
    // Real replies in their place, handled 16 per pass in order.
    RtmpStreamChannel::deleteList(&connection->controlChannel.incoming);
    // Exactly as many as the limit allows. One more would push out the oldest, and the codes would
    // no longer start at "0".
    for (int k = 0; k < NetConnection::kControlIncomingLimit; ++k)
        queue(connection, statusFromServer(std::to_string(k)));
    int passes = 0;
    while (connection->controlChannel.incoming.head) {
        NetConnection::processCommands(connection);
        ++passes;
    }
    // 4096 / 16 = 256 passes. A pass that took fewer than 16 while messages were waiting would
    // raise the count.
    EXPECT_EQ(passes, NetConnection::kControlIncomingLimit / NetConnection::kCommandsPerPass);
    ASSERT_EQ(statuses.size(), static_cast<size_t>(NetConnection::kControlIncomingLimit));
    for (int k = 0; k < NetConnection::kControlIncomingLimit; ++k)
        ASSERT_EQ(statuses[k].code, std::to_string(k));
}

// The connect command has id 1, and none of these ids may be taken for it, although each reply
// comes with a complete info object.
TEST_F(RepliesTest, HostileTransactionIdsNeverReachTheConnectReply)
{
    ScriptObject* nc = nullptr;
    NetConnection* connection = connected(&nc);
    // Each value is a trap for a careless conversion. 4294967297 is 2^32 + 1 and becomes 1 when
    // cut to 32 bits, 0.5 may round up to 1, and the huge values and NaN have no integer value, so
    // converting them directly is undefined in C++.
    const double ids[] = {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), -1, 4294967297.0, 0.5};
    for (double id : ids) {
        SCOPED_TRACE(id);
        queue(connection, command({str("_result"), num(id), ScriptAtom::null(),
                                   ScriptAtom::object(object({{"code", str("x")}, {"level", str("status")}}))}));
        // A pass for each id, so that a failure is reported under the id that caused it.
        NetConnection::processCommands(connection);
    }
    // A string id is no number: 0.
    queue(connection, command({str("_result"), str("1"), ScriptAtom::null(), ScriptAtom::null()}));
    NetConnection::processCommands(connection);
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(property(nc, "isConnected"), "false");
    EXPECT_EQ(connection->connectGate, NetConnection::kGateClosed);
    // The replies were ignored but still taken off the queue. Left in place, they would hold up
    // later messages.
    EXPECT_EQ(connection->controlChannel.incoming.head, nullptr);
}

// The message has 103 values: three in front and 100 arguments. Reading stops at 64, which leaves
// 64 - 3 = 61 arguments for the method.
TEST_F(RepliesTest, ServerCallsReadAtMostSixtyFourValues)
{
    auto* connection = new ScriptLikeConnection(rtmp.get(), 0);
    // The return value is not needed, because the pointer with the derived type is kept to read
    // `serverCalls`.
    connected(nullptr, connection);
    std::vector<ScriptAtom> values = {str("serverMethod"), num(0), ScriptAtom::null()};
    for (int k = 0; k < 100; ++k)
        values.push_back(num(k));
    queue(connection, command(values));
    // A short call behind the long one shows that a cut-off message does not count as malformed:
    // the same pass goes on to the next command.
    queue(connection, command({str("other"), num(3), ScriptAtom::null()}));
    NetConnection::processCommands(connection);
    // "other" has just the three values in front, so its argument count is 0.
    EXPECT_EQ(connection->serverCalls, std::vector<std::string>({"serverMethod/61", "other/0"}));
}

// Set up without connected(), which would attach a script object. The 16-per-pass rule still
// applies: of 20 messages 16 go in the first pass and the last 4 in the second.
TEST_F(RepliesTest, MessagesWithoutAScriptObjectAreDeleted)
{
    auto* connection = new NetConnection(rtmp.get());
    NetConnection::addToPlayer(connection);
    for (int k = 0; k < 20; ++k)
        queue(connection, statusFromServer("lost"));
    NetConnection::processCommands(connection);
    EXPECT_EQ(RtmpStreamChannel::countMessages(connection->controlChannel.incoming, -1), 4)
        << "16 taken and deleted; none of them ends the pass";
    NetConnection::processCommands(connection);
    EXPECT_EQ(connection->controlChannel.incoming.head, nullptr);
    EXPECT_TRUE(statuses.empty());
}

// Fills the event queue first, looks at it while it is still waiting, and then lets one pass
// deliver everything.
TEST_F(RepliesTest, EventsReachConnectionsAndStreams)
{
    ScriptObject* nc = nullptr;
    NetConnection* connection = connected(&nc);
    ScriptObject* value = object({});
    // The object travels as the raw bits of its atom. `value` stays in a local variable until the
    // event has been delivered.
    NetConnection::postStatus(connection, "NetStream.Connect.Success", "status",
                              static_cast<uintptr_t>(ScriptAtom::object(value).m_data), true);
    NetConnection::postStatus(connection, "NetGroup.Connect.Success", "status",
                              static_cast<uintptr_t>(ScriptAtom::object(value).m_data), true);
    NetConnection::postStatus(connection, "NetConnection.Connect.Success", "status", 0, false);
    std::vector<std::string> attributes;
    onStatus = [&](ScriptObject*) {};
    // The attribute's name follows from the code: a "NetStream" code gives "stream" and a
    // "NetGroup" code gives "group". It has to be read before the pass, which empties the queue.
    EXPECT_EQ(connection->eventsHead->attributeNames[0], std::string("stream"));
    EXPECT_EQ(connection->eventsHead->next->attributeNames[0], std::string("group"));
    FakeRtmpStream* stream = new FakeRtmpStream;
    connection->addStream(stream);
    // The three kinds share one stream, code and level, so what the fake stream records depends on
    // the kind alone.
    for (int kind : {NetConnection::kEventMulticastReset, NetConnection::kEventStreamError,
                     NetConnection::kEventStreamStatus}) {
        auto* event = new NetConnectionEvent;
        event->kind = kind;
        event->stream = stream;
        event->code = "NetStream.Play.Start";
        event->level = "status";
        connection->queueEvent(event);
    }
    // The Success event is already queued here. The property changes when the event is delivered
    // on the player thread and not when it is posted.
    EXPECT_EQ(property(nc, "isConnected"), "false");
    NetConnection::processCommands(connection);
    EXPECT_EQ(codes(), std::vector<std::string>({"NetStream.Connect.Success", "NetGroup.Connect.Success",
                                                 "NetConnection.Connect.Success"}));
    EXPECT_EQ(property(nc, "isConnected"), "true");
    // The reset event arrives as a reset and adds no entry to the stream's statuses.
    EXPECT_EQ(stream->resets, 1);
    EXPECT_EQ(stream->statuses, std::vector<std::string>({"NetStream.Play.Start/status"}))
        << "kind 6 needs a script instance";
    EXPECT_EQ(connection->eventsHead, nullptr);
    // The tail has to be cleared along with the head. Otherwise the next event would be appended
    // to one that has already been taken off the list.
    EXPECT_EQ(connection->eventsTail, nullptr);
}

// Whatever the property was before, the script hears one Failed status and the stream is closed
// once. Just the final state of "isConnected" depends on the row.
TEST_F(RepliesTest, LostPeerConnectionFailsAndClosesTheStreams)
{
    struct Row {
        const char* isConnected;  // null: the property is absent
        const char* after;
    };
    // The last row shows that a missing property stays missing: the failure sets an existing
    // "isConnected" to false but does not create one.
    const Row rows[] = {{"true", "false"}, {"false", "false"}, {nullptr, "<absent>"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.isConnected ? row.isConnected : "absent");
        statuses.clear();
        ScriptObject* nc = nullptr;
        NetConnection* connection = connected(&nc, nullptr, row.isConnected != nullptr);
        // The property is read-only to scripts, so the override flag is needed to give it the
        // row's starting value.
        if (row.isConnected)
            nc->setVariableByCString("isConnected", ScriptAtom::boolean(std::string(row.isConnected) == "true"),
                                     7 | ScriptVariable::kOverrideReadOnly);
        auto* stream = new FakeRtmpStream;
        connection->addStream(stream);
        // Both fields are set before the pass, as another thread would leave them: one says what
        // happened, the other that there is something to handle. The pass has to clear both, or
        // the next one would report the same failure again.
        connection->peerConnectLost = 1;
        connection->peerActionPending = 1;
        NetConnection::processCommands(connection);
        EXPECT_EQ(statuses, std::vector<Status>({{"NetConnection.Connect.Failed", "error"}}));
        EXPECT_EQ(property(nc, "isConnected"), row.after);
        EXPECT_EQ(stream->closes, 1);
        EXPECT_EQ(connection->peerConnectLost, 0);
        EXPECT_EQ(connection->peerActionPending, 0);
    }
}

// The stream has a channel of its own, and the limit of 16 a pass holds there too: 20 commands
// leave 4 waiting.
TEST_F(RepliesTest, StreamCommandsGoToTheirStreams)
{
    NetConnection* connection = connected();
    RtmpStreamChannel data;
    auto* stream = new FakeRtmpStream;
    stream->channel = &data;
    connection->addStream(stream);
    for (int k = 0; k < 20; ++k)
        data.queueIncoming(statusFromServer("s"));
    NetConnection::processCommands(connection);
    EXPECT_EQ(stream->commands.size(), 16u);
    EXPECT_EQ(RtmpStreamChannel::countMessages(data.incoming, -1), 4);
    // The stream points to `data`, which lives on this function's stack, while the connection
    // outlives the test body. The streams have to be destroyed before `data` goes out of scope.
    connection->destroyStreams();
}

// Plain codes have their own list, apart from the event queue, and are delivered by their own
// call. They carry no level, so each arrives as "status", even the one that names a failure.
TEST_F(RepliesTest, StatusCodesAreDeliveredInOrderWithLevelStatus)
{
    NetConnection* connection = connected();
    for (const char* code : {"NetConnection.Connect.NetworkChange", "NetConnection.Connect.SSLHandshakeFailed"})
        connection->postStatusCode(code);
    NetConnection::deliverStatusCodes(connection);
    EXPECT_EQ(statuses, std::vector<Status>({{"NetConnection.Connect.NetworkChange", "status"},
                                             {"NetConnection.Connect.SSLHandshakeFailed", "status"}}));
    // The delivery takes the whole list, so a second call would not repeat the codes.
    EXPECT_EQ(connection->statusCodes, nullptr);
}

// An error that the connection's own object does not handle is passed on to "System", while an
// unhandled plain status is dropped.
TEST_F(RepliesTest, UnhandledErrorsGoToSystem)
{
    FakeSecurityContext context;
    ScriptObject* system = nullptr;
    ScriptObject* global = globalWithSystem(context, &system);
    std::vector<std::string> heard;
    system->setVariableByCString("onStatus", ScriptAtom::object(classic->newFunction([&](NativeCallInfo& info) {
                                     heard.push_back(property(info.argv[0].toScriptObject(), "code"));
                                 })),
                                 0);
    EXPECT_EQ(NetConnection::systemObject(rtmp.get()), system);

    // An object without an onStatus, so nothing sent to it can be handled there.
    ScriptObject* plain = classic->keep(classic->newScriptObject(0));
    auto* connection = new NetConnection(rtmp.get());
    connection->scriptObject = plain;
    connection->dispatchStatus("A.B.Error", "error", nullptr, nullptr, nullptr, nullptr, nullptr, false);
    // Has the same shape as the call above but the level "status". Its absence from `heard` shows
    // that the level decides on the fallback.
    connection->dispatchStatus("A.B.Status", "status", nullptr, nullptr, nullptr, nullptr, nullptr, false);
    // Here the level comes from a ready info object instead of the arguments, and its upper case
    // shows that the comparison ignores case.
    ScriptObject* info = object({{"code", str("A.B.Info")}, {"level", str("ERROR")}});
    connection->dispatchStatus(nullptr, nullptr, nullptr, nullptr, info, nullptr, nullptr, false);
    EXPECT_EQ(heard, std::vector<std::string>({"A.B.Error", "A.B.Info"}));
    // Without "System" the global object itself is asked.
    global->deleteVariable(classic->internName("System"));
    EXPECT_EQ(NetConnection::systemObject(rtmp.get()), global);
    // This connection was not added to the player, so the test deletes it itself, after cutting
    // its link to the script object.
    connection->scriptObject = nullptr;
    delete connection;
    classic->current = nullptr;
}

// Follows one dispatch from its arguments to the object the handler sees, and back from the
// handler's result to the return value.
TEST_F(RepliesTest, DispatchStatusBuildsTheInfoObjectAndAnswers)
{
    ScriptObject* nc = newConnectionObject();
    std::vector<std::string> seen;
    bool answer = true;
    // Joins the members with "|" so that one string shows both the values and which members are
    // missing. Null arguments must leave their members absent and not set them to an empty or null
    // value.
    nc->setVariableByCString("onStatus", ScriptAtom::object(classic->newFunction([&](NativeCallInfo& info) {
                                 ScriptObject* o = info.argv[0].toScriptObject();
                                 seen.push_back(property(o, "code") + "|" + property(o, "level") + "|" +
                                                property(o, "description") + "|" + property(o, "details") + "|" +
                                                property(o, "stream"));
                                 // The lambda holds `answer` by reference, so changing the
                                 // variable between dispatches changes what the handler returns.
                                 info.result = ScriptAtom::boolean(answer);
                             })),
                             0);
    classic->queuedActions = true;
    auto* connection = new NetConnection(rtmp.get());
    connection->scriptObject = nc;
    // The names end with a null entry and the values run parallel to them, so two names would need
    // two values and a third, null name.
    const char* names[] = {"stream", nullptr};
    ScriptAtom values[] = {str("s1")};
    // The three calls cover the return value. It is true when the handler answers true and the
    // last argument is true; a handler answering false, or a last argument of false, gives false.
    EXPECT_TRUE(connection->dispatchStatus("C", "status", "D", "E", nullptr, names, values, true));
    answer = false;
    EXPECT_FALSE(connection->dispatchStatus("C", "status", nullptr, nullptr, nullptr, nullptr, nullptr, true));
    answer = true;
    // The handler does run and answers true here, as the third entry of `seen` shows. The false
    // comes from the last argument.
    EXPECT_FALSE(connection->dispatchStatus("C", "status", nullptr, nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(seen, std::vector<std::string>({"C|status|D|E|s1", "C|status|<absent>|<absent>|<absent>",
                                              "C|status|<absent>|<absent>|<absent>"}));
    // One run of the queued actions for each dispatch, including the one whose last argument was
    // false.
    EXPECT_EQ(classic->doActionsCalls, 3);
    connection->scriptObject = nullptr;
    delete connection;
}

// Four producers post 10,000 status events each while the player thread
// runs a pass every millisecond and a fifth thread flips the connect gate.
TEST_F(RepliesTest, ProducersOnOtherThreadsDeliverInOrder)
{
    NetConnection* connection = connected();
    constexpr int kThreads = 4;
    constexpr int kEach = 10000;
    std::atomic<bool> stop {false};
    // The threads start at once, so the first events may be posted before the loop below has
    // begun.
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop variable changes while the thread runs. A
        // reference would give threads the wrong number.
        producers.emplace_back([connection, t] {
            for (int k = 0; k < kEach; ++k) {
                // The code names its producer and its place, as in "2.7" for the eighth post of
                // thread 2, so the order can be checked from the statuses alone.
                const std::string code = std::to_string(t) + "." + std::to_string(k);
                // Odd numbers go through the event queue and even ones through the list of plain
                // codes, so each thread puts 5000 on each and both are under load at once.
                if (k % 2)
                    NetConnection::postStatus(connection, code.c_str(), "status", 0, false);
                else
                    connection->postStatusCode(code.c_str());
            }
        });
    }
    // Switches the gate between open and closed without a pause, so that its accesses overlap with
    // the passes and the posts. It runs on past the last pass and stops when `stop` is set.
    std::thread gate([&] {
        intptr_t value = 0;
        while (!stop.load()) {
            connection->setConnectGate(value);
            connection->takeConnectGate();
            value = value ? 0 : NetConnection::kGateClosed;
        }
    });
    // Bounds the wait, so a lost event fails the count below instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // `statuses` can be read here without a lock, as it grows during the two delivery calls, which
    // this same thread makes.
    while (statuses.size() < static_cast<size_t>(kThreads * kEach) && std::chrono::steady_clock::now() < deadline) {
        NetConnection::processCommands(connection);
        NetConnection::deliverStatusCodes(connection);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& p : producers)
        p.join();
    // After the joins nothing more can be posted, so this last round picks up what came in late.
    // It also brings out anything delivered twice, which would push the count above 40000.
    NetConnection::processCommands(connection);
    NetConnection::deliverStatusCodes(connection);
    stop = true;
    // Has to come before the first ASSERT that can leave the function. Destroying a thread that is
    // still joinable ends the program, and this one uses locals by reference.
    gate.join();
    ASSERT_EQ(statuses.size(), static_cast<size_t>(kThreads * kEach));
    // Per thread, each kind in post order, every code once.
    std::vector<int> nextEvent(kThreads, 1);
    // The expected numbers start at 1 for events and at 0 for plain codes and go up in steps of 2.
    // "2.7" is right when thread 2's events 1, 3 and 5 have come before it.
    std::vector<int> nextCode(kThreads, 0);
    for (const Status& s : statuses) {
        const size_t dot = s.code.find('.');
        const int t = std::stoi(s.code.substr(0, dot));
        const int k = std::stoi(s.code.substr(dot + 1));
        // A reference, so the step below advances the counter of this thread and this kind. The
        // order between the two kinds is not checked, because they wait in separate lists that are
        // drained one after the other.
        int& next = (k % 2) ? nextEvent[t] : nextCode[t];
        ASSERT_EQ(k, next) << s.code;
        next += 2;
    }
}


// ---- Calls and server calls

class CallsTest : public RepliesTest {
protected:
    // The next queued outgoing message of the connection's channel.
    static WKMessage* nextSent(NetConnection* connection)
    {
        // Takes the message off the list, so the caller has to free it with deleteMessage. The
        // result is null when nothing was sent.
        return RtmpStreamChannel::takeFirst(&connection->controlChannel.outgoing, false);
    }
    // A responder whose onResult and onStatus record their argument.
    ScriptObject* responder(std::vector<std::string>* heard, bool withStatus = true)
    {
        ScriptObject* r = classic->keep(classic->newScriptObject(0));
        // The functions keep the pointer `heard`, so the vector has to outlive each pass that may
        // still call the responder.
        auto record = [this, heard](const char* which) {
            return classic->newFunction([this, heard, which](NativeCallInfo& info) {
                // An entry is the handler's name and the argument as text, as in "result:20". A
                // call without arguments leaves the part after the colon empty.
                heard->push_back(std::string(which) + ":" + (info.argc ? classic->text(info.argv[0]) : ""));
                info.result = ScriptAtom::undefined();
            });
        };
        r->setVariableByCString("onResult", ScriptAtom::object(record("result")), 0);
        // Without an onStatus the responder cannot handle an error, which is how a test makes the
        // error go on to the connection.
        if (withStatus)
            r->setVariableByCString("onStatus", ScriptAtom::object(record("status")), 0);
        return r;
    }
    static size_t find(WKMessage* message, const char* text)
    {
        // The string is built with an explicit length because encoded messages contain zero bytes,
        // which would otherwise end it early. The result is npos when the text is missing.
        const std::string bytes(reinterpret_cast<const char*>(message->data()), message->dataSize());
        return bytes.find(text);
    }
};

// Two calls of the same method are answered in reverse. The id is the one thing that tells the
// answers apart, so pairing them by order or by name would hand each responder the other's value.
TEST_F(CallsTest, CallsCarryTheirIdsAndAnswersReachTheirOwnResponders)
{
    ScriptObject* nc = nullptr;
    NetConnection* connection = connected(&nc);
    connection->nextTransactionId = 2;  // the connect command had 1
    std::vector<std::string> first, second;
    call(nc, NetConnection::kCall, {str("createStream"), ScriptAtom::object(responder(&first))});
    call(nc, NetConnection::kCall, {str("createStream"), ScriptAtom::object(responder(&second)), num(7)});
    // The sent calls come off the list in the order they were made, so the first has id 2 and the
    // second id 3.
    for (double id : {2.0, 3.0}) {
        WKMessage* sent = nextSent(connection);
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->type(), 20);
        EXPECT_EQ(sent->streamId(), 0u);
        auto values = decode(sent);
        ASSERT_GE(values->values.size(), 3u);
        EXPECT_EQ(text(values->values[0]), "createStream");
        EXPECT_EQ(values->values[1]->atom().numberValue(), id);
        EXPECT_EQ(values->values[2]->atom(), ScriptAtom::null());
        // The responder stays local and is not sent. The first call is just the name, id and null;
        // the second has its argument 7 as a fourth value.
        EXPECT_EQ(values->values.size(), id == 2.0 ? 3u : 4u);
        deleteMessage(sent);
    }
    // The answers come in the other order.
    connection->controlChannel.queueIncoming(command({str("_result"), num(3), ScriptAtom::null(), num(30)}));
    connection->controlChannel.queueIncoming(command({str("_result"), num(2), ScriptAtom::null(), num(20)}));
    NetConnection::processCommands(connection);
    EXPECT_EQ(first, (std::vector<std::string>{"result:20"}));
    EXPECT_EQ(second, (std::vector<std::string>{"result:30"}));
    // An answered call leaves the waiting list, so a repeated reply with the same id would find no
    // responder.
    EXPECT_EQ(connection->pendingCalls, nullptr);
}

TEST_F(CallsTest, InfoObjectsOfEveryPassHaveTheRecordsOfTheirSource)
{
    // The connection's readers keep their names from pass to pass: replies
    // of later passes, with the same members, reordered ones, more, fewer,
    // and under another content version and case rule, still build what
    // setVariable builds of the same members, record for record.
    // The global class "Object" gives the info objects their class records
    // (and with them the readers' matching of each object's names against
    // the last one's).
    FakeSecurityContext context;
    ScriptObject* system = nullptr;
    ScriptObject* global = globalWithSystem(context, &system);
    // A function with an empty prototype object is enough of an "Object" class: the info objects
    // link to that prototype.
    ScriptObject* objectClass = classic->newFunction([](NativeCallInfo& info) { info.result = ScriptAtom::undefined(); });
    objectClass->setVariableByCString("prototype", ScriptAtom::object(classic->keep(classic->newScriptObject(0))),
                                      ScriptVariable::kHidden);
    global->setVariableByCString("Object", ScriptAtom::object(objectClass), 0);
    ScriptObject* nc = nullptr;
    NetConnection* connection = connected(&nc);
    connection->nextTransactionId = 2;
    std::vector<ScriptObject*> heard;
    ScriptObject* r = classic->keep(classic->newScriptObject(0));
    r->setVariableByCString("onResult", ScriptAtom::object(classic->newFunction([&](NativeCallInfo& info) {
        // Kept so that the objects can still be compared after the pass that delivered them.
        if (info.argc && info.argv[0].isObject())
            heard.push_back(classic->keep(info.argv[0].objectValue()));
        info.result = ScriptAtom::undefined();
    })), 0);
    std::vector<std::string> names;
    for (int k = 0; k < 20; ++k)
        names.push_back("member" + std::to_string(k));
    std::vector<std::string> reordered(names.rbegin(), names.rend());
    std::vector<std::string> more = names;
    // "Member5" comes in before "member5". Where case counts they are two members; where it does
    // not, the second overwrites the first, and 22 written members build 21 records.
    more.insert(more.begin() + 5, {"Member5", "extra"});
    const std::vector<std::string> fewer(names.begin(), names.begin() + 6);
    // The first two passes are equal, so names can be matched from one pass to the next. The later
    // ones change the order, the number or the version, and return to lists seen before.
    const struct {
        const std::vector<std::string>* members;
        int version;
    } passes[] = {{&names, 8}, {&names, 8}, {&reordered, 8}, {&more, 8}, {&fewer, 8},
                  {&names, 6}, {&more, 6}, {&names, 6}, {&more, 7}, {&more, 6}, {&names, 10}};
    // The server's objects are written with every member (names told apart
    // by case); each pass reads them under its own version, where
    // setVariable of the same members in order builds the expected object.
    const auto build = [&](const std::vector<std::string>& members, int version) {
        // Setting the version is a lasting side effect: it stays in force after the call for
        // whatever is built or read next.
        classic->rootVersion = version;
        ScriptObject* o = classic->keep(classic->newScriptObject(0));
        for (size_t k = 0; k < members.size(); ++k)
            o->setVariableByCString(members[k].c_str(), str("value " + std::to_string(k)), 0);
        return o;
    };
    for (const auto& pass : passes) {
        ScriptObject* written = build(*pass.members, 8);
        const size_t before = heard.size();
        // Two replies a pass: the second matches the first's names.
        for (int copy = 0; copy < 2; ++copy) {
            // The call gets the next id, so `nextTransactionId - 1` in the reply is the id that
            // was just used.
            call(nc, NetConnection::kCall, {str("method"), ScriptAtom::object(r)});
            connection->controlChannel.queueIncoming(command({str("_result"), num(connection->nextTransactionId - 1),
                                                              ScriptAtom::null(), ScriptAtom::object(written)}));
        }
        // Has to stand between queueing and processing. This build switches to the pass's version,
        // and the readers then work under it; the objects were written under version 8.
        ScriptObject* source = build(*pass.members, pass.version);
        NetConnection::processCommands(connection);
        ASSERT_EQ(heard.size(), before + 2) << "version " << pass.version;
        for (size_t h = before; h < heard.size(); ++h) {
            ScriptObject* info = heard[h];
            // Its class records first, then the members.
            ASSERT_EQ(info->recordCount(), 2 + source->recordCount()) << "version " << pass.version;
            EXPECT_EQ(info->protoLink(), objectClass->findVariableByCString("prototype")->m_value.atom().objectValue());
            for (uint32_t i = 0; i < source->recordCount(); ++i) {
                // The info object starts with its two class records, so its member i is at 2 + i.
                const ScriptVariable& got = info->records()[2 + i];
                const ScriptVariable& want = source->records()[i];
                // Compares the pointers and not the text, so both objects have to share the very
                // same name string.
                EXPECT_EQ(got.namePointer(), want.namePointer()) << "version " << pass.version << " record " << i;
                EXPECT_EQ(got.getFlags(), want.getFlags()) << "record " << i;
                EXPECT_EQ(classic->text(got.m_value.atom()), classic->text(want.m_value.atom())) << "record " << i;
            }
        }
        // Removes the calls this pass sent, so they do not pile up over the passes.
        while (WKMessage* sent = nextSent(connection))
            deleteMessage(sent);
    }
}

TEST_F(CallsTest, AReplyNameMatchesWithoutRegardToCaseAndOnlyWhole)
{
    ScriptObject* nc = nullptr;
    NetConnection* connection = connected(&nc);
    connection->nextTransactionId = 2;  // the connect command had 1
    // `heard` is the entry expected from the responder, or null when the name must not be taken as
    // a reply and the call has to go on waiting.
    struct Row {
        const char* reply;
        const char* heard;
    };
    // Besides the case variants, the rows have a name one letter short, one letter long, one with
    // a two-byte character inside, and an empty one. A comparison of prefixes would let the short
    // or the long one through.
    const Row rows[] = {{"_result", "result:5"}, {"_RESULT", "result:5"}, {"_ReSuLt", "result:5"},
                        {"_ERROR", "status:5"}, {"_resul", nullptr},     {"_resultx", nullptr},
                        {"_r\xC3\xA9sult", nullptr}, {"", nullptr}};
    for (const Row& row : rows) {
        std::vector<std::string> heard;
        call(nc, NetConnection::kCall, {str("m"), ScriptAtom::object(responder(&heard))});
        deleteMessage(nextSent(connection));
        const double id = connection->nextTransactionId - 1;
        connection->controlChannel.queueIncoming(command({str(row.reply), num(id), ScriptAtom::null(), num(5)}));
        NetConnection::processCommands(connection);
        // A name that is no reply is treated as a call from the server, and with an id other than
        // 0 that may be answered with an error. Such answers are discarded here.
        while (WKMessage* sent = nextSent(connection))
            deleteMessage(sent);
        if (row.heard) {
            EXPECT_EQ(heard, (std::vector<std::string>{row.heard})) << row.reply;
            EXPECT_EQ(connection->pendingCalls, nullptr) << row.reply;
        } else {
            EXPECT_TRUE(heard.empty()) << row.reply;
            ASSERT_NE(connection->pendingCalls, nullptr) << row.reply;
            // The call that is still waiting holds a responder that writes to this row's `heard`,
            // which ends with the row. Clearing it also lets the next row start with an empty
            // list.
            clearPendingCalls(&connection->pendingCalls);
        }
    }
}

TEST_F(CallsTest, ACallWithoutAResponderSendsIdZeroAndWaitsForNothing)
{
    ScriptObject* nc = nullptr;
    NetConnection* connection = connected(&nc);
    // Null, a number and undefined are no objects, so none of them can be a responder.
    for (ScriptAtom second : {ScriptAtom::null(), num(4), ScriptAtom::undefined()}) {
        call(nc, NetConnection::kCall, {str("noSuchMethod"), second});
        WKMessage* sent = nextSent(connection);
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(decode(sent)->values[1]->atom().numberValue(), 0.0);
        deleteMessage(sent);
        EXPECT_EQ(connection->pendingCalls, nullptr);
    }
    // Nothing for no arguments; nothing on a local connection.
    call(nc, NetConnection::kCall, {});
    // Set back right after the call. The check below covers both the call without arguments and
    // the one on a local connection.
    connection->isLocal = true;
    call(nc, NetConnection::kCall, {str("m")});
    connection->isLocal = false;
    EXPECT_EQ(nextSent(connection), nullptr);
    // A reply to id 0 is ignored.
    connection->controlChannel.queueIncoming(command({str("_result"), num(0), ScriptAtom::null(), num(1)}));
    NetConnection::processCommands(connection);
    EXPECT_TRUE(statuses.empty());
}

TEST_F(CallsTest, AnErrorNoResponderHandlesReachesTheConnection)
{
    ScriptObject* nc = nullptr;
    NetConnection* connection = connected(&nc);
    connection->nextTransactionId = 2;  // 1 is the connect command's
    std::vector<std::string> heard;
    // This responder has an onResult but no onStatus. An error must not be handed to onResult in
    // its place, so `heard` has to stay empty.
    call(nc, NetConnection::kCall, {str("m"), ScriptAtom::object(responder(&heard, false))});
    deleteMessage(nextSent(connection));
    const double id = connection->nextTransactionId - 1;
    ScriptObject* info = object({{"code", str("NetConnection.Call.Failed")}, {"level", str("error")}});
    connection->controlChannel.queueIncoming(command({str("_error"), num(id), ScriptAtom::null(),
                                                      ScriptAtom::object(info)}));
    NetConnection::processCommands(connection);
    EXPECT_TRUE(heard.empty());
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].code, "NetConnection.Call.Failed");
    // The call is finished even though its responder could not take the error.
    EXPECT_EQ(connection->pendingCalls, nullptr);
    // An error the responder handles stays with it.
    std::vector<std::string> handled;
    call(nc, NetConnection::kCall, {str("m"), ScriptAtom::object(responder(&handled))});
    deleteMessage(nextSent(connection));
    connection->controlChannel.queueIncoming(command({str("_error"), num(connection->nextTransactionId - 1),
                                                      ScriptAtom::null(), str("why")}));
    NetConnection::processCommands(connection);
    EXPECT_EQ(handled, (std::vector<std::string>{"status:why"}));
    // Still the one status from the first call: an error that the responder handled is not
    // reported a second time on the connection.
    EXPECT_EQ(statuses.size(), 1u);
}

// The counterpart of the plain connection's type 20. The zero byte in front is the same one that
// incoming type 17 messages need.
TEST_F(CallsTest, AScriptConnectionOfEncodingThreeSendsTypeSeventeen)
{
    auto* connection = new ScriptLikeConnection(rtmp.get(), 3);
    ScriptObject* nc = nullptr;
    connected(&nc, connection);
    call(nc, NetConnection::kCall, {str("m"), ScriptAtom::null()});
    WKMessage* sent = nextSent(connection);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->type(), 17);
    // Checked before the first byte is read, and it also asks for more than that byte, so a lone
    // zero would not pass.
    ASSERT_GT(sent->dataSize(), 1u);
    EXPECT_EQ(sent->data()[0], 0);
    deleteMessage(sent);
}

TEST_F(CallsTest, ServerCallsAreAnsweredWhenTheyAskForIt)
{
    ScriptObject* nc = nullptr;
    NetConnection* connection = connected(&nc);
    std::vector<std::string> ran;
    // Returns its argument, so the test can follow a value from the server through the method and
    // back into the reply.
    nc->setVariableByCString("echo", ScriptAtom::object(classic->newFunction([&](NativeCallInfo& info) {
                                 ran.push_back("echo");
                                 info.result = info.argc ? info.argv[0] : ScriptAtom::undefined();
                             })),
                             0);
    nc->setVariableByCString("onBWDone", ScriptAtom::object(classic->newFunction([&](NativeCallInfo& info) {
                                 ran.push_back("onBWDone");
                                 info.result = ScriptAtom::undefined();
                             })),
                             0);
    struct Row {
        const char* name;
        double id;
        const char* reply;  // null: nothing is sent
    };
    // Id 0 asks for no answer, whether or not the method exists. With another id a missing method
    // gives "_error" and an existing one "_result", even when it returns undefined, as onBWDone
    // does.
    const Row rows[] = {{"onBWDone", 0, nullptr}, {"unknown", 0, nullptr}, {"unknown", 5, "_error"},
                        {"echo", 6, "_result"}, {"onBWDone", 8, "_result"}};
    for (const Row& row : rows) {
        connection->controlChannel.queueIncoming(
            command({str(row.name), num(row.id), ScriptAtom::null(), str("value")}));
        NetConnection::processCommands(connection);
        WKMessage* sent = nextSent(connection);
        if (!row.reply) {
            EXPECT_EQ(sent, nullptr) << row.name << " " << row.id;
            deleteMessage(sent);
            continue;
        }
        ASSERT_NE(sent, nullptr) << row.name;
        auto values = decode(sent);
        ASSERT_EQ(values->values.size(), 4u);
        EXPECT_EQ(text(values->values[0]), row.reply);
        // The reply repeats the id of the server's call, which is how the server can match the
        // two.
        EXPECT_EQ(values->values[1]->atom().numberValue(), row.id);
        EXPECT_EQ(values->values[2]->atom(), ScriptAtom::null());
        if (std::string(row.reply) == "_error") {
            EXPECT_EQ(member(values->values[3], "code"), "NetConnection.Call.Failed");
            EXPECT_EQ(member(values->values[3], "level"), "error");
            // Looks at positions in the raw bytes, because reading members by name does not show
            // their order.
            EXPECT_LT(find(sent, "code"), find(sent, "level")) << "code first";
        } else if (std::string(row.name) == "echo") {
            EXPECT_EQ(text(values->values[3]), "value");
        }
        deleteMessage(sent);
    }
    // "onBWDone" appears twice, so the call with id 0 did run although it was not answered. The
    // unknown names ran nothing.
    EXPECT_EQ(ran, (std::vector<std::string>{"onBWDone", "echo", "onBWDone"}));
}

// The part before the slash names the receiver, looked up from the connection's object, and the
// last part names the method. So `b` runs with `a` as its "this", not with the connection's
// object.
TEST_F(CallsTest, AServerCallByPathRunsInTheConnectionsSecurityContext)
{
    ScriptObject* nc = nullptr;
    NetConnection* connection = connected(&nc);
    ScriptObject* a = classic->keep(classic->newScriptObject(0));
    std::vector<std::string> heard;
    ScriptObject* thisSeen = nullptr;
    a->setVariableByCString("b", ScriptAtom::object(classic->newFunction([&](NativeCallInfo& info) {
                                heard.push_back(info.argc ? classic->text(info.argv[0]) : "");
                                thisSeen = info.thisAtom.toScriptObject();
                                info.result = ScriptAtom::undefined();
                            })),
                            0);
    nc->setVariableByCString("a", ScriptAtom::object(a), 0);
    // Emptied first, so that the last entry afterwards comes from this call and not from the
    // setup.
    rtmp->scopes.clear();
    connection->controlChannel.queueIncoming(command({str("a/b"), num(0), ScriptAtom::null(), str("x")}));
    NetConnection::processCommands(connection);
    EXPECT_EQ(heard, (std::vector<std::string>{"x"}));
    EXPECT_EQ(thisSeen, a);
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(rtmp->scopes.empty());
    EXPECT_EQ(rtmp->scopes.back(), nc->getPlayerSecurityContext());
    // A path whose receiver does not resolve runs nothing and fails.
    connection->controlChannel.queueIncoming(command({str("zz/b"), num(4), ScriptAtom::null()}));
    NetConnection::processCommands(connection);
    WKMessage* sent = nextSent(connection);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(text(decode(sent)->values[0]), "_error");
    deleteMessage(sent);
    // Still the one entry from the first call: `b` was not run by way of the unresolved path.
    EXPECT_EQ(heard.size(), 1u);
}

}  // namespace
}  // namespace rtmpconnectiontest
