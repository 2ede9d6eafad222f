// A connection whose proxy comes from discovery, on loopback: the request
// goes out through the player's broadcast (here two responders on
// 127.0.0.1 answer it with affinities 5 and 2), the transport connects to
// the affinity-2 proxy (nginx's RTMP module; skipped without it) instead of
// the requested host, and the connection publishes the proxy as
// "zpadInfo" with "ip", "port" and the server's keys in reply order.
#include "tests/net/rtmp/ConnectionFixture.h"

#include "net/rtmp/DhcpMsg.h"
#include "net/rtmp/ZPADClient.h"
#include "player/foundation/platform/PlatformSocketAddress.h"
#include "tests/net/rtmp/NginxTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace rtmpdiscoverytest {
namespace {

// A discovery responder's socket on 127.0.0.1.
struct Responder {
    Responder()
    {
        // The port stays 0 in the address below, so the system picks a free one and two responders
        // can exist side by side.
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~Responder() { ::close(fd); }
    // Sends one discovery answer to a loopback port, given in host byte order. The text travels in
    // option 43, whose length is a single byte, so it must not exceed 255 characters.
    void reply(int port, const std::string& text) const
    {
        DhcpMsg message;
        message.op = 2;
        memcpy(message.cookie, DhcpMsg::kCookie, 4);
        const uint8_t ack = 5;
        // The order of these calls does not reach the wire: insertion sorts by code, so the
        // datagram carries 43, 53, 60.
        message.addOption(new DhcpOption(53, 1, &ack));
        message.addOption(new DhcpOption(60, 32, reinterpret_cast<const uint8_t*>(DhcpMsg::kVendorClass)));
        message.addOption(new DhcpOption(43, static_cast<uint8_t>(text.size()),
                                         reinterpret_cast<const uint8_t*>(text.data())));
        uint32_t length = 0;
        std::unique_ptr<uint8_t[]> bytes(message.serialize(&length));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::sendto(fd, bytes.get(), length, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    int fd = -1;
};

class DiscoveryConnectionTest : public rtmpconnectiontest::ConnectionFixture {
protected:
    void SetUp() override
    {
        // The base class goes first, since the last line of this method already uses rtmp from the
        // fixture. A skip or a failed assertion returns early and the test body does not run.
        ConnectionFixture::SetUp();
        if (!rtmptest::serverAvailable())
            GTEST_SKIP() << "nginx with its RTMP module is not installed";
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(rtmptest::awaitListening(server.port)) << "nginx did not listen";
        rtmp->socketOptions.refuse = false;
    }

    // GoogleTest builds a new fixture object for each test, so every test starts its own server
    // and must read the port from it.
    rtmptest::NginxServer server;
};

TEST_F(DiscoveryConnectionTest, TheConnectionGoesToTheProxyWithTheLowestAffinity)
{
    Responder far;
    Responder near;
    // Guards the three locals that the broadcast hook writes, since the hook may run on another
    // thread than the test body. The checks after the connect take the same lock before they read
    // them.
    std::mutex lock;
    std::string requestText;
    int requestPort = 0;
    // The "broadcast": the client's socket on loopback, the two answers
    // queued on it before the reader starts. The second socket's broadcast
    // fails, as on a machine with one route.
    bool firstSocket = true;
    // Stands in for the network send: returning the length reports success, -1 a failure. It
    // captures by reference, so the locals above have to outlive its last call.
    rtmp->discoveryBroadcast = [&](PlatformPrimitiveSocketUDP& socket, const void* bytes, int length, int port) {
        std::lock_guard<std::mutex> hold(lock);
        if (!firstSocket)
            return -1;
        firstSocket = false;
        requestPort = port;
        DhcpMsg request;
        if (request.parse(static_cast<const uint8_t*>(bytes), static_cast<uint32_t>(length))) {
            // Option data carries no terminating null, so the text is taken by its length.
            if (DhcpOption* text = request.findOption(43))
                requestText.assign(reinterpret_cast<const char*>(text->data), text->length);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        PlatformSocketAddress local;
        local.set(reinterpret_cast<sockaddr*>(&address), sizeof address);
        // The socket must be bound before the replies go out, because the responders need its
        // local port as their destination.
        if (!socket.open(AF_INET) || !socket.bind(local))
            return -1;
        // The worse answer is sent first and names port 1. A client that simply took the first
        // reply would go there instead of to nginx.
        far.reply(socket.localPort(), "tag=zpadresp;proxyinfo=127.0.0.1:1;affinity=5;region=far");
        near.reply(socket.localPort(), "tag=zpadresp;proxyinfo=127.0.0.1:" + std::to_string(server.port) +
                                           ";affinity=2;region=eu;tier=gold");
        // poll returns as soon as the first answer is queued; the short sleep gives the second one
        // time to arrive as well, so both are there to choose from.
        pollfd ready{socket.descriptor(), POLLIN, 0};
        ::poll(&ready, 1, 2000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return length;
    };
    ScriptObject* nc = newConnectionObject();
    nc->setVariableByCString("zpadZone", ScriptAtom::integer(3), 0);
    nc->setVariableByCString("zpadPort", ScriptAtom::integer(6767), 0);
    nc->setVariableByCString("zpadWait", ScriptAtom::integer(30), 0);
    // Names under .invalid are reserved and never resolve, so a successful connect can only have
    // gone through the discovered proxy.
    ASSERT_TRUE(isTrue(connect(nc, str("rtmp://example.invalid/live"))));
    ASSERT_TRUE(tickUntil([&] { return !statuses.empty(); }));
    EXPECT_EQ(statuses, (std::vector<rtmpconnectiontest::Status>{{"NetConnection.Connect.Success", "status"}}));
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_EQ(requestPort, 6767);
        // The prefix is 12 characters for the tag and 10 for "timestamp=". The timestamp itself
        // changes from run to run, so it is left out of the comparison.
        EXPECT_EQ(requestText.substr(0, 22), "tag=zpadreq;timestamp=");
        EXPECT_NE(requestText.find(";zone=3;uri="), std::string::npos) << requestText;
    }
    NetConnection* connection = connectionOf(nc);
    ASSERT_NE(connection, nullptr);
    const auto attempts = [&] {
        // The buffer is read only once copyAttempts has reported exactly one entry; the order of
        // the two conditions matters, as the array starts uninitialized.
        NetConnectionIO::ConnectAttempt buffer[NetConnectionIO::kKeptAttempts];
        return connection->io->copyAttempts(buffer, NetConnectionIO::kKeptAttempts) == 1 &&
               buffer[0].port == server.port;
    };
    EXPECT_TRUE(attempts()) << "one attempt, to the chosen proxy";
    {
        // The discovered proxy is looked at under the connection's state lock, and the scope ends
        // before the script objects are examined.
        rtmpwire::SectionScope hold(connection->io->stateLock());
        ASSERT_NE(connection->io->discoveredProxy(), nullptr);
        EXPECT_EQ(connection->io->discoveredProxy()->affinity, 2);
    }
    ScriptVariable* record = nc->findVariableByCString("zpadInfo");
    ASSERT_NE(record, nullptr);
    ScriptObject* info = record->m_value.atom().toScriptObject();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(property(info, "ip"), "127.0.0.1");
    EXPECT_EQ(property(info, "port"), std::to_string(server.port));
    EXPECT_EQ(property(info, "region"), "eu");
    EXPECT_EQ(property(info, "tier"), "gold");
    // The affinity serves to choose the proxy and is not passed on to the script, unlike the
    // server's own keys region and tier.
    EXPECT_EQ(property(info, "affinity"), "<absent>");
}

// No broadcast hook is installed here, so no answer can come, and zpadOnly rules out falling back
// to the requested host.
TEST_F(DiscoveryConnectionTest, WithoutABroadcastADiscoveryOnlyConnectFails)
{
    ScriptObject* nc = newConnectionObject();
    nc->setVariableByCString("zpadZone", ScriptAtom::integer(3), 0);
    nc->setVariableByCString("zpadOnly", ScriptAtom::boolean(true), 0);
    nc->setVariableByCString("zpadWait", ScriptAtom::integer(0), 0);
    // connect still returns true: the failure happens later on the connection's threads, which is
    // why they are awaited before any counter is read.
    ASSERT_TRUE(isTrue(connect(nc, str("rtmp://127.0.0.2:" + std::to_string(server.port) + "/live"))));
    NetConnection* connection = connectionOf(nc);
    ASSERT_TRUE(awaitThreadsFinished(connection->io));
    EXPECT_EQ(rtmp->discoveryBroadcasts.load(), 2) << "both sockets tried";
    NetConnectionIO::ConnectAttempt buffer[NetConnectionIO::kKeptAttempts];
    // Zero attempts shows that the host in the URL was not tried either, although the URL carries
    // the port of a running server.
    EXPECT_EQ(connection->io->copyAttempts(buffer, NetConnectionIO::kKeptAttempts), 0);
    EXPECT_FALSE(connection->io->isOpen());
}

}  // namespace
}  // namespace rtmpdiscoverytest
