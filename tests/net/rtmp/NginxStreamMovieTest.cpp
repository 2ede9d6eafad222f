// A classic movie's NetStream against a real server, on the headless core
// player and the connection's own transport threads: nginx with its RTMP
// module on loopback, an application "vod" over a temporary folder where
// ffmpeg wrote a 10 s FLV at test time (skipped with a message when either
// is missing). The movie makes its NetConnection through the classic
// globals and its streams through the natives of row 2101 reached by
// "ASnative", as the classic NetStream class does; every "onStatus" records
// its code. The player ticks with doPlay on the manual clock; only the
// waits for the server are real time, each bounded.
#include "tests/player/core/ClassicNativesMovie.h"

#include "media/streams/NetStream.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "tests/net/rtmp/NginxTestServer.h"
#include "tests/support/net/HostRtmpSocket.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace rtmptest;

std::unique_ptr<RtmpSocket> hostSocket()
{
    return std::make_unique<testsupport::HostRtmpSocket>(testsupport::HostRtmpSocket::Options{});
}

class NginxStreamMovieTest : public ClassicNativesMovieTest {
protected:
    void SetUp() override
    {
        RtmpPlayerServices::setSocketMaker(&hostSocket);
        ClassicNativesMovieTest::SetUp();
        if (const char* missing = VodServer::missingTool())
            GTEST_SKIP() << missing;
        ASSERT_TRUE(vod.start()) << "no clip written or nginx not listening";
        content = player->securityContextTable().contextForUrl("http://127.0.0.1/dir/m.swf", version());
    }
    void TearDown() override
    {
        ClassicNativesMovieTest::TearDown();
        RtmpPlayerServices::setSocketMaker(nullptr);
    }
    // An onStatus handler that records its code into the list.
    ScriptObject* recorder(std::vector<std::string>* into)
    {
        return function([this, into](NativeCallInfo& c) {
            into->push_back(c.argc ? text(get(c.argv[0].toScriptObject(), "code")) : "<none>");
            return ScriptAtom::undefined();
        });
    }
    // Plays the player's tick on the manual clock until the condition
    // holds or the real-time bound is up.
    template <class Condition>
    bool tickUntil(Condition condition, int milliseconds = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            clock.advanceMilliseconds(10);
            player->doPlay(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // nc = new NetConnection(); nc.onStatus records; nc.connect(vod).
    ScriptObject* connectVod()
    {
        ScriptObject* nc = construct(get(global, "NetConnection"), {}).toScriptObject();
        if (!nc)
            return nullptr;
        nc->setSecurityContext(content);
        set(nc, "onStatus", ScriptAtom::object(recorder(&connectionCodes)));
        const std::string uri = "rtmp://127.0.0.1:" + std::to_string(server.port) + "/vod";
        EXPECT_EQ(invoke(nc, "connect", {str(uri.c_str())}), ScriptAtom::boolean(true));
        return nc;
    }
    // The classic class's "new NetStream(nc)": the object made by method
    // 200, then nc.call("createStream", responder) whose onResult hands the
    // server's id to method 201. The stream once it has its id.
    NetStream* newStream(ScriptObject* nc, ScriptObject** madeObject, std::vector<std::string>* codes)
    {
        ScriptObject* object = newObject();
        object->setSecurityContext(content);
        set(object, "onStatus", ScriptAtom::object(recorder(codes)));
        native(2101, NetStream::kConstructor, nullptr, {ScriptAtom::object(object), ScriptAtom::object(nc)});
        auto* stream = object->info() ? reinterpret_cast<NetStream*>(object->info()->nativeData) : nullptr;
        EXPECT_NE(stream, nullptr) << "method 200 made no stream";
        if (!stream)
            return nullptr;
        ScriptObject* responder = newObject();
        ScriptAtom reply = asNative(2101, NetStream::kCreateStreamReply);
        set(responder, "onResult", ScriptAtom::object(function([this, object, reply](NativeCallInfo& c) {
                call(reply, nullptr, {ScriptAtom::object(object), c.argc ? c.argv[0] : ScriptAtom::undefined()});
                return ScriptAtom::undefined();
            })));
        invoke(nc, "call", {str("createStream"), ScriptAtom::object(responder)});
        EXPECT_TRUE(tickUntil([&] { return stream->streamId() != 0; })) << "no createStream reply";
        *madeObject = object;
        return stream;
    }
    // Method 202 on the stream: the command, a null responder, the values.
    void command(ScriptObject* object, const char* name, std::vector<ScriptAtom> values)
    {
        std::vector<ScriptAtom> args{ScriptAtom::object(object), str(name), ScriptAtom::null()};
        args.insert(args.end(), values.begin(), values.end());
        native(2101, NetStream::kCommand, nullptr, args);
    }
    static bool heard(const std::vector<std::string>& codes, const char* code, size_t from = 0)
    {
        return std::find(codes.begin() + static_cast<std::ptrdiff_t>(std::min(from, codes.size())), codes.end(),
                         code) != codes.end();
    }
    static StreamStatisticsRecord statistic(NetStream* stream, NetStream::Statistic which)
    {
        rtmpwire::SectionScope hold(stream->statisticsLock);
        return stream->statistics[which];
    }

    VodServer vod;
    NginxServer& server = vod.server;
    SecurityContext* content = nullptr;
    std::vector<std::string> connectionCodes;
};

TEST_F(NginxStreamMovieTest, PlaysPausesSeeksClosesAndPublishesOnTheTransportThreads)
{
    ScriptObject* nc = connectVod();
    ASSERT_NE(nc, nullptr);
    ASSERT_TRUE(tickUntil([&] { return !connectionCodes.empty(); }));
    ASSERT_EQ(connectionCodes, std::vector<std::string>({"NetConnection.Connect.Success"}));
    NetConnection* connection = NetConnection::ofScriptObject(nc);
    ASSERT_NE(connection, nullptr);
    ASSERT_NE(connection->io, nullptr);
    EXPECT_TRUE(connection->io->isOpen());

    std::vector<std::string> codes;
    ScriptObject* object = nullptr;
    NetStream* stream = newStream(nc, &object, &codes);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(stream->streamId(), 0u);

    command(object, "play", {str("clip")});
    ASSERT_TRUE(tickUntil([&] {
        return heard(codes, "NetStream.Play.Start") && statistic(stream, NetStream::kStatVideoMessages).sampleCount > 5 &&
               statistic(stream, NetStream::kStatAudioBytes).totalBytes > 0;
    })) << "codes: " << ::testing::PrintToString(codes);
    // The server answers a play of a file with "NetStream.Play.Start"
    // alone: its play module sends no "NetStream.Play.Reset", and with
    // "live on" its live module adds a second "NetStream.Play.Start".
    ASSERT_FALSE(codes.empty());
    for (const std::string& code : codes)
        EXPECT_EQ(code, "NetStream.Play.Start");
    RecordProperty("playCodes", ::testing::PrintToString(codes));
    // The media arrived on the receive thread and was counted, though no
    // decoder takes it yet.
    EXPECT_GT(statistic(stream, NetStream::kStatVideoBytes).totalBytes, 0u);
    EXPECT_GE(statistic(stream, NetStream::kStatAllBytes).totalBytes,
              statistic(stream, NetStream::kStatVideoBytes).totalBytes + statistic(stream, NetStream::kStatAudioBytes).totalBytes);
    EXPECT_EQ(stream->mode, NetStream::kModePlaying);

    // pause(true) and pause(false) as the class sends them: the flag and
    // the stream time in milliseconds; seek(5) sends 5 s in milliseconds.
    struct Step {
        const char* name;
        std::vector<ScriptAtom> values;
        const char* code;
    };
    const Step steps[] = {
        {"pause", {ScriptAtom::boolean(true), num(1000)}, "NetStream.Pause.Notify"},
        {"pause", {ScriptAtom::boolean(false), num(1000)}, "NetStream.Unpause.Notify"},
        {"seek", {num(5000)}, "NetStream.Seek.Notify"},
    };
    for (const Step& step : steps) {
        const size_t before = codes.size();
        command(object, step.name, step.values);
        EXPECT_TRUE(tickUntil([&] { return heard(codes, step.code, before); }))
            << step.name << " " << step.code << ": " << ::testing::PrintToString(codes);
        if (step.code == std::string("NetStream.Pause.Notify")) {
            EXPECT_EQ(stream->paused, 1);
        }
    }
    EXPECT_EQ(stream->paused, 0);

    // close(): the server answers closeStream with "NetStream.Play.Stop".
    const size_t beforeClose = codes.size();
    native(2101, NetStream::kClose, object, {});
    EXPECT_TRUE(tickUntil([&] { return heard(codes, "NetStream.Play.Stop", beforeClose); }))
        << ::testing::PrintToString(codes);
    EXPECT_EQ(stream->mode, NetStream::kModeIdle);

    // publish("cam") then close().
    std::vector<std::string> publishCodes;
    ScriptObject* publisherObject = nullptr;
    NetStream* publisher = newStream(nc, &publisherObject, &publishCodes);
    ASSERT_NE(publisher, nullptr);
    command(publisherObject, "publish", {str("cam")});
    EXPECT_TRUE(tickUntil([&] { return heard(publishCodes, "NetStream.Publish.Start"); }))
        << ::testing::PrintToString(publishCodes);
    EXPECT_EQ(publisher->mode, NetStream::kModePublishingStream);
    native(2101, NetStream::kClose, publisherObject, {});
    EXPECT_TRUE(tickUntil([&] { return heard(publishCodes, "NetStream.Unpublish.Success"); }))
        << ::testing::PrintToString(publishCodes);
    EXPECT_EQ(publishCodes,
              std::vector<std::string>({"NetStream.Publish.Start", "NetStream.Unpublish.Success"}));

    // The connection stayed up through all of it, and closes cleanly.
    EXPECT_TRUE(connection->io->isOpen());
    EXPECT_EQ(connectionCodes, std::vector<std::string>({"NetConnection.Connect.Success"}));
    NetConnectionIO* io = connection->io;
    invoke(nc, "close", {});
    EXPECT_TRUE(io->closedWithAbort() || !io->isOpen());
    EXPECT_TRUE(heard(connectionCodes, "NetConnection.Connect.Closed")) << ::testing::PrintToString(connectionCodes);
}

}  // namespace
