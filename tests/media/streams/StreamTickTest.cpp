// The playing stream's tick: the newest due frame shown and late ones
// dropped, the frame budget, a paused stream that idles, the paused buffer
// limit, a buffer time from the network thread, the data messages one per
// call (the AMF3 rule, a paused stream's limit), the next service time,
// and a 5 s clip whose mixer refuses the sound: every frame is shown on
// time and the audio is dropped. Time is the null device's clock, moved
// by the test.
#include "tests/media/streams/DecodingFixture.h"

#include "media/streams/FileStream.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace streamtest;

namespace {

struct Frame {
    uint32_t time;
    int type;
};

// An AMF0 data message calling name with no arguments.
WKMessage* dataCall(uint32_t timestamp, const std::string& name, int8_t type = 18, bool amf3Lead = false)
{
    std::vector<uint8_t> payload;
    if (amf3Lead)
        payload.push_back(0);
    payload.push_back(0x02);
    payload.push_back(static_cast<uint8_t>(name.size() >> 8));
    payload.push_back(static_cast<uint8_t>(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
    return mediaMessage(type, timestamp, payload);
}

class StreamTickTest : public DecodingFixture {
protected:
    // A stream that plays with a Video object and a recording decompressor.
    NetStream* videoStream(uint32_t bufferTimeMs = 1000)
    {
        NetStream* stream = decodingStream(bufferTimeMs);
        markPlaying(stream);
        decompressor = giveDecompressor(stream);
        node = attachVideoNode(stream);
        return stream;
    }
    // A handler on the stream's classic object that records its calls.
    void recordCalls(NetStream* stream, const char* name)
    {
        ScriptObject* handler = classic->newFunction([this, name](NativeCallInfo& info) {
            calls.emplace_back(name);
            info.result = ScriptAtom::undefined();
        });
        stream->classicObject->setVariableByCString(name, ScriptAtom::object(handler), 0);
    }
    RecordingDecompressor* decompressor = nullptr;
    SObject* node = nullptr;
    std::vector<std::string> calls;
};

// Due key and inter frames are decoded in order (later frames are decoded
// against them); late disposable frames go undecoded.
TEST_F(StreamTickTest, ATickDecodesDueFramesInOrderAndDropsLateDisposableOnes)
{
    struct Row {
        const char* name;
        std::vector<Frame> frames;
        uint32_t later;
        std::vector<uint32_t> shown;
    };
    const Row rows[] = {
        {"three due at once", {{0, 1}, {40, 2}, {80, 2}, {120, 2}}, 100, {0, 40, 80}},
        {"the newest due is disposable", {{0, 1}, {40, 2}, {80, 3}, {120, 2}}, 100, {0, 40, 80}},
        {"late disposables before an inter frame", {{0, 1}, {40, 3}, {80, 3}, {120, 2}}, 130, {0, 120}},
        {"one frame each time", {{0, 1}, {40, 2}, {80, 2}}, 40, {0, 40}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NetStream* stream = videoStream();
        for (const Frame& frame : row.frames)
            stream->playback.lists[WKMessage::kKindVideo].pushBack(videoAt(frame.time, frame.type));
        // The frozen clock starts at the first frame, which is shown.
        EXPECT_TRUE(stream->periodicWork(NetStream::kTickLimit));
        advanceTime(row.later);
        stream->periodicWork(NetStream::kTickLimit);
        EXPECT_EQ(decompressor->frames, row.shown);
        EXPECT_EQ(node->ext().videoDecompressor, decompressor);
        EXPECT_EQ(stream->streamTime, row.shown.back() / 1000.0);
        stream->close();
    }
}

TEST_F(StreamTickTest, LateFramesBeforeADueKeyFrameAreSkippedAndTheRestDecodedWithinTheBudget)
{
    // Frames every 10 ms from 10 to 200, a key frame at 60; the clock at
    // 150. A paused stream of old content takes frames one by one: those
    // before the due key frame go undecoded, then three are decoded ahead
    // and the fourth is the one shown. A playing stream does the same (its
    // due frames come one by one too: only late disposable frames are
    // dropped before the tick sees them).
    struct Row {
        const char* name;
        bool paused;
        int32_t version;
        std::vector<uint32_t> decoded;
        double dropped;
    };
    const Row rows[] = {
        {"paused, version 7", true, 7, {60, 70, 80, 90}, 8},
        {"playing", false, 10, {60, 70, 80, 90}, 8},
        {"paused, version 8: no budget", true, 8, {10}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        players->tracing = true;
        players->contentVersion = row.version;
        NetStream* stream = videoStream();
        stream->paused = row.paused ? 1 : 0;
        for (uint32_t t = 10; t <= 200; t += 10)
            stream->playback.lists[WKMessage::kKindVideo].pushBack(videoAt(t, t == 60 ? 1 : 2));
        stream->playback.startClock(0);
        advanceTime(150);
        stream->periodicWork(NetStream::kTickLimit);
        EXPECT_EQ(decompressor->frames, row.decoded);
        EXPECT_EQ(stream->droppedFrames, row.dropped);
        EXPECT_EQ(stream->streamTime, row.decoded.back() / 1000.0);
        stream->close();
    }
}

TEST_F(StreamTickTest, APausedAppendingStreamWithoutASeekIdles)
{
    NetStream* stream = videoStream();
    stream->dataGenerationMode = 1;
    stream->paused = 1;
    stream->playback.lists[WKMessage::kKindVideo].pushBack(videoAt(0));
    stream->frameCount = 20;
    stream->currentFps = 12;
    EXPECT_FALSE(stream->periodicWork(NetStream::kTickLimit));
    EXPECT_TRUE(decompressor->frames.empty());
    EXPECT_EQ(stream->frameCount, 20u);
    EXPECT_EQ(stream->currentFps, 12);
    EXPECT_EQ(stream->playback.countOfKind(WKMessage::kKindVideo), 1u);
    // A pending seek frame shows the one frame at the target and the clock
    // stands at its time.
    stream->byteInput.seekFramePending = 1;
    stream->byteInput.seekClockPending = 1;
    stream->playback.lists[WKMessage::kKindVideo].clear();
    stream->playback.lists[WKMessage::kKindVideo].pushBack(videoAt(2500));
    stream->periodicWork(NetStream::kTickLimit);
    EXPECT_EQ(decompressor->frames, std::vector<uint32_t>{2500});
    EXPECT_EQ(stream->byteInput.seekClockPending, 0);
    EXPECT_EQ(stream->playback.clockTime(), 2500u);
    advanceTime(500);
    EXPECT_EQ(stream->playback.clockTime(), 3000u);
    stream->close();
}

TEST_F(StreamTickTest, ThePausedBufferLimitAsksTheServerToPause)
{
    struct Row {
        uint32_t bufferTimeMs;
        uint32_t maxPauseMs;
        uint32_t buffered;
        bool asks;
    };
    const Row rows[] = {
        {10000, 600000, 59999, false}, {10000, 600000, 60000, true}, {40000, 600000, 79999, false},
        {40000, 600000, 80000, true},  {10000, 30000, 29999, false}, {10000, 30000, 30000, true},
        {40000, 30000, 30000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.bufferTimeMs << " " << row.maxPauseMs << " " << row.buffered);
        NetStream* stream = decodingStream(row.bufferTimeMs);
        StreamPlaybackQueue& queue = stream->playback;
        stream->maxPauseBufferTimeMs = row.maxPauseMs;
        stream->paused = 1;
        queue.bufferInUse = 1;
        queue.pausedInBuffer = 1;
        queue.recordedContent = 1;
        queue.lists[WKMessage::kKindData].pushBack(dataCall(0, "a"));
        queue.lists[WKMessage::kKindData].pushBack(dataCall(row.buffered, "b"));
        stream->periodicWork(NetStream::kTickLimit);
        EXPECT_EQ(queue.pauseRequestsInFlight, row.asks ? 1 : 0);
        EXPECT_EQ(queue.bufferInUse, row.asks ? 0 : 1);
        stream->close();
    }
}

TEST_F(StreamTickTest, ABufferTimeFromTheNetworkWaitsForTheTickOnOldContent)
{
    NetStream* stream = decodingStream(1000);
    players->contentVersion = 7;
    stream->setBufferTimeFromNetwork(3000);
    EXPECT_EQ(stream->bufferTimeMs, 1000u);
    EXPECT_EQ(stream->pendingBufferTimeMs, 3000u);
    stream->periodicWork(NetStream::kTickLimit);
    EXPECT_EQ(stream->bufferTimeMs, 3000u);
    EXPECT_EQ(stream->pendingBufferTimeMs, 0u);
    players->contentVersion = 10;
    stream->setBufferTimeFromNetwork(4000);
    EXPECT_EQ(stream->bufferTimeMs, 4000u);
    EXPECT_EQ(stream->pendingBufferTimeMs, 0u);
}

TEST_F(StreamTickTest, DataMessagesAreDeliveredOnePerCall)
{
    NetStream* stream = decodingStream(1000);
    markPlaying(stream);
    recordCalls(stream, "onCue");
    recordCalls(stream, "onLate");
    StreamPlaybackQueue& queue = stream->playback;
    queue.startClock(500);
    // AMF3 data must lead with a 0 byte; one that does not is dropped.
    queue.lists[WKMessage::kKindData].pushBack(dataCall(100, "onCue", 15, true));
    queue.lists[WKMessage::kKindData].pushBack(dataCall(200, "onCue", 15, false));
    queue.lists[WKMessage::kKindData].pushBack(dataCall(300, "onCue"));
    EXPECT_TRUE(stream->deliverNextDataMessage());
    EXPECT_FALSE(stream->deliverNextDataMessage());
    EXPECT_TRUE(stream->deliverNextDataMessage());
    EXPECT_FALSE(stream->deliverNextDataMessage()) << "nothing is left";
    EXPECT_EQ(calls, (std::vector<std::string>{"onCue", "onCue"}));
    EXPECT_EQ(stream->streamTime, 0.3);

    // Paused: data up to the newest stamp queued, then nothing until the
    // stream plays on.
    calls.clear();
    stream->paused = 1;
    queue.dataWhilePaused = 1;
    queue.lists[WKMessage::kKindData].pushBack(dataCall(400, "onCue"));
    queue.lists[WKMessage::kKindData].pushBack(dataCall(450, "onLate"));
    EXPECT_TRUE(stream->deliverNextDataMessage());
    EXPECT_EQ(queue.dataWhilePaused, 0);
    EXPECT_FALSE(stream->deliverNextDataMessage());
    stream->paused = 0;
    EXPECT_FALSE(stream->deliverNextDataMessage()) << "the clock stands at 400";
    advanceTime(50);
    EXPECT_TRUE(stream->deliverNextDataMessage());
    EXPECT_EQ(calls, (std::vector<std::string>{"onCue", "onLate"}));
}

TEST_F(StreamTickTest, TheNextServiceTimeIsTheEarliestHeadOnTheClock)
{
    NetStream* stream = decodingStream(1000);
    markPlaying(stream);
    StreamPlaybackQueue& queue = stream->playback;
    EXPECT_EQ(stream->nextServiceTime(), 0xFFFFFFFFu) << "nothing queued";
    queue.startClock(1000);
    queue.lists[WKMessage::kKindVideo].pushBack(videoAt(1250));
    queue.lists[WKMessage::kKindAudio].pushBack(audioAt(1100));
    EXPECT_EQ(stream->nextServiceTime(), stream->now() + 100);
    // The service pass asks streams whose decompressor's gate plays.
    EXPECT_EQ(NetConnection::earliestStreamDeadline(connection), 4294967295.0) << "no decompressor";
    giveDecompressor(stream);
    EXPECT_EQ(NetConnection::earliestStreamDeadline(connection), static_cast<double>(stream->now() + 100));
    // Paused or buffering streams have no wish.
    stream->paused = 1;
    EXPECT_EQ(NetConnection::earliestStreamDeadline(connection), 4294967295.0);
    EXPECT_EQ(stream->nextServiceTime(), 0xFFFFFFFFu);
    stream->paused = 0;
    queue.buffering = 1;
    EXPECT_EQ(stream->nextServiceTime(), 0xFFFFFFFFu);
}

TEST_F(StreamTickTest, AMixerThatRefusesTheChannelStillShowsEveryFrameOfAFiveSecondClipOnTime)
{
    harness->device->setFailOpen(true);
    NetStream* stream = decodingStream(100);
    decompressor = giveDecompressor(stream);
    node = attachVideoNode(stream);
    StreamPlaybackQueue& queue = stream->playback;
    // 5 s: frames every 40 ms (a key frame each second), 16-bit PCM every
    // 50 ms, through the intake.
    for (uint32_t t = 0; t < 5000; t += 10) {
        if (t % 40 == 0)
            queue.append(videoAt(t, t % 1000 == 0 ? 1 : 2), false);
        if (t % 50 == 0)
            queue.append(audioAt(t, 401, 0x3E), false);
    }
    queue.markDataComplete();
    std::vector<uint32_t> shownAt;
    const uint32_t start = stream->now();
    for (int tick = 0; tick < 600 && decompressor->frames.size() < 125; ++tick) {
        const size_t before = decompressor->frames.size();
        stream->periodicWork(NetStream::kTickLimit);
        if (decompressor->frames.size() > before)
            shownAt.push_back(stream->now() - start);
        advanceTime(10);
    }
    EXPECT_EQ(queue.soundChannel, nullptr);
    EXPECT_EQ(queue.lists[WKMessage::kKindAudio].head, nullptr) << "the audio is dropped";
    // Every frame once, in order.
    ASSERT_EQ(decompressor->frames.size(), 125u);
    for (size_t k = 0; k < decompressor->frames.size(); ++k)
        EXPECT_EQ(decompressor->frames[k], 40 * k);
    ASSERT_FALSE(shownAt.empty());
    const double span = static_cast<double>(shownAt.back() - shownAt.front()) + 40;
    EXPECT_NEAR(span, 5000, 200);
    stream->close();
}

}  // namespace

namespace {

std::vector<uint32_t> stampsOf(const WKMessage* head)
{
    std::vector<uint32_t> stamps;
    for (const WKMessage* message = head; message; message = message->next)
        stamps.push_back(message->timestamp());
    return stamps;
}

TEST_F(StreamTickTest, ABufferTimeOfZeroHandsTheMediaBackAndAFirstOneTakesItAgain)
{
    NetStream* stream = decodingStream(1000);
    markPlaying(stream);
    StreamPlaybackQueue& queue = stream->playback;
    queue.lists[WKMessage::kKindVideo].pushBack(videoAt(0));
    queue.lists[WKMessage::kKindVideo].pushBack(videoAt(40));
    queue.lists[WKMessage::kKindData].pushBack(dataCall(20, "onCue"));
    queue.lists[WKMessage::kKindData].pushBack(dataCall(40, "onCue"));
    queue.lists[WKMessage::kKindAudio].pushBack(audioAt(0));
    // An AAC configuration, then AAC audio.
    queue.lists[WKMessage::kKindAudio].pushBack(mediaMessage(WKMessage::kTypeAudio, 10, {0xAF, 0x00, 0x12, 0x10}));
    queue.lists[WKMessage::kKindAudio].pushBack(mediaMessage(WKMessage::kTypeAudio, 20, {0xAF, 0x01, 0x21, 0x22}));
    stream->clientSeekActive = 1;
    stream->setBufferTimeMs(0);
    EXPECT_EQ(stream->bufferTimeMs, 0u);
    EXPECT_EQ(queue.bufferTimeMs, 0u);
    EXPECT_EQ(stream->clientSeekActive, 0u);
    // Video and data each in time-stamp order on their own lists.
    EXPECT_EQ(stampsOf(stream->receiveQueue.lists[WKMessage::kKindVideo].head), (std::vector<uint32_t>{0, 40}));
    EXPECT_EQ(stampsOf(stream->receiveQueue.lists[WKMessage::kKindData].head), (std::vector<uint32_t>{20, 40}));
    EXPECT_EQ(stream->receiveQueue.lists[WKMessage::kKindData].tail->type(), 18);
    EXPECT_EQ(queue.lists[WKMessage::kKindVideo].head, nullptr);
    EXPECT_EQ(queue.lists[WKMessage::kKindAudio].head, nullptr);
    // The AAC configuration went to the sound output.
    EXPECT_EQ(stream->audioCodecId, 10);

    stream->setBufferTimeMs(500);
    EXPECT_EQ(queue.bufferTimeMs, 500u);
    EXPECT_EQ(stream->receiveQueue.lists[WKMessage::kKindVideo].head, nullptr);
    EXPECT_EQ(stream->receiveQueue.lists[WKMessage::kKindData].head, nullptr);
    EXPECT_EQ(stampsOf(queue.lists[WKMessage::kKindVideo].head), (std::vector<uint32_t>{0, 40}));
    EXPECT_EQ(stampsOf(queue.lists[WKMessage::kKindData].head), (std::vector<uint32_t>{20, 40}));
    EXPECT_EQ(queue.awaitKeyFrame, 0);
    EXPECT_FALSE(stream->receiveQueue.dataArrived);
}

}  // namespace

namespace {

// The set-buffer-length messages (user control event 3) queued on the
// connection's writer, taken off it: their buffer times.
std::vector<uint32_t> takeBufferLengthMessages(ChunkStreamWriter& writer, uint32_t streamId)
{
    std::vector<uint32_t> times;
    uint32_t id = 0;
    uint32_t stamp = 0;
    while (WKMessage* message = ChunkStreamWriter::controlSource(&writer, 0, &id, &stamp)) {
        const uint8_t* bytes = message->data();
        if (message->dataSize() == 10 && bytes[0] == 0 && bytes[1] == 3 &&
            streammedia::readBigEndian(bytes + 2, 4) == streamId)
            times.push_back(streammedia::readBigEndian(bytes + 6, 4));
        deleteMessage(message);
    }
    return times;
}

TEST_F(StreamTickTest, TheServerHearsTheBufferTimeOnlyWhenItChanges)
{
    NetStream* stream = decodingStream(0);
    stream->createStreamReply(5);
    takeBufferLengthMessages(writer(), 5);
    stream->setBufferTimeMs(1500);
    stream->setBufferTimeMs(1500);
    stream->setBufferTimeMs(3000);
    stream->setBufferTimeMs(3000);
    EXPECT_EQ(takeBufferLengthMessages(writer(), 5), (std::vector<uint32_t>{1500, 3000}));
}

}  // namespace

namespace {

// A stream without a buffer time: the routing hands its video and data to
// the receive queue, each tick shows the next frame that is due (a later
// frame overtakes disposable ones), and the data is delivered from there.
TEST_F(StreamTickTest, WithoutABufferTimeFramesAreShownFromTheReceiveQueueAsTheyArrive)
{
    struct Row {
        const char* name;
        std::vector<Frame> frames;
        std::vector<uint32_t> shown;
    };
    const Row rows[] = {
        {"key and inter frames", {{0, 1}, {40, 2}, {80, 2}}, {0, 40, 80}},
        {"a disposable frame is overtaken", {{0, 1}, {40, 3}, {80, 2}}, {0, 80}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        calls.clear();
        NetStream* stream = videoStream(0);
        recordCalls(stream, "onCue");
        for (const Frame& frame : row.frames)
            stream->receiveMedia(videoAt(frame.time, frame.type));
        stream->receiveMedia(dataCall(20, "onCue"));
        EXPECT_TRUE(stream->receiveQueue.dataArrived);
        EXPECT_EQ(stream->playback.lists[WKMessage::kKindVideo].head, nullptr) << "nothing buffered";
        for (size_t k = 0; k < row.shown.size() + 1; ++k)
            stream->periodicWork(NetStream::kTickLimit);
        EXPECT_EQ(decompressor->frames, row.shown);
        EXPECT_EQ(stream->receiveQueue.lists[WKMessage::kKindVideo].head, nullptr);
        EXPECT_TRUE(stream->deliverNextDataMessage());
        EXPECT_FALSE(stream->deliverNextDataMessage());
        EXPECT_EQ(calls, std::vector<std::string>{"onCue"});
        stream->close();
    }
}

// A file played on a connection made to null, paused: its ticks idle until a
// seek (or a Video object attached after frames were shown) leaves one frame
// to show; that frame restarts the clock at its time, and the stream idles
// again. Playing clears the file's display flags.
TEST_F(StreamTickTest, APausedFileIdlesUntilASeekLeavesAFrameToShow)
{
    NetStream* stream = videoStream();
    auto* source = new filesource::FileStream(stream, 10, nullptr, false);
    stream->fileSource = source;
    stream->paused = 1;
    stream->playback.lists[WKMessage::kKindVideo].pushBack(videoAt(0));
    EXPECT_FALSE(stream->periodicWork(NetStream::kTickLimit));
    EXPECT_TRUE(decompressor->frames.empty());

    source->requestSeek(2500);
    stream->playback.lists[WKMessage::kKindVideo].clear();
    stream->playback.lists[WKMessage::kKindVideo].pushBack(videoAt(2500));
    stream->playback.lists[WKMessage::kKindVideo].pushBack(videoAt(2540));
    stream->periodicWork(NetStream::kTickLimit);
    EXPECT_EQ(decompressor->frames, std::vector<uint32_t>{2500});
    EXPECT_EQ(source->seekClockPending.load(), 0);
    EXPECT_EQ(source->seekFramePending.load(), 0) << "the frame was shown for the display";
    EXPECT_EQ(stream->playback.clockTime(), 2500u);
    EXPECT_FALSE(stream->periodicWork(NetStream::kTickLimit)) << "nothing more to show while paused";
    EXPECT_EQ(decompressor->frames, std::vector<uint32_t>{2500});

    // A second Video object attached now asks for a frame of its own; one
    // attached before any frame was shown does not (the frame count decides).
    attachVideoNode(stream);
    EXPECT_EQ(source->seekFramePending.load(), 1);
    stream->periodicWork(NetStream::kTickLimit);
    EXPECT_EQ(decompressor->frames, (std::vector<uint32_t>{2500, 2540, 2540})) << "one frame for each display";

    source->seekClockPending = 1;
    stream->paused = 0;
    stream->periodicWork(NetStream::kTickLimit);
    EXPECT_EQ(source->seekClockPending.load(), 0) << "a playing stream clears the flags";
    stream->close();

    NetStream* fresh = videoStream();
    auto* unplayed = new filesource::FileStream(fresh, 10, nullptr, false);
    fresh->fileSource = unplayed;
    attachVideoNode(fresh);
    EXPECT_EQ(unplayed->seekFramePending.load(), 0) << "no frame was shown yet";
    fresh->close();
}

// The stream tells its script object of each frame it shows (a "render"
// event) for content of version 10 and above only.
class FrameEventStream : public NetStream {
public:
    using NetStream::NetStream;
    void postFrameShownEvent() override { ++shownEvents; }
    int shownEvents = 0;
};

TEST_F(StreamTickTest, EachFrameShownIsToldFromVersionTen)
{
    for (const int32_t version : {9, 10, 11}) {
        SCOPED_TRACE(version);
        players->contentVersion = version;
        auto* made = new FrameEventStream(players.get(), connection, nullptr);
        connection->addStream(made);
        playingStream(1000, made);
        decodingStreams.push_back(made);
        markPlaying(made);
        decompressor = giveDecompressor(made);
        attachVideoNode(made);
        for (uint32_t t = 0; t <= 80; t += 40)
            made->playback.lists[WKMessage::kKindVideo].pushBack(videoAt(t, t == 0 ? 1 : 2));
        for (int k = 0; k < 3; ++k) {
            made->periodicWork(NetStream::kTickLimit);
            advanceTime(40);
        }
        EXPECT_EQ(decompressor->frames, (std::vector<uint32_t>{0, 40, 80}));
        EXPECT_EQ(made->shownEvents, version >= 10 ? 3 : 0);
        made->close();
    }
}

// While a client-side seek cannot finish (H.264 frames queued without the
// command frame that ends the seek), the tick shows nothing and skips its
// common tail: a pending buffer time waits. Sorenson frames can finish it.
TEST_F(StreamTickTest, AClientSeekThatCannotFinishYetEndsTheTickAtOnce)
{
    const struct {
        const char* name;
        int codec;
        bool ready;
    } rows[] = {
        {"H.264 without its seek end", 7, false},
        {"Sorenson", 2, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NetStream* stream = videoStream();
        stream->clientSeekActive = 1;
        for (uint32_t t = 0; t <= 80; t += 40)
            stream->playback.append(videoAt(t, t == 0 ? 1 : 2, row.codec), false);
        stream->pendingBufferTimeMs = 3000;
        EXPECT_EQ(stream->periodicWork(NetStream::kTickLimit), row.ready);
        EXPECT_EQ(decompressor->frames.empty(), !row.ready);
        EXPECT_EQ(stream->pendingBufferTimeMs, row.ready ? 0u : 3000u);
        stream->clientSeekActive = 0;
        stream->close();
    }
}

}  // namespace
