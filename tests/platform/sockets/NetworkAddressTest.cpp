// Network addresses: the literal parser with its bracket flag, the
// uncompressed text, the special-address tests, host texts as HTTP URLs,
// socket addresses as text, and SHA-256; megabyte texts within a time bound.
#include "platform/sockets/AddressText.h"
#include "player/foundation/platform/NetworkAddress.h"
#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/text/ZinthString.h"
#include "tests/support/net/LoopbackListener.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Checks the address code mostly through tables: each row's text is parsed or converted, and the
// outcome is compared as a family, a set of flags or a formatted text. The socket address test
// uses a real loopback connection instead, and the last test bounds the CPU time spent on very
// long input. Results in a ZinthString pass through the helper here, which turns a null buffer
// into "", so an empty result compares like any other text.
std::string text(const ZinthString& s)
{
    return s.buffer() ? s.buffer() : "";
}

// An address without a family formats as the empty string, which is what the refused rows below
// expect.
std::string toText(const NetworkAddress& address)
{
    ZinthString out;
    address.toText(out);
    return text(out);
}

TEST(NetworkAddressTest, LiteralsWithTheBracketFlag)
{
    struct Case {
        const char* text;
        bool brackets;
        int32_t family;  // kFamilyNone: refused
        const char* formatted;
    };
    using A = NetworkAddress;
    // The flag decides whether an IPv6 literal must have brackets (true) or must not (false);
    // plain IPv4 passes either way. Formatted IPv6 text has brackets in both cases. Leading zeros
    // stay decimal, so "010" gives 10, not 8. A "::" may stand for a single group:
    // "1:2:3:4:5:6:7::" has seven groups and gains one zero, while eight groups leave it no room.
    // Output is lower case with all eight groups written out, except for forms such as "[::1]",
    // "[::]" and those ending in a dotted IPv4 address.
    const Case cases[] = {
        {"127.0.0.1", false, A::kFamilyIPv4, "127.0.0.1"},
        {"127.0.0.1", true, A::kFamilyIPv4, "127.0.0.1"},
        {"010.0.0.1", false, A::kFamilyIPv4, "10.0.0.1"},
        {"1.2.3.256", false, A::kFamilyNone, ""},
        {"1.2.3", false, A::kFamilyNone, ""},
        {"1.2.3.4.5", false, A::kFamilyNone, ""},
        {"1..3.4", false, A::kFamilyNone, ""},
        {"[::1]", true, A::kFamilyIPv6, "[::1]"},
        {"[::1]", false, A::kFamilyNone, ""},
        {"::1", false, A::kFamilyIPv6, "[::1]"},
        {"::1", true, A::kFamilyNone, ""},
        {"::", false, A::kFamilyIPv6, "[::]"},
        {"1:2:3:4:5:6:7:8", false, A::kFamilyIPv6, "[1:2:3:4:5:6:7:8]"},
        {"1:2:3:4:5:6:7:8:9", false, A::kFamilyNone, ""},
        {"1:2:3:4:5:6:7", false, A::kFamilyNone, ""},
        {"1:2:3:4:5:6:7::", false, A::kFamilyIPv6, "[1:2:3:4:5:6:7:0]"},
        {"1:2:3:4:5:6:7:8::", false, A::kFamilyNone, ""},
        {"12345::1", false, A::kFamilyNone, ""},
        {"1::2::3", false, A::kFamilyNone, ""},
        {"1:::2", false, A::kFamilyNone, ""},
        {":1::2", false, A::kFamilyNone, ""},
        {"1:", false, A::kFamilyNone, ""},
        {"2001:DB8::1", false, A::kFamilyIPv6, "[2001:db8:0:0:0:0:0:1]"},
        {"fe80::1", false, A::kFamilyIPv6, "[fe80:0:0:0:0:0:0:1]"},
        {"fe80::1%en0", false, A::kFamilyNone, ""},
        {"[fe80::1%en0]", true, A::kFamilyNone, ""},
        {"::ffff:1.2.3.4", false, A::kFamilyIPv6, "[::ffff:1.2.3.4]"},
        {"::1.2.3.4", false, A::kFamilyIPv6, "[::1.2.3.4]"},
        {"0:0:0:0:0:0:1.2.3.4", false, A::kFamilyIPv6, "[::1.2.3.4]"},
        {"::1.2.3.4:5", false, A::kFamilyNone, ""},
        {"::ffff:1.2.3", false, A::kFamilyNone, ""},
        {"g::1", false, A::kFamilyNone, ""},
        {"example.com", false, A::kFamilyNone, ""},
        {"", false, A::kFamilyNone, ""},
        {"[]", true, A::kFamilyNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.brackets ? " (brackets)" : ""));
        NetworkAddress address;
        // The return value and the family must agree: a refused text leaves kFamilyNone behind,
        // never a half-parsed address.
        EXPECT_EQ(address.fromText(c.text, c.brackets), c.family != A::kFamilyNone);
        EXPECT_EQ(address.family, c.family);
        EXPECT_EQ(toText(address), c.formatted);
        if (c.family == A::kFamilyIPv6) {
            // The formatted text reads back as the same address.
            NetworkAddress again;
            // The brackets flag is true because the formatted text carries them. Comparing the
            // bytes shows that formatting lost nothing, even where the spelling changed, as from
            // "2001:DB8::1" to the written-out form.
            ASSERT_TRUE(again.fromText(c.formatted, true));
            EXPECT_EQ(std::memcmp(again.bytes, address.bytes, sizeof address.bytes), 0);
        }
    }
    NetworkAddress address;
    // A null text is refused like a malformed one.
    EXPECT_FALSE(address.fromText(nullptr, false));
    EXPECT_EQ(address.family, NetworkAddress::kFamilyNone);
}

TEST(NetworkAddressTest, SpecialAddresses)
{
    struct Case {
        const char* text;
        bool unspecified, loopback, linkLocal, privateRange, compatible, mapped;
    };
    const Case cases[] = {
        {"0.0.0.0", true, false, false, false, false, false},
        {"127.0.0.1", false, true, false, false, false, false},
        {"127.0.0.2", false, false, false, false, false, false},
        {"169.254.0.1", false, false, true, true, false, false},
        {"169.255.0.1", false, false, false, false, false, false},
        {"10.200.1.1", false, false, false, true, false, false},
        {"172.16.0.1", false, false, false, true, false, false},
        {"172.31.255.255", false, false, false, true, false, false},
        {"172.32.0.1", false, false, false, false, false, false},
        {"192.168.1.2", false, false, false, true, false, false},
        {"192.169.1.2", false, false, false, false, false, false},
        {"8.8.8.8", false, false, false, false, false, false},
        {"::", true, false, false, false, false, false},
        {"::1", false, true, false, false, false, false},
        {"fe80::1", false, false, true, true, false, false},
        {"febf::1", false, false, true, true, false, false},
        {"fec0::1", false, false, false, true, false, false},
        {"fe7f::1", false, false, false, false, false, false},
        {"2001:db8::1", false, false, false, false, false, false},
        {"::1.2.3.4", false, false, false, false, true, false},
        {"::2", false, false, false, false, true, false},
        {"::ffff:192.168.0.1", false, false, false, false, false, true},
        {"::fffe:1.2.3.4", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NetworkAddress a;
        ASSERT_TRUE(a.fromText(c.text, false));
        EXPECT_EQ(a.isUnspecified(), c.unspecified);
        EXPECT_EQ(a.isLoopback(), c.loopback);
        EXPECT_EQ(a.isLinkLocal(), c.linkLocal);
        EXPECT_EQ(a.isPrivate(), c.privateRange);
        EXPECT_EQ(a.isIpv4Compatible(), c.compatible);
        EXPECT_EQ(a.isIpv4Mapped(), c.mapped);
    }
    // A default-constructed address has no family, so these tests answer no, even the one for the
    // unspecified address.
    NetworkAddress none;
    EXPECT_FALSE(none.isUnspecified() || none.isLoopback() || none.isPrivate() || none.isIpv4Mapped());
    EXPECT_EQ(toText(none), "");
    // The sandbox's classifier takes a mapped address as its IPv4 address.
    NetworkAddress mapped;
    ASSERT_TRUE(mapped.fromText("::ffff:169.254.9.9", false));
    EXPECT_FALSE(mapped.isLinkLocal());
    EXPECT_TRUE(isLinkLocalAddress(mapped));
}

TEST(NetworkAddressTest, HostsAsHttpUrls)
{
    // A colon outside brackets leaves the text as it is, whether it belongs to an IPv6 address or
    // a port. A bracketed address is rewritten in its uncompressed form, so fe80::1 gains its zero
    // groups, while bracketed text that does not parse keeps its spelling and still gets the
    // prefix.
    const struct {
        const char* host;
        const char* url;
    } cases[] = {
        {"example.com", "http://example.com"},
        {"10.0.0.1", "http://10.0.0.1"},
        {"::1", "::1"},
        {"fe80::1", "fe80::1"},
        {"example.com:80", "example.com:80"},
        {"[::1]", "http://[::1]"},
        {"[fe80::1]", "http://[fe80:0:0:0:0:0:0:1]"},
        {"[no.address]", "http://[no.address]"},
        {"", "http://"},
    };
    for (const auto& c : cases) {
        ZinthString host(c.host);
        hostToHttpUrl(host);
        EXPECT_EQ(text(host), c.url) << c.host;
    }
}

TEST(NetworkAddressTest, SocketAddressesAsText)
{
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_addr = in6addr_loopback;
    in6.sin6_port = htons(8443);
    ZinthString out;
    // Neither -1 is a value the call should report, so the checks below show that it wrote both.
    int port = -1;
    int family = -1;
    ASSERT_TRUE(socketAddressToText(reinterpret_cast<const sockaddr*>(&in6), out, port, family));
    // This text has no brackets, unlike the one NetworkAddress formats for the same address.
    EXPECT_EQ(text(out), "::1");
    EXPECT_EQ(port, 8443);
    EXPECT_EQ(family, AF_INET6);
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    // A socket address of another family still succeeds, but with no text, port 0 and family 0.
    // The outputs hold the IPv6 results at this point, so the checks also show that they are
    // reset.
    EXPECT_TRUE(socketAddressToText(reinterpret_cast<const sockaddr*>(&local), out, port, family));
    EXPECT_EQ(text(out), "");
    EXPECT_EQ(port, 0);
    EXPECT_EQ(family, 0);

    EXPECT_FALSE(peerAddressText(-1, out, port, family));
    EXPECT_EQ(text(out), "");
    EXPECT_EQ(port, 0);

    // Both ends of a loopback connection.
    int listenPort = 0;
    const int listener = listenOnLoopback(false, 4, &listenPort);
    ASSERT_NE(listener, -1);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(listenPort));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The connection completes without an accept, because the kernel finishes the handshake for
    // the listener's backlog; one thread can therefore hold both ends.
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&target), sizeof target), 0);
    ASSERT_TRUE(peerAddressText(client, out, port, family));
    EXPECT_EQ(text(out), "127.0.0.1");
    EXPECT_EQ(port, listenPort);
    EXPECT_EQ(family, AF_INET);
    ASSERT_TRUE(localAddressText(client, out, port, family));
    EXPECT_EQ(text(out), "127.0.0.1");
    EXPECT_NE(port, 0);
    // The client never bound a port, so the kernel picked one during connect; it must be reported
    // as the client's own and not as the listener's.
    EXPECT_NE(port, listenPort);
    EXPECT_FALSE(peerAddressText(listener, out, port, family)) << "a listener has no peer";
    close(client);
    close(listener);

    // Only an IPv4 socket address becomes a record.
    PlatformSocketAddress v4;
    v4.set(reinterpret_cast<const sockaddr*>(&target), sizeof target);
    NetworkAddress address;
    ASSERT_TRUE(address.fromSocketAddress(v4));
    EXPECT_EQ(toText(address), "127.0.0.1");
    PlatformSocketAddress v6;
    v6.set(reinterpret_cast<const sockaddr*>(&in6), sizeof in6);
    EXPECT_FALSE(address.fromSocketAddress(v6));
    EXPECT_EQ(address.family, NetworkAddress::kFamilyNone);
    EXPECT_FALSE(address.fromSocketAddress(PlatformSocketAddress()));
}

TEST(NetworkAddressTest, Sha256OfTheStandardVectors)
{
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    };
    for (const auto& c : cases) {
        uint8_t digest[kSha256Bytes];
        ASSERT_TRUE(computeSha256(c.input.data(), c.input.size(), digest));
        std::string hex;
        for (uint8_t b : digest) {
            static const char kDigits[] = "0123456789abcdef";
            // High half first, two digits a byte: 0xba gives 11 and 10, hence "ba".
            hex += kDigits[b >> 4];
            hex += kDigits[b & 15];
        }
        EXPECT_EQ(hex, c.digest) << c.input;
    }
}

TEST(NetworkAddressTest, MegabyteTextsAreRefusedQuickly)
{
    constexpr size_t kMegabyte = size_t{1} << 20;
    std::string groups;
    // The loop adds whole groups, so the text ends slightly past a megabyte, always with a colon.
    while (groups.size() < kMegabyte)
        groups += "ab:";
    // Three valid parts come first, so the parser reaches the endless fourth number; its value
    // must not wrap around into the range up to 255.
    std::string quads = "1.1.1.";
    quads += std::string(kMegabyte, '1');
    const std::string texts[] = {
        std::string(kMegabyte, '1'),
        std::string(kMegabyte, ':'),
        groups,
        "[" + groups + "]",
        "::" + quads,
        quads,
        std::string(kMegabyte, '.'),
        std::string(kMegabyte, '['),
    };
    // CPU time of this thread is measured, not elapsed time, so a busy machine does not fail the
    // test. The bound covers sixteen parses and eight URL conversions together.
    const double start = testsupport::threadCpuSeconds();
    for (const std::string& t : texts) {
        for (bool brackets : {false, true}) {
            NetworkAddress address;
            // Only the first 16 characters go into the failure message, which would otherwise
            // print a megabyte.
            EXPECT_FALSE(address.fromText(t.c_str(), brackets)) << t.substr(0, 16);
            EXPECT_EQ(address.family, NetworkAddress::kFamilyNone);
        }
        ZinthString host(t.c_str());
        // The resulting text is not checked; the call is here for its share of the time.
        hostToHttpUrl(host);
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 1.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
