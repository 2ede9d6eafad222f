// The transport tunnelled in HTTP for real: an "rtmpt" connect over the
// host's HTTP streams to a gateway on loopback that relays to a scripted
// RTMP server, the handshake and messages both ways through POSTs, the
// polling byte following the gateway's backlog, and the end of the
// connection when the gateway goes away.
#include "tests/net/rtmp/ConnectionFixture.h"

#include "net/rtmp/RtmptSession.h"
#include "tests/net/rtmp/ScriptedRtmpPeer.h"
#include "tests/support/net/RtmptGateway.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace rtmpttransporttest {
namespace {

using rtmpconnectiontest::eventually;

class RtmptTransportTest : public rtmpconnectiontest::ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        ASSERT_TRUE(peer.listening());
        rtmp->httpRequests = true;
    }
    void TearDown() override
    {
        delete connection;
        connection = nullptr;
        peer.dropClient();
        rtmp->reapClosing();
        ConnectionFixture::TearDown();
    }

    void connectThrough(RtmptGateway& gateway)
    {
        connection = new NetConnection(rtmp.get());
        NetConnection::addToPlayer(connection);
        io = connection->io;
        io->startConnect("127.0.0.1", gateway.port(), NetConnection::kProtocolRtmpt);
        ASSERT_TRUE(peer.accept());
        ASSERT_TRUE(peer.handshake());
    }
    // A message from the server through the gateway reaches the
    // connection's channel.
    void expectMessageFromServer(uint8_t marker)
    {
        rtmptest::ChunkBytes message;
        message.message(3, 0, 18, 0, 4, 128, marker);
        ASSERT_TRUE(peer.send(message.bytes));
        WKMessage* seen = nullptr;
        ASSERT_TRUE(eventually([&] { return (seen = connection->controlChannel.takeIncoming(18)) != nullptr; }));
        EXPECT_EQ(seen->data()[0], marker);
        deleteMessage(seen);
    }

    rtmptest::ScriptedRtmpPeer peer;
    NetConnection* connection = nullptr;
    NetConnectionIO* io = nullptr;
};

TEST_F(RtmptTransportTest, ASessionCarriesTheConnectionBothWays)
{
    RtmptGateway gateway(peer.port(), 4);
    ASSERT_TRUE(gateway.isListening());
    connectThrough(gateway);
    EXPECT_EQ(io->tunnelMode(), NetConnectionIO::kTunnelHttp);
    EXPECT_STREQ(io->protocolName(), "rtmpt");
    EXPECT_EQ(io->rtmptSession()->pipeliningLimit(), 4);
    expectMessageFromServer(0x5A);
    // The client's answer to a ping reaches the server.
    rtmptest::ChunkBytes ping;
    ping.basic(0, 2);
    ping.header0(0, 6, 4, 0);
    ping.u8(0), ping.u8(6), ping.be32(0x01020304u);
    ASSERT_TRUE(peer.send(ping.bytes));
    const std::vector<uint8_t> pong = peer.nextUserControl();
    ASSERT_EQ(pong.size(), 6u);
    EXPECT_EQ((pong[0] << 8) | pong[1], 7);
    EXPECT_EQ(pong[5], 4);
    // While the server stays silent the idle polls space out: the polling
    // byte climbs from 1 to 33.
    ASSERT_TRUE(eventually(
        [&] {
            const std::vector<uint8_t> bytes = gateway.pollingBytes();
            return std::find(bytes.begin(), bytes.end(), 33) != bytes.end();
        },
        20));
    // The server speaks again: the answer that carries its bytes has the
    // polling byte 1 (the polls after it may climb again).
    const size_t climbed = gateway.pollingBytes().size();
    expectMessageFromServer(0x3C);
    const std::vector<uint8_t> after = gateway.pollingBytes();
    EXPECT_NE(std::find(after.begin() + static_cast<std::ptrdiff_t>(climbed), after.end(), 1), after.end());
    // Every request after the opening carries the session id and the next
    // sequence number.
    const std::vector<std::string> paths = gateway.paths();
    ASSERT_GE(paths.size(), 3u);
    EXPECT_EQ(paths[0], "/kcs/ident2");
    EXPECT_EQ(paths[1], "/open/1");
    int sends = 0;
    for (size_t k = 2; k < paths.size(); ++k) {
        const std::string sequence = "/gw1/" + std::to_string(k - 2);
        const bool send = paths[k] == "/send" + sequence;
        EXPECT_TRUE(send || paths[k] == "/idle" + sequence) << paths[k];
        sends += send ? 1 : 0;
    }
    EXPECT_GE(sends, 2) << "the handshake and the ping's answer went as sends";
}

TEST_F(RtmptTransportTest, TheGatewayGoingAwayClosesTheConnection)
{
    RtmptGateway gateway(peer.port());
    connectThrough(gateway);
    expectMessageFromServer(0x11);
    gateway.stop();
    // The next poll fails, and with it the transport.
    EXPECT_TRUE(eventually([&] { return io->closed(); }));
    EXPECT_TRUE(awaitThreadsFinished(io));
}

}  // namespace
}  // namespace rtmpttransporttest

namespace rtmpttransporttest {
namespace {

TEST_F(RtmptTransportTest, ClosingWhileTheGatewayHoldsAnAnswerEndsBothThreads)
{
    RtmptGateway gateway(peer.port(), 4);
    connectThrough(gateway);
    expectMessageFromServer(0x21);
    // The next poll's answer is held; the receive thread waits inside it.
    gateway.holdAnswers(true);
    ASSERT_TRUE(eventually([&] { return gateway.heldAnswers() > 0; }));
    const auto start = std::chrono::steady_clock::now();
    io->close(true);
    EXPECT_TRUE(awaitThreadsFinished(io, 5));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << "the close waited for the gateway";
    EXPECT_FALSE(io->rtmptSession()->hasSession());
    gateway.holdAnswers(false);
}

}  // namespace
}  // namespace rtmpttransporttest
