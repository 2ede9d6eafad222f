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
// Live publishing: the camera's encoder and the microphone's.
#include "media/sound/decoders/NellyCodecKit.h"
#include "media/streams/video/SorensonVideoCompressor.h"
#include "media/streams/video/kits/H263Kit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

namespace streamtest {
namespace {

using namespace rtmptest;

// The camera's encoder over a frame buffer the test paints (32-bit, bottom
// row first), at a fixed quality.
struct SyntheticCamera {
    SyntheticCamera(int width, int height, float frameRate, int quality)
        : pixels(static_cast<size_t>(width) * height * 4), encoder(new SorensonVideoCompressor(nullptr, nullptr))
    {
        frame.width = width;
        frame.height = height;
        frame.frameRate = frameRate;
        frame.settings.bandwidth = 0;
        frame.settings.quality = quality;
        frame.pixels = pixels.data();
    }
    ~SyntheticCamera() { encoder->release(); }
    SyntheticCamera(const SyntheticCamera&) = delete;
    SyntheticCamera& operator=(const SyntheticCamera&) = delete;
    WKMessage* capture() { return encoder->compressFrame(frame, nullptr); }

    std::vector<uint8_t> pixels;
    VideoCaptureFrame frame;
    SorensonVideoCompressor* encoder;
};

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
    // The connect command to the application "vod" (or another), queued.
    void connectVod(const char* app = "vod")
    {
        const std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port) + "/" + app;
        WKDataParser connect;
        writeAmfString(connect, "connect");
        writeAmfNumber(connect, 1);
        connect.writeU8(3);
        writeProperty(connect, "app");
        writeAmfString(connect, app);
        writeProperty(connect, "tcUrl");
        writeAmfString(connect, url.c_str());
        connect.writeU16(0);
        connect.writeU8(9);
        addCommand(commands, connect, 0, io->writer().timeBase());
    }

    // A stream of application "live" that publishes name (null, with the
    // failure reported, when the server did not let it).
    NetStream* liveFeed(const char* name, ScriptObject** object)
    {
        connectVod("live");
        uint32_t id = 0;
        NetStream* stream = serverStream(object, &id);
        if (!stream || id == 0) {
            ADD_FAILURE() << "no createStream reply";
            return nullptr;
        }
        codes.clear();
        command(*object, "publish", ScriptAtom::null(), {str(name)});
        if (!pumpUntil([&] { return heard("NetStream.Publish.Start"); })) {
            ADD_FAILURE() << "not published: " << ::testing::PrintToString(codes);
            return nullptr;
        }
        return stream;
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

// Live publishing with a buffer time: a synthetic camera (320 x 240 at
// 15 fps, Sorenson H.263 from the camera's encoder, its frame counter shown
// as the picture's brightness) and a synthetic microphone (a tone in
// Nellymoser blocks from the microphone's encoder) publish "cam" through
// the stream's publish queue, whose sources the chunk writer pulls. ffmpeg
// plays rtmp://127.0.0.1/live/cam meanwhile (its own process, waited for
// through a flag its thread sets) and must find both tracks and read the
// counter from the decoded frames in order. A second client in this
// process plays "cam" too over its own connection (the server gives every
// stream of a connection the same id, so one connection cannot publish and
// play at once): the counter it decodes from the frames it receives trails
// the camera by under a second.
TEST_F(StreamRealUseTest, PublishedCameraAndMicrophoneReachAPlayerThroughThePublishQueue)
{
    ScriptObject* object = nullptr;
    NetStream* stream = liveFeed("cam", &object);
    ASSERT_NE(stream, nullptr);
    call(object, NetStream::kSetBufferTime, {number(1)});
    ASSERT_TRUE(stream->publishQueue.hasBufferTime());

    Session viewer;
    ASSERT_TRUE(viewer.driver.connectLoopback(server.port));
    ListSource viewerCommands;
    addConnectCommands(viewerCommands, "rtmp://127.0.0.1:" + std::to_string(server.port) + "/live",
                       viewer.writer.timeBase());
    {
        WKDataParser play;
        writeAmfString(play, "play");
        writeAmfNumber(play, 0);
        play.writeU8(5);
        writeAmfString(play, "cam");
        addCommand(viewerCommands, play, 1, viewer.writer.timeBase());
    }
    auto* viewerChannel = new ChunkChannel();
    viewerChannel->setSource(&ListSource::take, &viewerCommands);
    viewer.writer.addChannel(viewerChannel, 10, 2);
    size_t viewerSeen = 0;
    h263InitSharedTables();
    H263Decoder* decoder = h263CreateDecoder(320, 240);
    ASSERT_NE(decoder, nullptr);
    bool keyed = false;
    std::vector<int> viewed;
    int worstLag = 0;

    char pattern[] = "/tmp/zinth-publish-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string raw = folder + "/frames.gray";
    const std::string log = folder + "/ffmpeg.log";
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port) + "/live/cam";
    std::atomic<bool> played{false};
    std::thread player([&] {
        const std::string line = std::string(kFfmpeg) + " -hide_banner -nostdin -i " + url +
                                 " -map 0:v:0 -t 3 -fps_mode passthrough -f rawvideo -pix_fmt gray -y " + raw +
                                 " -map 0:a:0 -t 3 -f null - >" + log + " 2>&1";
        std::system(line.c_str());
        played = true;
    });

    constexpr int kLevels = 20;
    SyntheticCamera camera(320, 240, 15, 90);
    std::vector<uint8_t>& pixels = camera.pixels;
    nelly::EncoderContext* nellymoser = nullptr;
    nelly::initEncoder(&nellymoser);
    ASSERT_NE(nellymoser, nullptr);
    const auto start = std::chrono::steady_clock::now();
    int frames = 0;
    int blocks = 0;
    uint64_t samples = 0;
    while (!played && std::chrono::steady_clock::now() - start < std::chrono::seconds(25)) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        const auto elapsed = static_cast<uint32_t>(now.count());
        if (elapsed >= static_cast<uint32_t>(frames) * 1000 / 15) {
            const auto level = static_cast<uint8_t>(40 + 8 * (frames % kLevels));
            std::fill(pixels.begin(), pixels.end(), level);
            if (WKMessage* video = camera.capture()) {
                video->setTimestamp(static_cast<uint32_t>(frames) * 1000 / 15);
                stream->sendMessage(video);
            }
            ++frames;
        }
        // 256 samples of 8 kHz a block: 32 ms.
        while (static_cast<uint64_t>(blocks) * 32 <= elapsed) {
            int16_t tone[nelly::kBlockSamples];
            for (int k = 0; k < nelly::kBlockSamples; ++k, ++samples)
                tone[k] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * static_cast<double>(samples) / 8000));
            uint8_t body[1 + nelly::kBlockBytes];
            body[0] = 0x52;  // Nellymoser 8 kHz, 16-bit mono
            if (nelly::encodeBlock(nellymoser, tone, body + 1) == 1) {
                WKMessage* audio = WKMessage::create(sizeof body);
                audio->setType(WKMessage::kTypeAudio);
                audio->setDataSize(sizeof body);
                std::memcpy(audio->data(), body, sizeof body);
                audio->setTimestamp(static_cast<uint32_t>(blocks) * 32);
                stream->sendMessage(audio);
            }
            ++blocks;
        }
        pump();
        // The viewer's frames, decoded in order from its first key frame.
        viewer.pump();
        for (; viewerSeen < viewer.timeline.size(); ++viewerSeen) {
            const WKMessage* message = viewer.timeline[viewerSeen].message;
            if (!message || message->type() != WKMessage::kTypeVideo)
                continue;
            const uint8_t* data = message->data();
            const auto size = static_cast<int32_t>(message->dataSize());
            keyed = keyed || (size > 1 && data[0] >> 4 == 1);
            if (!keyed || size <= 1 || h263Decode(decoder, data + 1, size - 1, nullptr) != kH263Decoded)
                continue;
            H263Planes planes;
            if (!h263GetPlanes(decoder, &planes))
                continue;
            uint64_t sum = 0;
            for (int y = 0; y < planes.height; ++y)
                for (int x = 0; x < planes.width; ++x)
                    sum += planes.y[y * planes.yStride + x];
            // Video range back to the picture's level.
            const double luma = static_cast<double>(sum) / (planes.width * planes.height);
            const double level = (luma - 16) * 255 / 219;
            const int counter = static_cast<int>(std::lround((level - 40) / 8)) % kLevels;
            viewed.push_back(counter);
            worstLag = std::max(worstLag, ((frames - 1 - counter) % kLevels + kLevels) % kLevels);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    player.join();
    h263DestroyDecoder(decoder);
    h263ReleaseSharedTables();
    RecordProperty("viewedFrames", static_cast<int>(viewed.size()));
    RecordProperty("worstLagFrames", worstLag);
    EXPECT_GE(viewed.size(), 20u);
    for (size_t k = 1; k < viewed.size(); ++k)
        EXPECT_EQ(viewed[k], (viewed[k - 1] + 1) % kLevels) << "viewed frame " << k;
    // Under a second at 15 fps.
    EXPECT_LT(worstLag, 15);
    nelly::releaseEncoder(&nellymoser, nullptr);
    EXPECT_FALSE(io->reader().error());
    // What waited in the queue went out: it holds at most its buffer time.
    EXPECT_LE(stream->publishQueue.duration(), 1500u);

    std::ifstream logFile(log);
    const std::string text((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Video: flv1"), std::string::npos) << text;
    EXPECT_NE(text.find("320x240"), std::string::npos) << text;
    EXPECT_NE(text.find("Audio: nellymoser"), std::string::npos) << text;

    // The counter, frame by frame, from the decoded brightness.
    std::ifstream rawFile(raw, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(rawFile)), std::istreambuf_iterator<char>());
    const size_t frameBytes = static_cast<size_t>(camera.frame.width) * camera.frame.height;
    std::vector<int> counters;
    for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        uint64_t sum = 0;
        for (size_t k = 0; k < frameBytes; ++k)
            sum += bytes[at + k];
        const double mean = static_cast<double>(sum) / static_cast<double>(frameBytes);
        counters.push_back(static_cast<int>(std::lround((mean - 40) / 8)));
    }
    EXPECT_GE(counters.size(), 20u) << text;
    RecordProperty("decodedFrames", static_cast<int>(counters.size()));
    RecordProperty("framesSent", frames);
    for (size_t k = 1; k < counters.size(); ++k)
        EXPECT_EQ(counters[k], (counters[k - 1] + 1) % kLevels) << "frame " << k;
    std::system(("rm -rf '" + folder + "'").c_str());
}

// Publishing without a buffer time over a link slower than the camera: the
// test's socket adapter lets through 32 KB a second of wall time (shorter
// writes, as a slow socket gives them). The channel's waiting video stays
// within 2 s, video resumes at a key frame each time it was dropped, and
// the server keeps the session.
TEST_F(StreamRealUseTest, UnbufferedPublishingOverAThrottledLinkStaysBounded)
{
    ScriptObject* object = nullptr;
    NetStream* stream = liveFeed("slow", &object);
    ASSERT_NE(stream, nullptr);
    ASSERT_FALSE(stream->publishQueue.hasBufferTime());

    struct Throttle {
        testsupport::RtmpWireDriver* driver;
        std::chrono::steady_clock::time_point start;
        uint64_t sent = 0;
        static uint32_t write(void* context, const uint8_t* source, uint32_t count)
        {
            auto* self = static_cast<Throttle*>(context);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - self->start).count();
            const auto allowed = static_cast<uint64_t>(32768 * seconds) + 4096;
            if (allowed <= self->sent)
                return 0;
            const auto n = static_cast<uint32_t>(std::min<uint64_t>(count, allowed - self->sent));
            const uint32_t done = testsupport::RtmpWireDriver::writeFunction(self->driver, source, n);
            self->sent += done;
            return done;
        }
    };
    Throttle throttle{&driver, std::chrono::steady_clock::now()};
    io->writer().setWriteFunction(&Throttle::write, &throttle);

    SyntheticCamera camera(320, 240, 30, 95);
    std::vector<uint8_t>& pixels = camera.pixels;
    RtmpStreamChannel& video = stream->channels[NetStream::kChannelVideo];
    uint64_t produced = 0;
    uint64_t mostWaiting = 0;
    uint32_t longestWait = 0;
    int drops = 0;
    int frames = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(6)) {
        const auto elapsed = static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        if (elapsed >= static_cast<uint32_t>(frames) * 1000 / 30) {
            // A busy moving picture, so that every frame costs bytes.
            for (size_t k = 0; k < pixels.size(); ++k)
                pixels[k] = static_cast<uint8_t>((k * 2654435761u + static_cast<size_t>(frames) * 97) >> 13);
            if (WKMessage* message = camera.capture()) {
                message->setTimestamp(static_cast<uint32_t>(frames) * 1000 / 30);
                produced += message->dataSize();
                const bool waiting = stream->outgoingAwaitKeyFrame != 0;
                const int32_t before = video.outgoing.count;
                stream->sendMessage(message);
                if (!waiting && stream->outgoingAwaitKeyFrame)
                    ++drops;
                if (waiting && video.outgoing.count > before) {
                    EXPECT_EQ(video.outgoing.tail->data()[0] >> 4, 1) << "frame " << frames;
                }
            }
            ++frames;
        }
        {
            rtmpwire::SectionScope hold(video.lock);
            uint64_t bytes = 0;
            for (WKMessage* m = video.outgoing.head; m; m = m->next)
                bytes += m->dataSize();
            mostWaiting = std::max(mostWaiting, bytes);
        }
        longestWait = std::max(longestWait, stream->outgoingVideoMs());
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    RecordProperty("producedBytes", static_cast<int>(produced));
    RecordProperty("mostWaitingBytes", static_cast<int>(mostWaiting));
    RecordProperty("drops", drops);
    // The camera makes far more than the link carries.
    ASSERT_GT(produced, 2 * throttle.sent) << "the camera was not faster than the link";
    EXPECT_LE(longestWait, NetStream::kUnbufferedVideoLimitMs + 34);
    EXPECT_LT(mostWaiting, produced / 2);
    EXPECT_GE(drops, 1);
    EXPECT_FALSE(io->reader().error());
    EXPECT_FALSE(driver.peerClosed());
}

}  // namespace
}  // namespace streamtest
