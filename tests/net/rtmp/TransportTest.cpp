// The transport: the connect strategy (which attempt on which port, by
// protocol and proxy type, and the discovery guards), the connection
// options, the TLS status codes, and, against a scripted server on
// loopback, the receive thread's routing (stream 0, streams, the bounded
// orphan list, user control events), the ping answer, the send loop at the
// peer's bandwidth on the manual clock, and the end of both threads when
// either side closes.
#include "tests/net/rtmp/ConnectionFixture.h"

#include "net/rtmp/ChunkChannel.h"
#include "net/rtmp/RTMFPInterface.h"
#include "net/rtmp/RtmpStreamChannel.h"
#include "net/rtmp/RtmptSession.h"
#include "tests/net/rtmp/ScriptedRtmpPeer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/net/FakeRtmpStream.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace rtmptransporttest {
namespace {

using Attempt = NetConnectionIO::ConnectAttempt;

std::string describe(const std::vector<Attempt>& attempts)
{
    std::string out;
    for (const Attempt& a : attempts) {
        if (!out.empty())
            out += " ";
        out += std::to_string(a.protocol) + "/" + std::to_string(a.port) + (a.tls ? "/tls" : "") +
               (a.viaProxy ? "/proxy" : "");
    }
    return out;
}

std::vector<Attempt> attemptsOf(NetConnectionIO* io)
{
    Attempt buffer[NetConnectionIO::kKeptAttempts];
    const int n = io->copyAttempts(buffer, NetConnectionIO::kKeptAttempts);
    return {buffer, buffer + n};
}

using rtmpconnectiontest::eventually;

class TransportTest : public rtmpconnectiontest::ConnectionFixture {
protected:
    // A connection made by the connect native, its strategy run to its end
    // against sockets that refuse.
    NetConnection* connectAndFail(const char* uri, ScriptAtom proxyType, bool setProxy = true)
    {
        ScriptObject* nc = newConnectionObject();
        if (setProxy)
            nc->setVariableByCString("proxyType", proxyType, 0);
        EXPECT_TRUE(isTrue(connect(nc, str(uri))));
        NetConnection* connection = connectionOf(nc);
        EXPECT_NE(connection, nullptr);
        if (connection) {
            EXPECT_TRUE(awaitThreadsFinished(connection->io));
        }
        return connection;
    }
};

TEST_F(TransportTest, TheStrategyTriesEachAttemptInItsOrder)
{
    struct Row {
        const char* uri;
        const char* proxyType;
        const char* attempts;
    };
    const Row rows[] = {
        // Without a port: 1935 direct, the tunnel only for CONNECT or best,
        // then 443 and 80 direct, then RTMPT on 80.
        {"rtmp://127.0.0.1/live", "none", "1/1935 1/443 1/80 3/80"},
        {"rtmp://127.0.0.1/live", "HTTP", "1/1935 1/443 1/80 3/80"},
        {"rtmp://127.0.0.1/live", "CONNECT", "1/1935 1/1935/proxy 1/443 1/80 3/80"},
        {"rtmp://127.0.0.1/live", "best", "1/1935 1/1935/proxy 1/443 1/80 3/80"},
        // With a port: that port only.
        {"rtmp://127.0.0.1:1936/live", "none", "1/1936"},
        {"rtmp://127.0.0.1:1936/live", "CONNECT", "1/1936 1/1936/proxy"},
        // RTMPS: HTTPS tunnelling alone without CONNECT; a TLS socket, then
        // TLS through the tunnel with it; best adds HTTPS tunnelling last.
        {"rtmps://127.0.0.1/live", "none", "4/443"},
        {"rtmps://127.0.0.1/live", "HTTP", "4/443"},
        {"rtmps://127.0.0.1/live", "CONNECT", "4/443/tls 4/443/tls/proxy"},
        {"rtmps://127.0.0.1/live", "best", "4/443/tls 4/443/tls/proxy 4/443"},
        // RTMPT with best: plain RTMP through the tunnel to host:80 first.
        {"rtmpt://127.0.0.1/live", "best", "1/80/proxy 3/80"},
        {"rtmpt://127.0.0.1/live", "none", "3/80"},
        // The type is compared without regard to case.
        {"rtmp://127.0.0.1:1936/live", "Connect", "1/1936 1/1936/proxy"},
    };
    for (const Row& row : rows) {
        NetConnection* connection = connectAndFail(row.uri, str(row.proxyType));
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(describe(attemptsOf(connection->io)), row.attempts) << row.uri << " " << row.proxyType;
        EXPECT_FALSE(connection->io->isOpen()) << "every attempt failed: the closed flag is the only effect";
    }
    // A number is no proxy type.
    NetConnection* numbered = connectAndFail("rtmp://127.0.0.1:1936/live", ScriptAtom::integer(5));
    ASSERT_NE(numbered, nullptr);
    EXPECT_EQ(numbered->proxyType, 0);
    EXPECT_EQ(describe(attemptsOf(numbered->io)), "1/1936");
}

TEST_F(TransportTest, TheSocketSeesTheDirectAttemptsInOrder)
{
    NetConnection* connection = connectAndFail("rtmp://127.0.0.1/live", str("none"));
    ASSERT_NE(connection, nullptr);
    std::string seen;
    for (const auto& attempt : rtmp->connectLog->attempts())
        seen += attempt.kind + ":" + attempt.host + ":" + std::to_string(attempt.port) + " ";
    EXPECT_EQ(seen, "tcp:127.0.0.1:1935 tcp:127.0.0.1:443 tcp:127.0.0.1:80 ");
    EXPECT_EQ(connection->io->protocolName(), std::string("rtmp"));
}

TEST_F(TransportTest, DiscoveryRunsOnlyForOtherHostsWithAZone)
{
    // Discovery finds no proxy (the test player's broadcasts fail, so the
    // machine's network is never asked), so a discovery-only connect
    // that runs it fails without a direct attempt; one that does not run it
    // goes straight to its direct attempts.
    struct Row {
        const char* uri;
        ScriptAtom zone;
        bool discovers;
    };
    const Row rows[] = {
        {"rtmp://example.invalid:1936/live", ScriptAtom::integer(3), true},
        {"rtmp://example.invalid:1936/live", ScriptAtom::integer(-1), false},
        {"rtmp://localhost:1936/live", ScriptAtom::integer(3), false},
        {"rtmp://LOCALHOST:1936/live", ScriptAtom::integer(3), false},
        {"rtmp://127.0.0.1:1936/live", ScriptAtom::integer(3), false},
    };
    for (const Row& row : rows) {
        ScriptObject* nc = newConnectionObject();
        nc->setVariableByCString("zpadZone", row.zone, 0);
        nc->setVariableByCString("zpadOnly", ScriptAtom::boolean(true), 0);
        ASSERT_TRUE(isTrue(connect(nc, str(row.uri)))) << row.uri;
        NetConnection* connection = connectionOf(nc);
        ASSERT_TRUE(awaitThreadsFinished(connection->io));
        EXPECT_EQ(attemptsOf(connection->io).empty(), row.discovers) << row.uri;
        EXPECT_FALSE(connection->io->isOpen()) << row.uri;
    }
}

TEST_F(TransportTest, OptionsReachTheTransport)
{
    struct Row {
        ScriptAtom combine;
        bool set;
        bool expected;
    };
    const Row rows[] = {{ScriptAtom::boolean(true), true, true},
                        {ScriptAtom::integer(2), true, true},
                        {ScriptAtom::integer(0), true, false},
                        {ScriptAtom::boolean(false), true, false},
                        {ScriptAtom::undefined(), false, false}};
    for (const Row& row : rows) {
        ScriptObject* nc = newConnectionObject();
        if (row.set)
            nc->setVariableByCString("combinePackets", row.combine, 0);
        nc->setStringByCString("contentType", "application/x-test");
        ASSERT_TRUE(isTrue(connect(nc, str("rtmp://127.0.0.1:1936/live"))));
        NetConnection* connection = connectionOf(nc);
        ASSERT_TRUE(awaitThreadsFinished(connection->io));
        EXPECT_EQ(connection->io->combinePackets(), row.expected);
        EXPECT_STREQ(connection->io->rtmptSession()->contentType().buffer(), "application/x-test");
    }
}

TEST_F(TransportTest, TlsStatusesMapToTheirCodes)
{
    const std::vector<const char*> expected = {nullptr,
                                               "NetConnection.Connect.CertificateAPIError",
                                               "NetConnection.Connect.CertificateExpired",
                                               "NetConnection.Connect.CertificateInvalid",
                                               "NetConnection.Connect.CertificatePrincipalMismatch",
                                               "NetConnection.Connect.CertificateRevoked",
                                               "NetConnection.Connect.CertificateUntrustedSigner",
                                               "NetConnection.Connect.SSLHandshakeFailed",
                                               nullptr,
                                               "NetConnection.Connect.SSLNotAvailable",
                                               nullptr,
                                               nullptr};
    for (int status = 0; status < static_cast<int>(expected.size()); ++status) {
        const char* code = tlsStatusToCode(status);
        if (expected[status])
            EXPECT_STREQ(code, expected[status]) << status;
        else
            EXPECT_EQ(code, nullptr) << status;
    }
    EXPECT_EQ(tlsStatusToCode(-1), nullptr);
}

TEST_F(TransportTest, CloseBeforeTheReceiveThreadOnlyResetsWithoutAbort)
{
    auto* connection = new NetConnection(rtmp.get());
    NetConnectionIO* io = connection->io;
    io->close(false);
    EXPECT_TRUE(io->isOpen()) << "a reset leaves the closed flag clear";
    io->close(true);
    EXPECT_FALSE(io->isOpen());
    delete connection;
}

// A peer-to-peer session that records what the transport hands it.
class RecordingPeerSession final : public RTMFPInterface {
public:
    struct Sent {
        int8_t type;
        uint32_t streamId;
        uint32_t size;
        RtmpStreamServices* stream;
    };
    RecordingPeerSession(int* ended, int* destroyed)
        : ended(ended)
        , destroyed(destroyed)
    {
    }
    ~RecordingPeerSession() override { ++*destroyed; }
    bool isConnected() const override { return true; }
    bool isEstablished() const override { return true; }
    void wakeNetworkThread() override { ++wakes; }
    void sendMessage(WKMessage* message, RtmpStreamServices* stream) override
    {
        sent.push_back({message->type(), message->streamId(), message->dataSize(), stream});
    }
    void shutdownAndWait() override { ++*ended; }
    void openStreamFlow(RtmpStreamServices*) override {}
    const char* nearIdText() override { return ""; }
    const char* farIdText() override { return ""; }
    void nearNonceText(ZinthString*) override {}
    void farNonceText(ZinthString*) override {}
    void forgetChannel(RtmpStreamChannel*) override {}
    void noteAddressChange() override {}
    void notifyConnectionUp() override {}
    void sendPeerInfo() override {}

    std::vector<Sent> sent;
    int wakes = 0;
    int* ended;
    int* destroyed;
};

TEST_F(TransportTest, ThePeerPumpPassesOneWholeMessageAtATimeToTheSession)
{
    auto* connection = new NetConnection(rtmp.get());
    NetConnectionIO* io = connection->io;
    connection->controlChannel.queueOutgoing(buildRtmpMessage(&connection->controlChannel, 20,
                                                              std::vector<uint8_t>(300, 1).data(), 300, 0));
    EXPECT_FALSE(io->sendLoop(7)) << "no session, nothing taken";

    int ended = 0;
    int destroyed = 0;
    auto* session = new RecordingPeerSession(&ended, &destroyed);
    io->adoptPeerSession(session);
    ASSERT_EQ(io->peerSession(), session);
    // A stream's channel beside the connection's: a 5000-byte video
    // message, longer than a chunk, goes whole.
    FakeRtmpStream stream(nullptr, 5);
    RtmpStreamChannel channel;
    channel.connection = connection;
    channel.stream = &stream;
    channel.kind = 1;
    channel.ownsChunkChannel = false;
    ChunkChannel* chunk = channel.chunkChannel;
    ASSERT_TRUE(io->writer().addChannel(chunk, 10, 0));
    sendRtmpMessage(&channel, 9, std::vector<uint8_t>(5000, 2).data(), 5000, 0);
    EXPECT_EQ(session->wakes, 1) << "queueing wakes the session";

    EXPECT_TRUE(io->sendLoop(7));
    EXPECT_TRUE(io->sendLoop(7));
    EXPECT_FALSE(io->sendLoop(7)) << "both messages were taken";
    ASSERT_EQ(session->sent.size(), 2u);
    EXPECT_EQ(session->wakes, 3) << "each message passed wakes the session";
    std::string seen;
    for (const auto& s : session->sent)
        seen += std::to_string(s.type) + "/" + std::to_string(s.streamId) + "/" + std::to_string(s.size) + "/" +
                (s.stream == &stream ? "stream" : s.stream ? "other" : "connection") + " ";
    EXPECT_TRUE(seen == "20/0/300/connection 9/5/5000/stream " || seen == "9/5/5000/stream 20/0/300/connection ")
        << seen;

    // A closed transport pumps nothing.
    sendRtmpMessage(&channel, 9, std::vector<uint8_t>(10, 3).data(), 10, 0);
    io->close(true);
    EXPECT_FALSE(io->sendLoop(7));
    EXPECT_EQ(session->sent.size(), 2u);
    io->writer().closeChannel(chunk);

    // The transport's end ends the session and deletes it.
    delete connection;
    rtmp->reapClosing();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(destroyed, 1);
}

// ---- Against a scripted server

class PeerTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        ASSERT_TRUE(peer.listening());
        rtmp->socketOptions.refuse = false;
        connection = new NetConnection(rtmp.get());
        NetConnection::addToPlayer(connection);
        io = connection->io;
        io->startConnect("127.0.0.1", peer.port(), NetConnection::kProtocolRtmp);
        ASSERT_TRUE(peer.accept());
        ASSERT_TRUE(peer.handshake());
    }
    void TearDown() override
    {
        if (connection) {
            delete connection;
            connection = nullptr;
        }
        peer.dropClient();
        rtmp->reapClosing();
        TransportTest::TearDown();
    }

    // A message on stream 0 after everything sent before it: when the
    // connection's channel has it, the receive thread has routed the rest.
    void sendMarkerAndWait()
    {
        rtmptest::ChunkBytes marker;
        marker.message(3, 0, 18, 0, 4, 128, 0x5A);
        ASSERT_TRUE(peer.send(marker.bytes));
        WKMessage* seen = nullptr;
        ASSERT_TRUE(eventually([&] { return (seen = connection->controlChannel.takeIncoming(18)) != nullptr; }));
        deleteMessage(seen);
    }

    rtmptest::ScriptedRtmpPeer peer;
    NetConnection* connection = nullptr;
    NetConnectionIO* io = nullptr;
};

TEST_F(PeerTest, APingIsAnsweredWithItsValue)
{
    for (uint32_t value : {0u, 0x01020304u, 0xFFFFFFFFu}) {
        rtmptest::ChunkBytes ping;
        ping.basic(0, 2);
        ping.header0(0, 6, 4, 0);
        ping.u8(0), ping.u8(6), ping.be32(value);
        ASSERT_TRUE(peer.send(ping.bytes));
        const std::vector<uint8_t> p = peer.nextUserControl();
        ASSERT_EQ(p.size(), 6u) << value;
        EXPECT_EQ((p[0] << 8) | p[1], 7);
        EXPECT_EQ((uint32_t{p[2]} << 24) | (uint32_t{p[3]} << 16) | (uint32_t{p[4]} << 8) | p[5], value);
    }
    EXPECT_TRUE(io->isOpen());
}

TEST_F(PeerTest, MessagesGoToTheConnectionTheirStreamOrTheOrphanList)
{
    int destroyed = 0;
    auto* stream = new FakeRtmpStream(&destroyed, 9);
    RtmpStreamChannel channel;
    stream->channel = &channel;
    connection->addStream(stream);
    rtmptest::ChunkBytes bytes;
    bytes.message(8, 0, 9, 9, 10, 128, 1);   // video of stream 9: taken
    bytes.message(8, 0, 8, 9, 10, 128, 2);   // audio of stream 9: taken
    bytes.message(8, 0, 20, 9, 10, 128, 3);  // a command of stream 9: its channel
    bytes.message(8, 0, 9, 5, 10, 128, 4);   // video of no stream: kept
    bytes.message(8, 0, 8, 5, 10, 128, 5);   // audio of no stream: dropped
    bytes.message(8, 0, 18, 6, 10, 128, 6);  // data of no stream: kept
    ASSERT_TRUE(peer.send(bytes.bytes));
    sendMarkerAndWait();
    {
        rtmpwire::SectionScope hold(connection->streamsLock);
        EXPECT_EQ(stream->taken, (std::vector<int8_t>{9, 8}));
        ASSERT_EQ(stream->counted.size(), 3u);
        EXPECT_EQ(stream->counted[2].type, 20);
        EXPECT_EQ(stream->counted[2].size, 10u);
    }
    WKMessage* command = channel.takeIncoming(20);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->data()[0], 3);
    deleteMessage(command);
    EXPECT_EQ(io->orphanCount(), 2u);
    EXPECT_EQ(io->takeOrphanMessage(7), nullptr);
    WKMessage* six = io->takeOrphanMessage(6);
    WKMessage* five = io->takeOrphanMessage(5);
    ASSERT_NE(six, nullptr);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(six->type(), 18);
    EXPECT_EQ(five->type(), 9);
    EXPECT_EQ(io->takeOrphanMessage(5), nullptr) << "the audio was dropped";
    deleteMessage(six);
    deleteMessage(five);
    // The stream's channel goes before the stream's list entry.
    {
        rtmpwire::SectionScope hold(connection->streamsLock);
        stream->channel = nullptr;
    }
}

TEST_F(PeerTest, AnUnclaimedStreamKeepsOnlyTheNewestOrphans)
{
    constexpr uint32_t kMessages = 100000;
    rtmptest::ChunkBytes bytes;
    for (uint32_t i = 0; i < kMessages; ++i) {
        bytes.basic(0, 8);
        bytes.header0(0, 4, 9, 77);
        bytes.be32(i);
    }
    ASSERT_TRUE(peer.send(bytes.bytes));
    sendMarkerAndWait();
    ASSERT_EQ(io->orphanCount(), NetConnectionIO::kOrphanLimit);
    // The stream that takes the id gets the newest, in arrival order.
    for (uint32_t i = kMessages - NetConnectionIO::kOrphanLimit; i < kMessages; ++i) {
        WKMessage* message = io->takeOrphanMessage(77);
        ASSERT_NE(message, nullptr) << i;
        const uint8_t* p = message->data();
        EXPECT_EQ((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3], i);
        deleteMessage(message);
    }
    EXPECT_EQ(io->takeOrphanMessage(77), nullptr);
}

TEST_F(PeerTest, LargeOrphansAreBoundedByTheirBytes)
{
    // 40 orphans of 1 MiB each: no more than 16 MiB stay.
    constexpr uint32_t kSize = 1024 * 1024;
    rtmptest::ChunkBytes chunkSize;
    chunkSize.control(1, 65536);
    ASSERT_TRUE(peer.send(chunkSize.bytes));
    for (uint32_t i = 0; i < 40; ++i) {
        rtmptest::ChunkBytes bytes;
        bytes.message(8, 0, 9, 77, kSize, 65536, static_cast<uint8_t>(i));
        ASSERT_TRUE(peer.send(bytes.bytes));
    }
    sendMarkerAndWait();
    const uint32_t kept = io->orphanCount();
    EXPECT_GE(kept, 8u);
    EXPECT_LE(static_cast<uint64_t>(kept) * kSize, NetConnectionIO::kOrphanByteLimit);
    WKMessage* oldest = io->takeOrphanMessage(77);
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(oldest->data()[0], static_cast<uint8_t>(40 - kept)) << "the oldest went first";
    deleteMessage(oldest);
}

TEST_F(PeerTest, UserControlEventsReachTheirStream)
{
    auto* stream = new FakeRtmpStream(nullptr, 9);
    connection->addStream(stream);
    auto event = [](rtmptest::ChunkBytes& b, int type, uint32_t streamId, int extra, uint32_t value) {
        b.basic(0, 2);
        b.header0(0, 6 + extra, 4, 0);
        b.u8(type >> 8), b.u8(type), b.be32(streamId);
        if (extra == 4)
            b.be32(value);
        else if (extra == 3)
            b.u8(1), b.u8(2), b.u8(3);
    };
    rtmptest::ChunkBytes bytes;
    event(bytes, 0, 9, 0, 0);
    event(bytes, 1, 9, 0, 0);
    event(bytes, 3, 9, 4, 100);   // ignored
    event(bytes, 4, 9, 0, 0);
    event(bytes, 31, 9, 0, 0);
    event(bytes, 43, 9, 4, 1234);
    event(bytes, 43, 9, 3, 0);    // a data size of 9: no value
    event(bytes, 44, 9, 4, 55);   // the connection keeps no streams: ignored
    event(bytes, 45, 9, 4, 66);
    event(bytes, 1, 8, 0, 0);     // no such stream
    ASSERT_TRUE(peer.send(bytes.bytes));
    sendMarkerAndWait();
    rtmpwire::SectionScope hold(connection->streamsLock);
    std::string seen;
    for (const auto& u : stream->userControls)
        seen += std::to_string(u.type) + (u.hasValue ? "=" + std::to_string(u.value) : "") + " ";
    EXPECT_EQ(seen, "0 1 4 31 43=1234 43 45=66 ");
}

TEST_F(PeerTest, APeerBandwidthPacesTheSendLoopOnTheClock)
{
    // The clock stands until the test moves it; each step waits until the
    // send loop, woken after the move, has flushed and waits again.
    ScopedManualClock clock(5000ull * 1000 * 1000 * 1000);
    // Steps of the loop's own 50 ms wait, for ten seconds.
    constexpr uint64_t kStepMs = 50;
    constexpr int kSteps = 200;
    rtmptest::ChunkBytes limit;
    limit.peerBandwidth(1000, 0);
    ASSERT_TRUE(peer.send(limit.bytes));
    ASSERT_TRUE(eventually([&] {
        rtmpwire::SectionScope hold(io->writer().lock());
        return io->writer().link().peerBandwidth == 1000;
    }));
    auto step = [&](uint64_t milliseconds) {
        const uint64_t waits = io->sendWaits();
        clock.advanceMilliseconds(milliseconds);
        // The wait would end by its time-out at its next look at the clock;
        // the loop wakes the same way on a signal, without that delay.
        io->signalSend();
        return eventually([&] { return io->sendWaits() > waits; });
    };
    // Queuing wakes the loop; it sends a first burst and waits.
    const uint64_t idle = io->sendWaits();
    const std::vector<uint8_t> payload(500, 0x41);
    for (int k = 0; k < 60; ++k)
        sendRtmpMessage(&connection->controlChannel, 20, payload.data(), static_cast<uint32_t>(payload.size()), 0);
    ASSERT_TRUE(eventually([&] { return io->sendWaits() > idle; }));
    ASSERT_TRUE(step(kStepMs));
    const uint64_t before = peer.bytesAfterHandshake(50);
    for (int k = 0; k < kSteps; ++k)
        ASSERT_TRUE(step(kStepMs)) << k;
    uint64_t sent = 0;
    for (int k = 0; k < 10; ++k)
        sent = peer.bytesAfterHandshake(20) - before;
    // Ten seconds at 1000 bytes a second, give or take 15 %.
    EXPECT_GE(sent, 8500u);
    EXPECT_LE(sent, 11500u);
    EXPECT_TRUE(io->isOpen());
}

TEST_F(PeerTest, AfterAPauseTheLoopSendsFiftyMillisecondsWorthAndThenKeepsToTheRate)
{
    // The handshake's last block goes out first (it would take a share of
    // the budget): a first message reaching the peer comes after it.
    const std::vector<uint8_t> payload(500, 0x43);
    sendRtmpMessage(&connection->controlChannel, 20, payload.data(), static_cast<uint32_t>(payload.size()), 0);
    WKMessage* first = peer.next(20);
    ASSERT_NE(first, nullptr);
    deleteMessage(first);
    // The clock stands while the loop sends; a wait on the standing clock
    // ends only on a signal, so each step below is the test's.
    ScopedManualClock clock(9000ull * 1000 * 1000 * 1000);
    auto step = [&](uint64_t milliseconds) {
        const uint64_t waits = io->sendWaits();
        clock.advanceMilliseconds(milliseconds);
        io->signalSend();
        return eventually([&] { return io->sendWaits() > waits; });
    };
    // Ten seconds without a flush: the budget is full, but it holds no
    // more than 50 ms at the default 250,000 bytes a second.
    ASSERT_TRUE(step(10000));
    const uint64_t before = peer.bytesAfterHandshake(50);
    for (int k = 0; k < 40; ++k)
        sendRtmpMessage(&connection->controlChannel, 20, payload.data(), static_cast<uint32_t>(payload.size()), 0);
    ASSERT_TRUE(eventually([&] { return peer.bytesAfterHandshake(10) - before >= 12500; }))
        << peer.bytesAfterHandshake(10) - before << " bytes";
    // Past the budget by at most the chunk under way (a chunk of 128 bytes
    // with its headers).
    const uint64_t burst = peer.bytesAfterHandshake(200) - before;
    EXPECT_LE(burst, 12500u + 141u);
    // Twenty more milliseconds bring 5,000 bytes, give or take a chunk.
    ASSERT_TRUE(step(20));
    uint64_t more = 0;
    for (int k = 0; k < 5; ++k)
        more = peer.bytesAfterHandshake(20) - before - burst;
    EXPECT_GE(more, 5000u - 141u);
    EXPECT_LE(more, 5000u + 141u);
}

TEST_F(PeerTest, MessagesWithinTheBandwidthGoOutWithoutWaitingForTheClock)
{
    // Two 100-byte calls in every millisecond of the manual clock, about
    // 220 bytes a millisecond against the default 250: each reaches the
    // peer before the clock moves again. A flush must leave what it did
    // not spend to the next message of the same millisecond, including
    // after the first 50 ms worth of budget is used up.
    ScopedManualClock clock(7000ull * 1000 * 1000 * 1000);
    const std::vector<uint8_t> payload(100, 0x42);
    for (int ms = 0; ms < 150; ++ms) {
        clock.advanceMilliseconds(1);
        for (int k = 0; k < 2; ++k) {
            sendRtmpMessage(&connection->controlChannel, 20, payload.data(), static_cast<uint32_t>(payload.size()), 0);
            WKMessage* seen = peer.next(20, 3000);
            ASSERT_NE(seen, nullptr) << "millisecond " << ms << ", message " << k;
            EXPECT_EQ(seen->dataSize(), payload.size());
            deleteMessage(seen);
        }
    }
    EXPECT_TRUE(io->isOpen());
}

TEST_F(PeerTest, ThePeersEndClosesTheTransportAndEndsBothThreads)
{
    peer.dropClient();
    ASSERT_TRUE(eventually([&] { return !io->isOpen(); }));
    EXPECT_TRUE(eventually([&] { return io->threadsFinished(); }));
}

TEST_F(PeerTest, CloseEndsASessionAndTheTransportIsReaped)
{
    io->close(true);
    EXPECT_TRUE(peer.awaitClientEnd());
    EXPECT_TRUE(eventually([&] { return io->threadsFinished(); }));
    delete connection;
    connection = nullptr;
    EXPECT_EQ(rtmp->closingCount(), 1);
    NetConnectionIO::reapClosed(&rtmp->closing);
    EXPECT_EQ(rtmp->closingCount(), 0);
}

TEST_F(PeerTest, ANetworkChangeKeepsALoopbackSocket)
{
    // Loopback addresses are kept whatever the detector says.
    rtmp->addressesValid = false;
    io->onNetworkChange();
    EXPECT_TRUE(io->isOpen());
    EXPECT_EQ(rtmp->addressChecks, 0);
}

TEST_F(TransportTest, ANetworkChangeClosesASocketWhoseAddressIsNoLongerValid)
{
    // A platform without a local address for the socket: the detector
    // decides. An invalid address closes the session and ends its threads.
    for (bool valid : {true, false}) {
        rtmptest::ScriptedRtmpPeer peer;
        ASSERT_TRUE(peer.listening());
        rtmp->socketOptions.refuse = false;
        rtmp->socketOptions.hideLocalAddress = true;
        rtmp->addressesValid = valid;
        auto* connection = new NetConnection(rtmp.get());
        NetConnectionIO* io = connection->io;
        io->startConnect("127.0.0.1", peer.port(), NetConnection::kProtocolRtmp);
        ASSERT_TRUE(peer.accept());
        ASSERT_TRUE(peer.handshake());
        ASSERT_TRUE(eventually([&] { return io->sendWaits() > 0; })) << "the send loop runs";
        io->onNetworkChange();
        EXPECT_EQ(io->isOpen(), valid);
        if (!valid) {
            EXPECT_TRUE(peer.awaitClientEnd());
            EXPECT_TRUE(eventually([&] { return io->threadsFinished(); }));
        }
        delete connection;
        rtmp->reapClosing();
    }
    EXPECT_EQ(rtmp->addressChecks, 2);
}

}  // namespace
}  // namespace rtmptransporttest
