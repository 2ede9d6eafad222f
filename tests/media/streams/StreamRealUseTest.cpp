// A stream against a real server: nginx with its RTMP module on loopback,
// an application "vod" over a temporary folder where ffmpeg wrote a 10 s FLV
// at test time (skipped with a message when either is missing), driven by
// hand on the test's thread. Instead of the transport's threads the test
// pumps the connection's chunk writer and reader over the socket and routes
// what arrives by message stream id, so each step's bytes are seen in
// order; the connect and createStream go out as the script API sends them
// and the createStream reply is handed to method 201 as its responder does.
// Everything else is the stream's: method 202's play, pause, seek and
// publish, method 0's close, the replies through the connection's command
// pass to the stream's "onStatus", and the media counted into its
// statistics. The same session on the player's own transport threads is
// tested with a classic movie in tests/net/rtmp.
#include "media/streams/NetStream.h"
#include "tests/media/streams/DecodingFixture.h"
#include "tests/media/streams/StreamNatives.h"
#include "tests/net/rtmp/NginxTestServer.h"

#include <algorithm>

namespace streamtest {
namespace {

using namespace rtmptest;

class StreamRealUseTest : public NativesFixture {
protected:
    void SetUp() override
    {
        NativesFixture::SetUp();
        if (const char* missing = VodServer::missingTool())
            GTEST_SKIP() << missing;
        ASSERT_TRUE(vod.start()) << "no clip written or nginx not listening";
        ASSERT_TRUE(driver.connectLoopback(server.port));
        io = connection->io;
        io->writer().setWriteFunction(&testsupport::RtmpWireDriver::writeFunction, &driver);
        io->reader().setReadFunction(&testsupport::RtmpWireDriver::readFunction, &driver);
        io->reader().setEventFunction(&StreamRealUseTest::onEvent, this);
        driver.setReadWait(5);
        auto* channel = new ChunkChannel();
        channel->setSource(&ListSource::take, &commands);
        io->writer().addChannel(channel, 10, 2);
    }
    void TearDown() override
    {
        for (WKMessage* message : control)
            deleteMessage(message);
        control.clear();
        NativesFixture::TearDown();
    }
    static bool onEvent(void* context, int event, uintptr_t argument, uint32_t second)
    {
        return static_cast<StreamRealUseTest*>(context)->io->writer().handleReaderEvent(event, argument, second);
    }
    // What the receive thread does with one message.
    void route(WKMessage* message)
    {
        if (message->streamId() == 0) {
            control.push_back(message);
            return;
        }
        for (RtmpStreamServices* s = connection->streams; s; s = s->nextStream) {
            if (s->streamId() != message->streamId())
                continue;
            auto* stream = static_cast<NetStream*>(s);
            if (message->type() == WKMessage::kTypeAudio || message->type() == WKMessage::kTypeVideo)
                routedLog.emplace_back(static_cast<uint32_t>(getElapsedMilliseconds()), message->dataSize());
            if (message->type() == WKMessage::kTypeAudio)
                routedAudioBytes += message->dataSize();
            if (message->type() == WKMessage::kTypeVideo) {
                routedVideoBytes += message->dataSize();
                ++routedVideoMessages;
            }
            if (message->type() == WKMessage::kTypeAudio || message->type() == WKMessage::kTypeVideo)
                stream->receiveMedia(message);
            else
                stream->dataChannel()->queueIncoming(message);
            return;
        }
        deleteMessage(message);
    }
    void pump()
    {
        for (;;) {
            bool more = false;
            if (WKMessage* message = io->reader().readMessage(&more))
                route(message);
            else if (!more || io->reader().error())
                break;
        }
        io->reader().checkAcknowledgement(1);
        for (int i = 0; i < 256; ++i) {
            bool wrote = false;
            WKMessage* done = io->writer().writeNext(&wrote);
            deleteMessage(done);
            if (!wrote && !done)
                break;
        }
        NetConnection::processCommands(connection);
    }
    template <typename Ready>
    bool pumpUntil(Ready ready, int milliseconds = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            pump();
            if (ready() || io->reader().error() || driver.peerClosed())
                break;
        }
        return ready();
    }
    bool heard(const char* code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); }
    // The id of the n-th "_result" of createStream among the replies.
    uint32_t createStream(double transaction)
    {
        WKDataParser create;
        writeAmfString(create, "createStream");
        writeAmfNumber(create, transaction);
        create.writeU8(5);
        addCommand(commands, create, 0, io->writer().timeBase());
        uint32_t id = 0;
        pumpUntil([&] {
            for (WKMessage* m : control) {
                WKScriptVariableParser reader(m->data(), m->dataSize(), classic.get(), false);
                RCScriptAtom values[4];
                int n = 0;
                while (n < 4 && reader.remaining() > 0 && !reader.error())
                    reader.serializeAtomAndReset(&values[n++], false);
                if (n == 4 && classic->text(values[0].atom()) == "_result" &&
                    values[1].atom().numberValue() == transaction)
                    id = static_cast<uint32_t>(values[3].atom().numberValue());
            }
            return id != 0;
        });
        return id;
    }

    // A stream with the id the server gave it (0 when no reply came).
    NetStream* serverStream(ScriptObject** object, uint32_t* id)
    {
        NetStream* stream = construct(object);
        *id = stream ? createStream(2) : 0;
        if (*id)
            call(nullptr, NetStream::kCreateStreamReply, {ScriptAtom::object(*object), number(*id)});
        return stream;
    }
    // The connect command to the application "vod", queued.
    void connectVod()
    {
        const std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port) + "/vod";
        WKDataParser connect;
        writeAmfString(connect, "connect");
        writeAmfNumber(connect, 1);
        connect.writeU8(3);
        writeProperty(connect, "app");
        writeAmfString(connect, "vod");
        writeProperty(connect, "tcUrl");
        writeAmfString(connect, url.c_str());
        connect.writeU16(0);
        connect.writeU8(9);
        addCommand(commands, connect, 0, io->writer().timeBase());
    }

    VodServer vod;
    NginxServer& server = vod.server;
    testsupport::RtmpWireDriver driver;
    NetConnectionIO* io = nullptr;
    ListSource commands;
    std::vector<WKMessage*> control;
    // What the routing handed the streams.
    double routedAudioBytes = 0;
    double routedVideoBytes = 0;
    uint32_t routedVideoMessages = 0;
    // When each medium message was routed (ms) and its size.
    std::vector<std::pair<uint32_t, uint32_t>> routedLog;
    // Bytes per second routed over the two seconds before now (at least
    // one second), from the log's last 128 messages (what the stream's
    // window holds).
    double routedRate(uint32_t now) const
    {
        double sum = 0;
        uint32_t first = now;
        uint32_t last = 0;
        const size_t from = routedLog.size() > 128 ? routedLog.size() - 128 : 0;
        for (size_t k = from; k < routedLog.size(); ++k) {
            const auto& [time, bytes] = routedLog[k];
            if (now - time >= 2000)
                continue;
            sum += bytes;
            first = std::min(first, time);
            last = std::max(last, time);
        }
        if (sum == 0)
            return 0;
        first = std::min(first, now - 1000);
        return sum * 1000.0 / (std::max(last, now) - first);
    }
};

TEST_F(StreamRealUseTest, PlaysPausesSeeksClosesAndPublishesAgainstNginx)
{
    connectVod();

    ScriptObject* object = nullptr;
    uint32_t id = 0;
    NetStream* stream = serverStream(&object, &id);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(id, 0u) << "no createStream reply";
    EXPECT_EQ(stream->streamId(), id);

    command(object, "play", ScriptAtom::null(), {str("clip")});
    ASSERT_TRUE(pumpUntil([&] { return heard("NetStream.Play.Start") && stream->statistics[NetStream::kStatVideoMessages].sampleCount > 5; }))
        << "codes: " << ::testing::PrintToString(codes);
    // This server answers a play of a file with "NetStream.Play.Start" alone
    // (its play module sends no "NetStream.Play.Reset"; with "live on" the
    // live module adds a second "NetStream.Play.Start"): every code it sent
    // reached the stream's "onStatus".
    for (const std::string& code : codes)
        EXPECT_EQ(code, "NetStream.Play.Start");
    RecordProperty("playCodes", ::testing::PrintToString(codes));
    EXPECT_GT(stream->statistics[NetStream::kStatAudioBytes].totalBytes, 0u);
    EXPECT_GT(stream->statistics[NetStream::kStatVideoBytes].totalBytes, 0u);

    // The script API's pause gives the flag and the stream time.
    command(object, "pause", ScriptAtom::null(), {ScriptAtom::boolean(true), number(1000)});
    EXPECT_TRUE(pumpUntil([&] { return heard("NetStream.Pause.Notify"); })) << ::testing::PrintToString(codes)
        << " error " << io->reader().error() << " closed " << driver.peerClosed();
    EXPECT_EQ(stream->paused, 1);
    command(object, "pause", ScriptAtom::null(), {ScriptAtom::boolean(false), number(1000)});
    EXPECT_TRUE(pumpUntil([&] { return heard("NetStream.Unpause.Notify"); })) << ::testing::PrintToString(codes);
    command(object, "seek", ScriptAtom::null(), {number(5000)});
    EXPECT_TRUE(pumpUntil([&] { return heard("NetStream.Seek.Notify"); })) << ::testing::PrintToString(codes);
    const size_t beforeClose = codes.size();
    call(object, NetStream::kClose);
    // The server answers closeStream with "NetStream.Play.Stop".
    EXPECT_TRUE(pumpUntil([&] { return std::find(codes.begin() + static_cast<std::ptrdiff_t>(beforeClose), codes.end(),
                                                 "NetStream.Play.Stop") != codes.end(); }))
        << ::testing::PrintToString(codes);
    EXPECT_EQ(stream->mode, NetStream::kModeIdle);

    ScriptObject* publisherObject = nullptr;
    NetStream* publisher = construct(&publisherObject);
    const uint32_t publishId = createStream(3);
    ASSERT_NE(publishId, 0u);
    call(nullptr, NetStream::kCreateStreamReply, {ScriptAtom::object(publisherObject), number(publishId)});
    codes.clear();
    command(publisherObject, "publish", ScriptAtom::null(), {str("cam")});
    EXPECT_TRUE(pumpUntil([&] { return heard("NetStream.Publish.Start"); })) << ::testing::PrintToString(codes);
    EXPECT_EQ(publisher->mode, NetStream::kModePublishingStream);
    call(publisherObject, NetStream::kClose);
    EXPECT_TRUE(pumpUntil([&] { return heard("NetStream.Unpublish.Success"); })) << ::testing::PrintToString(codes);
    EXPECT_FALSE(io->reader().error());
}

// The clip played with a buffer time of 2 s: the received media fill the
// playback queue, "NetStream.Buffer.Full" comes within 3 s, and the queue
// then holds about the buffer time (nothing decodes here, so it is what
// arrived).
TEST_F(StreamRealUseTest, APlayedClipFillsItsBufferTimeAndReportsBufferFull)
{
    connectVod();
    ScriptObject* object = nullptr;
    uint32_t id = 0;
    NetStream* stream = serverStream(&object, &id);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(id, 0u) << "no createStream reply";
    call(object, NetStream::kSetBufferTime, {number(2)});
    ASSERT_EQ(stream->bufferTimeMs, 2000u);
    codes.clear();
    command(object, "play", ScriptAtom::null(), {str("clip")});
    const auto start = std::chrono::steady_clock::now();
    uint32_t lengthAtFull = 0;
    const bool full = pumpUntil(
        [&] {
            stream->playback.reportStatus(stream);
            if (!heard("NetStream.Buffer.Full"))
                return false;
            lengthAtFull = stream->bufferLengthMs();
            return true;
        },
        3000);
    const auto waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(full) << ::testing::PrintToString(codes);
    EXPECT_LT(waited, 3.0);
    EXPECT_GE(lengthAtFull, 2000u);
    EXPECT_LT(lengthAtFull, 4000u);
    RecordProperty("bufferLengthAtFull", static_cast<int>(lengthAtFull));
}

// In-buffer seeking against the same server: the media played so far stay
// in the back buffer, a seek inside what the stream holds rearranges its
// queue and sends no "seek" (only the "seekRaw" that tells the server where
// the buffer now ends), and a seek outside it sends "seek", which the server
// answers. This server offers no in-buffer seeking in its connect reply
// (capability bit 6 clear): the test grants it, as a server that does would.
TEST_F(StreamRealUseTest, ASeekInsideTheBufferSendsNoSeekAndOneOutsideItDoes)
{
    connectVod();
    ScriptObject* object = nullptr;
    uint32_t id = 0;
    NetStream* stream = serverStream(&object, &id);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(id, 0u) << "no createStream reply";
    connection->serverCapabilities |= 0x40;
    call(object, NetStream::kSetBufferTime, {number(3)});
    call(object, NetStream::kSetInBufferSeek, {ScriptAtom::boolean(true)});
    ASSERT_TRUE(stream->inBufferSeekPossible());
    command(object, "play", ScriptAtom::null(), {str("clip")});
    StreamPlaybackQueue& queue = stream->playback;
    ASSERT_TRUE(pumpUntil([&] { return queue.bufferedDurationOfKind(WKMessage::kKindVideo) >= 3000; }))
        << ::testing::PrintToString(codes);
    // Played up to 2 s as the decoding path plays: each message taken is
    // copied into the back buffer.
    uint32_t played = 0;
    for (;;) {
        int kind = -1;
        uint32_t earliest = 2000;
        {
            rtmpwire::SectionScope hold(queue.lock());
            for (int k = 0; k < 3; ++k) {
                if (queue.lists[k].head && queue.lists[k].head->timestamp() <= earliest) {
                    earliest = queue.lists[k].head->timestamp();
                    kind = k;
                }
            }
        }
        if (kind < 0)
            break;
        WKMessage* taken = queue.takeMessage(kind);
        stream->addToBackBufferIfPossible(taken, false);
        played = std::max(played, taken->timestamp());
        deleteMessage(taken);
    }
    {
        rtmpwire::SectionScope hold(stream->timeLock);
        stream->streamTime = played / 1000.0;
    }
    ASSERT_NE(queue.backLists[WKMessage::kKindVideo].head, nullptr);
    const uint32_t oldest = queue.backLists[WKMessage::kKindVideo].head->timestamp();
    ASSERT_LT(oldest, 1000u);
    pump();
    ASSERT_TRUE(sentCommands(stream).empty()) << "commands still waiting";

    command(object, "seek", ScriptAtom::null(), {number(1000)});
    std::vector<std::string> names;
    for (const auto& values : sentCommands(stream))
        names.push_back(values.empty() ? "" : values[0]);
    EXPECT_EQ(std::count(names.begin(), names.end(), "seek"), 0) << ::testing::PrintToString(names);
    EXPECT_EQ(names, std::vector<std::string>{"seekRaw"});
    ASSERT_NE(queue.lists[WKMessage::kKindVideo].head, nullptr);
    EXPECT_EQ(queue.lists[WKMessage::kKindVideo].head->timestamp(), 1000u) << "the start marker, due at the target";
    EXPECT_EQ(queue.lists[WKMessage::kKindVideo].head->data()[1], 2);
    EXPECT_EQ(queue.seekNotifyPending, 1);

    pump();
    codes.clear();
    command(object, "seek", ScriptAtom::null(), {number(8000)});
    names.clear();
    for (const auto& values : sentCommands(stream))
        names.push_back(values.empty() ? "" : values[0]);
    EXPECT_EQ(names, std::vector<std::string>{"seek"});
    EXPECT_TRUE(pumpUntil([&] { return heard("NetStream.Seek.Notify"); })) << ::testing::PrintToString(codes);
    EXPECT_FALSE(io->reader().error());
}

// The clip played to its end with a buffer time of 1 s into a Video object,
// the stream ticked as the player's pass does: every frame reaches the
// decompressor once and in order, the information object's counts are the
// bytes that arrived and its rates near what the test measures, and close
// writes one frame-rate line.
TEST_F(StreamRealUseTest, APlayedClipReachesTheVideoObjectFrameByFrameAndItsInfoTellsTheRates)
{
    connectVod();
    ScriptObject* object = nullptr;
    uint32_t id = 0;
    NetStream* stream = serverStream(&object, &id);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(id, 0u) << "no createStream reply";
    players->tracing = true;
    auto* decompressor = new RecordingDecompressor(&players->video, 2);
    decompressor->addRef();
    stream->decompressor = decompressor;
    SCharacter character(nullptr, 1, SCharacter::kVideo, 0);
    auto* node = new (gc) SObject();
    node->character = &character;
    ScriptThread* timeline = newTimeline();
    timeline->setRootNode(node);
    stream->addConsumer(timeline, 0, false);
    call(object, NetStream::kSetBufferTime, {number(1)});
    command(object, "play", ScriptAtom::null(), {str("clip")});
    const auto start = std::chrono::steady_clock::now();
    bool sampled = false;
    double streamRate = 0;
    double testRate = 0;
    const bool ended = pumpUntil(
        [&] {
            stream->periodicWork(NetStream::kTickLimit);
            while (stream->deliverNextDataMessage()) {
            }
            if (!sampled && std::chrono::steady_clock::now() - start > std::chrono::seconds(3)) {
                sampled = true;
                streamRate = stream->currentBytesPerSecondForType(0);
                testRate = routedRate(static_cast<uint32_t>(getElapsedMilliseconds()));
            }
            return heard("NetStream.Play.Stop") && routedVideoMessages > 0 &&
                   !stream->playback.lists[WKMessage::kKindVideo].head;
        },
        20000);
    ASSERT_TRUE(ended) << ::testing::PrintToString(codes);
    // Frames in order, none twice; nearly all of the clip's (late ones may
    // be dropped when the test's thread falls behind).
    ASSERT_FALSE(decompressor->frames.empty());
    for (size_t k = 1; k < decompressor->frames.size(); ++k)
        ASSERT_LT(decompressor->frames[k - 1], decompressor->frames[k]);
    EXPECT_GE(decompressor->frames.size(), routedVideoMessages * 9 / 10);
    // The information object: the counts are what arrived.
    const ScriptAtom info = call(object, NetStream::kInfo);
    ScriptObject* values = info.toScriptObject();
    ASSERT_NE(values, nullptr);
    auto number = [&](const char* name) { return std::stod(property(values, name)); };
    EXPECT_DOUBLE_EQ(number("videoByteCount"), routedVideoBytes);
    EXPECT_DOUBLE_EQ(number("audioByteCount"), routedAudioBytes);
    EXPECT_GE(number("byteCount"), routedVideoBytes + routedAudioBytes);
    EXPECT_GE(number("droppedFrames"), 0);
    EXPECT_LE(number("droppedFrames"), routedVideoMessages);
    // The current rate after 3 s against the test's own log of arrivals.
    ASSERT_TRUE(sampled);
    EXPECT_GT(testRate, 0);
    EXPECT_NEAR(streamRate, testRate, testRate * 0.1);
    RecordProperty("bytesPerSecondAfter3s", static_cast<int>(streamRate));
    call(object, NetStream::kClose);
    ASSERT_EQ(players->traces.size(), 1u);
    EXPECT_EQ(players->traces[0].rfind("encodedFPS=", 0), 0u) << players->traces[0];
    EXPECT_NE(players->traces[0].find("codec=sorenson"), std::string::npos) << players->traces[0];
}

}  // namespace
}  // namespace streamtest
