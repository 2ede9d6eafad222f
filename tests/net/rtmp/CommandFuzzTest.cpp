// Hostile command payloads on a connection's channel: mutations of the
// replies nginx's RTMP module sends to a connect (recorded on loopback when
// the module is installed, else built alike), as type 20 and as type 17, and
// generated values (nesting 100,000 deep, a 16 MB string, 1,000,000
// properties, more than 64 values, references to indices never made). Each
// goes through processCommands on a connection whose classic object records
// "onStatus", and ends handled or dropped within a bound of thread CPU time.
// Seeded; ZINTH_RTMP_FUZZ_ITERATIONS runs longer.
#include "tests/net/rtmp/ConnectionFixture.h"

#include "net/rtmp/ChunkChannel.h"
#include "tests/net/rtmp/NginxTestServer.h"
#include "tests/support/amf/HostileAmfValues.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cstdlib>
#include <random>
#include <string>

namespace rtmpconnectiontest {
namespace {

int fuzzIterations(int fallback)
{
    const char* text = std::getenv("ZINTH_RTMP_FUZZ_ITERATIONS");
    return text ? std::max(1, std::atoi(text)) : fallback;
}

// A connection with a script instance of object encoding 3 (so type-17
// payloads are read after their zero byte).
class EncodingThreeConnection final : public NetConnection {
public:
    explicit EncodingThreeConnection(RtmpPlayerServices* player) : NetConnection(player) {}
    tolvane::ScriptObject* scriptInstance() override { return reinterpret_cast<tolvane::ScriptObject*>(this); }
    int32_t objectEncoding() override { return 3; }
};

// The payloads of the command messages nginx sent to a connect and a
// createStream; empty when the server cannot be run.
std::vector<std::vector<uint8_t>> recordedReplies()
{
    std::vector<std::vector<uint8_t>> replies;
    if (!rtmptest::serverAvailable())
        return replies;
    rtmptest::NginxServer server;
    if (!server.start())
        return replies;
    rtmptest::Session session;
    if (!session.driver.connectLoopback(server.port))
        return replies;
    rtmptest::ListSource commands;
    rtmptest::addConnectCommands(commands, "rtmp://127.0.0.1:" + std::to_string(server.port) + "/live",
                                 session.writer.timeBase());
    auto* channel = new ChunkChannel();
    channel->setSource(&rtmptest::ListSource::take, &commands);
    session.writer.addChannel(channel, 10, 2);
    session.pumpUntil([&] { return session.countMessages() >= 2; }, 10000);
    for (const rtmptest::Seen& seen : session.timeline) {
        if (seen.message && seen.message->type() == 20)
            replies.emplace_back(seen.message->data(), seen.message->data() + seen.message->dataSize());
    }
    return replies;
}

class CommandFuzzTest : public ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        nc = newConnectionObject();
        connection = new EncodingThreeConnection(rtmp.get());
        connection->scriptObject = nc;
        nc->setNativeDataDestructor(&NetConnection::onScriptObjectCollected);
        nc->setNativeData(reinterpret_cast<uintptr_t>(connection));
        NetConnection::addToPlayer(connection);
    }
    // Built like nginx's answers: "_result" for connect with its two
    // objects, "onBWDone", "_result" for createStream.
    std::vector<std::vector<uint8_t>> builtReplies()
    {
        std::vector<std::vector<uint8_t>> out;
        auto encode = [&](std::vector<ScriptAtom> values) { out.push_back(encodeValues(values)); };
        ScriptObject* properties = classic->keep(classic->newScriptObject(0));
        properties->setStringByCString("fmsVer", "FMS/3,0,1,123");
        properties->setNumberByCString("capabilities", 31);
        ScriptObject* info = classic->keep(classic->newScriptObject(0));
        info->setStringByCString("level", "status");
        info->setStringByCString("code", "NetConnection.Connect.Success");
        info->setStringByCString("description", "Connection succeeded.");
        info->setNumberByCString("objectEncoding", 3);
        RCScriptAtom one;
        one.setDouble(1, classic.get());
        RCScriptAtom two;
        two.setDouble(2, classic.get());
        encode({str("_result"), one.atom(), ScriptAtom::object(properties), ScriptAtom::object(info)});
        encode({str("onBWDone"), ScriptAtom::integer(0), ScriptAtom::null()});
        encode({str("_result"), two.atom(), ScriptAtom::null(), one.atom()});
        return out;
    }
    // One payload through a pass; true when the channel is empty after it
    // (handled or dropped).
    bool run(const std::vector<uint8_t>& payload, int8_t type)
    {
        std::vector<uint8_t> bytes;
        if (type == 17)
            bytes.push_back(0);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        WKMessage* message = buildRtmpMessage(nullptr, type, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        if (!message)
            return false;
        connection->controlChannel.queueIncoming(message);
        NetConnection::processCommands(connection);
        // A connect reply may have closed and detached: attach again.
        if (!connection->scriptObject) {
            connection->scriptObject = nc;
            nc->setNativeData(reinterpret_cast<uintptr_t>(connection));
        }
        connection->inStatusCallback = false;
        return connection->controlChannel.incoming.head == nullptr;
    }
    ScriptObject* nc = nullptr;
    NetConnection* connection = nullptr;
};

TEST_F(CommandFuzzTest, MutatedServerRepliesAreHandledOrDropped)
{
    std::vector<std::vector<uint8_t>> seeds = recordedReplies();
    const bool recorded = !seeds.empty();
    for (auto& reply : builtReplies())
        seeds.push_back(std::move(reply));
    ASSERT_FALSE(seeds.empty());
    std::mt19937 random(181);
    const int iterations = fuzzIterations(3000);
    const double start = testsupport::threadCpuSeconds();
    for (int i = 0; i < iterations; ++i) {
        std::vector<uint8_t> bytes = seeds[static_cast<size_t>(i) % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 5) {
            case 0:
                bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:
                bytes[at] = static_cast<uint8_t>(random());
                break;
            case 2:
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(random()));
                break;
            case 3:
                bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            default:
                bytes.resize(at);
                break;
            }
        }
        ASSERT_TRUE(run(bytes, (i % 2) ? 17 : 20)) << "iteration " << i;
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 30.0 * testsupport::kSanitizerSlowdown);
    if (!recorded)
        GTEST_LOG_(INFO) << "nginx's RTMP module is not installed: built replies only";
}

TEST_F(CommandFuzzTest, GeneratedValuesEndWithinTheBound)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        // Also as type 17 (the same reader after the zero byte; the largest
        // case runs once to keep the program short).
        bool bothTypes = true;
    };
    std::vector<Case> cases;
    for (testsupport::HostileAmfCase& c : testsupport::hostileAmfStatusCases()) {
        const bool largest = std::string(c.what) == "1,000,000 properties";
        cases.push_back({c.what, std::move(c.payload), !largest});
    }
    int calls = 0;
    onStatus = [&](ScriptObject*) { ++calls; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = calls;
        const double start = testsupport::threadCpuSeconds();
        EXPECT_TRUE(run(c.payload, 20));
        if (c.bothTypes) {
            EXPECT_TRUE(run(c.payload, 17));
        }
        const double used = testsupport::threadCpuSeconds() - start;
        // Far above the linear cost (about 7 s for the million properties in
        // an optimised build), far below a quadratic one.
        EXPECT_LT(used, 60.0 * testsupport::kSanitizerSlowdown);
        RecordProperty(c.what, std::to_string(used));
        // Each value reaches "onStatus" as the info object.
        EXPECT_EQ(calls - before, c.bothTypes ? 2 : 1);
        statuses.clear();
        collect();
    }
}

}  // namespace
}  // namespace rtmpconnectiontest
