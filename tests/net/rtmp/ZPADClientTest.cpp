// Proxy auto-discovery: the request (its text, the zone as an unsigned
// 16-bit number, the cut at 255 bytes, the options in code order), which
// replies are taken and what they describe, the choice by affinity, deep
// copies of a proxy, the reader over a loopback socket (each sender gets
// one zero byte back), and hostile replies under a time bound.
#include "net/rtmp/DhcpMsg.h"
#include "net/rtmp/ZPADClient.h"
#include "player/foundation/platform/PlatformSocketAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace rtmpzpadtest {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes serialized(DhcpMsg& message)
{
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> bytes(message.serialize(&length));
    return Bytes(bytes.get(), bytes.get() + length);
}

std::string optionText(DhcpMsg& message, uint8_t code)
{
    DhcpOption* option = message.findOption(code);
    return option && option->data ? std::string(reinterpret_cast<const char*>(option->data), option->length) : "";
}

// A reply as a discovery server sends it; each part can be changed.
struct Reply {
    uint8_t op = 2;
    std::string vendorClass = "Telvo Zinth Proxy Auto-Discovery";
    bool hasVendorClass = true;
    Bytes messageType = {5};
    std::string text = "tag=zpadresp;proxyinfo=10.1.1.1:1935;affinity=2;region=eu";

    Bytes bytes() const
    {
        DhcpMsg message;
        message.op = op;
        memcpy(message.cookie, DhcpMsg::kCookie, 4);
        auto add = [&message](uint8_t code, const void* data, size_t length) {
            message.addOption(new DhcpOption(code, static_cast<uint8_t>(length), static_cast<const uint8_t*>(data)));
        };
        if (hasVendorClass)
            add(60, vendorClass.data(), vendorClass.size());
        if (!messageType.empty())
            add(53, messageType.data(), messageType.size());
        if (!text.empty())
            add(43, text.data(), text.size());
        message.addOption(new DhcpOption(255, 0, nullptr));
        return serialized(message);
    }
};

std::string describe(const ProxyInfo* info)
{
    if (!info)
        return "none";
    std::string out = std::string(info->host.buffer() ? info->host.buffer() : "") + ":" + std::to_string(info->port) +
                      " t" + std::to_string(info->timestamp) + " w" + std::to_string(info->wait) + " a" +
                      std::to_string(info->affinity);
    for (const ProxyUserData* entry = info->userData; entry; entry = entry->next)
        out += std::string(" ") + entry->key.buffer() + "=" + entry->value.buffer();
    return out;
}

TEST(ZPADClientTest, TheRequestCarriesTheTextZoneAndOptions)
{
    struct Row {
        uint32_t time;
        const char* uri;
        int32_t zone;
        std::string text;
    };
    const std::string longUri(300, 'u');
    const std::vector<Row> rows = {
        {1234, "rtmp://example.invalid/app", 3, "tag=zpadreq;timestamp=1234;zone=3;uri=rtmp://example.invalid/app"},
        {5, nullptr, -2, "tag=zpadreq;timestamp=5;zone=65534;uri="},
        {5, "", 70000, "tag=zpadreq;timestamp=5;zone=4464;uri="},
        {0x80000001u, "x", 0, "tag=zpadreq;timestamp=-2147483647;zone=0;uri=x"},
        {7, longUri.c_str(), 1, ("tag=zpadreq;timestamp=7;zone=1;uri=" + longUri).substr(0, 255)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 60));
        std::unique_ptr<DhcpMsg> request(ZPADClient::buildRequest(row.time, row.uri, row.zone));
        EXPECT_EQ(request->op, 1);
        EXPECT_EQ(optionText(*request, 43), row.text);
        EXPECT_EQ(optionText(*request, 53), std::string(1, '\x08'));
        EXPECT_EQ(optionText(*request, 55), std::string(1, '\x2B'));
        EXPECT_EQ(optionText(*request, 60), "Telvo Zinth Proxy Auto-Discovery");
        std::vector<int> codes;
        for (DhcpOption* option = request->firstOption(); option; option = option->next)
            codes.push_back(option->code);
        EXPECT_EQ(codes, (std::vector<int>{43, 53, 55, 60, 255}));
        const Bytes bytes = serialized(*request);
        EXPECT_EQ(bytes.size(), 240u + 2 + row.text.size() + 3 + 3 + 34 + 1);
    }
}

TEST(ZPADClientTest, RepliesAreTakenOrIgnored)
{
    struct Row {
        const char* name;
        Reply reply;
        std::string taken;
    };
    auto with = [](auto change) {
        Reply reply;
        change(reply);
        return reply;
    };
    const std::vector<Row> rows = {
        {"a whole reply", Reply{}, "10.1.1.1:1935 t0 w0 a2 region=eu"},
        {"the vendor class cut to 11 bytes", with([](Reply& r) { r.vendorClass = "Telvo Zinth"; }),
         "10.1.1.1:1935 t0 w0 a2 region=eu"},
        {"the vendor class with its zero",
         with([](Reply& r) { r.vendorClass = std::string("Telvo Zinth Proxy Auto-Discovery") + '\0'; }),
         "10.1.1.1:1935 t0 w0 a2 region=eu"},
        {"the vendor class one byte past its zero",
         with([](Reply& r) { r.vendorClass = std::string("Telvo Zinth Proxy Auto-Discovery") + '\0' + 'x'; }), "none"},
        {"the other vendor class", with([](Reply& r) { r.vendorClass = "Quillanova Zinth Proxy Auto-Discovery"; }),
         "10.1.1.1:1935 t0 w0 a2 region=eu"},
        {"another vendor class", with([](Reply& r) { r.vendorClass = "Telvo Zinth Proxy Auto-Discoverx"; }), "none"},
        {"no vendor class", with([](Reply& r) { r.hasVendorClass = false; }), "none"},
        {"a request", with([](Reply& r) { r.op = 1; }), "none"},
        {"not an ACK", with([](Reply& r) { r.messageType = {6}; }), "none"},
        {"a message type of two bytes", with([](Reply& r) { r.messageType = {5, 5}; }), "none"},
        {"no message type", with([](Reply& r) { r.messageType = {}; }), "none"},
        {"no vendor text", with([](Reply& r) { r.text = ""; }), "none"},
        {"another tag", with([](Reply& r) { r.text = "tag=zpadreq;proxyinfo=h:1"; }), "none"},
        {"no ';'", with([](Reply& r) { r.text = "tag=zpadresp"; }), "none"},
        {"no '=' in the tag", with([](Reply& r) { r.text = "tagzpadresp;proxyinfo=h:1"; }), "none"},
        {"a proxy without a port", with([](Reply& r) { r.text = "tag=zpadresp;proxyinfo=10.1.1.1;affinity=1"; }),
         "none"},
        {"port 0", with([](Reply& r) { r.text = "tag=zpadresp;proxyinfo=10.1.1.1:0"; }), "none"},
        {"no proxy at all", with([](Reply& r) { r.text = "tag=zpadresp;affinity=1;a=b"; }), "none"},
        {"three unknown keys in order", with([](Reply& r) { r.text = "tag=zpadresp;z=1;proxyinfo=p:80;a=2;m=3"; }),
         "p:80 t0 w0 a0 z=1 a=2 m=3"},
        {"decimals stop at other characters",
         with([](Reply& r) { r.text = "tag=zpadresp;proxyinfo=p:81x;timestamp=-12x;wait=7;affinity=99999999999"; }),
         "p:81 t-12 w7 a2147483647"},
        {"pairs without '=' are skipped and an empty last one too",
         with([](Reply& r) { r.text = "tag=zpadresp;junk;proxyinfo=p:82;;k=v=w;"; }), "p:82 t0 w0 a0 k=v=w"},
        {"the value after the last ';' counts",
         with([](Reply& r) { r.text = "tag=zpadresp;affinity=4;proxyinfo=p:83"; }), "p:83 t0 w0 a4"},
        {"a zero byte ends the text", with([](Reply& r) { r.text = std::string("tag=zpadresp;proxyinfo=p:84\0;x=y", 33); }),
         "p:84 t0 w0 a0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZPADClient client(nullptr);
        const Bytes bytes = row.reply.bytes();
        client.handleReply(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_EQ(describe(client.proxies()), row.taken);
        EXPECT_LE(client.proxyCount(), 1);
    }
}

TEST(ZPADClientTest, TheLowestAffinityIsChosenWhateverTheOrder)
{
    for (const std::vector<int>& affinities : std::vector<std::vector<int>>{{5, 2}, {2, 5}, {7, 2, 5}, {3}}) {
        ZPADClient client(nullptr);
        for (int affinity : affinities) {
            Reply reply;
            reply.text = "tag=zpadresp;proxyinfo=p" + std::to_string(affinity) + ":1;affinity=" + std::to_string(affinity);
            const Bytes bytes = reply.bytes();
            client.handleReply(bytes.data(), static_cast<int>(bytes.size()));
        }
        ASSERT_EQ(client.proxyCount(), static_cast<int>(affinities.size()));
        const int lowest = *std::min_element(affinities.begin(), affinities.end());
        ProxyInfo* choice = client.selectProxy();
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->affinity, lowest);
        EXPECT_STREQ(choice->host.buffer(), ("p" + std::to_string(lowest)).c_str());
    }
    // Equal affinities: one of them.
    ZPADClient tied(nullptr);
    for (const char* host : {"a", "b"}) {
        Reply reply;
        reply.text = std::string("tag=zpadresp;proxyinfo=") + host + ":1;affinity=1";
        const Bytes bytes = reply.bytes();
        tied.handleReply(bytes.data(), static_cast<int>(bytes.size()));
    }
    ProxyInfo* choice = tied.selectProxy();
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(choice == tied.proxies() || choice == tied.proxies()->next);
    ZPADClient empty(nullptr);
    EXPECT_EQ(empty.selectProxy(), nullptr);
}

TEST(ZPADClientTest, AProxyCopyIsDeep)
{
    auto original = std::make_unique<ProxyInfo>();
    original->host = "10.1.1.1";
    original->port = 1935;
    original->affinity = 2;
    original->appendUserData("region", "eu");
    original->appendUserData("tier", "gold");
    original->next = original.get();
    ProxyInfo copy(*original);
    EXPECT_EQ(copy.next, nullptr);
    original->userData->value = "changed";
    original.reset();
    EXPECT_EQ(describe(&copy), "10.1.1.1:1935 t0 w0 a2 region=eu tier=gold");
    EXPECT_EQ(copy.userDataCount(), 2);
}

// A UDP socket of the test on 127.0.0.1.
struct TestUdp {
    TestUdp()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~TestUdp() { ::close(fd); }
    void sendTo(int toPort, const Bytes& bytes) const
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(toPort));
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // The datagrams that arrive within the wait.
    std::vector<Bytes> received(int waitMs) const
    {
        std::vector<Bytes> out;
        pollfd wait{fd, POLLIN, 0};
        while (::poll(&wait, 1, waitMs) == 1) {
            uint8_t buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0)
                break;
            out.emplace_back(buffer, buffer + n);
            waitMs = 0;
        }
        return out;
    }
    int fd = -1;
    int port = 0;
};

TEST(ZPADClientTest, TheReaderAnswersEverySenderAndTakesTheReplies)
{
    // The client's socket on loopback, its datagrams waiting before the
    // reader starts; the reader ends at the first receive that finds none.
    PlatformPrimitiveSocketUDP socket;
    ASSERT_TRUE(socket.open(AF_INET));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    PlatformSocketAddress local;
    local.set(reinterpret_cast<sockaddr*>(&address), sizeof address);
    ASSERT_TRUE(socket.bind(local));
    const int port = socket.localPort();
    ASSERT_GT(port, 0);

    TestUdp first;
    TestUdp second;
    Reply five;
    five.text = "tag=zpadresp;proxyinfo=127.0.0.5:1935;affinity=5;who=first";
    Reply two;
    two.text = "tag=zpadresp;proxyinfo=127.0.0.2:1935;affinity=2;who=second;more=yes";
    first.sendTo(port, five.bytes());
    second.sendTo(port, two.bytes());
    // Noise the reader must survive: a short datagram and one longer than
    // its 1024 bytes (read cut, so its parse sees a reply without end).
    first.sendTo(port, Bytes(100, 7));
    Reply big;
    big.text = "tag=zpadresp;proxyinfo=127.0.0.9:1;affinity=0;pad=" + std::string(200, 'p');
    Bytes bigBytes = big.bytes();
    bigBytes.insert(bigBytes.end() - 1, 1200, 0);
    second.sendTo(port, bigBytes);
    // Let the datagrams arrive before the reader looks.
    pollfd ready{socket.descriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 2000), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    ZPADClient client(nullptr);
    client.readReplies(&socket);
    EXPECT_FALSE(socket.isOpen()) << "the reader closes its socket";
    EXPECT_EQ(describe(client.proxies()), "127.0.0.5:1935 t0 w0 a5 who=first");
    ASSERT_EQ(client.proxyCount(), 3);
    EXPECT_EQ(describe(client.proxies()->next), "127.0.0.2:1935 t0 w0 a2 who=second more=yes");
    EXPECT_EQ(client.selectProxy()->affinity, 0) << "the cut datagram still ends inside its text";
    EXPECT_EQ(first.received(1000), (std::vector<Bytes>{{0}, {0}}));
    EXPECT_EQ(second.received(1000), (std::vector<Bytes>{{0}, {0}}));
}

TEST(ZPADClientTest, HostileRepliesAreHandledWithinTheirBound)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // 64 KiB datagrams: 10,000 options around a good reply, and pads only.
    {
        DhcpMsg message;
        message.op = 2;
        memcpy(message.cookie, DhcpMsg::kCookie, 4);
        const uint8_t ack = 5;
        message.addOption(new DhcpOption(53, 1, &ack));
        const std::string vendor = "Telvo Zinth Proxy Auto-Discovery";
        message.addOption(new DhcpOption(60, static_cast<uint8_t>(vendor.size()),
                                         reinterpret_cast<const uint8_t*>(vendor.data())));
        const std::string text = "tag=zpadresp;proxyinfo=h:1";
        message.addOption(new DhcpOption(43, static_cast<uint8_t>(text.size()),
                                         reinterpret_cast<const uint8_t*>(text.data())));
        const uint8_t filler[4] = {1, 2, 3, 4};
        for (int k = 0; k < 10000; ++k)
            message.addOption(new DhcpOption(static_cast<uint8_t>(61 + k % 190), 4, filler));
        const Bytes bytes = serialized(message);
        ZPADClient client(nullptr);
        client.handleReply(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_EQ(describe(client.proxies()), "h:1 t0 w0 a0");
        Bytes pads(65536, 0);
        memcpy(pads.data() + 236, DhcpMsg::kCookie, 4);
        client.handleReply(pads.data(), static_cast<int>(pads.size()));
        EXPECT_EQ(client.proxyCount(), 1);
    }
    // Mutated replies, each in its own heap block.
    std::mt19937 random(1831);
    Reply reply;
    reply.text = "tag=zpadresp;proxyinfo=10.0.0.1:1935;affinity=3;a=b;c=d";
    const Bytes good = reply.bytes();
    ZPADClient client(nullptr);
    int taken = 0;
    for (int round = 0; round < 20000; ++round) {
        Bytes mutated = good;
        const int edits = 1 + static_cast<int>(random() % 5);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % mutated.size();
            if (random() % 4 == 0 && mutated.size() > 241)
                mutated.erase(mutated.begin() + static_cast<std::ptrdiff_t>(at));
            else
                mutated[at] = static_cast<uint8_t>(random());
        }
        std::unique_ptr<uint8_t[]> block(new uint8_t[mutated.size()]);
        memcpy(block.get(), mutated.data(), mutated.size());
        client.handleReply(block.get(), static_cast<int>(mutated.size()));
        const int count = client.proxyCount();
        ASSERT_LE(count - taken, 1) << round;
        taken = count;
    }
    for (ProxyInfo* info = client.proxies(); info; info = info->next)
        ASSERT_NE(info->port, 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace rtmpzpadtest
