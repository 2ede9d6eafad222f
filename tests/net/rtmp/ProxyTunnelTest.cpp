// The CONNECT tunnel through the system's HTTP proxy: the request as it
// goes out, the answers that open it or fail it (and the status code a 401
// leaves), answer heads longer than the first read, which must not reach
// the handshake, the bound on an answer head, and random answers.
#include "tests/net/rtmp/ConnectionFixture.h"

#include "platform/sockets/ProxyServer.h"
#include "tests/net/rtmp/NginxTestServer.h"
#include "tests/net/rtmp/ScriptedProxy.h"

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace rtmpproxytunneltest {
namespace {

using rtmptest::ScriptedProxy;

// The environment's settings without a change source.
class TestProxySettings final : public OSXProxy {
public:
    void release() override {}
    void releaseChangeSource() override {}
    int createChangeSource(ProxyChangeCallback, void**, void**) override { return -1; }
};

class ProxyTunnelTest : public rtmpconnectiontest::ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        ASSERT_TRUE(proxy.listening());
        rtmp->socketOptions.refuse = false;
        const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
        // The settings as the environment of a machine with this proxy
        // gives them.
        setProxySettings(proxySettingsFromEnvironment([&](const char* name) -> const char* {
            return strcmp(name, "http_proxy") == 0 ? address.c_str() : nullptr;
        }));
        rtmp->proxyServer = &settings;
        connection = new NetConnection(rtmp.get());
        io = connection->io;
    }
    void TearDown() override
    {
        delete connection;
        rtmp->reapClosing();
        ConnectionFixture::TearDown();
    }

    // The tunnel asked on a thread of its own while the proxy answers on
    // the test's thread; the request head goes to *request. With
    // endAnswer the proxy then ends its sending side, so that a client
    // waiting for more of the head sees the end.
    bool openThrough(const std::vector<std::string>& answer, std::string* request, bool endAnswer = true)
    {
        bool opened = false;
        std::thread client([&] { opened = io->openProxyTunnel("server", 1935, false); });
        if (proxy.accept()) {
            *request = proxy.readRequestHead();
            proxy.answer(answer);
            if (endAnswer)
                proxy.endSending();
        }
        client.join();
        return opened;
    }

    std::vector<std::string> statusCodes()
    {
        std::vector<std::string> out;
        rtmpwire::SectionScope hold(connection->statusCodesLock);
        for (NetConnectionStatusCode* node = connection->statusCodes; node; node = node->next)
            out.emplace_back(node->code.buffer());
        return out;
    }

    ScriptedProxy proxy;
    TestProxySettings settings;
    NetConnection* connection = nullptr;
    NetConnectionIO* io = nullptr;
};

std::string headerLines(size_t bytes)
{
    std::string lines;
    for (int k = 0; lines.size() < bytes; ++k)
        lines += "X-Pad-" + std::to_string(k) + ": " + std::string(40, 'a' + k % 26) + "\r\n";
    return lines;
}

TEST_F(ProxyTunnelTest, AnswersOpenOrFailTheTunnel)
{
    const std::string pad = headerLines(600);
    struct Row {
        const char* name;
        std::vector<std::string> answer;
        bool opens;
        std::vector<std::string> codes;
    };
    const std::vector<Row> rows = {
        {"HTTP/1.0 status line", {"HTTP/1.0 200 Connection established\r\n\r\n"}, true, {}},
        {"bare LF lines", {"HTTP/1.1 200 OK\n\n"}, true, {}},
        {"600 header bytes in two segments",
         {"HTTP/1.1 200 OK\r\n" + pad.substr(0, 200), pad.substr(200) + "\r\n"},
         true,
         {}},
        {"401", {"HTTP/1.1 401 Unauthorized\r\n\r\n"}, false, {"NetConnection.Connect.ProxyAuthFailed"}},
        {"407", {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"}, false, {}},
        {"403", {"HTTP/1.1 403 Forbidden\r\n\r\n"}, false, {}},
        {"11 bytes", {"HTTP/1.1 20"}, false, {}},
        {"200 whose head never ends", {"HTTP/1.1 200 OK\r\nVia: x\r\n"}, false, {}},
        {"9 KiB of headers", {"HTTP/1.1 200 OK\r\n" + headerLines(9 * 1024) + "\r\n"}, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string request;
        const bool opened = openThrough(row.answer, &request);
        EXPECT_EQ(opened, row.opens);
        EXPECT_EQ(request, "CONNECT server:1935 HTTP/1.1 \r\n\r\n");
        EXPECT_EQ(request.size(), 33u);
        EXPECT_EQ(io->tunnelMode(), opened ? NetConnectionIO::kTunnelConnect : NetConnectionIO::kTunnelNone);
        EXPECT_EQ(statusCodes(), row.codes);
        if (!opened) {
            EXPECT_TRUE(proxy.awaitClientEnd()) << "a failed attempt closes its socket";
        }
        proxy.dropClient();
        connection->clearStatusCodes();
        io->close(false);
    }
}

TEST_F(ProxyTunnelTest, OnlyTheServersBytesFollowTheAnswerHead)
{
    // The proxy's long answer is read to its end; what the server sends next
    // is the first thing the transport reads.
    std::string request;
    ASSERT_TRUE(openThrough({"HTTP/1.1 200 OK\r\n" + headerLines(600), "\r\n"}, &request, false));
    ASSERT_TRUE(proxy.send(std::string("\x03server", 7)));
    char first[16] = {};
    ASSERT_EQ(io->read(first, sizeof first), 7);
    EXPECT_EQ(std::string(first, 7), std::string("\x03server", 7));
    // And the client's bytes travel to the server unchanged.
    ASSERT_EQ(io->write("\x03hello", 6), 6);
    char echoed[16] = {};
    size_t got = 0;
    ASSERT_TRUE(proxy.readSome(echoed, sizeof echoed, 5000, &got));
    EXPECT_EQ(std::string(echoed, got), std::string("\x03hello", 6));
}

TEST_F(ProxyTunnelTest, TheAnswerHeadIsBoundedAtEightKilobytes)
{
    const std::string line = "HTTP/1.1 200 OK\r\n";
    for (size_t total : {size_t{NetConnectionIO::kProxyAnswerLimit}, size_t{NetConnectionIO::kProxyAnswerLimit} + 1}) {
        SCOPED_TRACE(total);
        // One header line padded so that the head, blank line included, is
        // total bytes long.
        const std::string name = "X-Fill: ";
        const std::string head = line + name + std::string(total - line.size() - name.size() - 4, 'f') + "\r\n\r\n";
        ASSERT_EQ(head.size(), total);
        std::string request;
        EXPECT_EQ(openThrough({head}, &request), total <= NetConnectionIO::kProxyAnswerLimit);
        EXPECT_TRUE(statusCodes().empty());
        proxy.dropClient();
        io->close(false);
    }
}

TEST_F(ProxyTunnelTest, AStatusLineInALaterSegmentFails)
{
    // Only the first read is judged: nine bytes, then nothing until the
    // client has given up.
    bool opened = true;
    std::thread client([&] { opened = io->openProxyTunnel("server", 1935, false); });
    ASSERT_TRUE(proxy.accept());
    proxy.readRequestHead();
    proxy.send("HTTP/1.1 ");
    client.join();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(proxy.awaitClientEnd());
}

TEST_F(ProxyTunnelTest, NoProxyForTheHostTriesNothing)
{
    struct Row {
        const char* name;
        const char* noProxy;
        bool secure;
    };
    const Row rows[] = {{"host in no_proxy", "other,SERVER", false}, {"no https proxy set", nullptr, true}};
    const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setProxySettings(proxySettingsFromEnvironment([&](const char* name) -> const char* {
            if (strcmp(name, "http_proxy") == 0)
                return address.c_str();
            if (strcmp(name, "no_proxy") == 0)
                return row.noProxy;
            return nullptr;
        }));
        const size_t before = rtmp->connectLog->attempts().size();
        EXPECT_FALSE(io->openProxyTunnel("server", 1935, row.secure));
        EXPECT_EQ(rtmp->connectLog->attempts().size(), before) << "no socket was opened";
        EXPECT_TRUE(statusCodes().empty());
    }
    rtmp->proxyServer = nullptr;
    EXPECT_FALSE(io->openProxyTunnel("server", 1935, false));
}

TEST_F(ProxyTunnelTest, RandomAnswersEndWithinTheirTimeBound)
{
    std::mt19937 random(183);
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        const size_t length = random() % 257;
        std::string answer(length, '\0');
        for (char& c : answer)
            c = static_cast<char>(random());
        // Some rounds carry a real status so that the head scan runs.
        const char* statuses[] = {"200", "401", "407"};
        if (length > 12 && random() % 2) {
            answer.replace(0, 9, "HTTP/1.1 ");
            answer.replace(9, 3, statuses[random() % 3]);
        }
        const bool ends = answer.find("\r\n\r\n") != std::string::npos || answer.find("\n\n") != std::string::npos;
        std::string request;
        bool opened = false;
        std::thread client([&] { opened = io->openProxyTunnel("server", 1935, false); });
        ASSERT_TRUE(proxy.accept());
        proxy.readRequestHead();
        proxy.send(answer);
        // The proxy closes after its answer: a head that never ends fails.
        proxy.dropClient();
        client.join();
        const std::string status = length > 11 ? answer.substr(9, 3) : "";
        EXPECT_EQ(opened, status == "200" && ends);
        EXPECT_EQ(statusCodes().size(), status == "401" ? 1u : 0u);
        connection->clearStatusCodes();
        io->close(false);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
}  // namespace rtmpproxytunneltest

namespace rtmpproxytunneltest {
namespace {

// The tunnel on the connect road: a "CONNECT" proxy type, a direct attempt
// that is refused, then the proxy's answer decides.
class ProxyConnectTest : public ProxyTunnelTest {
protected:
    ScriptObject* connectThroughProxy(int port)
    {
        ScriptObject* nc = newConnectionObject();
        nc->setStringByCString("proxyType", "CONNECT");
        // 127.0.0.2 refuses the direct attempt; the proxy is asked for it.
        EXPECT_TRUE(isTrue(connect(nc, str("rtmp://127.0.0.2:" + std::to_string(port) + "/live"))));
        return nc;
    }
};

TEST_F(ProxyConnectTest, RefusingAnswersEndTheConnect)
{
    using rtmpconnectiontest::Status;
    struct Row {
        const char* answer;
        std::vector<Status> statuses;
    };
    const Row rows[] = {
        {"HTTP/1.1 401 Unauthorized\r\n\r\n",
         {{"NetConnection.Connect.ProxyAuthFailed", "status"}, {"NetConnection.Connect.Failed", "error"}}},
        {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", {{"NetConnection.Connect.Failed", "error"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        statuses.clear();
        std::string request;
        std::thread script([&] {
            if (proxy.accept()) {
                request = proxy.readRequestHead();
                proxy.send(row.answer);
                proxy.awaitClientEnd();
                proxy.dropClient();
            }
        });
        ScriptObject* nc = connectThroughProxy(1936);
        const bool ended = tickUntil([&] { return !statuses.empty() && statuses.back().code == "NetConnection.Connect.Failed"; });
        script.join();
        EXPECT_TRUE(ended);
        EXPECT_EQ(request, "CONNECT 127.0.0.2:1936 HTTP/1.1 \r\n\r\n");
        EXPECT_EQ(statuses, row.statuses);
        call(nc, NetConnection::kClose, {});
    }
}

TEST_F(ProxyConnectTest, ATunnelToARealServerConnects)
{
    if (!rtmptest::serverAvailable())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    rtmptest::NginxServer server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(rtmptest::awaitListening(server.port));
    std::string request;
    bool relaying = false;
    std::thread script([&] {
        if (proxy.accept()) {
            request = proxy.readRequestHead();
            // A long answer head in two segments, as some proxies send.
            proxy.answer({"HTTP/1.0 200 Connection established\r\n" + headerLines(300), headerLines(400) + "\r\n"});
            relaying = proxy.relayTo(server.port);
        }
    });
    ScriptObject* nc = connectThroughProxy(server.port);
    script.join();
    ASSERT_TRUE(relaying);
    ASSERT_TRUE(tickUntil([&] { return !statuses.empty(); }));
    EXPECT_EQ(statuses, (std::vector<rtmpconnectiontest::Status>{{"NetConnection.Connect.Success", "status"}}));
    EXPECT_EQ(request, "CONNECT 127.0.0.2:" + std::to_string(server.port) + " HTTP/1.1 \r\n\r\n");
    EXPECT_EQ(classic->text(call(nc, NetConnection::kConnectedProxyType, {})), "CONNECT");
    call(nc, NetConnection::kClose, {});
}

}  // namespace
}  // namespace rtmpproxytunneltest
