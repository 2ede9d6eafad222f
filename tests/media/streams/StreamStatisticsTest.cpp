// The stream's measures: the statistics windows and their rates (the two
// second current rate, the average that leaves out the server's marked
// intervals, the timed window, the span rates), the records a message type
// feeds, the frame-rate meter, and the frame-rate line written at close.
#include "tests/media/streams/DecodingFixture.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnectionIO.h"

#include <gtest/gtest.h>

#include <string>

using namespace streamtest;

namespace {

class StreamStatisticsTest : public PlaybackFixture {
protected:
    StreamStatisticsRecord fresh()
    {
        StreamStatisticsRecord record;
        record.init(connection);
        return record;
    }
};

TEST_F(StreamStatisticsTest, TheCurrentRateCoversTheLastTwoSecondsAndAtLeastOne)
{
    StreamStatisticsRecord record = fresh();
    EXPECT_EQ(record.currentRate(), 0);
    EXPECT_EQ(record.averageRate(), 0);
    EXPECT_EQ(record.windowRate(), 0);
    EXPECT_EQ(record.spanRate(), 0);
    // One sample now: the window is raised to a second.
    record.addSample(5000, 0);
    EXPECT_DOUBLE_EQ(record.currentRate(), 5000);
    // Samples spread over 1.5 s: the window is their span.
    advance(500);
    record.addSample(1000, 0);
    advance(1000);
    record.addSample(3000, 0);
    EXPECT_DOUBLE_EQ(record.currentRate(), 9000 * 1000.0 / 1500);
    // Older than two seconds only: nothing.
    advance(2600);
    EXPECT_EQ(record.currentRate(), 0);
    EXPECT_DOUBLE_EQ(record.totalBytes, 9000);
}

TEST_F(StreamStatisticsTest, TheAverageLeavesOutTheServersMarkedIntervals)
{
    StreamStatisticsRecord record = fresh();
    record.addSample(1000, 0);
    advance(1000);
    record.addSample(1000, 0);
    // A pause of 10 s between the markers 31 and 32.
    record.addMarker(StreamStatisticsRecord::kKindIntervalOpen);
    advance(10000);
    record.addMarker(StreamStatisticsRecord::kKindIntervalClose);
    advance(1000);
    record.addSample(1000, 0);
    EXPECT_DOUBLE_EQ(record.averageRate(), 3000 * 1000.0 / 2000);
    // Without the markers the pause would count.
    StreamStatisticsRecord plain = fresh();
    plain.addSample(1000, 0);
    advance(11000);
    plain.addSample(2000, 0);
    EXPECT_DOUBLE_EQ(plain.averageRate(), 3000 * 1000.0 / 11000);
}

TEST_F(StreamStatisticsTest, SlotsAreReusedRoundRobin)
{
    // More than 128 samples: the oldest are overwritten.
    StreamStatisticsRecord record = fresh();
    for (int k = 0; k < 200; ++k) {
        record.addSample(k < 72 ? 1 : 10, 0);
        advance(1);
    }
    uint64_t stored = 0;
    for (const auto& slot : record.samples)
        stored += slot.bytes;
    // The last 128 are the samples of 10 bytes.
    EXPECT_EQ(stored, 128u * 10);
    EXPECT_DOUBLE_EQ(record.totalBytes, 72 + 128 * 10);

    // More than 64 timed samples: the window covers exactly the last 64.
    StreamStatisticsRecord timed = fresh();
    for (uint32_t k = 0; k < 100; ++k)
        timed.addTimedSample(k < 36 ? 1000 : 100, 1000 + 20 * k, 9);
    // Slots 0-35 hold samples 64-99, slots 36-63 samples 36-63: all of 100
    // bytes, from time 1720 to 2980.
    EXPECT_DOUBLE_EQ(timed.windowRate(), 64 * 100 * 1000.0 / (2980 - 1720));
    EXPECT_DOUBLE_EQ(timed.spanRate(), static_cast<uint32_t>((36 * 1000 + 64 * 100) * 1000.0 / 1980));
    EXPECT_DOUBLE_EQ(timed.spanEventRate(), static_cast<uint32_t>(100 * 1000.0 / 1980));
    // A span of a second or less gives no span rate.
    StreamStatisticsRecord brief = fresh();
    brief.addTimedSample(500, 100, 9);
    brief.addTimedSample(500, 1100, 9);
    EXPECT_EQ(brief.spanRate(), 0);

    // An opening marker never takes the last slot.
    StreamStatisticsRecord marked = fresh();
    for (int k = 0; k < 126; ++k)
        marked.addSample(1, 0);
    marked.addMarker(StreamStatisticsRecord::kKindIntervalOpen);
    EXPECT_EQ(marked.samples[127].kind, StreamStatisticsRecord::kKindSample);
    EXPECT_EQ(marked.samples[0].kind, StreamStatisticsRecord::kKindIntervalOpen);
    EXPECT_EQ(marked.sampleCount, 128u);
}

TEST_F(StreamStatisticsTest, EachMessageTypeFeedsItsRecordsWithItsFlag)
{
    NetStream* stream = playingStream(1000);
    struct Row {
        int8_t type;
        uint32_t size;
        NetStream::Statistic record;
        uint8_t flag;
    };
    const Row rows[] = {
        {WKMessage::kTypeAudio, 100, NetStream::kStatAudioBytes, 8},
        {WKMessage::kTypeVideo, 300, NetStream::kStatVideoBytes, 9},
        {18, 7, NetStream::kStatDataBytes, 18},
        {20, 11, NetStream::kStatDataBytes, 18},
    };
    double all = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.type));
        const double before = stream->statistics[row.record].totalBytes;
        stream->countMessage(row.size, row.type);
        all += row.size;
        EXPECT_DOUBLE_EQ(stream->statistics[row.record].totalBytes - before, row.size);
        EXPECT_EQ(stream->statistics[row.record].flag, row.flag);
        EXPECT_DOUBLE_EQ(stream->byteCountForType(0), all);
        EXPECT_EQ(stream->statistics[NetStream::kStatAllBytes].flag, 0);
    }
    // Video messages count 100 each in their own record.
    EXPECT_DOUBLE_EQ(stream->byteCountForType(51), 100);
    EXPECT_EQ(stream->statistics[NetStream::kStatVideoMessages].flag, 51);
    EXPECT_EQ(stream->byteCountForType(17), 0);
    EXPECT_DOUBLE_EQ(stream->currentBytesPerSecondForType(0), all);
    // A marker goes into the all record only.
    stream->addStatisticsMarker(StreamStatisticsRecord::kKindIntervalOpen);
    EXPECT_EQ(stream->statistics[NetStream::kStatAllBytes].sampleCount, 5u);
    EXPECT_EQ(stream->statistics[NetStream::kStatAudioBytes].sampleCount, 1u);
    // The loss rates by type.
    stream->setLastLossRate(8, 0.25);
    stream->setLastLossRate(9, 0.5);
    stream->setLastLossRate(18, 0.75);
    EXPECT_EQ(stream->lossRate(8), 0.25);
    EXPECT_EQ(stream->lossRate(9), 0.5);
    EXPECT_EQ(stream->lossRate(18), 0);
}

TEST_F(StreamStatisticsTest, TheServersIntervalEventsMarkTheAllRecord)
{
    NetStream* stream = playingStream(1000);
    stream->createStreamReply(3);
    stream->countMessage(1000, WKMessage::kTypeVideo);
    // User control events 31 and 32 for stream 3, 10 s apart, then one for
    // another stream and one of another type.
    auto event = [&](int type, uint32_t id) {
        WKMessage* message = mediaMessage(4, 0, {0, static_cast<uint8_t>(type), 0, 0, 0, static_cast<uint8_t>(id)});
        NetConnectionIO::onReaderEvent(connection->io, rtmpwire::kEventUserControl,
                                       reinterpret_cast<uintptr_t>(message), 0);
        deleteMessage(message);
    };
    advance(1000);
    event(31, 3);
    advance(10000);
    event(32, 3);
    event(31, 4);
    event(0, 3);
    advance(1000);
    stream->countMessage(1000, WKMessage::kTypeVideo);
    const StreamStatisticsRecord& all = stream->statistics[NetStream::kStatAllBytes];
    EXPECT_EQ(all.sampleCount, 4u);
    EXPECT_EQ(all.samples[2].kind, StreamStatisticsRecord::kKindIntervalOpen);
    EXPECT_EQ(all.samples[3].kind, StreamStatisticsRecord::kKindIntervalClose);
    // The pause is left out of the average: 2000 bytes over 2 s.
    EXPECT_DOUBLE_EQ(stream->maxBytesPerSecond(), 1000);
}

TEST_F(StreamStatisticsTest, TheFrameRateMeterOverSixteenFrames)
{
    NetStream* stream = playingStream(1000);
    players->tracing = true;
    for (int k = 0; k < 15; ++k) {
        stream->countFrame(true);
        advance(40);
    }
    EXPECT_EQ(stream->currentFps, 0) << "fewer than 16 frames give no rate";
    stream->countFrame(true);
    // 16 frames over 600 ms.
    EXPECT_DOUBLE_EQ(stream->currentFps, 25);
    EXPECT_EQ(stream->fpsSamples, 1u);
    EXPECT_DOUBLE_EQ(stream->fpsSum, 25);
    // No frame for a second: the rate falls with the time since the oldest.
    advance(1000);
    stream->countFrame(false);
    EXPECT_DOUBLE_EQ(stream->currentFps, 16000.0 / 1600);
    // More than four seconds without a frame: the meter starts again.
    advance(3100);
    stream->countFrame(false);
    EXPECT_EQ(stream->currentFps, 0);
    EXPECT_EQ(stream->frameCount, 0u);
    // Sixteen frames in one millisecond give no rate (no division by 0).
    for (int k = 0; k < 17; ++k)
        stream->countFrame(true);
    EXPECT_EQ(stream->currentFps, 0);
}

TEST_F(StreamStatisticsTest, CloseWritesOneFrameRateLineOnlyWhenTheRateWasSampled)
{
    NetStream* quiet = playingStream(1000);
    quiet->close();
    EXPECT_TRUE(players->traces.empty());

    NetStream* stream = playingStream(1000);
    connection->url = "rtmp://127.0.0.1/vod";
    auto* decompressor = new RecordingDecompressor(&players->video, 2);
    decompressor->addRef();
    stream->decompressor = decompressor;
    players->tracing = true;
    for (uint32_t k = 0; k < 60; ++k) {
        stream->statistics[NetStream::kStatDecodedVideoBytes].addTimedSample(1250, 40 * k, 9);
        stream->countFrame(true);
        advance(40);
    }
    stream->droppedFrames = 3;
    const std::string line = stream->statisticsTraceLine();
    // 60 samples over 2.36 s (25.4 a second, as a whole number); the
    // rendering rate is 25; 75000 bytes over 2.36 s are 31779 bytes a
    // second, 248 in units of 128.
    EXPECT_EQ(line, "encodedFPS=25.000000,renderingFPS=25.000000,droppedFrames=3,codec=sorenson,"
                    "encodedVideoBitrate=248k,hardwareAccel=no,url=rtmp://127.0.0.1/vod\r\n");
    stream->close();
    ASSERT_EQ(players->traces.size(), 1u);
    EXPECT_EQ(players->traces[0], line);
    EXPECT_EQ(stream->fpsSamples, 0u);
}

}  // namespace
