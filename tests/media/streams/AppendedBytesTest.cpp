// Appended FLV bytes: the header detection, the demuxer's tags and seek
// points over any split of the bytes, the time stamps after the actions,
// the AVC configuration filter, the end of the data, the failed flag, and
// the intake rules every message passes on its way into the queue.
#include "media/streams/ByteStreamInput.h"
#include "tests/media/streams/PlaybackFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <random>

namespace streamtest {
namespace {

using AppendedBytesTest = PlaybackFixture;

// Values copied out of a queued message, so streams fed in different splits can be compared by
// content and not by pointer.
struct Seen {
    int8_t type;
    uint32_t timestamp;
    uint32_t size;
};

// Walks the linked list of each kind and copies what it finds. Nothing is taken off the queue, so
// a test can call this repeatedly between appends and watch the count grow.
std::vector<Seen> queued(NetStream* stream)
{
    std::vector<Seen> all;
    for (int kind = 0; kind < StreamPlaybackQueue::kKinds; ++kind) {
        for (WKMessage* m = stream->playback.lists[kind].head; m; m = m->next)
            all.push_back({m->type(), m->timestamp(), m->dataSize()});
    }
    // The lists are gathered kind by kind, so they have to be merged by time. The stable sort
    // keeps messages with equal stamps in the order they were gathered, which makes index-by-index
    // comparison between two streams repeatable.
    std::stable_sort(all.begin(), all.end(), [](const Seen& a, const Seen& b) { return a.timestamp < b.timestamp; });
    return all;
}

// Feeds the bytes in the given piece sizes. The sizes need not add up to the total: a piece that
// runs past the end is cut to what is left, and bytes beyond the last piece go in as one final
// append.
void appendInPieces(NetStream* stream, const std::vector<uint8_t>& bytes, const std::vector<size_t>& pieces)
{
    size_t at = 0;
    for (size_t piece : pieces) {
        const size_t n = std::min(piece, bytes.size() - at);
        stream->appendBytes(bytes.data() + at, static_cast<uint32_t>(n));
        at += n;
    }
    if (at < bytes.size())
        stream->appendBytes(bytes.data() + at, static_cast<uint32_t>(bytes.size() - at));
}

// The FLV header is 9 bytes long. With 5 of them nothing can be decided yet, so detection stays on
// and the bytes are kept; the next 4 complete the header and settle it.
TEST_F(AppendedBytesTest, AHeaderSplitFiveAndFourIsDecidedOnTheSecondAppend)
{
    SeekPointStream* stream = appendingStream(100000);
    FlvWriter flv;
    flv.video(0, 1);
    stream->appendBytes(flv.bytes.data(), 5);
    EXPECT_TRUE(stream->byteInput.detectHeader);
    EXPECT_EQ(stream->byteInput.lengthA, 5u) << "the five bytes wait in segment A";
    stream->appendBytes(flv.bytes.data() + 5, 4);
    EXPECT_FALSE(stream->byteInput.detectHeader);
    EXPECT_FALSE(stream->byteInput.failed);
    // What remains is the 4-byte previous-tag size that follows the header, then the one video
    // tag.
    stream->appendBytes(flv.bytes.data() + 9, static_cast<uint32_t>(flv.bytes.size() - 9));
    EXPECT_EQ(queued(stream).size(), 1u);
}

// The first tag lies 4 bytes past DataOffset, because a previous-tag size comes before it: 9 gives
// 13, 20 gives 24, 5 gives 9. The rows with 0 and 4 expect 13, the same place as the usual offset
// of 9.
TEST_F(AppendedBytesTest, TheDataOffsetPlacesTheFirstTag)
{
    struct Row {
        uint32_t dataOffset;
        uint64_t firstTagAt;  // byte offset of the first tag's header
    } rows[] = {{9, 13}, {20, 24}, {5, 9}, {8, 12}, {0, 13}, {4, 13}};
    for (const Row& row : rows) {
        SeekPointStream* stream = appendingStream(100000);
        // The header's own bytes: DataOffset says where the tags start.
        FlvWriter flv(0x01, 9);
        std::vector<uint8_t> bytes(flv.bytes.begin(), flv.bytes.begin() + 9);
        // DataOffset is a big-endian 32-bit field in bytes 5 to 8. All rows fit in the low byte,
        // so the upper three are cleared.
        bytes[5] = bytes[6] = bytes[7] = 0;
        bytes[8] = static_cast<uint8_t>(row.dataOffset);
        // Pads with a nonzero filler up to the first tag, so a tag read from the wrong place would
        // not look like empty data. For offset 20 this adds 15 bytes; for offset 5 it adds none.
        bytes.resize(row.firstTagAt, 0xEE);
        FlvWriter tags;
        tags.video(250, 1);
        // The second writer also starts with a 9-byte header and a 4-byte size. Skipping those 13
        // bytes leaves the bare tag.
        bytes.insert(bytes.end(), tags.bytes.begin() + 13, tags.bytes.end());
        stream->appendBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        const std::vector<Seen> seen = queued(stream);
        ASSERT_EQ(seen.size(), 1u) << "DataOffset " << row.dataOffset;
        EXPECT_EQ(seen[0].type, WKMessage::kTypeVideo);
        EXPECT_EQ(seen[0].size, 16u);
        ASSERT_EQ(stream->seekPoints.size(), 1u);
        // The second member of a seek point is the position of the tag's header counted from the
        // first appended byte, so it includes the header and the padding.
        EXPECT_EQ(stream->seekPoints[0].second, row.firstTagAt) << "DataOffset " << row.dataOffset;
        EXPECT_EQ(stream->byteInput.available(), 0u);
    }
}

// Builds one stream, then feeds it whole, byte by byte, in three splits of 1 to 16 bytes and in
// three of 1 to 3000. Small pieces cut inside tag headers, large ones inside payloads; none of
// this may change the messages or the seek points.
TEST_F(AppendedBytesTest, TagsAndSeekPointsAreTheSameOverEverySplit)
{
    FlvWriter flv(0x05);
    std::vector<std::pair<uint32_t, uint64_t>> keyFrames;
    for (uint32_t t = 0; t < 2000; t += 40) {
        const bool key = t % 400 == 0;
        const size_t at = flv.video(t, key ? 1 : 2, 2, 30 + t % 97);
        // The writer returns the position of the tag it wrote. The expected seek points therefore
        // come from the input itself and not from an earlier run of the demuxer.
        if (key)
            keyFrames.emplace_back(t, at);
        flv.audio(t + 5, 20);
        if (t % 1000 == 0)
            flv.tag(18, t, {0x02, 0x00, 0x01, 'x'});
    }
    // A video tag without payload has no frame type to read. It must still be queued as a message,
    // but it is not among the expected key frames.
    flv.tag(9, 2000, {});
    // The fixed seed gives the same splits on each run, so the split number in a failure message
    // is enough to repeat it.
    std::mt19937 random(193);
    const std::vector<std::vector<size_t>> splits = [&] {
        std::vector<std::vector<size_t>> all{{flv.bytes.size()}, std::vector<size_t>(flv.bytes.size(), 1)};
        for (int k = 0; k < 6; ++k) {
            std::vector<size_t> pieces;
            for (size_t total = 0; total < flv.bytes.size();) {
                pieces.push_back(1 + random() % (k < 3 ? 16 : 3000));
                total += pieces.back();
            }
            all.push_back(pieces);
        }
        return all;
    }();
    std::vector<Seen> reference;
    for (size_t s = 0; s < splits.size(); ++s) {
        SeekPointStream* stream = appendingStream(100000);
        appendInPieces(stream, flv.bytes, splits[s]);
        const std::vector<Seen> seen = queued(stream);
        EXPECT_EQ(stream->seekPoints, keyFrames) << "split " << s;
        if (s == 0) {
            reference = seen;
            // t takes 50 values from 0 to 1960, each with a video and an audio tag; script tags
            // come at 0 and 1000, and the empty tag ends the stream: 100 + 2 + 1 = 103.
            ASSERT_EQ(reference.size(), 50u * 2 + 2 + 1);
            continue;
        }
        ASSERT_EQ(seen.size(), reference.size()) << "split " << s;
        for (size_t k = 0; k < seen.size(); ++k) {
            EXPECT_EQ(seen[k].timestamp, reference[k].timestamp);
            EXPECT_EQ(seen[k].size, reference[k].size);
        }
        EXPECT_EQ(stream->byteInput.available(), 0u);
    }
}

// Header flag 0x04 announces audio but no video. With no key frames to expect, each tag serves as
// a seek point, even a script tag or an empty one.
TEST_F(AppendedBytesTest, WithoutTheVideoFlagEveryTagIsASeekPointUntilVideoArrives)
{
    FlvWriter flv(0x04);
    const size_t audio = flv.audio(0);
    const size_t script = flv.tag(18, 10, {0x05});
    const size_t empty = flv.tag(8, 20, {});
    // The first video tag ends that rule at once. This inter frame is no seek point, nor is the
    // audio at 50 after it; from here on it takes a key frame, such as the one at 80.
    const size_t inter = flv.video(40, 2);
    flv.audio(50);
    const size_t key = flv.video(80, 1);
    SeekPointStream* stream = appendingStream(100000);
    stream->appendBytes(flv.bytes.data(), static_cast<uint32_t>(flv.bytes.size()));
    (void)inter;
    const std::vector<std::pair<uint32_t, uint64_t>> expected = {
        {0, audio}, {10, script}, {20, empty}, {80, key}};
    EXPECT_EQ(stream->seekPoints, expected);
}

// A message must appear with the last byte of its payload. Waiting for the 4-byte size behind the
// tag would hold back the newest frame until more data came.
TEST_F(AppendedBytesTest, ATagArrivingOneByteAtATimeComesOnItsLastByte)
{
    FlvWriter flv;
    flv.video(0, 1);
    SeekPointStream* stream = appendingStream(100000);
    stream->appendBytes(flv.bytes.data(), static_cast<uint32_t>(flv.bytes.size()));
    const size_t start = flv.bytes.size();
    const size_t tagAt = flv.video(33, 1, 2, 300);
    for (size_t k = start; k < flv.bytes.size(); ++k) {
        stream->appendBytes(&flv.bytes[k], 1);
        // The tag header takes 11 bytes and the payload 300. The first tag ends at 13 + 11 + 16 +
        // 4 = 44, so this one starts there and its last payload byte is 44 + 11 + 300 - 1 = 354.
        // The bytes at 355 to 358 add no message.
        const size_t lastPayloadByte = tagAt + 11 + 300 - 1;
        EXPECT_EQ(queued(stream).size(), k >= lastPayloadByte ? 2u : 1u) << "byte " << k;
    }
    ASSERT_EQ(stream->seekPoints.size(), 2u);
    EXPECT_EQ(stream->seekPoints[1], std::make_pair(33u, static_cast<uint64_t>(tagAt)));
    // Half a tag waits and comes whole with the next append.
    const size_t half = flv.bytes.size();
    flv.audio(60, 40);
    // 20 bytes are the 11-byte tag header and 9 of the 40 payload bytes, so the size is already
    // known while the message is still incomplete.
    stream->appendBytes(&flv.bytes[half], 20);
    EXPECT_EQ(queued(stream).size(), 2u);
    stream->appendBytes(&flv.bytes[half + 20], static_cast<uint32_t>(flv.bytes.size() - half - 20));
    ASSERT_EQ(queued(stream).size(), 3u);
    EXPECT_EQ(queued(stream)[2].size, 40u);
}

// Both actions keep the time line running but differ in what may follow: after resetSeek the next
// bytes are tags, after resetBegin they are a new file with its header.
TEST_F(AppendedBytesTest, ResetSeekContinuesTheTimeStampsAndResetBeginWantsAHeader)
{
    SeekPointStream* stream = appendingStream(100000);
    FlvWriter first;
    first.video(1000, 1);
    first.video(1400, 2);
    stream->appendBytes(first.bytes.data(), static_cast<uint32_t>(first.bytes.size()));
    // The first file's time stamps start at 0.
    EXPECT_EQ(queued(stream).back().timestamp, 400u);
    ASSERT_TRUE(stream->appendBytesAction("resetSeek"));
    FlvWriter more;
    more.video(0, 1);
    more.video(40, 2);
    // Skips the 13 bytes in front of the first tag, because a header is not expected here.
    stream->appendBytes(more.bytes.data() + 13, static_cast<uint32_t>(more.bytes.size() - 13));
    std::vector<uint32_t> stamps;
    for (WKMessage* m = stream->playback.lists[WKMessage::kKindVideo].head; m; m = m->next)
        stamps.push_back(m->timestamp());
    // The first file's 1000 and 1400 are shifted to 0 and 400. After the reset the new file's 0
    // and 40 continue from the last time, giving 400 and 440.
    EXPECT_EQ(stamps, (std::vector<uint32_t>{0, 400, 400, 440}));
    // The reset queued an end-of-audio marker at the last time.
    const WKMessage* marker = stream->playback.lists[WKMessage::kKindAudio].tail;
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->dataSize(), 0u);
    EXPECT_EQ(marker->flags & WKMessage::kFlagEndOfAudio, WKMessage::kFlagEndOfAudio);
    EXPECT_EQ(stream->seekPoints.back().second, 0u) << "offsets count from the reset";
    ASSERT_TRUE(stream->appendBytesAction("resetBegin"));
    stream->appendBytes(more.bytes.data(), static_cast<uint32_t>(more.bytes.size()));
    EXPECT_FALSE(stream->byteInput.failed);
    // The same bytes again, now with their header, continue from 440: the last frame lands at 440
    // + 40 = 480.
    EXPECT_EQ(stream->playback.lists[WKMessage::kKindVideo].tail->timestamp(), 480u);
    EXPECT_FALSE(stream->appendBytesAction("resetEverything"));
}

// The failed flag is sticky. Valid FLV data appended later is ignored too, since the demuxer
// cannot know where a new file begins until resetBegin says so.
TEST_F(AppendedBytesTest, DataNoDemuxerKnowsFailsUntilAReset)
{
    SeekPointStream* stream = appendingStream(100000);
    const uint8_t notFlv[] = {'F', 'W', 'S', 9, 0, 0, 0, 0, 9, 0, 0, 0, 0};
    stream->appendBytes(notFlv, sizeof notFlv);
    EXPECT_TRUE(stream->byteInput.failed);
    FlvWriter flv;
    flv.video(0, 1);
    stream->appendBytes(flv.bytes.data(), static_cast<uint32_t>(flv.bytes.size()));
    EXPECT_EQ(queued(stream).size(), 0u) << "ignored while failed";
    // On a working stream this action queues an end marker. Here the queue must stay empty, so the
    // flag has to be checked before anything is queued.
    stream->appendBytesAction("endSequence");
    EXPECT_EQ(queued(stream).size(), 0u) << "endSequence does nothing while failed";
    stream->appendBytesAction("resetBegin");
    EXPECT_FALSE(stream->byteInput.failed);
    stream->appendBytes(flv.bytes.data(), static_cast<uint32_t>(flv.bytes.size()));
    EXPECT_EQ(stream->playback.countOfKind(WKMessage::kKindVideo), 1u);
}

// Ending an AVC sequence queues a video message that tells the decoder to finish and an empty
// audio message that marks the end, and it declares the data complete, which ends buffering even
// though little data is queued.
TEST_F(AppendedBytesTest, EndSequenceAfterAvcQueuesAnEndPictureAndTheEndOfData)
{
    SeekPointStream* stream = appendingStream(100000);
    FlvWriter flv;
    // The arguments after the time are frame type, codec, payload size and AVC packet type. Codec
    // 7 is AVC; packet type 0 is the configuration and 1 a coded picture.
    flv.video(0, 1, 7, 40, 0);
    flv.video(40, 1, 7, 40, 1);
    flv.video(80, 2, 7, 40, 1);
    stream->appendBytes(flv.bytes.data(), static_cast<uint32_t>(flv.bytes.size()));
    EXPECT_EQ(stream->playback.buffering, 1);
    stream->appendBytesAction("endSequence");
    const WKMessage* end = stream->playback.lists[WKMessage::kKindVideo].tail;
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->dataSize(), 6u);
    EXPECT_EQ(end->timestamp(), 80u);
    // 0x17 combines frame type 1, a key frame, with codec 7, AVC. The 0x02 in the next byte is the
    // packet type for the end of the sequence.
    EXPECT_EQ(end->data()[0], 0x17);
    EXPECT_EQ(end->data()[1], 0x02);
    EXPECT_EQ(stream->playback.endOfSequenceCount, 1u);
    const WKMessage* marker = stream->playback.lists[WKMessage::kKindAudio].tail;
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->dataSize(), 0u);
    EXPECT_EQ(stream->playback.dataComplete, 1);
    EXPECT_EQ(stream->playback.buffering, 0);
    // Order matters: the stream reports that it can play before it reports that no more data will
    // come.
    EXPECT_EQ(report(stream), (std::vector<std::string>{"NetStream.Buffer.Full", "NetStream.Buffer.Flush"}));
}

// A configuration equal to the last one kept is dropped, so the decoder is not set up again for
// nothing. The cache holds one entry, and an end of sequence makes the next configuration count as
// new.
TEST_F(AppendedBytesTest, RepeatedAvcConfigurationsAreDroppedUntilTheSequenceEnds)
{
    SeekPointStream* stream = appendingStream(100000);
    FlvWriter flv;
    // Two configurations differ in the variant byte alone, so the filter has to compare contents;
    // the sizes are equal.
    auto config = [&](uint32_t t, uint8_t variant) {
        flv.tag(9, t, {0x17, 0x00, 0, 0, 0, 0x01, 0x64, variant, 0x1F});
    };
    config(0, 1);
    config(40, 1);   // repeated: dropped
    config(80, 2);   // changed: kept, replaces the cache
    config(120, 2);  // repeated: dropped
    flv.tag(9, 160, {0x17, 0x02, 0, 0, 0});
    config(200, 2);  // after the end of sequence: kept
    flv.tag(9, 240, {0x17, 0x00, 0, 0, 0, 0x01});  // 6 bytes: never compared
    flv.tag(9, 280, {0x17, 0x00, 0, 0, 0, 0x01});
    stream->appendBytes(flv.bytes.data(), static_cast<uint32_t>(flv.bytes.size()));
    std::vector<uint32_t> stamps;
    for (WKMessage* m = stream->playback.lists[WKMessage::kKindVideo].head; m; m = m->next)
        stamps.push_back(m->timestamp());
    EXPECT_EQ(stamps, (std::vector<uint32_t>{0, 80, 160, 200, 240, 280}));
    // Outside data generation mode nothing is filtered.
    stream->dataGenerationMode = 0;
    // These are the bytes of the configuration kept at 200, yet the filter lets them through
    // because the mode is off.
    WKMessage* again = mediaMessage(WKMessage::kTypeVideo, 0, {0x17, 0x00, 0, 0, 0, 0x01, 0x64, 2, 0x1F});
    EXPECT_FALSE(stream->filterRepeatedAVCConfig(again));
    // The message was handed to the filter directly and never queued, so the test still owns it
    // and has to free it.
    deleteMessage(again);
}

// Each row sets up the queue's state by hand, appends one message and checks whether it was kept.
// A fresh stream per row keeps the flags of one case out of the next.
TEST_F(AppendedBytesTest, TheIntakeRulesKeepOrDropEachMessage)
{
    struct Row {
        const char* name;
        uint32_t bufferTimeMs;
        bool pauseSent;
        bool fromReceiveQueue;
        bool awaitKeyFrame;
        int frameType;  // video of this frame type; 0 for audio
        uint32_t timestamp;
        bool kept;
    } rows[] = {
        {"no buffer time", 0, false, false, false, 0, 100, false},
        {"no buffer time, from the receive queue", 0, false, true, false, 0, 100, true},
        {"buffering", 1000, false, false, false, 0, 100, true},
        {"pause in flight, the last received time", 1000, true, false, false, 0, 500, true},
        {"pause in flight, another time", 1000, true, false, false, 0, 501, false},
        {"awaiting a key frame: inter frame", 1000, false, false, true, 2, 100, false},
        {"awaiting a key frame: command frame", 1000, false, false, true, 5, 100, true},
        {"awaiting a key frame: key frame", 1000, false, false, true, 1, 100, true},
    };
    for (const Row& row : rows) {
        NetStream* stream = playingStream(row.bufferTimeMs);
        StreamPlaybackQueue& queue = stream->playback;
        queue.pauseSent = row.pauseSent;
        // This is the time the pause rows are measured against. While a pause is in flight, a
        // message stamped 500 is kept and one stamped 501 is dropped.
        queue.lastReceivedTime = 500;
        queue.awaitKeyFrame = row.awaitKeyFrame;
        WKMessage* message = row.frameType ? videoAt(row.timestamp, row.frameType) : audioAt(row.timestamp);
        queue.append(message, row.fromReceiveQueue);
        const uint32_t count = queue.countOfKind(WKMessage::kKindAudio) + queue.countOfKind(WKMessage::kKindVideo);
        EXPECT_EQ(count, row.kept ? 1u : 0u) << row.name;
        // A key frame ends the wait, so later inter frames can be decoded against it. The command
        // frame in the row before is let through as well, but the flag is checked for the key
        // frame only.
        if (row.frameType == 1) {
            EXPECT_EQ(queue.awaitKeyFrame, 0) << row.name;
        }
    }
}

// Data may be delivered again around a seek inside the buffer. A message earlier than the last one
// is dropped, and one with the same stamp is dropped only if size and bytes match too.
TEST_F(AppendedBytesTest, LateDuplicatesDuringInBufferSeekAreDropped)
{
    NetStream* stream = playingStream(100000);
    connection->serverCapabilities = 0x40;
    stream->setInBufferSeek(true);
    // Checked first because the drops below belong to this mode; without it a failure there would
    // say nothing about the duplicate rule.
    ASSERT_TRUE(stream->inBufferSeekPossible());
    StreamPlaybackQueue& queue = stream->playback;
    queue.append(videoAt(100, 1), false);
    queue.append(videoAt(100, 1), false);   // same stamp, size and bytes
    queue.append(videoAt(80, 2), false);    // earlier than the last
    // Two different frames may share a stamp. This one differs from the queued frame in its frame
    // type, so it is no duplicate and stays.
    queue.append(videoAt(100, 2), false);   // same stamp, other bytes
    queue.append(videoAt(140, 2), false);
    std::vector<uint32_t> stamps;
    for (WKMessage* m = queue.lists[WKMessage::kKindVideo].head; m; m = m->next)
        stamps.push_back(m->timestamp());
    EXPECT_EQ(stamps, (std::vector<uint32_t>{100, 100, 140}));
    EXPECT_EQ(queue.lastReceivedTime, 140);
    // The first time stays at 100: the dropped frame at 80 must not move it back.
    EXPECT_EQ(queue.firstVideoTime, 100);
}

// Takes one queue through three states in turn: held while infoFramesDropped is set, filtered by
// time while a step target is set, and consumed at once while paused in the buffer. Each part
// starts from what the one before it left, so their order matters.
TEST_F(AppendedBytesTest, Type23MessagesAreHeldDroppedOrQueuedByTheStepState)
{
    NetStream* stream = playingStream(100000);
    connection->serverCapabilities = 0x40;
    stream->setInBufferSeek(true);
    StreamPlaybackQueue& queue = stream->playback;
    auto own = [](uint32_t t) { return mediaMessage(WKMessage::kTypeOwnRule, t, {1, 2, 3}); };
    queue.infoFramesDropped = 1;
    queue.append(own(10), false);
    EXPECT_EQ(queue.countOfKind(WKMessage::kKindOwnRule), 0u);
    EXPECT_NE(queue.pendingCommands.head, nullptr) << "held for a step";
    queue.infoFramesDropped = 0;
    // The target allows a small tolerance: 497 is 3 ms early and is dropped, while 498 is 2 ms
    // early and counts as having arrived, which also ends the step.
    queue.stepTargetTime = 500;
    queue.append(own(497), false);
    EXPECT_EQ(queue.countOfKind(WKMessage::kKindOwnRule), 0u) << "before the step target: dropped";
    queue.append(own(498), false);
    EXPECT_EQ(queue.countOfKind(WKMessage::kKindOwnRule), 1u);
    EXPECT_FALSE(queue.stepPending()) << "the client-side seek ended";
    queue.infoFramesDropped = 0;
    stream->paused = 1;
    queue.pausedInBuffer = 1;
    queue.append(own(600), false);
    EXPECT_EQ(queue.pendingCommands.head, nullptr) << "released without a step";
    // The stamp of the message becomes the step value, and the stream time follows it in seconds:
    // 600 ms gives 0.6.
    EXPECT_EQ(queue.takePendingStepValue(), 600);
    EXPECT_DOUBLE_EQ(stream->streamTime, 0.6);
    queue.clearType23(true);
    EXPECT_EQ(queue.countOfKind(WKMessage::kKindOwnRule), 0u);
}

// The first byte of an audio message names its format. Converted audio gets a new byte for 16-bit
// mono samples: 0x06 at 11025 Hz for 8 kHz input, 0x0A at 22050 Hz for 16 kHz input. Formats that
// pass keep byte and size.
TEST_F(AppendedBytesTest, NellymoserAndSpeexAudioIsConvertedOnTheWayIn)
{
    struct Row {
        const char* name;
        uint8_t formatByte;
        uint32_t size;
        uint8_t queuedFormat;
        bool samples;  // any block of Nellymoser bits decodes to samples
    } rows[] = {
        {"Nellymoser 8 kHz", 0x52, 1 + 64, 0x06, true},
        {"Nellymoser 16 kHz", 0x42, 1 + 64, 0x0A, true},
        {"Speex (bits that are no Speex frame)", 0xB2, 1 + 42, 0x0A, false},
        {"MP3 passes", 0x2F, 1 + 100, 0x2F, false},
        {"Nellymoser 44 kHz passes", 0x6E, 1 + 64, 0x6E, false},
    };
    for (const Row& row : rows) {
        NetStream* stream = playingStream(100000);
        stream->playback.append(audioAt(0, row.size, row.formatByte), false);
        const WKMessage* queued = stream->playback.lists[WKMessage::kKindAudio].head;
        ASSERT_NE(queued, nullptr) << row.name;
        EXPECT_EQ(queued->data()[0], row.queuedFormat) << row.name;
        if (row.samples) {
            // One block is 256 samples, stretched to the output rate.
            const uint32_t samples = 256 * (row.queuedFormat == 0x06 ? 11025u : 22050u) /
                                     (row.queuedFormat == 0x06 ? 8000u : 16000u);
            // Both rates give 352 samples: 256 * 11025 / 8000 = 352.8, and 256 * 22050 / 16000 is
            // the same, cut by the integer division. With 2 bytes each and the format byte the
            // message has 705 bytes.
            EXPECT_EQ(queued->dataSize(), 1u + 2 * samples) << row.name;
        } else if (row.queuedFormat == row.formatByte) {
            EXPECT_EQ(queued->dataSize(), row.size) << row.name;
        }
    }
}

// ---- Hostile and large input

TEST_F(AppendedBytesTest, SixteenMegabytesAppendedOneByteAtATimeStayLinear)
{
    // 16777215 is the largest size the 24-bit field of a tag can hold. If each append copied what
    // was gathered so far, the work would grow with the square of the size and miss the time limit
    // by far.
    SeekPointStream* stream = appendingStream(100000);
    FlvWriter flv;
    std::vector<uint8_t> payload(16777215, 0x42);
    payload[0] = 0x12;
    flv.tag(9, 0, payload);
    // CPU time of this thread is measured, so other load on the machine does not count; the limit
    // is widened for sanitizer builds.
    const double start = testsupport::threadCpuSeconds();
    for (uint8_t byte : flv.bytes)
        stream->appendBytes(&byte, 1);
    const double seconds = testsupport::threadCpuSeconds() - start;
    EXPECT_LT(seconds, 2.0 * testsupport::kSanitizerSlowdown);
    ASSERT_EQ(stream->playback.countOfKind(WKMessage::kKindVideo), 1u);
    EXPECT_EQ(stream->playback.lists[WKMessage::kKindVideo].head->dataSize(), 16777215u);
    EXPECT_EQ(stream->playback.lists[WKMessage::kKindVideo].head->data()[16777214], 0x42);
}

// Announced sizes must not be taken as present. A tag or a skip longer than the data simply waits
// for more, without a message and without a failure.
TEST_F(AppendedBytesTest, HostileHeadersAndTagsEndInMessagesOrNotYet)
{
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t messages;
    };
    FlvWriter empty;
    empty.tag(9, 0, {});
    empty.tag(8, 0, {});
    FlvWriter huge;
    // An 11-byte tag header with the size field at its maximum, followed by a single payload byte.
    huge.bytes.insert(huge.bytes.end(), {9, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x17});
    // DataOffset is 0xFFFFFFFF. Adding the 4-byte size to it in 32 bits would wrap around to 3 and
    // place the first tag inside the data; the skip must instead use up all the bytes and go on
    // waiting.
    std::vector<uint8_t> bigSkip = {'F', 'L', 'V', 1, 1, 0xFF, 0xFF, 0xFF, 0xFF};
    bigSkip.resize(1 << 20, 0);
    const Row rows[] = {
        {"two empty tags", empty.bytes, 2},
        {"a tag of 16 MB announced, 1 byte there", huge.bytes, 0},
        {"a 4 GB skip with a megabyte of bytes", bigSkip, 0},
        {"only a header", std::vector<uint8_t>(empty.bytes.begin(), empty.bytes.begin() + 9), 0},
    };
    for (const Row& row : rows) {
        SeekPointStream* stream = appendingStream(100000);
        stream->appendBytes(row.bytes.data(), static_cast<uint32_t>(row.bytes.size()));
        EXPECT_EQ(stream->playback.countOfKind(0) + stream->playback.countOfKind(1), row.messages) << row.name;
        // Segment A gathers at most one split tag header. A larger value would mean that payload
        // or skipped bytes pile up there.
        EXPECT_LE(stream->byteInput.lengthA, ByteStreamFormatFLV::kTagHeaderBytes) << row.name;
    }
}

// Two loads under one time limit: very many tiny tags, where the cost per tag counts, and a large
// volume, where the cost per byte counts. The clock starts before the first and is read after the
// second.
TEST_F(AppendedBytesTest, AMillionOneByteTagsAndAHundredMegabytesStayWithinTheirTime)
{
    SeekPointStream* stream = appendingStream(100000);
    FlvWriter flv(0x01);
    for (uint32_t k = 0; k < 1000000; ++k)
        flv.tag(8, k / 10, {0x22});
    const double start = testsupport::threadCpuSeconds();
    // Each tag takes 11 + 1 + 4 = 16 bytes and the first starts at 13, so each 65536-byte boundary
    // cuts a tag 3 bytes into its header. The last append takes the shorter rest.
    for (size_t at = 0; at < flv.bytes.size(); at += 65536)
        stream->appendBytes(flv.bytes.data() + at, static_cast<uint32_t>(std::min<size_t>(65536, flv.bytes.size() - at)));
    EXPECT_EQ(stream->playback.countOfKind(WKMessage::kKindAudio), 1000000u);
    stream->playback.reset(false, false);
    // A hundred megabytes of 64 KB video tags in 64 KB appends.
    stream->appendBytesAction("resetBegin");
    // Emptied once more after the action, so the counting below starts from an empty queue.
    stream->playback.reset(false, false);
    FlvWriter big(0x01);
    // With the 11-byte header and the 4-byte size behind it, the tag comes to exactly 65536 bytes.
    std::vector<uint8_t> payload(65536 - 15, 0x22);
    payload[0] = 0x12;
    std::vector<uint8_t> tagBytes;
    {
        FlvWriter one;
        one.tag(9, 0, payload);
        tagBytes.assign(one.bytes.begin() + 13, one.bytes.end());
    }
    // After resetBegin the stream wants a header first; this writer holds no tags, so just its 13
    // leading bytes go in.
    stream->appendBytes(big.bytes.data(), static_cast<uint32_t>(big.bytes.size()));
    uint32_t delivered = 0;
    for (int k = 0; k < 1600; ++k) {
        stream->appendBytes(tagBytes.data(), static_cast<uint32_t>(tagBytes.size()));
        // Counting and emptying in each round keeps memory to about one tag, although 1600 * 65536
        // = 104857600 bytes pass through. Each append must deliver its tag at once, or the sum
        // falls short of 1600.
        delivered += stream->playback.countOfKind(WKMessage::kKindVideo);
        stream->playback.reset(false, false);
    }
    const double seconds = testsupport::threadCpuSeconds() - start;
    EXPECT_EQ(delivered, 1600u);
    EXPECT_LT(seconds, 5.0 * testsupport::kSanitizerSlowdown);
}

// Overwrites 1 to 40 random bytes of a valid stream per round, so flags, sizes, types and AVC
// packets all get hit. Which messages come out is not checked; the stream has to get through, keep
// its bound on segment A and stay within the time.
TEST_F(AppendedBytesTest, MutatedStreamsInRandomSplitsEndInMessagesOrNotYet)
{
    FlvWriter flv(0x05);
    for (uint32_t t = 0; t < 3000; t += 40) {
        // The codec changes from 2 to 7 at 1500, so both the plain video path and the AVC path see
        // altered bytes.
        flv.video(t, t % 400 == 0 ? 1 : 2, t < 1500 ? 2 : 7, 20 + t % 53, 1);
        flv.audio(t, 12);
    }
    std::mt19937 random(0x193);
    const double start = testsupport::threadCpuSeconds();
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = flv.bytes;
        const int flips = 1 + static_cast<int>(random() % 40);
        for (int k = 0; k < flips; ++k)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        SeekPointStream* stream = appendingStream(100000);
        std::vector<size_t> pieces;
        for (size_t total = 0; total < bytes.size();) {
            // Odd rounds use pieces of 1 to 7 bytes, which split each tag header; even rounds use
            // up to 5000, which put many tags into one append.
            pieces.push_back(1 + random() % (round % 2 ? 7 : 5000));
            total += pieces.back();
        }
        appendInPieces(stream, bytes, pieces);
        // Ends the stream in whatever state the altered bytes left it: in the middle of a tag,
        // during a skip or already failed.
        stream->appendBytesAction("endSequence");
        EXPECT_LE(stream->byteInput.lengthA, ByteStreamFormatFLV::kTagHeaderBytes);
        // Each round makes its own stream, and deleting it here keeps 300 of them from piling up.
        delete stream;
    }
    const double seconds = testsupport::threadCpuSeconds() - start;
    EXPECT_LT(seconds, 10.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
}  // namespace streamtest
