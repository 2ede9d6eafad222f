// A movie of compiled script calls a remoting gateway on loopback HTTP, the
// way application content does: its document class connects a
// NetConnection of objectEncoding 3 to the gateway of its own site, adds a
// header and sends two calls with one Responder in its first frame; the
// gateway (a handler of the loopback server) echoes the first call's
// argument back as it received it, refuses the second with an error status
// and adds a header for the client. The echoed object graph (shared and
// self references included) reaches the Responder's result function, the
// refusal its status function, the header the client's method, and a
// second connection whose gateway answers 500 hears
// "NetConnection.Call.Failed" as "netStatus".
#include "tests/support/coreplayer/BlockMovieTest.h"

#include "remotingclient.ids.h"

#include "tests/api/net/remotingmovie/RemotingMovieHook.h"
#include "tests/net/rtmp/RemotingBytes.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "host/runloop/RunLoop.h"
#include "player/core/loading/PlatformStreamTransport.h"
#include "player/foundation/platform/ASyncManager.h"
#include "vm/abc/AbcLoader.h"
#include "vm/objects/ScriptObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace script_remoting_movie_test {

namespace hook = tolvane::aot::remotingclient;
using remotingbytes::Body;
using remotingbytes::Bytes;

// A version 10 movie of ActionScript 3 whose document class is the block's.
std::vector<uint8_t> remotingMovie()
{
    const std::vector<uint8_t> stub = coreplayer_test::fileBytes(ZINTH_REMOTINGCLIENT_STUB);
    EXPECT_EQ(stub.size(), tolvane::AbcLoader::kStubBytes);
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(30 << 8);
    b.add(swftest::fileAttributes());
    b.add(swftest::doAbc2(0, "remotingclient", stub));
    const swftest::AssetEntry entries[] = {{0, "RemotingClient"}};
    b.add(swftest::symbolClass(entries));
    for (int i = 0; i < 4; ++i)
        b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// What the gateway read of one request.
struct GatewayRequest {
    std::string path;
    std::string contentType;
    remotingbytes::SentRequest sent;
    // "target response" of each call.
    std::vector<std::string> calls;
};

// {level: "error", code: "Gateway.Refused"} in AMF0.
Bytes refusal()
{
    Bytes out = {0x03};
    auto pair = [&](const std::string& key, const std::string& text) {
        remotingbytes::putName(out, key);
        const Bytes value = remotingbytes::amfString(text);
        out.insert(out.end(), value.begin(), value.end());
    };
    pair("level", "error");
    pair("code", "Gateway.Refused");
    out.insert(out.end(), {0x00, 0x00, 0x09});
    return out;
}

class ScriptRemotingMovieTest : public coreplayer_test::BlockMovieTest {
protected:
    ScriptRemotingMovieTest() : BlockMovieTest(&tolvane::aot::remotingclient::kAbcInfo) {}
    void SetUp() override
    {
        BlockMovieTest::SetUp();
        ASSERT_NE(core, nullptr);
        ASSERT_TRUE(server.isListening());
        m_connectionsRoot = std::make_unique<Krgc::GCRoot>(gc, hook::connections, sizeof hook::connections);
        hook::observed.clear();
        // The gateway echoes "svc.echo" calls' first argument as it came,
        // refuses every other call with an error status and sends the
        // client a header; any other path answers 500. A held gateway
        // answers only once the test lets it (at most 10 s).
        server.setHandler([this](const LoopbackHttpServer::Received& request, LoopbackHttpServer::Response* out) {
            GatewayRequest read;
            read.path = request.path;
            read.contentType = request.header("Content-Type");
            const bool whole = remotingbytes::readRequest(request.body, &read.sent);
            for (const remotingbytes::SentCall& call : read.sent.calls)
                read.calls.push_back(call.target + " " + call.response);
            {
                std::unique_lock<std::mutex> hold(lock);
                seen.push_back(read);
                if (request.path == "/gateway")
                    released.wait_for(hold, std::chrono::seconds(10), [this] { return !holdGateway; });
            }
            if (request.path != "/gateway" || !whole) {
                out->status = 500;
                out->body = "no";
                return true;
            }
            std::vector<Body> bodies;
            for (const remotingbytes::SentCall& call : read.sent.calls) {
                if (call.target == "svc.echo")
                    bodies.push_back({call.response + "/onResult", remotingbytes::firstArgument(call.body)});
                else
                    bodies.push_back({call.response + "/onStatus", refusal()});
            }
            const Bytes bytes = remotingbytes::response(
                read.sent.version, {{"serverNote", false, remotingbytes::amfString("hello")}}, bodies);
            out->headers = {"Content-Type: application/x-amf"};
            out->body.assign(bytes.begin(), bytes.end());
            return true;
        });
        // The product's transfers over HTTP, driven as the shell's run loop
        // drives them.
        player->setStreamTransport(&transport);
        hook::gatewayUrl = server.url("/gateway");
        hook::brokenGatewayUrl = server.url("/broken");
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            holdGateway = false;
        }
        released.notify_all();
        if (player) {
            // The finished transfers go before the transport does.
            static_cast<CorePlayer&>(*player).processLoadResults(true);
            host::RunLoop::main().runOneTurn(2 * host::kNanosecondsPerMillisecond);
            player->asyncManager()->deleteFinishedClients(player.get());
            player->setStreamTransport(nullptr);
        }
        hook::observed.clear();
        hook::gatewayUrl.clear();
        hook::brokenGatewayUrl.clear();
        hook::idleTimeoutMs = 0;
        for (tolvane::ScriptObject*& connection : hook::connections) {
            if (connection)
                connection->decrementRef();
            connection = nullptr;
        }
        m_connectionsRoot.reset();
        BlockMovieTest::TearDown();
    }

    // Loads the movie from the gateway's site and plays it, with the run
    // loop and the transfers turning, until the code observed that many
    // lines (false after 30 s).
    bool playUntilObserved(size_t lines)
    {
        const std::vector<uint8_t> file = remotingMovie();
        ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file, server.url("/remoting.swf").c_str());
        if (!movie)
            return false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (hook::observed.size() < lines) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            coreplayer_test::tickOneFrame(player.get(), clock);
            host::RunLoop::main().runOneTurn(2 * host::kNanosecondsPerMillisecond);
            player->asyncManager()->pump(ASyncManager::kServicePumpBudgetMs);
            static_cast<CorePlayer&>(*player).processLoadResults(false);
        }
        return true;
    }
    static std::string observedLines()
    {
        std::string lines;
        for (const std::string& line : hook::observed)
            lines += line + "\n";
        return lines;
    }

    LoopbackHttpServer server;
    coreplayer::PlatformStreamTransport transport;
    std::mutex lock;
    std::condition_variable released;
    bool holdGateway = false;
    std::vector<GatewayRequest> seen;

private:
    std::unique_ptr<Krgc::GCRoot> m_connectionsRoot;
};

TEST_F(ScriptRemotingMovieTest, ContentCallsALoopbackGatewayAndItsResponderGetsTheEchoedGraph)
{
    // "calls sent", then the two answered calls, the note and the failure.
    ASSERT_TRUE(playUntilObserved(5)) << trace->text << observedLines();
    ASSERT_EQ(hook::observed.front(), "calls sent") << trace->text;

    // The two connections' answers come back in either order; each
    // gateway answer in its own order (the header first).
    std::vector<std::string> answered(hook::observed.begin() + 1, hook::observed.end());
    const std::vector<std::string> fromGateway = {
        "note hello",
        "result name node when 3.5 self true shared true depth 2 list 3 true three",
        "fault Gateway.Refused",
    };
    std::vector<std::string> gatewayLines;
    std::copy_if(answered.begin(), answered.end(), std::back_inserter(gatewayLines),
                 [](const std::string& line) { return line.rfind("status ", 0) != 0; });
    EXPECT_EQ(gatewayLines, fromGateway) << trace->text;
    EXPECT_EQ(std::count(answered.begin(), answered.end(), "status NetConnection.Call.Failed HTTP: Status 500"), 1)
        << trace->text;
    EXPECT_EQ(answered.size(), 4u);

    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(seen.size(), 2u);
    const GatewayRequest& gateway = seen[0].path == "/gateway" ? seen[0] : seen[1];
    const GatewayRequest& broken = seen[0].path == "/gateway" ? seen[1] : seen[0];
    EXPECT_EQ(gateway.contentType, "application/x-amf");
    EXPECT_EQ(gateway.sent.version, 3) << "objectEncoding 3 sends version 3 packets";
    EXPECT_EQ(gateway.sent.headers, std::vector<std::string>{"Token"});
    EXPECT_EQ(gateway.calls, (std::vector<std::string>{"svc.echo /1", "svc.refuse /2"}));
    EXPECT_EQ(broken.path, "/broken");
    EXPECT_EQ(broken.calls, std::vector<std::string>{"svc.echo /1"});
}

// The connection's httpIdleTimeout bounds the wait for a gateway that
// keeps silent: the held gateway's calls fail once it has said nothing
// for that long, well before the gateway would answer (10 s); without a
// time-out set the same wait would be the platform's (a minute).
TEST_F(ScriptRemotingMovieTest, AGatewaySilentPastTheConnectionsIdleTimeOutFailsItsCalls)
{
    holdGateway = true;
    hook::idleTimeoutMs = 300;
    // An application of API 671 (its descriptor's version): transfers
    // take their idle time-out from API 668 on.
    core->setConfiguredApiVersion(671);
    const auto start = std::chrono::steady_clock::now();
    // "calls sent", the broken gateway's failure, the held one's.
    ASSERT_TRUE(playUntilObserved(3)) << trace->text << observedLines();
    const auto spent = std::chrono::steady_clock::now() - start;
    std::vector<std::string> answered(hook::observed.begin() + 1, hook::observed.end());
    std::sort(answered.begin(), answered.end());
    const std::vector<std::string> expected = {"status NetConnection.Call.Failed HTTP: Failed",
                                               "status NetConnection.Call.Failed HTTP: Status 500"};
    EXPECT_EQ(answered, expected) << trace->text;
    EXPECT_GE(spent, std::chrono::milliseconds(250));
    EXPECT_LT(spent, std::chrono::seconds(5));
}

}  // namespace script_remoting_movie_test
