// A script NetConnection and NetStream against a real server, over the
// player's own connection and stream cores and the transport's threads:
// nginx with its RTMP module on loopback, an application "vod" over a
// temporary folder where ffmpeg wrote a 10 s FLV at test time (skipped with
// a message when either is missing). Content's calls go through the
// compiled classes; the test plays the player's service pass until each
// answer arrives, every wait bounded in real time.
#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamObject.h"
#include "tests/api/net/AnswerFunction.h"
#include "tests/api/net/BridgeFixture.h"
#include "tests/net/rtmp/NginxTestServer.h"
#include "tests/support/net/HostRtmpSocket.h"

#include "media/streams/NetStream.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/core/CorePlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tolvane {
namespace netstream_server_test {

std::unique_ptr<RtmpSocket> hostSocket()
{
    return std::make_unique<testsupport::HostRtmpSocket>(testsupport::HostRtmpSocket::Options{});
}

class NetStreamServerTest : public BridgeFixture {
protected:
    void SetUp() override
    {
        RtmpPlayerServices::setSocketMaker(&hostSocket);
        BridgeFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (const char* missing = rtmptest::VodServer::missingTool())
            GTEST_SKIP() << missing;
        ASSERT_TRUE(vod.start()) << "no clip written or nginx not listening";
        // The player's own cores answer both native groups.
        AvmBridgeObject::installCoreDispatcher(AvmBridgeObject::kNetConnectionNatives, nullptr);
        AvmBridgeObject::installCoreDispatcher(AvmBridgeObject::kNetStreamNatives, nullptr);
    }
    void TearDown() override
    {
        if (player)
            player->closeRtmpConnections();
        BridgeFixture::TearDown();
        RtmpPlayerServices::setSocketMaker(nullptr);
    }
    // Records "code" of each "netStatus" event of the object.
    void recordStatus(EventDispatcherObject* object, std::vector<std::string>* into)
    {
        listen(object, "netStatus", listener([this, into](EventObject* event) {
                   ScriptObject* info = atomToObject(toplevel->getPublicProperty(event, "info"));
                   into->push_back(valueText(toplevel->getPublicProperty(info, "code")));
               }));
    }
    static bool has(const std::vector<std::string>& codes, const char* code)
    {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }

    rtmptest::VodServer vod;
};

TEST_F(NetStreamServerTest, ContentConnectsMakesAStreamPlaysTheClipAndCloses)
{
    NetConnectionObject* nc = connection();
    ASSERT_NE(nc, nullptr);
    std::vector<std::string> connectionCodes;
    recordStatus(nc, &connectionCodes);
    const std::string uri = "rtmp://127.0.0.1:" + std::to_string(vod.server.port) + "/vod";
    Thrown thrown = run([&] { toplevel->callMethodWithSignature(nc, "connect", "s", uri.c_str()); });
    ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.id << " " << thrown.message;
    ASSERT_TRUE(serviceUntil([&] { return !connectionCodes.empty(); })) << "no answer to connect";
    ASSERT_EQ(connectionCodes, std::vector<std::string>{"NetConnection.Connect.Success"});
    ASSERT_NE(nc->connection(), nullptr) << "the bound core connection";

    // new NetStream(nc): one "createStream", whose answer reaches the
    // stream's onResult and becomes its server stream id.
    ::NetConnection* core = nc->connection();
    const int32_t callsBefore = core->nextTransactionId;
    ClassClosure* streamClass = toplevel->resolveClassById(NetStreamObject::kNetStreamClassIndex);
    NetStreamObject* ns = nullptr;
    thrown = run([&] {
        Atom argv[] = {streamClass->toAtom(), nc->toAtom()};
        ns = dynamic_cast<NetStreamObject*>(atomToObject(streamClass->construct(1, argv)));
    });
    ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.id << " " << thrown.message;
    ASSERT_NE(ns, nullptr);
    keep(ns);
    ::NetStream* stream = ns->coreStream();
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(serviceUntil([&] { return stream->streamId() != 0; })) << "no answer to createStream";
    EXPECT_EQ(stream->streamId(), 1u);
    EXPECT_EQ(core->nextTransactionId - callsBefore, 1) << "exactly one call: createStream";

    // A content call of its own reaches its Responder with the server's
    // answer (this server numbers every stream 1); addHeader does nothing
    // on an RTMP connection.
    std::vector<std::string> answers;
    AnswerFunction* result = function([&](Atom, const std::vector<Atom>& arguments) {
        answers.push_back(valueText(arguments.at(0)));
        return kUndefinedAtom;
    });
    thrown = run([&] {
        ClassClosure* responderClass = toplevel->getClassByNameInToplevel(str("zinth.net.Responder"));
        Atom argv[] = {responderClass->toAtom(), result->toAtom()};
        ScriptObject* responder = atomToObject(responderClass->construct(1, argv));
        toplevel->callMethodWithSignature(nc, "call", "sa", "createStream", responder->toAtom());
    });
    ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.id << " " << thrown.message;
    const int32_t callsWithHeader = core->nextTransactionId;
    thrown = run([&] { toplevel->callMethodWithSignature(nc, "addHeader", "s", "h"); });
    EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.id << " " << thrown.message;
    EXPECT_EQ(core->nextTransactionId, callsWithHeader) << "nothing sent for a header";
    EXPECT_TRUE(serviceUntil([&] { return !answers.empty(); })) << "no answer to the content's call";
    EXPECT_EQ(answers, std::vector<std::string>{"1"});

    // ns.play("clip"): the server's start reaches the stream's listener
    // and the clip's video arrives. The server answers a play of a file
    // with "NetStream.Play.Start" alone (its live module adds a second).
    std::vector<std::string> streamCodes;
    recordStatus(ns, &streamCodes);
    thrown = run([&] { toplevel->callMethodWithSignature(ns, "play", "s", "clip"); });
    ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.id << " " << thrown.message;
    EXPECT_TRUE(serviceUntil([&] {
        return has(streamCodes, "NetStream.Play.Start") && stream->statistics[::NetStream::kStatVideoMessages].sampleCount > 5;
    })) << "heard " << ::testing::PrintToString(streamCodes);
    ASSERT_FALSE(streamCodes.empty());
    for (const std::string& code : streamCodes)
        EXPECT_EQ(code, "NetStream.Play.Start");
    EXPECT_GT(stream->statistics[::NetStream::kStatAllBytes].totalBytes, 0u);

    // Closing the connection reports its end once.
    thrown = run([&] {
        toplevel->callMethodWithSignature(ns, "close", "");
        toplevel->callMethodWithSignature(nc, "close", "");
    });
    ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.id << " " << thrown.message;
    EXPECT_TRUE(serviceUntil([&] { return has(connectionCodes, "NetConnection.Connect.Closed"); }));
    EXPECT_EQ(std::count(connectionCodes.begin(), connectionCodes.end(), "NetConnection.Connect.Closed"), 1);
    run([&] { EXPECT_FALSE(nc->get_connected()); });
}

}  // namespace netstream_server_test
}  // namespace tolvane
