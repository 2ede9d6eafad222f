// A classic movie's remoting connection on the headless core player
// against a gateway on loopback HTTP: "new NetConnection()", "connect" to
// "http://127.0.0.1:PORT/gateway", "addHeader" and two "call"s with
// responders in one frame travel as one POST ("application/x-amf", response
// URIs "/1" and "/2", the header), each answer (written with the classic
// AMF0 writer) reaches its own responder's "onResult", the header goes with
// every later packet, a call in flight when the connection closes still
// reaches its responder, a gateway that answers 500 is heard as
// "NetConnection.Call.Failed" and one the sandbox refuses as
// "NetConnection.Call.Prohibited" on the connection's "onStatus".
#include "tests/player/core/ClassicNativesMovie.h"
#include "tests/player/core/classic/ClassicLoopbackLoads.h"

#include "player/classic/serialize/WKScriptVariableParser.h"
#include "tests/net/rtmp/RemotingBytes.h"
#include "tests/support/net/LoopbackHttpServer.h"

#include "net/rtmp/FAPPacket.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/ResponseObject.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace rtmpremotingmovietest {
namespace {

using remotingbytes::Body;
using remotingbytes::Bytes;

// What the gateway read of one request: header names and the calls'
// targets and response URIs, in order.
struct GatewayRequest {
    std::string contentType;
    std::vector<std::string> headers;
    std::vector<std::pair<std::string, std::string>> calls;
};

// The gateway's reading of a request body; false when it does not hold
// together.
bool readRequest(const std::string& body, GatewayRequest* out)
{
    remotingbytes::SentRequest sent;
    const bool whole = remotingbytes::readRequest(body, &sent);
    out->headers = sent.headers;
    for (const remotingbytes::SentCall& call : sent.calls)
        out->calls.emplace_back(call.target, call.response);
    return whole;
}

class RemotingMovieTest : public ClassicLoopbackLoads<ClassicNativesMovieTest> {
protected:
    void SetUp() override
    {
        ClassicLoopbackLoads::SetUp();
        ASSERT_TRUE(server.isListening());
        // The movie comes from the gateway's own host and port.
        content = player->securityContextTable().contextForUrl(server.url("/dir/m.swf").c_str(), version());
        // The gateway answers every call by its response URI with the
        // value written for it beforehand (the player's writer is not used
        // on the server's thread).
        server.setHandler([this](const LoopbackHttpServer::Received& request, LoopbackHttpServer::Response* out) {
            GatewayRequest read;
            read.contentType = request.header("Content-Type");
            const bool whole = readRequest(request.body, &read);
            std::unique_lock<std::mutex> hold(lock);
            seen.push_back(read);
            // A held gateway answers once the test lets it (at most 10 s).
            released.wait_for(hold, std::chrono::seconds(10), [this] { return !holdAnswers; });
            if (request.path == "/broken" || !whole) {
                out->status = 500;
                out->body = "no";
                return true;
            }
            std::vector<Body> bodies;
            for (const auto& call : read.calls)
                bodies.push_back({call.second + "/onResult", answers[call.first]});
            const Bytes bytes = remotingbytes::response(0, {}, bodies);
            out->headers = {"Content-Type: application/x-amf"};
            out->body.assign(bytes.begin(), bytes.end());
            return true;
        });
    }
    // The classic AMF0 form of a value.
    Bytes amf(ScriptAtom value)
    {
        WKScriptVariableParser writer(player.get(), false);
        RCScriptAtom held;
        held = value;
        writer.serializeAtomAndReset(&held, false);
        return Bytes(writer.buffer(), writer.buffer() + writer.length());
    }
    // nc = new NetConnection(); nc.onStatus traces "code|description".
    ScriptObject* newConnection()
    {
        ScriptObject* nc = construct(get(global, "NetConnection"), {}).toScriptObject();
        EXPECT_NE(nc, nullptr);
        if (!nc)
            return newObject();
        nc->setSecurityContext(content);
        set(nc, "onStatus", ScriptAtom::object(function([this](NativeCallInfo& c) {
                ScriptObject* info = c.argc ? c.argv[0].toScriptObject() : nullptr;
                statuses.push_back(info ? text(get(info, "code")) + "|" + text(get(info, "description")) : "?");
                return ScriptAtom::undefined();
            })));
        return nc;
    }
    // A responder whose "onResult" records "label:value".
    ScriptObject* responder(const std::string& label)
    {
        ScriptObject* r = newObject();
        r->setSecurityContext(content);
        set(r, "onResult", ScriptAtom::object(function([this, label](NativeCallInfo& c) {
                results.push_back(label + ":" + (c.argc ? text(c.argv[0]) : "?"));
                return ScriptAtom::undefined();
            })));
        return r;
    }
    size_t seenCount()
    {
        std::lock_guard<std::mutex> hold(lock);
        return seen.size();
    }

    LoopbackHttpServer server;
    SecurityContext* content = nullptr;
    std::mutex lock;
    std::map<std::string, Bytes> answers;
    std::vector<GatewayRequest> seen;
    bool holdAnswers = false;
    std::condition_variable released;
    std::vector<std::string> results;
    std::vector<std::string> statuses;
};

TEST_F(RemotingMovieTest, CallsOfAFrameTravelAsOnePostAndEachAnswerFindsItsResponder)
{
    answers["svc.echo"] = amf(str("echo:a"));
    answers["svc.twice"] = amf(ScriptAtom::integer(42));
    answers["svc.later"] = amf(str("later"));
    ScriptObject* nc = newConnection();
    EXPECT_EQ(invoke(nc, "connect", {str(server.url("/gateway").c_str())}), ScriptAtom::boolean(true));
    invoke(nc, "addHeader", {str("Token"), ScriptAtom::boolean(false), str("t1")});
    invoke(nc, "call", {str("svc.echo"), ScriptAtom::object(responder("first")), str("a")});
    invoke(nc, "call", {str("svc.twice"), ScriptAtom::object(responder("second")), ScriptAtom::integer(21)});
    ASSERT_TRUE(drive([&] { return results.size() == 2; }, true)) << seenCount();
    EXPECT_EQ(results, (std::vector<std::string>{"first:echo:a", "second:42"}));
    {
        std::lock_guard<std::mutex> hold(lock);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].contentType, "application/x-amf");
        EXPECT_EQ(seen[0].headers, std::vector<std::string>{"Token"});
        EXPECT_EQ(seen[0].calls, (std::vector<std::pair<std::string, std::string>>{{"svc.echo", "/1"},
                                                                                   {"svc.twice", "/2"}}));
    }
    const std::vector<LoopbackHttpServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].path, "/gateway");

    // A later frame's call goes in a packet of its own, with the header.
    invoke(nc, "call", {str("svc.later"), ScriptAtom::object(responder("third"))});
    ASSERT_TRUE(drive([&] { return results.size() == 3; }, true));
    EXPECT_EQ(results.back(), "third:later");
    {
        std::lock_guard<std::mutex> hold(lock);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].headers, std::vector<std::string>{"Token"});
        EXPECT_EQ(seen[1].calls, (std::vector<std::pair<std::string, std::string>>{{"svc.later", "/3"}}));
    }
    EXPECT_TRUE(statuses.empty()) << statuses[0];
    invoke(nc, "close", {});
}

TEST_F(RemotingMovieTest, AConnectionClosedWhileACallTravelsStillHearsItsAnswer)
{
    answers["svc.echo"] = amf(str("late"));
    ScriptObject* nc = newConnection();
    invoke(nc, "connect", {str(server.url("/gateway").c_str())});
    NetConnection* connection = NetConnection::ofScriptObject(nc);
    ASSERT_NE(connection, nullptr);
    {
        std::lock_guard<std::mutex> hold(lock);
        holdAnswers = true;
    }
    invoke(nc, "call", {str("svc.echo"), ScriptAtom::object(responder("first"))});
    FAPPacket* sent = connection->remotingPackets;
    // The request has reached the gateway, which holds its answer.
    ASSERT_TRUE(drive([&] { return seenCount() == 1; }, true));
    invoke(nc, "close", {});
    EXPECT_TRUE(isObjectStillRegistered(connection, sent));
    EXPECT_TRUE(sent->closed);
    {
        std::lock_guard<std::mutex> hold(lock);
        holdAnswers = false;
    }
    released.notify_all();
    ASSERT_TRUE(drive([&] { return !results.empty(); }, true));
    EXPECT_EQ(results, std::vector<std::string>{"first:late"});
    // Its last answer parsed, the closed packet has gone.
    EXPECT_FALSE(isObjectStillRegistered(connection, sent));
    EXPECT_EQ(seenCount(), 1u);
}

TEST_F(RemotingMovieTest, AGatewayOfAnotherOriginWithoutAPolicyIsProhibited)
{
    // The movie comes from another host; the gateway serves no policy
    // file, so the sandbox refuses the request before it is sent.
    content = player->securityContextTable().contextForUrl("http://one.test/dir/m.swf", version());
    ScriptObject* nc = newConnection();
    invoke(nc, "connect", {str(server.url("/gateway").c_str())});
    invoke(nc, "call", {str("svc.echo"), ScriptAtom::object(responder("first"))});
    ASSERT_TRUE(drive([&] { return !statuses.empty(); }, true));
    EXPECT_EQ(statuses, std::vector<std::string>{"NetConnection.Call.Prohibited|"});
    EXPECT_TRUE(results.empty());
    for (const LoopbackHttpServer::Received& request : server.received())
        EXPECT_NE(request.method, "POST") << request.path;
    invoke(nc, "close", {});
}

TEST_F(RemotingMovieTest, AGatewayThatFailsIsHeardOnTheConnection)
{
    ScriptObject* nc = newConnection();
    EXPECT_EQ(invoke(nc, "connect", {str(server.url("/broken").c_str())}), ScriptAtom::boolean(true));
    invoke(nc, "call", {str("svc.echo"), ScriptAtom::object(responder("first")), str("a")});
    ASSERT_TRUE(drive([&] { return !statuses.empty(); }, true));
    EXPECT_EQ(statuses, std::vector<std::string>{"NetConnection.Call.Failed|HTTP: Status 500"});
    EXPECT_TRUE(results.empty());
    invoke(nc, "close", {});
}

}  // namespace
}  // namespace rtmpremotingmovietest
