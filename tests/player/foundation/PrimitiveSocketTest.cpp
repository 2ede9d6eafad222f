// Primitive sockets on the loopback: socket addresses, name resolution of
// literals, datagram and stream sockets, and the select loop.
#include "player/foundation/platform/NetworkAddress.h"
#include "player/foundation/platform/PlatformPrimitiveSocketTCP.h"
#include "player/foundation/platform/PlatformPrimitiveSocketUDP.h"
#include "player/foundation/platform/PlatformSelect.h"
#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/platform/SocketDescriptors.h"
#include "player/foundation/text/ZinthString.h"
#include "tests/player/foundation/PlatformTestSupport.h"
#include "tests/support/net/LoopbackEchoServer.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Reads until `length` bytes arrived or a read fails.
std::string receiveExactly(PlatformPrimitiveSocketTCP& socket, size_t length)
{
    // Each read may ask for up to 4096 bytes whatever `length` is, so the result can be longer
    // than requested when the peer has sent more. Callers compare the whole string, so surplus
    // bytes fail the test just as missing ones do.
    std::string received;
    char buffer[4096];
    while (received.size() < length) {
        const int n = socket.receive(buffer, sizeof buffer);
        // The text gathered so far is still returned, so a failed read shows up as a short string
        // in the caller's comparison.
        if (n <= 0)
            break;
        received.append(buffer, static_cast<size_t>(n));
    }
    return received;
}

// True only when poll reports the descriptor within the limit; a time-out (0) and a poll error
// (-1) both give false. A closed peer also makes a stream readable, so true does not promise that
// data is there. poll takes any descriptor number, which the test with descriptors above 1024
// relies on.
bool waitReadable(int fd, int milliseconds)
{
    pollfd wait{fd, POLLIN, 0};
    return poll(&wait, 1, milliseconds) == 1;
}

TEST(PlatformSocketAddressTest, ValidityDecidesEqualityBeforeTheBytes)
{
    PlatformSocketAddress fresh;
    PlatformSocketAddress other;
    EXPECT_FALSE(fresh.isValid());
    EXPECT_TRUE(fresh.equals(other));
    // Two unset addresses count as the same host, just as they count as equal.
    EXPECT_TRUE(PlatformSocketAddress::sameHostAddress(fresh, other));

    const PlatformSocketAddress a = loopbackAddress(80);
    EXPECT_TRUE(a.isValid());
    EXPECT_EQ(a.family(), AF_INET);
    EXPECT_EQ(a.port(), 80);
    // Checked from both sides, because the unset address may be either the receiver or the
    // argument.
    EXPECT_FALSE(a.equals(fresh));
    EXPECT_FALSE(fresh.equals(a));
    EXPECT_TRUE(a.equals(loopbackAddress(80)));

    // The result is a separate address: `a` keeps port 80, so the two differ in full equality but
    // match once the port is ignored.
    const PlatformSocketAddress b = PlatformSocketAddress::withPort(a, 843);
    EXPECT_EQ(b.port(), 843);
    EXPECT_FALSE(a.equals(b));
    EXPECT_TRUE(a.equalsIgnoringPort(b));
    EXPECT_TRUE(PlatformSocketAddress::sameHostAddress(a, b));
    EXPECT_FALSE(PlatformSocketAddress::sameHostAddress(a, fresh));
    // Giving a port to an unset address does not turn it into a valid one.
    EXPECT_FALSE(PlatformSocketAddress::withPort(fresh, 843).isValid());
    EXPECT_EQ(a.toString().length(), 0);
}

TEST(PlatformSocketAddressTest, HoldsIPv6AndRefusesOversizedAddresses)
{
    PlatformSocketAddress any6;
    any6.setAny(AF_INET6);
    ASSERT_TRUE(any6.isValid());
    EXPECT_EQ(any6.length(), sizeof(sockaddr_in6));
    any6.setPort(8080);
    EXPECT_EQ(any6.port(), 8080);

    PlatformSocketAddress any4;
    any4.setAny(AF_INET);
    EXPECT_EQ(any4.length(), sizeof(sockaddr_in));
    EXPECT_FALSE(any4.equalsIgnoringPort(any6));

    // More bytes than any socket address has: nothing is stored.
    std::vector<char> oversized(sizeof(sockaddr_storage) + 1, 0);
    // Starts as a valid address, so the checks below show that a refused set clears the old
    // contents and does not merely leave them in place.
    PlatformSocketAddress record = any4;
    record.set(reinterpret_cast<const sockaddr*>(oversized.data()), static_cast<socklen_t>(oversized.size()));
    EXPECT_FALSE(record.isValid());
    EXPECT_EQ(record.length(), 0u);

    // setPort on an unset address has no family to work with, and the address stays invalid.
    PlatformSocketAddress invalid;
    invalid.setPort(99);
    EXPECT_FALSE(invalid.isValid());
}

TEST(NetworkAddressTest, ParsesLiteralsOnly)
{
    struct Case {
        const char* text;
        int family;
        const char* canonical;
    };
    // The accepted rows cover plain and bracketed IPv6, a fully written-out form that is
    // compressed, upper-case hex that becomes lower case, and an IPv4-mapped address that keeps
    // its dotted tail. The refused rows cover too few parts, a part above 255, an unclosed
    // bracket, a host name and empty text.
    const Case cases[] = {
        {"127.0.0.1", NetworkAddress::kFamilyIPv4, "127.0.0.1"},
        {"::1", NetworkAddress::kFamilyIPv6, "::1"},
        {"[::1]", NetworkAddress::kFamilyIPv6, "::1"},
        {"0:0:0:0:0:0:0:1", NetworkAddress::kFamilyIPv6, "::1"},
        {"[2001:DB8:0:0::1]", NetworkAddress::kFamilyIPv6, "2001:db8::1"},
        {"::ffff:10.1.2.3", NetworkAddress::kFamilyIPv6, "::ffff:10.1.2.3"},
        {"1.2.3", NetworkAddress::kFamilyNone, nullptr},
        {"256.1.1.1", NetworkAddress::kFamilyNone, nullptr},
        {"[::1", NetworkAddress::kFamilyNone, nullptr},
        {"example.com", NetworkAddress::kFamilyNone, nullptr},
        {"", NetworkAddress::kFamilyNone, nullptr},
    };
    for (const Case& c : cases) {
        NetworkAddress address;
        // The expected family drives both outcomes: kFamilyNone means that parsing must fail,
        // leave the family at none, and give writeCanonicalAddress nothing to write.
        EXPECT_EQ(parseNetworkAddress(c.text, &address), c.family != NetworkAddress::kFamilyNone) << c.text;
        EXPECT_EQ(address.family, c.family) << c.text;
        ZinthString text;
        EXPECT_EQ(writeCanonicalAddress(address, text), c.canonical != nullptr) << c.text;
        if (c.canonical) {
            EXPECT_TRUE(text.equalsCString(c.canonical)) << c.text << " -> " << text.buffer();
        }
    }
    NetworkAddress address;
    EXPECT_FALSE(parseNetworkAddress(nullptr, &address));
    ASSERT_TRUE(parseNetworkAddress("10.0.0.1", &address));
    clearNetworkAddress(&address);
    EXPECT_EQ(address.family, NetworkAddress::kFamilyNone);
}

TEST(NetworkAddressTest, LinkLocalAndPrivateRanges)
{
    struct Case {
        const char* text;
        bool linkLocal;
        bool privateRange;
    };
    const Case cases[] = {
        {"169.254.0.1", true, true},   {"169.255.0.1", false, false}, {"10.200.1.1", false, true},
        {"11.0.0.1", false, false},    {"172.16.0.1", false, true},   {"172.31.255.255", false, true},
        {"172.32.0.1", false, false},  {"172.15.0.1", false, false},  {"192.168.1.2", false, true},
        {"192.169.1.2", false, false}, {"8.8.8.8", false, false},     {"fe80::1", true, true},
        {"febf::1", true, true},       {"fec0::1", false, true},      {"feff::1", false, true},
        {"fe7f::1", false, false},     {"2001:db8::1", false, false}, {"::ffff:192.168.0.1", false, true},
        {"::ffff:169.254.9.9", true, true},
    };
    for (const Case& c : cases) {
        NetworkAddress address;
        ASSERT_TRUE(parseNetworkAddress(c.text, &address)) << c.text;
        EXPECT_EQ(isLinkLocalAddress(address), c.linkLocal) << c.text;
        EXPECT_EQ(isPrivateAddress(address), c.privateRange) << c.text;
    }
    EXPECT_FALSE(isPrivateAddress(NetworkAddress{}));
}

TEST(ResolveHostAddressesTest, BracketedLiteralsAndRefusals)
{
    // A non-null marker, not a real list: it must be replaced by the call and must not reach
    // releaseHostAddresses.
    addrinfo* result = reinterpret_cast<addrinfo*>(1);
    // The last argument picks the socket kind: true yields stream entries, and false, as in the
    // second lookup, yields UDP ones. AI_NUMERICHOST keeps the lookup to literals, so no name
    // service is asked.
    ASSERT_EQ(resolveHostAddresses("[::1]", 843, AI_NUMERICHOST, &result, true), 0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->ai_family, AF_INET6);
    EXPECT_EQ(result->ai_socktype, SOCK_STREAM);
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in6*>(result->ai_addr)->sin6_port), 843);
    releaseHostAddresses(result);

    ASSERT_EQ(resolveHostAddresses("127.0.0.1", 53, AI_NUMERICHOST, &result, false), 0);
    EXPECT_EQ(result->ai_family, AF_INET);
    EXPECT_EQ(result->ai_protocol, IPPROTO_UDP);
    releaseHostAddresses(result);

    // The marker is set again to show that a failure writes null to the result instead of leaving
    // the caller with a stale pointer.
    result = reinterpret_cast<addrinfo*>(1);
    EXPECT_EQ(resolveHostAddresses("[::1", 843, 0, &result, true), EAI_FAIL);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(resolveHostAddresses("[", 843, 0, &result, true), EAI_FAIL);
    // The literal is fine here; the call is refused because there is nowhere to put the result.
    EXPECT_EQ(resolveHostAddresses("::1", 843, 0, nullptr, true), EAI_FAIL);
    releaseHostAddresses(nullptr);
}

TEST(SocketDescriptorsTest, DescriptorsAreCloseOnExec)
{
    const int fd = createSocketDescriptor(0, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(fd, -1);
    // Without this flag the descriptor would stay open in a program started by exec.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    int type = 0;
    socklen_t length = sizeof type;
    // SO_DOMAIN reads back the address family, so `type` holds a family here, not a socket type.
    // It starts at 0, which is not AF_INET, so a failed query cannot pass the check.
    getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &type, &length);
    EXPECT_EQ(type, AF_INET) << "family 0 stands for IPv4";
    close(fd);
}

class UdpTest : public ::testing::Test {
protected:
    // Both sockets bind to port 0 on the loopback, so the system picks free ports and the tests
    // ask localPort() for them. A failed assertion here keeps the test body from running on a
    // half-prepared pair.
    void SetUp() override
    {
        for (PlatformPrimitiveSocketUDP* socket : {&a, &b}) {
            ASSERT_TRUE(socket->open(0));
            ASSERT_TRUE(socket->bind(loopbackAddress(0)));
        }
    }
    PlatformPrimitiveSocketUDP a;
    PlatformPrimitiveSocketUDP b;
};

TEST_F(UdpTest, SendsAndReceivesDatagramsWithTheSender)
{
    EXPECT_FALSE(a.isBlocking());
    int size = 0;
    socklen_t length = sizeof size;
    getsockopt(a.descriptor(), SOL_SOCKET, SO_RCVBUF, &size, &length);
    // At least, not exactly: Linux reports twice the buffer size that was asked for, to cover its
    // own bookkeeping.
    EXPECT_GE(size, PlatformPrimitiveSocketUDP::kReceiveBufferBytes);
    ASSERT_GT(a.localPort(), 0);

    char buffer[64];
    // Starts valid, so the check after the failed read proves that receiveFrom clears the sender
    // when no datagram is queued.
    PlatformSocketAddress sender = loopbackAddress(1);
    EXPECT_EQ(b.receiveFrom(buffer, sizeof buffer, &sender), -1) << "nothing queued";
    EXPECT_FALSE(sender.isValid());

    EXPECT_EQ(a.sendTo("hello", 5, loopbackAddress(b.localPort())), 5);
    // The sockets do not block, so a read right after the send could find nothing yet; waiting
    // first removes that race.
    ASSERT_TRUE(waitReadable(b.descriptor(), 2000));
    EXPECT_EQ(b.receiveFrom(buffer, sizeof buffer, &sender), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_TRUE(sender.equals(loopbackAddress(a.localPort())));

    // An empty datagram on a non-blocking socket reads as 0 bytes.
    EXPECT_EQ(a.sendTo("", 0, loopbackAddress(b.localPort())), 0);
    // A zero-length datagram still makes the socket readable. Its result of 0 differs from the -1
    // of an empty queue.
    ASSERT_TRUE(waitReadable(b.descriptor(), 2000));
    EXPECT_EQ(b.receiveFrom(buffer, sizeof buffer, &sender), 0);
}

TEST_F(UdpTest, BroadcastOnlyFromASocketNotYetOpen)
{
    const int fd = a.descriptor();
    // On a socket that is already open the call returns 0, sends nothing and keeps the same
    // descriptor.
    EXPECT_EQ(a.sendBroadcast("x", 1, b.localPort()), 0);
    EXPECT_EQ(a.descriptor(), fd);
    char buffer[8];
    // This wait is expected to run out, so its 50 ms is added to each passing run.
    EXPECT_FALSE(waitReadable(b.descriptor(), 50)) << "nothing was sent";
    EXPECT_EQ(b.receiveFrom(buffer, sizeof buffer, nullptr), -1);
}

TEST_F(UdpTest, OptionsAndMembershipNeedAnOpenSocketOfTheGroupsFamily)
{
    EXPECT_TRUE(a.setReuseAddress(true));
    PlatformPrimitiveSocketUDP closed;
    EXPECT_FALSE(closed.isOpen());
    EXPECT_FALSE(closed.setReuseAddress(true));

    PlatformSocketAddress group6;
    group6.setAny(AF_INET6);
    EXPECT_FALSE(a.setMulticastMembership(true, group6)) << "an IPv6 group on an IPv4 socket";
    EXPECT_FALSE(closed.setMulticastMembership(true, loopbackAddress(0)));
    EXPECT_FALSE(a.setMulticastMembershipOnInterface(true, loopbackAddress(0), loopbackAddress(0)));

    EXPECT_TRUE(a.close());
    EXPECT_FALSE(a.isOpen());
    // Closing a closed socket succeeds as well, so callers need not check isOpen() first.
    EXPECT_TRUE(a.close());
    EXPECT_EQ(a.localPort(), 0);
}

TEST(TcpTest, LoopbackNamesConnectWithoutALookupAndTurnOffTheSendDelay)
{
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());
    for (const char* host : {"", "localhost", "127.0.0.1"}) {
        PlatformPrimitiveSocketTCP socket;
        ASSERT_TRUE(socket.connectToHost(host, server.port(), false)) << host;
        EXPECT_TRUE(socket.isOpen());
        EXPECT_TRUE(socket.isBlocking());
        // Starts at the value that would fail the check, so a getsockopt that wrote nothing could
        // not pass for success.
        int noDelay = 0;
        socklen_t length = sizeof noDelay;
        getsockopt(socket.descriptor(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
        EXPECT_NE(noDelay, 0) << host;
        EXPECT_TRUE(socket.remoteAddress().equals(loopbackAddress(server.port())));
        EXPECT_TRUE(socket.localAddress().isValid());

        ZinthString text;
        int port = 0;
        socket.getRemoteAddress(text, port);
        EXPECT_TRUE(text.equalsCString("127.0.0.1"));
        EXPECT_EQ(port, server.port());
        EXPECT_EQ(socket.remotePort(), server.port());
        EXPECT_EQ(socket.localPort(), socket.localAddress().port());
        EXPECT_EQ(socket.pendingError(), 0);

        EXPECT_EQ(socket.send("ping", 4), 4);
        EXPECT_EQ(receiveExactly(socket, 4), "ping");
        EXPECT_TRUE(socket.close());
        EXPECT_FALSE(socket.isOpen());
        // Once closed, the status queries answer -1, which keeps a closed socket apart from an
        // open one with no error or no data (0).
        EXPECT_EQ(socket.pendingError(), -1);
        EXPECT_EQ(socket.pollReadable(), -1);
    }
}

TEST(TcpTest, ConnectingToAnAddressKeepsTheSendDelay)
{
    LoopbackEchoServer server;
    PlatformPrimitiveSocketTCP socket;
    ASSERT_TRUE(socket.connectToAddress(loopbackAddress(server.port())));
    // Starts at 1, the opposite of the expected value, for the same reason as a 0 start where the
    // option should be on. Here the option must be off: turning off the send delay belongs to
    // connectToHost, not to connectToAddress.
    int noDelay = 1;
    socklen_t length = sizeof noDelay;
    getsockopt(socket.descriptor(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
    EXPECT_EQ(noDelay, 0);
}

TEST(TcpTest, ARefusedConnectClosesTheSocket)
{
    // A port that was just free: nothing listens there.
    int port;
    {
        // The inner block ends the server before the connect, so the port number outlives its
        // listener.
        LoopbackEchoServer server;
        port = server.port();
    }
    PlatformPrimitiveSocketTCP socket;
    EXPECT_FALSE(socket.connectToHost("127.0.0.1", port, false));
    EXPECT_FALSE(socket.isOpen());
    // An unset address is refused as well.
    EXPECT_FALSE(socket.connectToAddress(PlatformSocketAddress()));
}

TEST(TcpTest, ReadsAndWritesAfterThePeerClosed)
{
    LoopbackEchoServer server;
    PlatformPrimitiveSocketTCP socket;
    ASSERT_TRUE(socket.connectToHost("localhost", server.port(), false));
    // Nothing has been sent, so the poll answers 0 at once; 1 means that a read would not wait.
    EXPECT_EQ(socket.pollReadable(), 0);
    EXPECT_EQ(socket.send("abc", 3), 3);
    EXPECT_EQ(receiveExactly(socket, 3), "abc");

    server.closeConnections();
    // The close reaches this side with some delay. An ended stream counts as readable, which is
    // why the poll below gives 1 although no bytes are left.
    ASSERT_TRUE(waitReadable(socket.descriptor(), 2000));
    EXPECT_EQ(socket.pollReadable(), 1);
    // The end of the stream on a blocking socket reads as a failure.
    char byte;
    EXPECT_EQ(socket.receive(&byte, 1), -1);

    // The first writes may still succeed; then they fail, and no SIGPIPE
    // ends the process.
    std::vector<char> block(65536, 'x');
    int result = 0;
    // A write to a closed peer can succeed until the peer's reset arrives. Each successful write
    // is followed by a 5 ms pause to let that happen, and the cap of 100 rounds makes the test
    // fail instead of looping for ever.
    for (int i = 0; i < 100 && result >= 0; ++i) {
        result = socket.send(block.data(), static_cast<int>(block.size()));
        if (result >= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(result, -1);
}

TEST(TcpTest, ANonBlockingSocketReportsAnEmptyReadAsAFailure)
{
    LoopbackEchoServer server;
    PlatformPrimitiveSocketTCP socket;
    ASSERT_TRUE(socket.connectToHost("", server.port(), true));
    ASSERT_TRUE(socket.setNonBlocking());
    EXPECT_FALSE(socket.isBlocking());
    char byte;
    EXPECT_EQ(socket.receive(&byte, 1), -1);
    // errno has to survive receive() unchanged, since it is what tells "no data yet" from a real
    // failure when both return -1.
    EXPECT_EQ(errno, EAGAIN);
}

TEST(TcpTest, IPv6LoopbackConnectsSendsAndReceives)
{
    if (!loopbackHasIPv6())
        GTEST_SKIP() << "the loopback has no IPv6 address";
    LoopbackEchoServer server(LoopbackEchoServer::Family::kIPv6);
    ASSERT_TRUE(server.isListening());
    // Brackets are accepted around the host but do not appear in the address that is reported
    // back.
    for (const char* host : {"::1", "[::1]"}) {
        PlatformPrimitiveSocketTCP socket;
        ASSERT_TRUE(socket.connectToHost(host, server.port(), false)) << host;
        EXPECT_EQ(socket.remoteAddress().family(), AF_INET6);
        ZinthString text;
        int port = 0;
        socket.getRemoteAddress(text, port);
        EXPECT_TRUE(text.equalsCString("::1"));
        EXPECT_EQ(socket.send("six", 3), 3);
        EXPECT_EQ(receiveExactly(socket, 3), "six");
    }
}

TEST(PlatformSelectTest, AnEmptyWaitSleepsForItsTimeOut)
{
    PlatformSelect select;
    // Starts true, so the check after the wait proves that wait() itself sets the flag to false.
    bool failed = true;
    const auto start = Clock::now();
    EXPECT_EQ(select.wait(50, &failed), 0);
    EXPECT_FALSE(failed);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The cast drops fractions of a millisecond, so a wait measured at 49.9 ms reads as 49; hence
    // the bound just below 50. The upper bound is loose and is stretched for sanitizer builds.
    EXPECT_GE(waited, 49);
    EXPECT_LT(waited, 2000 * testsupport::kSanitizerSlowdown);
}

TEST(PlatformSelectTest, ReadyEventsAreReportedOneWaitAtATimeInListOrder)
{
    PlatformPrimitiveSocketUDP receiver;
    PlatformPrimitiveSocketUDP sender;
    ASSERT_TRUE(receiver.open(0));
    ASSERT_TRUE(receiver.bind(loopbackAddress(0)));
    ASSERT_TRUE(sender.open(0));

    PlatformSelectEvent wake;
    PlatformSelectSocket watched(&receiver);
    PlatformSelectSocket empty(nullptr);
    PlatformSelect select;
    // Builds the list empty, wake, watched. wait() answers with the 1-based position of the first
    // ready event, or 0 on a time-out. The entry without a socket is never ready but still takes
    // position 1, so the wake-up is 2 and the datagram socket is 3.
    select.m_events = &empty;
    empty.m_next = &wake;
    wake.m_next = &watched;

    // Signalled before any wait begins: the signal is kept until a wait picks it up.
    EXPECT_TRUE(wake.signal());
    ASSERT_EQ(sender.sendTo("d", 1, loopbackAddress(receiver.localPort())), 1);
    // Makes sure that both events are ready before the first wait. Otherwise an answer of 2 could
    // mean that the datagram had not arrived, and would say nothing about list order.
    ASSERT_TRUE(waitReadable(receiver.descriptor(), 2000));

    bool failed = true;
    EXPECT_EQ(select.wait(1000, &failed), 2) << "the wake-up is listed first";
    EXPECT_FALSE(failed);
    EXPECT_EQ(empty.m_index, 1);
    EXPECT_EQ(watched.m_index, 3);
    // The wake-up's byte was consumed; the socket's datagram was not.
    EXPECT_EQ(select.wait(1000, &failed), 3);
    // The answer repeats because waiting does not read from the socket; only the receiveFrom below
    // drains it and brings the answer back to 0.
    EXPECT_EQ(select.wait(0, &failed), 3);
    char byte;
    EXPECT_EQ(receiver.receiveFrom(&byte, 1, nullptr), 1);
    EXPECT_EQ(select.wait(0, &failed), 0);
    EXPECT_FALSE(failed);
    // A socket entry becomes ready through its traffic alone and cannot be signalled by hand.
    EXPECT_FALSE(watched.signal());
}

TEST(PlatformSelectTest, ASignalFromAnotherThreadWakesAWait)
{
    PlatformSelectEvent wake;
    PlatformSelect select;
    select.m_events = &wake;
    std::thread signaller([&] {
        // The pause makes it likely that the main thread is already inside wait() when the signal
        // comes. The test also holds if it is not, since an early signal is kept.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wake.signal();
    });
    bool failed = true;
    const auto start = Clock::now();
    EXPECT_EQ(select.wait(10000, &failed), 1);
    // Well under the 10-second time-out, so the return must come from the signal.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5) * testsupport::kSanitizerSlowdown);
    // The thread uses `wake` by reference, so it has to finish before `wake` goes out of scope.
    signaller.join();
    // Each signal wakes one wait.
    EXPECT_EQ(select.wait(0, &failed), 0);
}

// Takes every descriptor number below `floor`, so that new sockets get
// numbers at or above it.
class HighDescriptors {
public:
    explicit HighDescriptors(int floor)
    {
        const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null == -1)
            return;
        m_taken.push_back(null);
        for (;;) {
            // Duplicating with a minimum of 0 yields the lowest free number, so the gaps are
            // filled from below. Once floor - 1 or higher comes back, no lower number is free:
            // with a floor of 1500, the loop stops at 1499 and the next descriptor is at least
            // 1500.
            const int fd = fcntl(null, F_DUPFD_CLOEXEC, 0);
            // Running out of descriptors leaves m_ready false. Those already taken stay in m_taken
            // and are closed by the destructor.
            if (fd == -1)
                return;
            m_taken.push_back(fd);
            if (fd >= floor - 1)
                break;
        }
        m_ready = true;
    }
    ~HighDescriptors()
    {
        for (int fd : m_taken)
            close(fd);
    }
    bool ready() const { return m_ready; }

private:
    // Owns these descriptors, including the first one opened on /dev/null.
    std::vector<int> m_taken;
    bool m_ready = false;
};

TEST(HighDescriptorTest, DescriptorsAbove1024WorkInPollsAndWaits)
{
    // Beyond 1024, the number of descriptors an fd_set can hold with select(), so polls and waits
    // built on fd_set could not handle these sockets.
    constexpr int kFloor = 1500;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The soft limit can be raised only up to the hard one. The extra 100 leaves numbers above the
    // floor for the sockets under test, so 1600 are needed in all.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kFloor + 100)
        GTEST_SKIP() << "the hard descriptor limit is below " << kFloor + 100;
    // Kept to put the process back at the end, since the limit applies to the later tests too. The
    // inner block closes the high descriptors before that happens.
    const rlimit saved = limit;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur < kFloor + 100) {
        limit.rlim_cur = kFloor + 100;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    {
        LoopbackEchoServer server;
        // Made after the server, so the listener need not have a high number, and before the
        // sockets under test, which must. Each of them is checked against the floor below.
        HighDescriptors fill(kFloor);
        ASSERT_TRUE(fill.ready());

        PlatformPrimitiveSocketTCP stream;
        ASSERT_TRUE(stream.connectToHost("127.0.0.1", server.port(), false));
        ASSERT_GE(stream.descriptor(), kFloor);
        EXPECT_EQ(stream.pollReadable(), 0);
        ASSERT_EQ(stream.send("hi", 2), 2);
        ASSERT_TRUE(waitReadable(stream.descriptor(), 2000));
        EXPECT_EQ(stream.pollReadable(), 1);

        PlatformPrimitiveSocketUDP datagrams;
        ASSERT_TRUE(datagrams.open(0));
        ASSERT_TRUE(datagrams.bind(loopbackAddress(0)));
        ASSERT_GE(datagrams.descriptor(), kFloor);
        PlatformSelectEvent wake;
        ASSERT_GE(wake.descriptor(), kFloor);
        PlatformSelectSocket watched(&datagrams);
        PlatformSelect select;
        select.m_events = &watched;
        watched.m_next = &wake;
        bool failed = true;
        EXPECT_EQ(select.wait(0, &failed), 0);
        EXPECT_FALSE(failed);
        // The socket sends to its own port, so one descriptor serves as both ends.
        ASSERT_EQ(datagrams.sendTo("u", 1, loopbackAddress(datagrams.localPort())), 1);
        EXPECT_EQ(select.wait(2000, &failed), 1);
        wake.signal();
        char byte;
        // The datagram must be drained first: the socket is listed ahead of the wake-up, and while
        // it stayed readable the wait would answer 1 again instead of 2.
        datagrams.receiveFrom(&byte, 1, nullptr);
        EXPECT_EQ(select.wait(2000, &failed), 2);
        EXPECT_FALSE(failed);
    }
    setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
