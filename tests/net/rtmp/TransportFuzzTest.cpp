// Hostile servers against a live connection: a scripted server answers the
// handshake and then sends mutated recordings of a server's side of a
// session (control messages, the connect reply, server calls, createStream
// replies, user control events; nginx's own recording when it is
// installed), 200 seeded runs. Each run must end with the connection
// serviced and then closed, its threads ended within a time bound, and
// every connection and transport freed. And many connections opened and
// closed at random against one server while the player ticks.
#include "tests/net/rtmp/ConnectionFixture.h"

#include "tests/net/rtmp/NginxTestServer.h"
#include "tests/net/rtmp/ScriptedRtmpPeer.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <chrono>
#include <random>
#include <thread>

namespace rtmpconnectiontest {
namespace {

// Runs real sockets and threads against servers on loopback, with the test thread playing the part
// of the player: it connects through the script natives and calls tick so that connections are
// serviced. One test feeds mutated server bytes to a fresh connection per run, the other mixes
// opens, closes and calls on up to 50 connections. Both finish in the same order: the connection
// list must empty first, then reapClosing frees the transports, and only then must the closing
// count be zero.
class TransportFuzzTest : public ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        // The fixture's sockets refuse connections unless this is cleared, and these tests need
        // real ones.
        rtmp->socketOptions.refuse = false;
    }
    void tick() { NetConnection::serviceAll(rtmp.get(), &rtmp->netConnectionList(), nullptr, nullptr); }
    template <class Condition>
    bool tickUntil(Condition condition, int milliseconds)
    {
        // The condition is tested before the clock, so one that already holds succeeds without a
        // tick. Ticking inside the wait is essential: nothing else services the connections while
        // this thread waits.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // A server's side of a session after the handshake.
    std::vector<uint8_t> builtSession()
    {
        rtmptest::ChunkBytes b;
        b.control(5, 2500000);
        b.peerBandwidth(2500000, 2);
        // Has to come before the larger messages. The 300-byte video below is written as one
        // 4096-byte chunk, while a reader still at the default of 128 would expect a new chunk
        // header after 128 bytes.
        b.control(1, 4096);
        auto commandMessage = [&](std::vector<ScriptAtom> values, uint32_t streamId) {
            // Encoded first because the header carries the body's length. The body is appended
            // without continuation headers, so it must fit in one chunk.
            const std::vector<uint8_t> body = encodeValues(values);
            b.basic(0, 3);
            b.header0(0, static_cast<uint32_t>(body.size()), 20, streamId);
            b.append(body);
        };
        // User control: stream begin 0, a ping, buffer events.
        for (int type : {0, 6, 31, 32, 43}) {
            b.basic(0, 2);
            // The declared length of 10 is two bytes of event type, four of zero and four holding
            // 77, the same for all five types.
            b.header0(0, 10, 4, 0);
            b.u8(0), b.u8(type), b.be32(0), b.be32(77);
        }
        RCScriptAtom& one = held.next();
        one.setDouble(1, classic.get());
        RCScriptAtom& two = held.next();
        two.setDouble(2, classic.get());
        RCScriptAtom& zero = held.next();
        zero.setDouble(0, classic.get());
        commandMessage({str("_result"), one.atom(), ScriptAtom::null(), str("NetConnection.Connect.Success")}, 0);
        commandMessage({str("onBWDone"), zero.atom(), ScriptAtom::null()}, 0);
        // The reply to transaction 2 carries 1 as its value, the stream id that the video and data
        // messages below use.
        commandMessage({str("_result"), two.atom(), ScriptAtom::null(), one.atom()}, 0);
        commandMessage({str("unknownCall"), two.atom(), ScriptAtom::null(), str("x")}, 0);
        b.message(4, 0, 9, 1, 300, 4096, 7);
        b.message(5, 0, 18, 1, 40, 4096, 9);
        return b.bytes;
    }
};

TEST_F(TransportFuzzTest, MutatedServerSessionsEndCleanly)
{
    std::vector<std::vector<uint8_t>> sources = {builtSession()};
    const std::vector<uint8_t> recorded = rtmptest::recordNginxSession();
    // One version byte and two blocks of 1536, 3073 bytes in all. They are cut from the recording
    // because the scripted peer performs its own handshake.
    constexpr size_t kHandshakeBytes = 1 + 2 * 1536;
    // An empty or handshake-only recording adds no source. All runs then use the built session;
    // with a recording, even runs use the built one and odd runs the recorded one.
    if (recorded.size() > kHandshakeBytes)
        sources.emplace_back(recorded.begin() + kHandshakeBytes, recorded.end());
    // The constant seed repeats the same number sequence every time. The generator is shared by
    // all runs, so a run's mutation depends on those before it, and starting the loop at a later
    // run would change it.
    std::mt19937 random(0x182);
    constexpr int kRuns = 200;
    for (int run = 0; run < kRuns; ++run) {
        std::vector<uint8_t> bytes = sources[run % sources.size()];
        rtmptest::mutateBytes(bytes, random);
        rtmptest::ScriptedRtmpPeer peer;
        ASSERT_TRUE(peer.listening());
        ScriptObject* nc = newConnectionObject();
        const std::string uri = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/live";
        ASSERT_TRUE(isTrue(connect(nc, str(uri)))) << run;
        ASSERT_TRUE(peer.accept()) << run;
        ASSERT_TRUE(peer.handshake()) << run;
        const auto start = std::chrono::steady_clock::now();
        peer.send(bytes);
        // A few ticks without a pause, so that servicing can overlap with the arrival of the bytes
        // before the peer hangs up.
        for (int k = 0; k < 5; ++k)
            tick();
        peer.dropClient();
        // The count only falls as ticks service the closed connection, hence a ticking wait.
        ASSERT_TRUE(tickUntil([&] { return rtmp->connectionCount() == 0; }, 5000)) << "run " << run;
        rtmp->reapClosing();
        EXPECT_EQ(rtmp->closingCount(), 0) << run;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_LT(seconds, 5.0 * testsupport::kSanitizerSlowdown) << "run " << run;
    }
}

TEST_F(TransportFuzzTest, ConnectionsOpenedAndClosedAtRandomWhileThePlayerTicks)
{
    if (!rtmptest::serverAvailable())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    rtmptest::NginxServer server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(rtmptest::awaitListening(server.port));
    const std::string uri = "rtmp://127.0.0.1:" + std::to_string(server.port) + "/live";
    std::mt19937 random(50);
    std::vector<ScriptObject*> open;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int made = 0;
    while (std::chrono::steady_clock::now() < end) {
        // Choice 3 does nothing but tick, and so does a choice whose condition fails, such as an
        // open at 50 connections or a close with none.
        const unsigned choice = random() % 4;
        if (choice == 0 && open.size() < 50) {
            ScriptObject* nc = newConnectionObject();
            if (isTrue(connect(nc, str(uri)))) {
                open.push_back(nc);
                ++made;
            }
        } else if (choice == 1 && !open.empty()) {
            const size_t at = random() % open.size();
            call(open[at], NetConnection::kClose, {});
            // Forgotten right after the close, so no later step picks this object again while its
            // transport is still ending.
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (choice == 2 && !open.empty()) {
            // Nothing waits for the connect to succeed, so the call may come while the connection
            // is still being made.
            call(open[random() % open.size()], NetConnection::kCall, {str("createStream"), ScriptAtom::null()});
        }
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Three seconds in 5 ms steps give at most about 600 rounds, a quarter of them opens, so
    // around 150; the bound of 10 leaves room for a slow machine.
    EXPECT_GT(made, 10);
    // Shutdown with live sessions: closed and waited for within the bound.
    const auto start = std::chrono::steady_clock::now();
    NetConnection::closeAllAndWait(&rtmp->netConnectionList());
    rtmp->reapClosing();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 3.0 * testsupport::kSanitizerSlowdown);
    EXPECT_EQ(rtmp->connectionCount(), 0);
    EXPECT_EQ(rtmp->closingCount(), 0);
}

}  // namespace
}  // namespace rtmpconnectiontest
