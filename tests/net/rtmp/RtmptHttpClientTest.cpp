// The product's HTTP exchange of an RTMPT session against loopback
// servers: the request it writes; bodies framed by length, chunks (in any
// split) or the connection's end; interim heads; refusals of error
// statuses, broken chunk sizes and oversized heads; megabyte answers in a
// time bound; a close from another thread ending a read that waits on a
// stalled server and a post whose connect never completes; and an "rtmpt"
// connect through the real tunnel gateway with the player's own exchanges
// (what RtmpPlayerServices answers by default).
#include "net/rtmp/RtmptHttpClient.h"

#include "net/rtmp/RtmptSession.h"
#include "tests/net/rtmp/ConnectionFixture.h"
#include "tests/net/rtmp/ScriptedRtmpPeer.h"
#include "tests/support/net/FullBacklogListener.h"
#include "tests/support/net/LoopbackTlsServer.h"
#include "tests/support/net/RtmptGateway.h"
#include "tests/support/net/ScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace rtmpthttpclienttest {
namespace {

using Clock = std::chrono::steady_clock;

// Every body byte of the exchange, and whether the first read failed.
struct ReadBack {
    std::string body;
    bool firstReadFailed = false;
};

ReadBack readAll(RtmptHttpClient& client, int piece = 7)
{
    ReadBack out;
    std::vector<char> buffer(static_cast<size_t>(piece));
    for (bool first = true;; first = false) {
        const int n = client.read(buffer.data(), piece);
        if (n < 0) {
            out.firstReadFailed = first;
            return out;
        }
        out.body.append(buffer.data(), static_cast<size_t>(n));
    }
}

const char kPollingBody[] = {1};

bool postTo(RtmptHttpClient& client, const ScriptedHttpServer& server, const char* path = "/idle/s1/0")
{
    return client.post("127.0.0.1", path, server.port(), kPollingBody, 1, false, "application/x-fcs");
}

TEST(RtmptHttpClientTest, WritesThePostAndReadsEveryFramingOfTheAnswer)
{
    std::string manyChunks;
    for (char c : std::string("hello"))
        manyChunks += "1\r\n" + std::string(1, c) + "\r\n";
    manyChunks += "0\r\n\r\n";
    const std::string longHead = "HTTP/1.1 200 OK\r\nX-Long: " + std::string(70000, 'a') + "\r\n\r\nhello";
    struct Case {
        const char* what;
        ScriptedHttpServer::Answer answer;
        std::string body;
        bool endsAtOnce;
        int status;
    };
    const Case cases[] = {
        {"a length", {ScriptedHttpServer::response(200, {"Content-Type: application/x-fcs"}, "hello")}, "hello",
         false, 200},
        {"chunks, one byte a segment",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n", false, 1, 1},
         "hello", false, 200},
        {"a chunk extension and a trailer",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5;name=v\r\nhello\r\n0\r\nX-After: 1\r\n\r\n"},
         "hello", false, 200},
        {"one-byte chunks", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + manyChunks}, "hello", false,
         200},
        {"up to the end of the connection", {"HTTP/1.0 200 OK\r\n\r\nhello"}, "hello", false, 200},
        {"an interim head first",
         {"HTTP/1.1 100 Continue\r\n\r\n" + ScriptedHttpServer::response(200, {}, "hello")}, "hello", false, 200},
        {"an empty body", {ScriptedHttpServer::response(200, {}, "")}, "", true, 200},
        {"an error status", {ScriptedHttpServer::response(404, {}, "not here")}, "", true, 404},
        {"a chunk size that is no number", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello"}, "",
         true, 200},
        {"a chunk without its line end",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhello\r\n0\r\n\r\n"}, "he", false, 200},
        {"a length that is no number", {"HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello"}, "", true, 200},
        {"a head past 64 KiB", {longHead}, "", true, 0},
        {"no status line", {"hello\r\n\r\n"}, "", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedHttpServer server;
        ASSERT_TRUE(server.isListening());
        server.push(c.answer);
        RtmptHttpClient client;
        ASSERT_TRUE(postTo(client, server));
        const ReadBack got = readAll(client);
        EXPECT_EQ(got.body, c.body);
        EXPECT_EQ(got.firstReadFailed, c.endsAtOnce);
        EXPECT_EQ(client.status(), c.status);
        EXPECT_EQ(client.read(nullptr, 0), -1);
        if (std::string(c.what) == "a length") {
            EXPECT_NE(std::string(client.responseHeaderText()).find("Content-Type: application/x-fcs\r\n"),
                      std::string::npos);
        }
        const std::vector<std::string> requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], "POST /idle/s1/0 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                   "\r\nContent-Type: application/x-fcs\r\nContent-Length: 1\r\n\r\n" +
                                   std::string(1, '\1'));
    }
}

// Megabytes in a time bound and in little memory: a body of a million
// one-byte chunks, a megabyte by length, and a head that never ends
// (refused at its bound).
TEST(RtmptHttpClientTest, MegabyteAnswersEndWithinTheirBound)
{
    std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    chunked.reserve(chunked.size() + 6'000'010);
    for (int i = 0; i < 1'000'000; ++i)
        chunked += "1\r\nx\r\n";
    chunked += "0\r\n\r\n";
    struct Case {
        const char* what;
        std::string answer;
        size_t bodyBytes;
    };
    const Case cases[] = {
        {"a million chunks", chunked, 1'000'000},
        {"a megabyte by length", ScriptedHttpServer::response(200, {}, std::string(1 << 20, 'y')), 1u << 20},
        {"an endless head", "HTTP/1.1 200 OK\r\nX: " + std::string(4 << 20, 'z'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedHttpServer server;
        server.push(c.answer);
        RtmptHttpClient client;
        ASSERT_TRUE(postTo(client, server));
        const auto start = Clock::now();
        const ReadBack got = readAll(client, 64 * 1024);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(got.body.size(), c.bodyBytes);
        EXPECT_EQ(got.body.find_first_not_of(c.bodyBytes == 1'000'000 ? 'x' : 'y'), std::string::npos);
        // What was taken is let go as the body goes by (the head bound and
        // two receives at the most).
        EXPECT_LE(client.largestInput(), RtmptHttpClient::kMaxHeadBytes + 32 * 1024);
        client.close();
    }
}

// A close from another thread: a read that waits on a stalled server ends,
// and so does the first post of an exchange whose connect gets no answer.
// Whether close comes before or while the call waits, the call fails, well
// before the connect's bound (10 s) and the idle bound (60 s); a post after
// an exchange that was closed starts a new one.
TEST(RtmptHttpClientTest, ACloseFromAnotherThreadEndsAWaitingReadOrPost)
{
    ScriptedHttpServer server;
    server.push({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhel", true, 0, 0});
    RtmptHttpClient reading;
    ASSERT_TRUE(postTo(reading, server));
    char first[3];
    ASSERT_EQ(reading.read(first, 3), 3);
    std::future<int> waiting = std::async(std::launch::async, [&] {
        char byte;
        return reading.read(&byte, 1);
    });
    reading.close();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), -1);
    EXPECT_EQ(reading.read(first, 1), -1) << "a closed exchange stays closed";
    // A post after close is a new exchange.
    server.push(ScriptedHttpServer::response(200, {}, "again"));
    ASSERT_TRUE(postTo(reading, server));
    EXPECT_EQ(readAll(reading).body, "again");

    FullBacklogListener full;
    if (!full.isFull())
        GTEST_SKIP() << "the listener's queue could not be filled";
    RtmptHttpClient connecting;
    std::future<bool> posting = std::async(std::launch::async, [&] {
        return connecting.post("127.0.0.1", "/open/1", full.port(), kPollingBody, 1, false, nullptr);
    });
    connecting.close();
    ASSERT_EQ(posting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(posting.get());
}

// "https" exchanges (rtmpts): the answer read through TLS from a server
// whose certificate the trusted CA signed; the system's store, which does
// not know the test CA, refuses the same server, and so does a trust whose
// file cannot be read.
TEST(RtmptHttpClientTest, SecureExchangesCheckTheServerAgainstTheTrust)
{
    TestCertificateAuthority authority;
    ASSERT_TRUE(authority.isValid());
    TemporaryFolder folder;
    const std::string caFile = folder.write("ca.pem", authority.certificatePem());
    LoopbackTlsServer::Options options;
    options.certificate = authority.issue({"localhost"}, {"127.0.0.1"});
    options.mode = LoopbackTlsServer::Mode::kHttp;
    options.httpAnswer = ScriptedHttpServer::response(200, {}, "over tls");
    LoopbackTlsServer server(options);
    ASSERT_TRUE(server.isListening());
    struct Case {
        const char* what;
        std::string caFile;
        bool posted;
    };
    const Case cases[] = {
        {"the test CA trusted", caFile, true},
        {"the system's store", "", false},
        {"a trust file that is not there", folder.path() + "/missing.pem", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RtmptHttpClient client;
        client.setTrust(host::TlsTrust{c.caFile});
        const bool posted = client.post("127.0.0.1", "/open/1", server.port(), kPollingBody, 1, true, nullptr);
        EXPECT_EQ(posted, c.posted);
        if (posted) {
            EXPECT_EQ(readAll(client).body, "over tls");
        }
    }
}

// The connection tunnelled in HTTP with the player's own exchanges: the
// player answers RtmpPlayerServices' default request (this client), the
// session opens through the gateway, the server's message arrives, and the
// gateway going away closes the transport.
class RtmptProductRequestTest : public rtmpconnectiontest::ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        ASSERT_TRUE(peer.listening());
        FakeRtmpPlayer* player = rtmp.get();
        rtmp->rtmptRequestMaker = [player] { return player->RtmpPlayerServices::createRtmptRequest(); };
    }
    void TearDown() override
    {
        delete connection;
        connection = nullptr;
        peer.dropClient();
        rtmp->reapClosing();
        ConnectionFixture::TearDown();
    }

    rtmptest::ScriptedRtmpPeer peer;
    NetConnection* connection = nullptr;
};

TEST_F(RtmptProductRequestTest, AnRtmptConnectionRunsOnThePlayersOwnHttpExchanges)
{
    ASSERT_NE(dynamic_cast<RtmptHttpClient*>(rtmp->RtmpPlayerServices::createRtmptRequest().get()), nullptr);
    RtmptGateway gateway(peer.port(), 2);
    ASSERT_TRUE(gateway.isListening());
    connection = new NetConnection(rtmp.get());
    NetConnection::addToPlayer(connection);
    NetConnectionIO* io = connection->io;
    io->startConnect("127.0.0.1", gateway.port(), NetConnection::kProtocolRtmpt);
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(peer.handshake());
    EXPECT_EQ(io->tunnelMode(), NetConnectionIO::kTunnelHttp);
    EXPECT_STREQ(io->protocolName(), "rtmpt");
    EXPECT_EQ(io->rtmptSession()->pipeliningLimit(), 2);

    rtmptest::ChunkBytes message;
    message.message(3, 0, 18, 0, 4, 128, 0x5A);
    ASSERT_TRUE(peer.send(message.bytes));
    WKMessage* seen = nullptr;
    ASSERT_TRUE(rtmpconnectiontest::eventually(
        [&] { return (seen = connection->controlChannel.takeIncoming(18)) != nullptr; }));
    EXPECT_EQ(seen->data()[0], 0x5A);
    deleteMessage(seen);
    const std::vector<std::string> paths = gateway.paths();
    ASSERT_GE(paths.size(), 3u);
    EXPECT_EQ(paths[0], "/kcs/ident2");
    EXPECT_EQ(paths[1], "/open/1");

    gateway.stop();
    EXPECT_TRUE(rtmpconnectiontest::eventually([&] { return io->closed(); }));
    EXPECT_TRUE(awaitThreadsFinished(io));
}

}  // namespace
}  // namespace rtmpthttpclienttest
