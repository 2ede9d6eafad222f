// Hostile command messages on a stream's data channel: mutations of what
// nginx's RTMP module sends a playing stream (recorded on loopback when the
// module is installed, else built alike), as type 20 and as type 17, and
// generated values (nesting 100,000 deep, a string at the 24-bit limit,
// 1,000,000 properties, more than 64 values, references to indices never
// made), through handleCommand on a stream whose classic object records
// "onStatus" and a handler. Each ends handled or dropped within a bound of
// thread CPU time. Seeded; ZINTH_STREAM_FUZZ_ITERATIONS runs longer.
#include "media/streams/NetStream.h"
#include "tests/media/streams/StreamNatives.h"
// The nginx server and the client session of the connection's tests.
#include "tests/net/rtmp/NginxTestServer.h"
#include "tests/support/amf/AmfMutation.h"
#include "tests/support/amf/HostileAmfValues.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cstdlib>
#include <random>

namespace streamtest {
namespace {

int fuzzIterations(int fallback)
{
    const char* text = std::getenv("ZINTH_STREAM_FUZZ_ITERATIONS");
    return text ? std::max(1, std::atoi(text)) : fallback;
}

// The payloads of the command messages nginx sent to connect, createStream
// and a play of "clip" on stream 1; empty when it cannot be run.
std::vector<std::vector<uint8_t>> recordedStreamReplies()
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
    // The play goes on a chunk stream of its own, as a stream's data
    // channel does, once the server has given stream 1.
    auto commandReplies = [&] {
        int n = 0;
        for (const rtmptest::Seen& seen : session.timeline)
            n += seen.message && seen.message->type() == 20;
        return n;
    };
    // "_result" of connect and of createStream.
    session.pumpUntil([&] { return commandReplies() >= 2; }, 10000);
    rtmptest::ListSource streamCommands;
    WKDataParser play;
    rtmptest::writeAmfString(play, "play");
    rtmptest::writeAmfNumber(play, 0);
    play.writeU8(5);
    rtmptest::writeAmfString(play, "clip");
    rtmptest::addCommand(streamCommands, play, 1, session.writer.timeBase());
    auto* streamChannel = new ChunkChannel();
    streamChannel->setSource(&rtmptest::ListSource::take, &streamCommands);
    session.writer.addChannel(streamChannel, 10, 2);
    auto streamReplies = [&] {
        int n = 0;
        for (const rtmptest::Seen& seen : session.timeline)
            n += seen.message && seen.message->streamId() == 1 && seen.message->type() == 20;
        return n;
    };
    // A live application answers a play with one "onStatus".
    session.pumpUntil([&] { return streamReplies() >= 1; }, 10000);
    for (const rtmptest::Seen& seen : session.timeline) {
        if (seen.message && seen.message->type() == 20)
            replies.emplace_back(seen.message->data(), seen.message->data() + seen.message->dataSize());
    }
    return replies;
}

class StreamCommandFuzzTest : public NativesFixture {
protected:
    void SetUp() override
    {
        NativesFixture::SetUp();
        stream = construct(&object);
        ScriptObject* handler = classic->newFunction([this](NativeCallInfo& info) {
            ++handlerCalls;
            info.result = ScriptAtom::undefined();
        });
        object->setVariableByCString("onMetaData", ScriptAtom::object(handler), 0);
        onStatus = [this] { ++statusCalls; };
    }
    std::vector<uint8_t> encode(std::vector<ScriptAtom> values)
    {
        WKScriptVariableParser writer(classic.get(), false);
        for (ScriptAtom value : values) {
            RCScriptAtom v;
            v = value;
            writer.serializeAtomAndReset(&v, false);
        }
        return std::vector<uint8_t>(writer.buffer(), writer.buffer() + writer.length());
    }
    ScriptObject* info(const char* code)
    {
        ScriptObject* made = classic->keep(classic->newScriptObject(0));
        made->setStringByCString("level", "status");
        made->setStringByCString("code", code);
        made->setStringByCString("description", "Started playing clip.");
        made->setStringByCString("details", "clip");
        return made;
    }
    // Built like nginx's answers to a play: two onStatus, a handler call,
    // a reply.
    std::vector<std::vector<uint8_t>> builtReplies()
    {
        return {
            encode({str("onStatus"), number(0), ScriptAtom::null(), ScriptAtom::object(info("NetStream.Play.Reset"))}),
            encode({str("onStatus"), number(0), ScriptAtom::null(), ScriptAtom::object(info("NetStream.Play.Start"))}),
            encode({str("onMetaData"), number(3), ScriptAtom::null(), ScriptAtom::object(info("x"))}),
            encode({str("_result"), number(2), ScriptAtom::null(), number(1)}),
        };
    }
    // One payload through handleCommand; the stream is still whole after
    // it (a "BadName" closes it, which is allowed).
    void run(const std::vector<uint8_t>& payload, int8_t type)
    {
        std::vector<uint8_t> bytes;
        if (type == 17)
            bytes.push_back(0);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        WKMessage* message = buildRtmpMessage(nullptr, type, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        ASSERT_NE(message, nullptr);
        stream->handleCommand(message);
        stream->discardOutgoing();
    }
    ScriptObject* object = nullptr;
    NetStream* stream = nullptr;
    int handlerCalls = 0;
    int statusCalls = 0;
};

TEST_F(StreamCommandFuzzTest, MutatedServerRepliesAreHandledOrDropped)
{
    std::vector<std::vector<uint8_t>> seeds = recordedStreamReplies();
    const bool recorded = !seeds.empty();
    if (recorded) {
        EXPECT_EQ(seeds.size(), 3u);
    }
    for (auto& reply : builtReplies())
        seeds.push_back(std::move(reply));
    // The unmutated seeds reach script.
    for (const auto& seed : seeds)
        run(seed, 20);
    EXPECT_EQ(statusCalls, recorded ? 3 : 2);
    EXPECT_EQ(handlerCalls, 1);
    std::mt19937 random(192);
    const int iterations = fuzzIterations(3000);
    const double start = testsupport::threadCpuSeconds();
    for (int i = 0; i < iterations; ++i) {
        const std::vector<uint8_t> bytes = testsupport::mutateAmf(seeds[static_cast<size_t>(i) % seeds.size()], seeds, random);
        run(bytes, (i % 2) ? 17 : 20);
        if (i % 500 == 0)
            collect();
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 30.0 * testsupport::kSanitizerSlowdown);
    if (!recorded)
        GTEST_LOG_(INFO) << "nginx's RTMP module is not installed: built replies only";
}

TEST_F(StreamCommandFuzzTest, GeneratedValuesEndWithinTheBound)
{
    const std::vector<testsupport::HostileAmfCase> cases = testsupport::hostileAmfStatusCases();
    for (const testsupport::HostileAmfCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = statusCalls;
        const double start = testsupport::threadCpuSeconds();
        run(c.payload, 20);
        const double used = testsupport::threadCpuSeconds() - start;
        EXPECT_LT(used, 60.0 * testsupport::kSanitizerSlowdown);
        RecordProperty(c.what, std::to_string(used));
        // Each value reaches "onStatus" once.
        EXPECT_EQ(statusCalls - before, 1);
        collect();
    }
}

}  // namespace
}  // namespace streamtest
