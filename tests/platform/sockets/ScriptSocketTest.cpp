// The script Socket's connection machinery over loopback servers: a
// recording owner stands for the script object and logs the events it is
// asked to dispatch. The connect checks, the security decision (held,
// denied, by the socket policy, with a decided address and its retry), the
// administrator's host restriction, the queue rules while connecting and
// closed, the reads that need more bytes than are buffered, the late
// connection after the time-out, and megabytes from a server.
#include "platform/sockets/ScriptSocket.h"
#include "platform/sockets/ScriptSocketData.h"
#include "tests/platform/sockets/ScriptedByteServer.h"
#include "tests/platform/sockets/XmlSocketFixture.h"
#include "tests/support/net/FullBacklogListener.h"
#include "tests/support/net/LoopbackEchoServer.h"
#include "tests/support/net/LoopbackListener.h"
#include "tests/support/net/SocketPolicyResponder.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/support/vmcore/RootedAtoms.h"
#include "tests/support/vmcore/ToplevelTest.h"
#include "vm/values/strings/String.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace xmlsockettest {
namespace {

using testsupport::kSanitizerSlowdown;
using testsupport::threadCpuSeconds;
using tolvane::Socket;
using tolvane::SocketOwner;

// Records calls and dispatches nothing. Events are kept as text in the order they came, while
// arriving data only adds to a byte total, so a test can compare the whole event list without
// depending on how the network split the bytes.
class RecordingOwner final : public SocketOwner {
public:
    RecordingOwner(XmlSocketPlayerServices* player, SecurityContext* context)
        : SocketOwner(player)
        , context(context)
    {
    }
    SecurityContext* socketSecurityContext() override { return context; }
    void stopTimeoutTimer() override { ++timerStops; }
    void dispatchConnect() override { events.push_back("connect"); }
    void dispatchSocketData(uint32_t count) override { dataBytes += count; }
    void dispatchClose() override { events.push_back("close"); }
    void dispatchIoError(const char* host) override { events.push_back(std::string("ioError ") + host); }
    void dispatchSecurityError(const char* rootUrl, const char* hostAndPort) override
    {
        // Both texts are joined into a std::string, so neither may be null. A test expects root
        // URL, a space, then host and port.
        events.push_back(std::string("securityError ") + rootUrl + " " + hostAndPort);
    }

    SecurityContext* context;
    std::vector<std::string> events;
    size_t dataBytes = 0;
    int timerStops = 0;
};

// A loopback port nobody listens on (its listener was closed).
int deadPort()
{
    int port = 0;
    const int listener = listenOnLoopback(false, 1, &port);
    // With the listener closed, a connect to this port is refused and not left waiting, which
    // gives the failure tests their error quickly.
    if (listener != -1)
        close(listener);
    return port;
}

PlatformSocketAddress loopbackAddress(int port)
{
    // The braces zero the whole structure, including the padding and any field that is not set
    // below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address are stored in network byte order. Port 8080 is 0x1F90 and must lie in
    // memory as 1F 90, which a plain assignment would reverse on a little-endian machine.
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    PlatformSocketAddress result;
    result.set(reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return result;
}

// Base selects the engine set-up: the collector alone for the raw socket tests, a toplevel for the
// typed reads and writes. Because the base class depends on the template parameter, inherited
// members are reached through "this->".
template <class Base>
class ScriptSocketFixture : public SocketFixture<Base> {
protected:
    // The host in the default URL is the domain that the policy in the echo test admits, so
    // changing it here would make that test's connection be denied.
    std::unique_ptr<RecordingOwner> newOwner(const char* url = "http://127.0.0.1/movie.swf")
    {
        return std::make_unique<RecordingOwner>(this->services.get(), this->context(url, 10));
    }
    // Completes the request inside the decide call, so the connection is already under way when
    // doConnect returns. With holdRequests the test makes the decision itself at a later point.
    static void allowAtOnce(SecurityCallbackData* request)
    {
        request->complete(SecurityCallbackData::kDecisionAllowed);
    }
    // Connects with the decision allowed at once and pumps until "connect".
    void connectNow(RecordingOwner& owner, int port)
    {
        this->services->decide = &allowAtOnce;
        ASSERT_EQ(owner.doConnect("127.0.0.1", port, false, 0, "unused"), SocketOwner::kConnectAllowed);
        // The wait ends at the first event of whatever kind, so the list must be empty on entry; a
        // test that connects the same owner twice clears it in between. The comparison afterwards
        // tells a connect from an ioError.
        ASSERT_TRUE(this->pumpUntil([&] { return !owner.events.empty(); }));
        ASSERT_EQ(owner.events, (std::vector<std::string>{"connect"}));
    }
    static std::string readAll(Socket& socket)
    {
        // Asks for exactly what is buffered at this moment, so the read must succeed, also for
        // zero bytes. Bytes that arrive later stay for the next call.
        std::string bytes(socket.available(), '\0');
        EXPECT_TRUE(socket.read(bytes.data(), static_cast<uint32_t>(bytes.size())));
        return bytes;
    }
};

using ScriptSocketTest = ScriptSocketFixture<tolvane::CollectorTest>;

// The checks of connect, in their order, each before a stream exists; the
// stream attached before is released by every one of them.
TEST_F(ScriptSocketTest, ConnectChecksRunInOrderAndReleaseTheEarlierStream)
{
    struct Case {
        const char* name;
        // Wide enough to carry values outside the port range unchanged. Cut to 16 bits, 65536
        // would become 0, which connect allows.
        int64_t port;
        bool networkingNone;
        int32_t sandbox;
        int32_t expected;
    };
    // The mixed rows break several checks at once to fix their order: port 70000 with networking
    // off and sandbox 1 fails all three, and the networking answer must win. Port -5 with sandbox
    // 1 must report the port. The values 0 and 65535 are the accepted ends of the range.
    const Case cases[] = {
        {"port 65536", 65536, false, 0, SocketOwner::kConnectBadPort},
        {"port -1", -1, false, 0, SocketOwner::kConnectBadPort},
        {"port 0", 0, false, 0, SocketOwner::kConnectAllowed},
        {"port 65535", 65535, false, 0, SocketOwner::kConnectAllowed},
        {"networking none before the port", 70000, true, 1, SocketOwner::kConnectNetworkingOff},
        {"the port before the sandbox", -5, false, 1, SocketOwner::kConnectBadPort},
        {"local with file system", 80, false, 1, SocketOwner::kConnectLocalWithFile},
        {"local trusted", 80, false, 3, SocketOwner::kConnectAllowed},
    };
    // No decision is given in this test, so the allowed connects stay undecided and no event can
    // come from them.
    holdRequests();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = newOwner();
        // This connect succeeds only to give the owner a stream, which the connect under test then
        // has to release whether it is accepted or rejected.
        ASSERT_EQ(owner->doConnect("127.0.0.1", 1, false, 0, ""), SocketOwner::kConnectAllowed);
        Socket* earlier = owner->requireSocket();
        ASSERT_NE(earlier, nullptr);
        EXPECT_EQ(owner->doConnect("127.0.0.1", c.port, c.networkingNone, c.sandbox, ""), c.expected);
        EXPECT_EQ(earlier->owner(), nullptr) << "the earlier stream is released";
        // After a rejected connect the owner has no stream at all, neither the earlier one nor a
        // new one.
        EXPECT_EQ(owner->requireSocket() != nullptr, c.expected == SocketOwner::kConnectAllowed);
        EXPECT_TRUE(owner->events.empty());
    }
}

// A null or empty host asks for the host of the content's own URL; the
// host field keeps what the last connect that named one gave.
TEST_F(ScriptSocketTest, WithoutAHostTheContentsOwnHostIsAsked)
{
    holdRequests();
    auto owner = newOwner();
    ASSERT_EQ(owner->doConnect("example.org", 1000, false, 0, "content.test"), SocketOwner::kConnectAllowed);
    ASSERT_EQ(owner->doConnect(nullptr, 1001, false, 0, "content.test"), SocketOwner::kConnectAllowed);
    ASSERT_EQ(owner->doConnect("", 1002, false, 0, "content.test"), SocketOwner::kConnectAllowed);
    ASSERT_EQ(heldRequests.size(), 3u);
    const char* expected[] = {"example.org:1000", "content.test:1001", "content.test:1002"};
    for (size_t i = 0; i < 3; ++i) {
        // The held entries are of the general request type, while the host text and the attempt
        // count belong to the socket's own request. The cast relies on sockets being the sole
        // askers in this test.
        auto* request = static_cast<tolvane::SocketSecurityRequest*>(heldRequests[i]);
        EXPECT_STREQ(request->fourthText().buffer(), expected[i]);
        EXPECT_STREQ(request->targetUrl().buffer(), ("xmlsocket://" + std::string(expected[i])).c_str());
        EXPECT_EQ(request->attempt, 0);
    }
    EXPECT_STREQ(owner->host().buffer(), "") << "the empty host was the last one given";
}

// Real use: after the host's socket policy allowed it, 1 MB of bytes in
// pieces of every size goes to an echo server and comes back whole.
TEST_F(ScriptSocketTest, AMegabyteEchoedAfterTheSocketPolicy)
{
    LoopbackEchoServer echo;
    ASSERT_TRUE(echo.isListening());
    // The policy names the echo server's port, so the echo server has to be listening before this
    // text is built.
    SocketPolicyResponder master(SocketPolicyResponder::Mode::kAnswer,
                                 SocketPolicyResponder::policyAnswer(
                                     "<cross-domain-policy><allow-access-from domain='127.0.0.1' to-ports='"
                                     + std::to_string(echo.port()) + "'/></cross-domain-policy>"));
    // The responder listens on a port of its own, so the manager must learn it before doConnect
    // starts the policy lookup.
    security->policyFileManager().setMasterSocketPort(master.port());
    auto owner = newOwner();
    // This test installs no decide callback, so the answer comes from the real policy lookup; the
    // single request counted at the responder below confirms that.
    ASSERT_EQ(owner->doConnect("127.0.0.1", echo.port(), false, 0, ""), SocketOwner::kConnectAllowed);
    ASSERT_TRUE(pumpUntil([&] { return !owner->events.empty(); }));
    ASSERT_EQ(owner->events, (std::vector<std::string>{"connect"}));
    EXPECT_EQ(master.requestCount(), 1);
    EXPECT_EQ(owner->timerStops, 1) << "connect stops the time-out timer";
    Socket* socket = owner->requireSocket();
    ASSERT_NE(socket, nullptr);
    EXPECT_TRUE(socket->connected());

    // A fixed seed makes a failure repeat with the same bytes and the same piece sizes.
    std::mt19937 random(162);
    std::string sent;
    constexpr size_t kBytes = 1u << 20;
    while (sent.size() < kBytes) {
        // Pieces are 1 to 9000 bytes long and the last one may overshoot: it starts below 1048576,
        // so at most 1057575 bytes are sent. The later checks therefore use sent.size() and not
        // kBytes.
        std::string piece(1 + random() % 9000, '\0');
        for (char& c : piece)
            c = static_cast<char>(random());
        socket->write(piece.data(), static_cast<uint32_t>(piece.size()));
        sent += piece;
    }
    socket->flush();
    const double start = threadCpuSeconds();
    ASSERT_TRUE(pumpUntil([&] { return socket->available() >= sent.size(); }, 20));
    EXPECT_LT(threadCpuSeconds() - start, 2.0 * kSanitizerSlowdown);
    // The announced counts must add up to the bytes sent, so no byte is reported twice or left
    // out.
    EXPECT_EQ(owner->dataBytes, sent.size());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both megabytes on a mismatch.
    EXPECT_TRUE(readAll(*socket) == sent);
    EXPECT_EQ(socket->available(), 0u);
}

// Reads need every byte: four asked of three buffered consume nothing.
TEST_F(ScriptSocketTest, AReadBeyondTheBufferedBytesConsumesNothing)
{
    ScriptedByteServer server("abc");
    ASSERT_TRUE(server.isListening());
    auto owner = newOwner();
    connectNow(*owner, server.port());
    Socket* socket = owner->requireSocket();
    // The bytes may take several service passes to arrive, and asking earlier would test a shorter
    // buffer than the three bytes meant here.
    ASSERT_TRUE(pumpUntil([&] { return socket->available() == 3; }));
    char word[4] = {};
    EXPECT_FALSE(socket->read(word, 4));
    EXPECT_EQ(socket->available(), 3u);
    EXPECT_TRUE(socket->read(word, 3));
    EXPECT_EQ(std::string(word, 3), "abc");
    EXPECT_FALSE(socket->read(word, 1));
}

// Bytes written before the decision started the connection (state 0) are
// dropped; bytes written while connecting are sent once connected.
TEST_F(ScriptSocketTest, BytesBeforeTheConnectionStartsAreDroppedThoseWhileConnectingAreSent)
{
    ScriptedByteServer server;
    ASSERT_TRUE(server.isListening());
    holdRequests();
    auto owner = newOwner();
    ASSERT_EQ(owner->doConnect("127.0.0.1", server.port(), false, 0, ""), SocketOwner::kConnectAllowed);
    Socket* socket = owner->requireSocket();
    // The request is still held, so the stream has not begun to connect and has nowhere to queue
    // these bytes.
    socket->write("lost", 4);
    decideHeld(0, SecurityCallbackData::kDecisionAllowed);
    EXPECT_FALSE(socket->connected()) << "connecting until the next service pass";
    socket->write("kept", 4);
    // The match is on the whole text received: had the first write been queued, the server would
    // hold "lostkept" and the wait would run out.
    ASSERT_TRUE(pumpUntil([&] { return server.received() == "kept"; }));
    EXPECT_EQ(owner->events, (std::vector<std::string>{"connect"}));
    // The decision fixed no address, so the stream connects by host name.
    EXPECT_EQ(socket->connectMode(), tolvane::kSocketModeByName);
}

// How a stream ends, and what the owner hears of it.
TEST_F(ScriptSocketTest, EndingsAndTheirEvents)
{
    {
        SCOPED_TRACE("the peer closes: close, and the stream is gone");
        ScriptedByteServer server("bye", 0, true);
        auto owner = newOwner();
        connectNow(*owner, server.port());
        // The connect left one event in the list, so a size of two means that one more has
        // arrived, and the next line checks which.
        ASSERT_TRUE(pumpUntil([&] { return owner->events.size() == 2; }));
        EXPECT_EQ(owner->events.back(), "close");
        EXPECT_EQ(owner->requireSocket(), nullptr);
        EXPECT_EQ(owner->dataBytes, 3u);
        // An ending after a successful connect does not count as a failed connection, so the
        // time-out would have nothing to report.
        EXPECT_FALSE(owner->didFailureOccur());
    }
    {
        SCOPED_TRACE("a second connect releases the first without close");
        LoopbackEchoServer echo;
        auto owner = newOwner();
        connectNow(*owner, echo.port());
        // The id is kept and not the pointer, because the platform socket is deleted during the
        // test and can afterwards only be looked up by number.
        const int first = owner->requireSocket()->impl()->clientId();
        owner->events.clear();
        connectNow(*owner, echo.port());
        EXPECT_NE(owner->requireSocket()->impl()->clientId(), first);
        // That an event does not come cannot be waited for with a condition, so a few service
        // passes are run to give a stray "close" the chance to appear.
        for (int i = 0; i < 5; ++i)
            pumpOnce();
        EXPECT_EQ(owner->events, (std::vector<std::string>{"connect"}));
        EXPECT_EQ(messages.findClient(first), nullptr) << "the first platform socket was shut down and deleted";
    }
    {
        SCOPED_TRACE("close while connected: no event");
        LoopbackEchoServer echo;
        auto owner = newOwner();
        connectNow(*owner, echo.port());
        EXPECT_TRUE(owner->internalClose());
        for (int i = 0; i < 5; ++i)
            pumpOnce();
        EXPECT_EQ(owner->events, (std::vector<std::string>{"connect"}));
        EXPECT_FALSE(owner->internalClose()) << "no stream any more";
    }
    {
        SCOPED_TRACE("refused: ioError with the host");
        auto owner = newOwner();
        services->decide = &allowAtOnce;
        ASSERT_EQ(owner->doConnect("127.0.0.1", deadPort(), false, 0, ""), SocketOwner::kConnectAllowed);
        ASSERT_TRUE(pumpUntil([&] { return !owner->events.empty(); }));
        EXPECT_EQ(owner->events, (std::vector<std::string>{"ioError 127.0.0.1"}));
        EXPECT_EQ(owner->requireSocket(), nullptr);
        // A failed connect stops the time-out timer just as a successful one does, since the owner
        // has now heard the outcome.
        EXPECT_EQ(owner->timerStops, 1);
    }
}

// close while connecting reports a failed connect (ioError); close before
// the decision reports nothing, and the late decision is dropped.
TEST_F(ScriptSocketTest, CloseBeforeTheConnectionIsMade)
{
    // A loopback connect normally completes almost at once. With the accept queue full it stays
    // pending, which holds the stream in the connecting state long enough to close it there.
    FullBacklogListener full;
    if (!full.isFull())
        GTEST_SKIP() << "the loopback accept queue could not be filled";
    {
        SCOPED_TRACE("while connecting");
        auto owner = newOwner();
        services->decide = &allowAtOnce;
        ASSERT_EQ(owner->doConnect("127.0.0.1", full.port(), false, 0, ""), SocketOwner::kConnectAllowed);
        EXPECT_TRUE(owner->internalClose());
        // The event is there without a service pass, so internalClose dispatches it before it
        // returns.
        EXPECT_EQ(owner->events, (std::vector<std::string>{"ioError 127.0.0.1"}));
        EXPECT_EQ(owner->requireSocket(), nullptr);
    }
    {
        SCOPED_TRACE("before the decision");
        LoopbackEchoServer echo;
        holdRequests();
        auto owner = newOwner();
        ASSERT_EQ(owner->doConnect("127.0.0.1", echo.port(), false, 0, ""), SocketOwner::kConnectAllowed);
        EXPECT_TRUE(owner->internalClose());
        // A service pass runs between the close and the decision, so the decision meets a request
        // whose stream is already gone.
        pumpOnce();
        decideHeld(heldRequests.size() - 1, SecurityCallbackData::kDecisionAllowed);
        for (int i = 0; i < 5; ++i)
            pumpOnce();
        EXPECT_TRUE(owner->events.empty());
        // The server saw no connection at all, so the late decision was dropped before connecting
        // and not merely left unreported.
        EXPECT_EQ(echo.acceptedCount(), 0);
    }
}

// A denied decision: no event; the time-out's question finds the failure.
// A connection completing after that question is discarded silently.
TEST_F(ScriptSocketTest, DeniedAndLateConnectionsReportThroughTheTimeOut)
{
    LoopbackEchoServer echo;
    holdRequests();
    {
        SCOPED_TRACE("denied");
        auto owner = newOwner();
        ASSERT_EQ(owner->doConnect("127.0.0.1", echo.port(), false, 0, ""), SocketOwner::kConnectAllowed);
        // The request just made is the last in the list, whatever earlier blocks have left there.
        decideHeld(heldRequests.size() - 1, SecurityCallbackData::kDecisionDenied);
        EXPECT_TRUE(owner->events.empty());
        // The denial stops at the stream, and the owner learns of it only by asking this question,
        // as its time-out timer would.
        EXPECT_TRUE(owner->didFailureOccur());
        owner->internalClose();
        EXPECT_TRUE(owner->didFailureOccur()) << "kept after the stream went";
    }
    {
        SCOPED_TRACE("late");
        auto owner = newOwner();
        ASSERT_EQ(owner->doConnect("127.0.0.1", echo.port(), false, 0, ""), SocketOwner::kConnectAllowed);
        // This call is more than a query. Asked while the connect is undecided, it answers false
        // but also marks the connection as too late, so that its later success is discarded.
        // Without the call, the decision below would end in "connect".
        EXPECT_FALSE(owner->didFailureOccur()) << "nothing failed yet";
        decideHeld(heldRequests.size() - 1, SecurityCallbackData::kDecisionAllowed);
        // The discarded connection sends no event, so the stream's disappearance is the one thing
        // left to wait for.
        ASSERT_TRUE(pumpUntil([&] { return owner->requireSocket() == nullptr; }));
        EXPECT_TRUE(owner->events.empty());
        EXPECT_TRUE(owner->didFailureOccur());
        // Neither connect nor ioError was dispatched, and so nothing stopped the timer.
        EXPECT_EQ(owner->timerStops, 0);
    }
}

// "DisableSockets": a host "EnableSocketsTo" does not list (ignoring case)
// ends in securityError 2048 without an exception or a request.
TEST_F(ScriptSocketTest, TheAdministratorsHostRestriction)
{
    LoopbackEchoServer echo;
    services->disabled = true;
    services->allowedHosts = {"LocalHost"};
    services->decide = &allowAtOnce;
    auto owner = newOwner();
    const std::string port = std::to_string(echo.port());
    // doConnect still answers allowed. The refusal reaches the owner as an event that is already
    // in the list when the call returns.
    ASSERT_EQ(owner->doConnect("127.0.0.1", echo.port(), false, 0, ""), SocketOwner::kConnectAllowed);
    EXPECT_EQ(owner->events, (std::vector<std::string>{"securityError http://127.0.0.1/movie.swf 127.0.0.1:" + port}));
    EXPECT_EQ(owner->requireSocket(), nullptr);
    EXPECT_FALSE(owner->didFailureOccur());
    // The restriction is applied before the security request is made, so the decide callback was
    // not consulted for this host.
    EXPECT_TRUE(services->requests.empty());

    owner->events.clear();
    ASSERT_EQ(owner->doConnect("localhost", echo.port(), false, 0, ""), SocketOwner::kConnectAllowed);
    ASSERT_TRUE(pumpUntil([&] { return !owner->events.empty(); }));
    EXPECT_EQ(owner->events, (std::vector<std::string>{"connect"}));
}

// A decision that fixed the address where the policy was found: a failure
// there retries once by host name, with a fresh stream and request.
TEST_F(ScriptSocketTest, APolicyAddressThatFailsIsRetriedOnceByName)
{
    LoopbackEchoServer echo;
    const int dead = deadPort();
    int decisions = 0;
    services->decide = [&](SecurityCallbackData* request) {
        // Only the first request gets the dead address. The retry makes a second request, which is
        // allowed with no address and therefore goes by name to the port given to doConnect.
        if (decisions++ == 0) {
            // Address and state have to be in place before complete is called, because completing
            // is what starts the connection.
            request->targetAddress() = loopbackAddress(dead);
            request->setAddressState(SecurityCallbackData::kAddressFromPolicyConnection);
        }
        request->complete(SecurityCallbackData::kDecisionAllowed);
    };
    auto owner = newOwner();
    ASSERT_EQ(owner->doConnect("127.0.0.1", echo.port(), false, 0, ""), SocketOwner::kConnectAllowed);
    // Taken before the first service pass, because the retry puts a different stream in this one's
    // place.
    Socket* first = owner->requireSocket();
    EXPECT_EQ(first->connectMode(), tolvane::kSocketModePolicyAddress);
    EXPECT_EQ(first->peerAddress().port(), dead);
    ASSERT_TRUE(pumpUntil([&] { return !owner->events.empty(); }));
    // The failure at the decided address stays hidden from the owner, who hears only of the
    // retry's success.
    EXPECT_EQ(owner->events, (std::vector<std::string>{"connect"}));
    ASSERT_EQ(services->requests.size(), 2u);
    EXPECT_EQ(owner->requireSocket()->connectMode(), tolvane::kSocketModeByName);
    // The client can see its connection complete before the server's thread has accepted it, so
    // the count is waited for.
    EXPECT_TRUE(pumpUntil([&] { return echo.acceptedCount() == 1; })) << "the retry reached the server";

    SCOPED_TRACE("any other decided address fails without a retry");
    decisions = 0;
    owner->events.clear();
    services->decide = [&](SecurityCallbackData* request) {
        ++decisions;
        request->targetAddress() = loopbackAddress(dead);
        // The address is as dead as before and only its stated origin differs, so the origin alone
        // decides whether a retry is made.
        request->setAddressState(SecurityCallbackData::kAddressFromDomain);
        request->complete(SecurityCallbackData::kDecisionAllowed);
    };
    ASSERT_EQ(owner->doConnect("127.0.0.1", echo.port(), false, 0, ""), SocketOwner::kConnectAllowed);
    ASSERT_TRUE(pumpUntil([&] { return !owner->events.empty(); }));
    EXPECT_EQ(owner->events, (std::vector<std::string>{"ioError 127.0.0.1"}));
    EXPECT_EQ(decisions, 1);
}

// The byte order and object encoding go to every new stream and to the
// attached one.
TEST_F(ScriptSocketTest, ByteOrderAndEncodingFollowTheOwner)
{
    holdRequests();
    auto owner = newOwner();
    // Set while there is no stream, so the values must be kept by the owner and given to the
    // stream that connect creates.
    owner->setEndian(1);
    owner->setObjectEncoding(0);
    ASSERT_EQ(owner->doConnect("127.0.0.1", 1, false, 0, ""), SocketOwner::kConnectAllowed);
    Socket* socket = owner->requireSocket();
    EXPECT_EQ(socket->endian(), 1u);
    EXPECT_EQ(socket->objectEncoding(), 0u);
    // The values differ from the ones the stream started with, so the checks below fail unless the
    // owner passes the change on to the attached stream.
    owner->setEndian(0);
    owner->setObjectEncoding(3);
    EXPECT_EQ(socket->endian(), 0u);
    EXPECT_EQ(socket->objectEncoding(), 3u);
}

TEST(ScriptSocketAppContent, OnlyTheApplicationSandboxWithANewEnoughDescriptor)
{
    struct Case {
        bool application;
        const char* version;
        int32_t descriptor;
        bool expected;
    };
    // Outside the application sandbox the answer is false even with descriptor 700. Inside it, a
    // null or empty version passes with descriptor 0, and "oxu2.0" passes from 668 on but not at
    // 667. The version text is compared with its case, so "OXU2.0" fails at 700.
    const Case cases[] = {
        {false, nullptr, 700, false}, {false, "oxu2.0", 700, false}, {true, nullptr, 0, true},
        {true, "", 0, true},          {true, "oxu2.0", 668, true},   {true, "oxu2.0", 667, false},
        {true, "oxu1.5", 700, false}, {true, "OXU2.0", 700, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tolvane::socketCalledByAppContent(c.application, c.version, c.descriptor), c.expected)
            << c.application << " " << (c.version ? c.version : "(null)") << " " << c.descriptor;
}

// Random server bytes in random writes, read back in random sizes against
// a model of the buffer; then 16 MB in one stream, within a time bound.
TEST_F(ScriptSocketTest, RandomServerBytesAndMegabytesReadAsTheyCame)
{
    const char* env = std::getenv("ZINTH_SOCKET_FUZZ_ITERATIONS");
    // Eight rounds unless the environment asks for another number. atoi turns a text that is not a
    // number into 0, which skips the loop and leaves only the large stream.
    const int iterations = env ? std::atoi(env) : 8;
    std::mt19937 random(31207);
    const double start = threadCpuSeconds();
    for (int i = 0; i < iterations; ++i) {
        std::string bytes(1 + random() % 20000, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        // The second argument varies how the server cuts its writes, from 1 to 700 bytes, so read
        // sizes and write sizes seldom line up.
        ScriptedByteServer server(bytes, 1 + random() % 700);
        auto owner = newOwner();
        connectNow(*owner, server.port());
        Socket* socket = owner->requireSocket();
        std::string got;
        // The condition does work as well as testing: each evaluation tries one read of 1 to 64
        // bytes. A refused read has to leave the buffered count as it was.
        ASSERT_TRUE(pumpUntil([&] {
            const uint32_t want = 1 + random() % 64;
            std::string piece(want, '\0');
            const uint32_t before = socket->available();
            if (socket->read(piece.data(), want))
                got += piece;
            else
                EXPECT_EQ(socket->available(), before);
            // Waits until all bytes have arrived, not until all are read. With 100 bytes in total,
            // 60 read and 40 buffered end the wait, and readAll fetches the 40.
            return got.size() + socket->available() == bytes.size();
        }));
        got += readAll(*socket);
        ASSERT_TRUE(got == bytes) << i;
    }
    EXPECT_LT(threadCpuSeconds() - start, 1.0 * kSanitizerSlowdown);

    std::string big(16u << 20, '\0');
    // i * 131 alone repeats every 256 bytes. Adding i >> 16 changes the pattern in each 64 KB
    // block, so byte 0 is 0 and byte 65536 is 1, and a lost or swapped block is noticed.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 + (i >> 16));
    ScriptedByteServer server(big);
    auto owner = newOwner();
    connectNow(*owner, server.port());
    Socket* socket = owner->requireSocket();
    const double bigStart = threadCpuSeconds();
    ASSERT_TRUE(pumpUntil([&] { return socket->available() == big.size(); }, 30));
    EXPECT_TRUE(readAll(*socket) == big);
    EXPECT_LT(threadCpuSeconds() - bigStart, 2.0 * kSanitizerSlowdown);
}

// 256 sockets connect, write, close and connect again at random against an
// echo server while collections run: what comes back is a prefix of what
// the stream sent, no event follows a close, and every platform socket is
// deleted in the end. The other threads (connect work, the server) are
// waited for, never caught midway.
TEST_F(ScriptSocketTest, ManySocketsAtRandomWhileCollectionsRun)
{
    LoopbackEchoServer echo;
    ASSERT_TRUE(echo.isListening());
    services->decide = &allowAtOnce;
    constexpr int kSockets = 256;
    constexpr int kRounds = 40;
    std::mt19937 random(2561);
    // sent and got describe the current stream only and start again with each reconnect, while the
    // owner and its event list last for the whole test.
    struct Peer {
        std::unique_ptr<RecordingOwner> owner;
        std::string sent;
        std::string got;
        size_t eventsAtClose = 0;
        bool closed = false;
    };
    std::vector<Peer> peers(kSockets);
    for (Peer& peer : peers) {
        peer.owner = newOwner();
        ASSERT_EQ(peer.owner->doConnect("127.0.0.1", echo.port(), false, 0, ""), SocketOwner::kConnectAllowed);
    }
    for (int round = 0; round < kRounds; ++round) {
        for (Peer& peer : peers) {
            Socket* socket = peer.owner->requireSocket();
            // Of six equally likely draws, two write, one reads and one does nothing. A close
            // comes up in 1 of 24 turns and a reconnect in 1 of 48, so streams live long enough to
            // carry data.
            switch (random() % 6) {
            case 0:
            case 1:
                // Only a connected stream is written to, because a stream that has not begun
                // connecting drops its bytes and sent would then list data that could not come
                // back.
                if (socket && socket->connected()) {
                    const std::string bytes(1 + random() % 300, static_cast<char>('a' + random() % 26));
                    socket->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
                    peer.sent += bytes;
                }
                break;
            case 2:
                if (socket)
                    peer.got += readAll(*socket);
                break;
            case 3:
                if (random() % 4 == 0 && socket) {
                    peer.owner->internalClose();
                    peer.closed = true;
                    // Counted after the close, since closing a stream that is still connecting
                    // dispatches its own ioError. Only events beyond that one break the rule.
                    peer.eventsAtClose = peer.owner->events.size();
                }
                break;
            case 4:
                if (random() % 8 == 0) {
                    ASSERT_EQ(peer.owner->doConnect("127.0.0.1", echo.port(), false, 0, ""),
                              SocketOwner::kConnectAllowed);
                    // The new stream starts with nothing sent, so an echo left over from the old
                    // one would show up as a mismatch in the prefix check.
                    peer.sent.clear();
                    peer.got.clear();
                    peer.closed = false;
                }
                break;
            default:
                break;
            }
            // Echoes lag behind, so got may be shorter than sent: "aa" is accepted after "aab" was
            // written. If got were longer, substr would stop at the end of sent and the comparison
            // would fail.
            ASSERT_EQ(peer.got, peer.sent.substr(0, peer.got.size()));
            if (peer.closed) {
                ASSERT_EQ(peer.owner->events.size(), peer.eventsAtClose) << "no event after a close";
            }
        }
        // Collections fall on rounds 0, 5 and so on up to 35, while connects and data are pending,
        // so a stream still in use must survive them.
        if (round % 5 == 0)
            collect();
        pumpOnce();
    }
    size_t echoed = 0;
    size_t connects = 0;
    for (Peer& peer : peers) {
        echoed += peer.got.size();
        connects += std::count(peer.owner->events.begin(), peer.owner->events.end(), "connect");
        // "close" is not accepted, as it would mean the server ended a connection first. The
        // ioError comes from sockets closed while still connecting.
        for (const std::string& event : peer.owner->events)
            EXPECT_TRUE(event == "connect" || event == "ioError 127.0.0.1") << event;
        peer.owner.reset();
    }
    // This is a total over all peers, so reconnects can make up for a peer that was closed before
    // its first connection was made.
    EXPECT_GE(connects, static_cast<size_t>(kSockets));
    EXPECT_GT(echoed, 0u);
    // Destroying the owners does not delete their platform sockets at once; that takes further
    // service passes, so the list is waited on until it is empty.
    ASSERT_TRUE(pumpUntil([&] { return messages.firstClient() == nullptr; }));
}

using ScriptSocketDataTest = ScriptSocketFixture<tolvane::ToplevelTest>;

// Real use of the typed reads and writes: 1 MB of mixed integers, texts,
// doubles, floats, shorts and booleans in either byte order goes to an echo
// server and reads back as written.
TEST_F(ScriptSocketDataTest, AMegabyteOfMixedTypedValuesEchoedInEitherByteOrder)
{
    LoopbackEchoServer echo;
    ASSERT_TRUE(echo.isListening());
    const std::vector<std::string> utf8 = {"", "a", "socket", std::string(300, 'q'), "caf\xc3\xa9 \xe2\x82\xac"};
    // Kept in a root segment: collections run while the bytes travel.
    tolvane::RootedAtoms kept(gc, utf8.size(), tolvane::kNullObjectAtom);
    std::vector<tolvane::String*> texts;
    for (size_t i = 0; i < utf8.size(); ++i) {
        texts.push_back(core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(utf8[i].data()),
                                                static_cast<int32_t>(utf8[i].size()), true));
        kept.set(i, texts.back()->toAtom());
    }
    for (uint32_t endian : {0u, 1u}) {
        SCOPED_TRACE(endian);
        auto owner = newOwner();
        owner->setEndian(endian);
        connectNow(*owner, echo.port());
        Socket* socket = owner->requireSocket();
        tolvane::SocketDataIO out(*socket, toplevel);
        std::mt19937 random(endian + 7);
        // Keeps the kind and the raw number and not the converted value. The reading loop repeats
        // the same conversions, so the two switches must be changed together.
        std::vector<std::pair<int, uint64_t>> written;
        size_t bytes = 0;
        while (bytes < (1u << 20)) {
            const int kind = static_cast<int>(random() % 6);
            // The language leaves open which of the two draws is made first. That does no harm
            // here, because the combined value is stored and reused for the comparison.
            const uint64_t value = (uint64_t{random()} << 32) | random();
            written.emplace_back(kind, value);
            switch (kind) {
            case 0: out.writeI32(static_cast<int32_t>(value)); bytes += 4; break;
            // The two-byte length counts UTF-8 bytes and not characters: the last text has 6
            // characters in 9 bytes and takes 11 bytes on the wire.
            case 1: out.writeUTF(texts[value % texts.size()]); bytes += 2 + utf8[value % texts.size()].size(); break;
            // Dividing by 7 gives values that mostly have no exact form, so the exact comparison
            // on reading back needs all 64 bits to survive. The signed cast brings in negative
            // numbers too.
            case 2: out.writeDouble(static_cast<double>(static_cast<int64_t>(value)) / 7.0); bytes += 8; break;
            case 3: out.writeFloat(static_cast<float>(static_cast<int32_t>(value)) / 3.0f); bytes += 4; break;
            // Only the low 16 bits travel, which is why the reading side compares with a uint16_t:
            // 0x12345 comes back as 0x2345.
            case 4: out.writeU16(static_cast<uint32_t>(value)); bytes += 2; break;
            default: out.writeBoolean(value & 1); bytes += 1; break;
            }
        }
        socket->flush();
        ASSERT_TRUE(pumpUntil([&] { return socket->available() >= bytes; }, 20));
        // The wait accepts more bytes than expected, so this check is what catches a write that
        // put out too many.
        EXPECT_EQ(socket->available(), bytes);
        tolvane::SocketDataIO in(*socket, toplevel);
        for (size_t i = 0; i < written.size(); ++i) {
            const auto [kind, value] = written[i];
            switch (kind) {
            case 0: ASSERT_EQ(in.readI32(), static_cast<int32_t>(value)) << i; break;
            case 1: ASSERT_EQ(text(in.readUTF()), text(texts[value % texts.size()])) << i; break;
            case 2: ASSERT_EQ(in.readDouble(), static_cast<double>(static_cast<int64_t>(value)) / 7.0) << i; break;
            case 3: ASSERT_EQ(in.readFloat(), static_cast<float>(static_cast<int32_t>(value)) / 3.0f) << i; break;
            case 4: ASSERT_EQ(in.readU16(), static_cast<uint16_t>(value)) << i; break;
            default: ASSERT_EQ(in.readBoolean(), (value & 1) != 0) << i; break;
            }
        }
        // Nothing may be left over, which shows that the reads together consumed as much as the
        // writes produced.
        EXPECT_EQ(socket->available(), 0u);
    }
}

// A typed read needing more bytes than are buffered raises EOFError 2030
// and consumes nothing; the byte order is the stream's.
TEST_F(ScriptSocketDataTest, ATypedReadBeyondTheBufferedBytesRaisesEndOfFile)
{
    ScriptedByteServer server(std::string("\x01\x02\x03", 3));
    auto owner = newOwner();
    connectNow(*owner, server.port());
    Socket* socket = owner->requireSocket();
    ASSERT_TRUE(pumpUntil([&] { return socket->available() == 3; }));
    tolvane::SocketDataIO io(*socket, toplevel);
    // An integer needs four bytes and three are buffered, so the error must come before the first
    // byte is taken.
    expectError([&] { io.readI32(); }, "EOFError", 2030);
    EXPECT_EQ(socket->available(), 3u);
    owner->setEndian(1);
    // In byte order 1 the bytes 01 02 read as 0x0201, where order 0 would give 0x0102.
    tolvane::SocketDataIO little(*socket, toplevel);
    EXPECT_EQ(little.readU16(), 0x0201);
    // Both readers work on one stream, so the older one goes on where the newer one stopped, at
    // the third byte.
    EXPECT_EQ(io.readU8(), 3u);
}

}  // namespace
}  // namespace xmlsockettest
