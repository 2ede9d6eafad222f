// A classic movie's remoting connection ("http:") on the test classic
// player: "call" and "addHeader" go into the newest packet, a flush hands
// one request (with the packet's request object) to the player's queue and
// registers the following packet with the same headers, and the answers
// reach their responders, the connection's object, or "_global.System"
// through the packets' classic delivery. A packet whose request object is
// collected leaves its connection.
#include "net/rtmp/FAPPacket.h"
#include "net/rtmp/ResponseObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "tests/net/rtmp/ConnectionFixture.h"
#include "tests/net/rtmp/RemotingBytes.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/gc/RCPtr.h"

#include <map>

namespace rtmpremotingdeliverytest {
namespace {

using remotingbytes::amfString;
using remotingbytes::Bytes;
using remotingbytes::put32;
using remotingbytes::response;

// The player's queue: each request recorded with its body, its request
// object held as the URL request holds it.
class RecordingQueue final : public FAPRequestQueue {
public:
    struct Request {
        std::string url;
        Bytes body;
        RCPtr<ScriptObject*> object;
        FAPPacket* packet;
    };
    bool queueRemotingRequest(FAPPacket& packet, const char* url, uint32_t, const uint8_t* body,
                              uint32_t length) override
    {
        if (!accept)
            return false;
        requests.push_back({url, Bytes(body, body + length), packet.requestObject(), &packet});
        return true;
    }
    bool accept = true;
    std::vector<Request> requests;
};

// A request body read back: its headers (name → value text) and calls.
struct SentCall {
    std::string target;
    std::string response;
    std::vector<std::string> arguments;
};
struct SentPacket {
    uint16_t version = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<bool> mustUnderstand;
    std::vector<SentCall> calls;
};

class RemotingDeliveryTest : public rtmpconnectiontest::ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        rtmp->remotingQueue = &queue;
    }
    void TearDown() override
    {
        queue.requests.clear();
        ConnectionFixture::TearDown();
    }
    // nc.connect("http://127.0.0.1/gateway"): a remoting connection with
    // its first packet.
    ScriptObject* remotingConnection()
    {
        ScriptObject* nc = newConnectionObject();
        connect(nc, str("http://127.0.0.1/gateway"));
        NetConnection* connection = connectionOf(nc);
        EXPECT_NE(connection, nullptr);
        if (connection) {
            EXPECT_TRUE(connection->isRemoting);
            EXPECT_NE(connection->remotingPackets, nullptr);
        }
        return nc;
    }
    // An object whose named methods record "name(arguments)" in calls.
    ScriptObject* recorder(std::initializer_list<const char*> methods, const char* who)
    {
        ScriptObject* object = classic->keep(classic->newScriptObject(0));
        for (const char* method : methods) {
            const std::string label = std::string(who) + "." + method;
            ScriptObject* function = classic->newFunction([this, label](NativeCallInfo& info) {
                std::string line = label + "(";
                for (uint32_t k = 0; k < info.argc; ++k) {
                    ScriptObject* asObject = info.argv[k].toScriptObject();
                    line += (k ? "," : "") + (asObject ? "{" + property(asObject, "code") + "}"
                                                       : classic->text(info.argv[k]));
                }
                calls.push_back(line + ")");
                info.result = ScriptAtom::undefined();
            });
            object->setVariableByCString(method, ScriptAtom::object(function), 0);
        }
        return object;
    }
    bool parse(ScriptObject* nc, const Bytes& bytes)
    {
        return connectionOf(nc)->remotingPackets->parseResponse(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // A status object with the level, in AMF0.
    Bytes statusValue(const char* level, const char* code)
    {
        ScriptObject* info = classic->newScriptObject(0);
        RCScriptAtom keep;
        keep.setObject(info);
        info->setVariableByCString("level", str(level), 0);
        info->setVariableByCString("code", str(code), 0);
        return encodeValues({keep.atom()});
    }
    SentPacket read(const Bytes& body)
    {
        SentPacket out;
        WKScriptVariableParser reader(body.data(), static_cast<uint32_t>(body.size()), classic.get(), false);
        auto shortString = [&] {
            std::string s(reader.readU16(), '\0');
            if (!s.empty())
                reader.readBytes(s.data(), static_cast<uint32_t>(s.size()));
            return s;
        };
        auto value = [&] {
            RCScriptAtom v;
            reader.serializeAtomAndReset(&v, false);
            return classic->text(v.atom());
        };
        out.version = reader.readU16();
        for (uint16_t n = reader.readU16(); n > 0 && !reader.error(); --n) {
            const std::string name = shortString();
            out.mustUnderstand.push_back(reader.readU8() == 1);
            reader.readU32();
            out.headers.emplace_back(name, value());
        }
        for (uint16_t n = reader.readU16(); n > 0 && !reader.error(); --n) {
            SentCall call;
            call.target = shortString();
            call.response = shortString();
            reader.readU32();
            RCScriptAtom v;
            reader.serializeAtomAndReset(&v, false);
            ScriptObject* array = v.atom().toScriptObject();
            for (int32_t k = 0; array && k < array->getLength(); ++k) {
                ScriptAtom element;
                array->getElement(k, &element);
                call.arguments.push_back(classic->text(element));
            }
            out.calls.push_back(call);
        }
        EXPECT_FALSE(reader.error());
        EXPECT_EQ(reader.remaining(), 0u);
        return out;
    }
    // The player's frame: every connection's newest packet flushed.
    void frame() { flushRemotingPackets(rtmp->connections); }

    RecordingQueue queue;
    std::vector<std::string> calls;
};

TEST_F(RemotingDeliveryTest, CallsAndHeadersTravelInTheNewestPacket)
{
    ScriptObject* nc = remotingConnection();
    NetConnection* connection = connectionOf(nc);
    ScriptObject* responder = recorder({"onResult"}, "r");
    call(nc, NetConnection::kAddHeader, {str("Token"), ScriptAtom::boolean(true), str("first")});
    call(nc, NetConnection::kAddHeader, {str("Token"), ScriptAtom::boolean(true), str("second")});
    call(nc, NetConnection::kAddHeader, {str("Gone"), ScriptAtom::boolean(false), str("g")});
    call(nc, NetConnection::kAddHeader, {str("GONE")});
    // A name that is no string is no header.
    call(nc, NetConnection::kAddHeader, {ScriptAtom::integer(4), ScriptAtom::boolean(false), str("n")});
    call(nc, NetConnection::kCall, {str("plain"), ScriptAtom::null(), ScriptAtom::integer(1), str("two")});
    call(nc, NetConnection::kCall, {str("echo"), ScriptAtom::object(responder)});
    call(nc, NetConnection::kCall, {str("svc.more"), ScriptAtom::object(responder), str("x")});
    // Nothing is sent before the frame; then one request with all three.
    EXPECT_TRUE(queue.requests.empty());
    FAPPacket* first = connection->remotingPackets;
    frame();
    ASSERT_EQ(queue.requests.size(), 1u);
    EXPECT_EQ(queue.requests[0].url, "http://127.0.0.1/gateway");
    const SentPacket sent = read(queue.requests[0].body);
    EXPECT_EQ(sent.version, 0);
    EXPECT_EQ(sent.headers, (std::vector<std::pair<std::string, std::string>>{{"Token", "second"}}));
    EXPECT_EQ(sent.mustUnderstand, std::vector<bool>{true});
    ASSERT_EQ(sent.calls.size(), 3u);
    // A call with a responder carries its pending call's id: the first is
    // 1, as a remoting connection sends no connect command.
    EXPECT_EQ(sent.calls[0].target, "plain");
    EXPECT_EQ(sent.calls[0].response, "/");
    EXPECT_EQ(sent.calls[0].arguments, (std::vector<std::string>{"1", "two"}));
    EXPECT_EQ(sent.calls[1].target, "echo");
    EXPECT_EQ(sent.calls[1].response, "/1");
    EXPECT_TRUE(sent.calls[1].arguments.empty());
    EXPECT_EQ(sent.calls[2].response, "/2");
    EXPECT_EQ(findPendingCallById(connection->pendingCalls, 2), responder);

    // The request object stands for the sent packet; a new packet with the
    // same headers takes the calls that follow.
    ScriptObject* object = queue.requests[0].object;
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->kind(), FAPPacket::kRequestObjectKind);
    EXPECT_EQ(object->info()->nativeData, reinterpret_cast<uintptr_t>(first));
    FAPPacket* second = connection->remotingPackets;
    ASSERT_NE(second, first);
    EXPECT_EQ(second->nextPacket, first);
    EXPECT_EQ(second->requestObject(), nullptr);
    frame();
    EXPECT_EQ(queue.requests.size(), 1u);
    call(nc, NetConnection::kCall, {str("later"), ScriptAtom::null()});
    frame();
    ASSERT_EQ(queue.requests.size(), 2u);
    const SentPacket next = read(queue.requests[1].body);
    EXPECT_EQ(next.headers, sent.headers);
    ASSERT_EQ(next.calls.size(), 1u);
    EXPECT_EQ(next.calls[0].target, "later");

    // Close sends the calls still gathered, and leaves no open packet: the
    // calls after it go into none.
    call(nc, NetConnection::kCall, {str("beforeClose"), ScriptAtom::null()});
    call(nc, NetConnection::kClose, {});
    ASSERT_EQ(queue.requests.size(), 3u);
    EXPECT_EQ(read(queue.requests[2].body).calls[0].target, "beforeClose");
    for (FAPPacket* packet = connection->remotingPackets; packet; packet = packet->nextPacket)
        EXPECT_TRUE(packet->closed);
    call(nc, NetConnection::kCall, {str("afterClose"), ScriptAtom::null()});
    frame();
    EXPECT_EQ(queue.requests.size(), 3u);
}

TEST_F(RemotingDeliveryTest, AnEchoCallWithAResponderIsTheTwentyFiveBytePacket)
{
    ScriptObject* nc = remotingConnection();
    call(nc, NetConnection::kCall, {str("echo"), ScriptAtom::object(recorder({"onResult"}, "r"))});
    frame();
    ASSERT_EQ(queue.requests.size(), 1u);
    // Version, no headers, one message: "echo", "/1", and its arguments as
    // an empty strict array.
    const Bytes expected = {0, 0, 0, 0, 0, 1, 0, 4, 'e', 'c', 'h', 'o', 0, 2, '/', '1', 0, 0, 0, 5, 0x0A, 0, 0, 0, 0};
    EXPECT_EQ(queue.requests[0].body, expected);
}

TEST_F(RemotingDeliveryTest, AnswersReachTheirTargets)
{
    FakeSecurityContext context;
    ScriptObject* system = nullptr;
    globalWithSystem(context, &system);
    struct Case {
        const char* what;
        // Methods of the connection's object, of the responder and of
        // "_global.System" (any of "onResult", "onStatus", "greet").
        std::vector<const char*> ncMethods, responderMethods, systemMethods;
        std::string target;
        Bytes value;
        std::vector<std::string> heard;
        bool pendingLeft;
    };
    const Bytes error = statusValue("error", "Bad.Thing");
    const Bytes status = statusValue("status", "Fine.Thing");
    // An Array of two texts.
    ScriptObject* pair = classic->newArrayObject(2);
    RCScriptAtom keepPair;
    keepPair.setObject(pair);
    pair->appendElement(str("x"), 0);
    pair->appendElement(str("y"), 0);
    const Bytes twoTexts = encodeValues({keepPair.atom()});
    const Case cases[] = {
        {"a result reaches the responder", {"onResult"}, {"onResult"}, {}, "/1/onResult", amfString("one"),
         {"r.onResult(one)"}, false},
        {"an answer for no pending call reaches nobody", {"onStatus"}, {"onResult"}, {"onStatus"}, "/7/onStatus",
         error, {}, true},
        {"an error status reaches the responder", {"onStatus"}, {"onStatus"}, {"onStatus"}, "/1/onStatus", error,
         {"r.onStatus({Bad.Thing})"}, false},
        {"an error the responder cannot take goes to the connection", {"onStatus"}, {"onResult"}, {"onStatus"},
         "/1/onStatus", error, {"nc.onStatus({Bad.Thing})"}, false},
        {"then to _global.System", {}, {"onResult"}, {"onStatus"}, "/1/onStatus", error,
         {"System.onStatus({Bad.Thing})"}, false},
        {"onError is an error", {}, {}, {"onStatus"}, "/1/onError", amfString("e"), {"System.onStatus(e)"}, false},
        {"a status that is no error goes nowhere else", {"onStatus"}, {"onResult"}, {"onStatus"}, "/1/onStatus",
         status, {}, false},
        {"a result nobody takes is dropped", {"onStatus"}, {}, {"onStatus"}, "/1/onResult", amfString("one"), {},
         false},
        {"a plain call takes the elements as arguments", {"greet"}, {}, {}, "greet", twoTexts,
         {"nc.greet(x,y)"}, true},
        {"a plain call of a value that is no object has none", {"greet"}, {}, {}, "greet", amfString("z"),
         {"nc.greet()"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        ScriptObject* nc = remotingConnection();
        // The fixture's recording handler stands aside for the case's own.
        nc->deleteVariable(classic->internName("onStatus"));
        for (const char* method : c.ncMethods) {
            ScriptObject* made = recorder({method}, "nc");
            nc->setVariableByCString(method, made->findVariableByCString(method)->m_value.atom(), 0);
        }
        system->deleteVariable(classic->internName("onStatus"));
        for (const char* method : c.systemMethods) {
            ScriptObject* made = recorder({method}, "System");
            system->setVariableByCString(method, made->findVariableByCString(method)->m_value.atom(), 0);
        }
        ScriptObject* responder = recorder({}, "r");
        for (const char* method : c.responderMethods) {
            ScriptObject* made = recorder({method}, "r");
            responder->setVariableByCString(method, made->findVariableByCString(method)->m_value.atom(), 0);
        }
        call(nc, NetConnection::kCall, {str("m"), ScriptAtom::object(responder)});
        const int32_t depth = classic->argumentStack().m_iCount;
        parse(nc, response(0, {}, {{c.target, c.value}}));
        EXPECT_EQ(calls, c.heard);
        EXPECT_EQ(findPendingCallById(connectionOf(nc)->pendingCalls, 1) != nullptr, c.pendingLeft);
        // Every delivery takes its arguments and result off the stack.
        EXPECT_EQ(classic->argumentStack().m_iCount, depth);
        // A second answer to the same call finds no responder.
        calls.clear();
        if (!c.pendingLeft) {
            parse(nc, response(0, {}, {{c.target, c.value}}));
            const bool reachedResponder = !calls.empty() && calls[0].rfind("r.", 0) == 0;
            EXPECT_FALSE(reachedResponder);
        }
        call(nc, NetConnection::kClose, {});
    }
    classic->current = nullptr;
}

TEST_F(RemotingDeliveryTest, HeadersReachTheConnectionsMethodsOrMustBeUnderstood)
{
    ScriptObject* nc = remotingConnection();
    ScriptObject* made = recorder({"Credits"}, "nc");
    nc->setVariableByCString("Credits", made->findVariableByCString("Credits")->m_value.atom(), 0);
    parse(nc, response(0, {{"Credits", true, amfString("ten")}, {"Other", false, amfString("o")}},
                       {{"/5/onResult", amfString("r")}}));
    EXPECT_EQ(calls, std::vector<std::string>{"nc.Credits(ten)"});
    EXPECT_TRUE(statuses.empty());
    // A header nobody takes that must be understood stops the response.
    calls.clear();
    parse(nc, response(0, {{"Unknown", true, amfString("u")}, {"Credits", false, amfString("c")}}, {}));
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], (rtmpconnectiontest::Status{"Client.Header.MustUnderstand", "error"}));
}

TEST_F(RemotingDeliveryTest, APlainCallTakesNoMoreArgumentsThanItsValueCarries)
{
    ScriptObject* nc = remotingConnection();
    ScriptObject* made = recorder({"greet"}, "nc");
    nc->setVariableByCString("greet", made->findVariableByCString("greet")->m_value.atom(), 0);
    // An ECMA array claiming four billion elements, holding two, padded
    // to 100 bytes.
    Bytes value{8};
    put32(value, 4000000000u);
    for (const char* key : {"0", "1"}) {
        remotingbytes::putName(value, key);
        const Bytes text = amfString(std::string("v") + key);
        value.insert(value.end(), text.begin(), text.end());
    }
    remotingbytes::putName(value, std::string(100 - value.size() - 5, 'p'));
    value.insert(value.end(), {0x05, 0, 0, 9});
    ASSERT_GE(value.size(), 100u);
    const double start = testsupport::threadCpuSeconds();
    parse(nc, response(0, {}, {{"greet", value}}));
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 0.01 * testsupport::kSanitizerSlowdown);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("nc.greet(v0,v1", 0), 0u) << calls[0];
}

TEST_F(RemotingDeliveryTest, ThePacketOfACollectedRequestObjectLeavesItsConnection)
{
    ScriptObject* nc = remotingConnection();
    NetConnection* connection = connectionOf(nc);
    call(nc, NetConnection::kCall, {str("m"), ScriptAtom::null()});
    frame();
    ASSERT_EQ(queue.requests.size(), 1u);
    FAPPacket* sent = queue.requests[0].packet;
    ASSERT_TRUE(isObjectStillRegistered(connection, sent));
    // The answer comes; the open packet stays until its object goes.
    const Bytes answer = response(0, {}, {{"/onResult", amfString("a")}});
    EXPECT_TRUE(feedRemotingPacket(connection, sent, answer.data(), static_cast<uint32_t>(answer.size())));
    EXPECT_FALSE(finishRemotingPacket(connection, sent));
    EXPECT_TRUE(isObjectStillRegistered(connection, sent));
    queue.requests.clear();
    collect();
    EXPECT_FALSE(isObjectStillRegistered(connection, sent));
    // The connection's newest packet still takes calls.
    ASSERT_NE(connection->remotingPackets, nullptr);
    call(nc, NetConnection::kCall, {str("m"), ScriptAtom::null()});
    EXPECT_EQ(connection->remotingPackets->callCount(), 1);
}

TEST_F(RemotingDeliveryTest, RefusedAndFailedRequests)
{
    ScriptObject* nc = remotingConnection();
    NetConnection* connection = connectionOf(nc);
    FAPPacket* packet = connection->remotingPackets;
    // Refused by the queue: nothing in flight, no object, no new packet.
    queue.accept = false;
    call(nc, NetConnection::kCall, {str("m"), ScriptAtom::null()});
    frame();
    EXPECT_EQ(packet->requestsInFlight, 0);
    EXPECT_EQ(packet->requestObject(), nullptr);
    EXPECT_EQ(connection->remotingPackets, packet);
    // A failed transfer tells the connection's object and counts its
    // request off; a closed packet with nothing left in flight goes.
    queue.accept = true;
    call(nc, NetConnection::kCall, {str("m"), ScriptAtom::null()});
    frame();
    EXPECT_EQ(packet->requestsInFlight, 1);
    packet->closed = true;
    EXPECT_TRUE(failRemotingPacket(connection, packet, "NetConnection.Call.Failed", "HTTP: Status 500",
                                   "http://127.0.0.1/gateway"));
    EXPECT_FALSE(isObjectStillRegistered(connection, packet));
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], (rtmpconnectiontest::Status{"NetConnection.Call.Failed", "error"}));
}

}  // namespace
}  // namespace rtmpremotingdeliverytest
