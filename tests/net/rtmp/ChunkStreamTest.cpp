// The chunk stream reader and writer: headers of every format and width,
// extended times, message limits, mid-message headers, the writer's format
// choice and its audio chunk size, all through drivers that cut reads and
// writes short on purpose.
#include <gtest/gtest.h>

#include "net/rtmp/ChunkChannel.h"
#include "tests/net/rtmp/RtmpTestBytes.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/timing/ThreadCpuTime.h"

using rtmptest::ChunkBytes;
using rtmptest::ReaderHarness;
using rtmptest::ChunkReaderRig;
using rtmptest::WriterRig;
using rtmptest::ListSource;
using rtmptest::addSourceChannel;
using rtmptest::bodyIs;

namespace {

// A message is handed over only once its full announced length is in. The bytes are pushed in two
// parts to hold the reader one byte short of that point and show that it keeps its place between
// calls.
TEST(ChunkReader, ThreeHundredBytesInThreeChunksArriveAfterTheLast)
{
    ChunkBytes chunks;
    chunks.message(3, 1000, 20, 0, 300, 128, 9);
    // The first chunk has a 1-byte basic header and an 11-byte format-0 header. The two
    // continuations carry only a 1-byte format-3 header, and the payload splits as 128 + 128 + 44
    // = 300.
    ASSERT_EQ(chunks.bytes.size(), 12u + 128 + 1 + 128 + 1 + 44);
    ChunkReaderRig rig(7);
    // Everything but the last byte: nothing yet.
    rig.driver.push(chunks.bytes.data(), chunks.bytes.size() - 1);
    EXPECT_TRUE(rig.drain().empty());
    rig.driver.push(&chunks.bytes.back(), 1);
    auto messages = rig.drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(bodyIs(messages[0], 300, 9));
    EXPECT_EQ(messages[0]->type(), 20);
    EXPECT_EQ(messages[0]->timestamp(), 1000u);
    EXPECT_EQ(messages[0]->capacity(), 300u);  // one allocation at its length
    rtmptest::deleteAll(messages);
}

TEST(ChunkReader, BasicHeaderWidthsAndIds)
{
    struct Row {
        std::vector<uint8_t> basic;
        int32_t id;
    };
    // The rows sit on the edges of the three header widths. One byte holds the id in its low six
    // bits. A low part of 0 means the next byte plus 64, so 0xFF gives 319. A low part of 1 means
    // two bytes, low byte first, plus 64: 0x00, 0x01 gives 0 + 256 + 64 = 320.
    const Row rows[] = {
        {{0x03}, 3}, {{0x3F}, 63}, {{0x00, 0x00}, 64}, {{0x00, 0xFF}, 319},
        {{0x01, 0x00, 0x01}, 320}, {{0x01, 0xFF, 0xFF}, 65599},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ChunkBytes chunk;
        chunk.bytes = row.basic;
        chunk.header0(5, 3, 9, 1);
        chunk.fill(3, 0xAB);
        ChunkReaderRig rig(1);
        rig.driver.push(chunk.bytes);
        auto messages = rig.drain();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0]->streamId(), 1u);
        // The message reports its message stream id, not its chunk stream id, so the decoded id is
        // checked by finding the channel registered under it.
        ASSERT_NE(rig.reader.findChannel(row.id), nullptr);
        rtmptest::deleteAll(messages);
    }
}

// Format 0 sets the time to 100 and the format-1 delta of 40 makes it 140. The format-3 chunk
// starts a new message because the previous one is complete, so 40 is added again for 180. The
// format-2 delta of 5 then gives 185.
TEST(ChunkReader, DeltasAccumulateAndFormatThreeRepeatsTheLastDelta)
{
    ChunkBytes chunks;
    chunks.basic(0, 4);
    chunks.header0(100, 2, 8, 1);
    chunks.fill(2, 1);
    chunks.basic(1, 4);
    chunks.header1(40, 3, 9);
    chunks.fill(3, 2);
    chunks.basic(3, 4);
    chunks.fill(3, 3);
    chunks.basic(2, 4);
    chunks.header2(5);
    // Formats 2 and 3 carry no length, so these payloads must be 3 bytes, the length last set by
    // the format-1 header. Another count would shift every header after it.
    chunks.fill(3, 4);
    ChunkReaderRig rig(3);
    rig.driver.push(chunks.bytes);
    auto messages = rig.drain();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0]->timestamp(), 100u);
    EXPECT_EQ(messages[1]->timestamp(), 140u);
    EXPECT_EQ(messages[1]->type(), 9);
    EXPECT_EQ(messages[1]->streamId(), 1u);
    EXPECT_EQ(messages[2]->timestamp(), 180u);
    EXPECT_EQ(messages[3]->timestamp(), 185u);
    rtmptest::deleteAll(messages);
}

TEST(ChunkReader, ExtendedTimeInEveryChunk)
{
    ChunkBytes chunks;
    // 16777216 is one more than the 24-bit time field can hold, so the field is 0xFFFFFF and the
    // real time follows in four bytes. Those four bytes are repeated in the two continuation
    // chunks; a reader that did not skip them there would take them as payload, and the body check
    // would fail.
    chunks.message(5, 16777216, 9, 1, 300, 128, 4);
    ChunkReaderRig rig(11);
    rig.driver.push(chunks.bytes);
    auto messages = rig.drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->timestamp(), 16777216u);
    EXPECT_TRUE(bodyIs(messages[0], 300, 4));
    EXPECT_FALSE(rig.reader.error());
    rtmptest::deleteAll(messages);
}

TEST(ChunkReader, LengthLimitAndZeroLength)
{
    {
        ChunkBytes chunks;
        // The chunk size has to be raised before the message, since the reader must split the
        // stream exactly where the sender did. At 65536 the 10485760 bytes make 160 chunks.
        chunks.control(1, 65536);
        chunks.message(6, 0, 9, 1, 10485760, 65536, 7);
        ChunkReaderRig rig(65536);
        rig.driver.push(chunks.bytes);
        auto messages = rig.drain();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(bodyIs(messages[0], 10485760, 7));
        // Bytes stop counting as in assembly once their message is complete, so the total is back
        // at zero here.
        EXPECT_EQ(rig.reader.bytesInAssembly(), 0u);
        rtmptest::deleteAll(messages);
    }
    {
        ChunkBytes chunks;
        chunks.basic(0, 6);
        // One byte over the largest accepted length. No payload follows, so the header alone is
        // enough to fail the reader.
        chunks.header0(0, 10485761, 9, 1);
        ChunkReaderRig rig;
        rig.driver.push(chunks.bytes);
        EXPECT_TRUE(rig.drain().empty());
        EXPECT_TRUE(rig.reader.error());
    }
    {
        ChunkBytes chunks;
        chunks.basic(0, 7);
        // A zero length completes the message at its header, with no payload byte to wait for.
        chunks.header0(50, 0, 18, 1);
        chunks.basic(3, 9);  // never seen: an empty message of type 0
        ChunkReaderRig rig;
        rig.driver.push(chunks.bytes);
        auto messages = rig.drain();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0]->dataSize(), 0u);
        EXPECT_EQ(messages[0]->type(), 18);
        EXPECT_EQ(messages[1]->dataSize(), 0u);
        EXPECT_EQ(messages[1]->type(), 0);
        EXPECT_FALSE(rig.reader.error());
        rtmptest::deleteAll(messages);
    }
    {
        ChunkBytes chunks;
        // The same kind of chunk on id 9 yields an empty message, but id 2 carries protocol
        // control, where it is an error.
        chunks.basic(3, 2);  // an empty type-0 control message
        ChunkReaderRig rig;
        rig.driver.push(chunks.bytes);
        EXPECT_TRUE(rig.drain().empty());
        EXPECT_TRUE(rig.reader.error());
    }
}

TEST(ChunkReader, HeaderInTheMiddleOfAMessage)
{
    {
        ChunkBytes chunks;
        chunks.basic(0, 5);
        chunks.header0(0, 100, 9, 1);
        chunks.fill(100 > 128 ? 128 : 100, 1);  // the whole first length...
        ChunkReaderRig rig;
        rig.driver.push(chunks.bytes);
        auto first = rig.drain();
        ASSERT_EQ(first.size(), 1u);
        rtmptest::deleteAll(first);
    }
    // A format-1 header raises the length of a message in assembly.
    ChunkBytes chunks;
    chunks.basic(0, 5);
    chunks.header0(0, 200, 9, 1);
    // 128 of the 200 announced bytes arrive, so 72 are still due when the next header comes in on
    // the same chunk stream.
    chunks.fill(128, 1);
    chunks.basic(1, 5);
    // The new header changes the length but does not start a new message: the next 128 bytes are
    // added to the first 128, which is why bytesDone is 256 below.
    chunks.header1(0, 70000, 9);
    chunks.fill(128, 2);
    ChunkReaderRig rig;
    rig.driver.push(chunks.bytes);
    EXPECT_TRUE(rig.drain().empty());
    ChunkChannel* channel = rig.reader.findChannel(5);
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(channel->message, nullptr);
    EXPECT_EQ(channel->bytesDone, 256u);
    EXPECT_GE(channel->message->capacity(), 256u);
    // The rest, in 128-byte chunks.
    ChunkBytes rest;
    // 70000 - 256 leaves 69744 bytes, sent as 544 full chunks and a last one of 112. The last
    // piece must be cut to size, or its surplus would be read as the next chunk's header.
    uint32_t done = 256;
    while (done < 70000) {
        rest.basic(3, 5);
        const uint32_t piece = std::min<uint32_t>(128, 70000 - done);
        rest.fill(piece, 3);
        done += piece;
    }
    rig.driver.push(rest.bytes);
    auto messages = rig.drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->dataSize(), 70000u);
    // Each fill used its own value, so these three positions show that the bytes from before and
    // after the length change are all still in their places as the payload grew.
    EXPECT_EQ(messages[0]->data()[0], 1);
    EXPECT_EQ(messages[0]->data()[128], 2);
    EXPECT_EQ(messages[0]->data()[69999], 3);
    rtmptest::deleteAll(messages);

    // A new length below the bytes assembled fails the reader.
    ChunkBytes shrink;
    shrink.basic(0, 5);
    shrink.header0(0, 300, 9, 1);
    shrink.fill(128, 1);
    shrink.basic(1, 5);
    // 128 bytes are already assembled, so a length of 100 could never be met.
    shrink.header1(0, 100, 9);
    ChunkReaderRig failing;
    failing.driver.push(shrink.bytes);
    EXPECT_TRUE(failing.drain().empty());
    EXPECT_TRUE(failing.reader.error());
}

// The first message needs a full format-0 header. The second differs only in its delta, 40, and
// gets format 2. The third repeats that delta as well and shrinks to format 3.
TEST(ChunkWriter, FormatsOfThreeMessagesWithEqualDeltas)
{
    WriterRig rig;
    ListSource source;
    // Message times are given on the writer's clock and go out relative to its time base, so base
    // + 1000 appears on the wire as 1000.
    const uint32_t base = rig.writer.timeBase();
    source.add(20, 200, base + 1000, 0, 1);
    source.add(20, 200, base + 1040, 0, 2);
    source.add(20, 200, base + 1080, 0, 3);
    ChunkChannel* channel = addSourceChannel(rig.writer, source);
    // Ids for sources start at 3: in a basic header 0 and 1 mark the wider forms, and 2 is the
    // control stream.
    EXPECT_EQ(channel->chunkStreamId, 3);
    auto done = rig.run();
    EXPECT_EQ(done.size(), 3u);
    rtmptest::deleteAll(done);

    ChunkBytes expected;
    expected.basic(0, 3);
    expected.header0(1000, 200, 20, 0);
    for (int i = 0; i < 128; ++i) expected.u8(1 + i);
    expected.basic(3, 3);
    for (int i = 128; i < 200; ++i) expected.u8(1 + i);
    expected.basic(2, 3);
    expected.header2(40);
    for (int i = 0; i < 128; ++i) expected.u8(2 + i);
    expected.basic(3, 3);
    for (int i = 128; i < 200; ++i) expected.u8(2 + i);
    // This header looks the same as a continuation. It starts a message only because the second
    // one already has all of its 200 bytes, so the reader must track completion to tell the two
    // apart.
    expected.basic(3, 3);
    for (int i = 0; i < 128; ++i) expected.u8(3 + i);
    expected.basic(3, 3);
    for (int i = 128; i < 200; ++i) expected.u8(3 + i);
    EXPECT_EQ(rig.out.written(), expected.bytes);

    // The writer's bytes read back as the same three messages.
    ChunkReaderRig reader(13);
    reader.driver.push(rig.out.written());
    auto back = reader.drain();
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[2]->timestamp(), 1080u);
    EXPECT_TRUE(bodyIs(back[1], 200, 2));
    rtmptest::deleteAll(back);
}

TEST(ChunkWriter, FormatOneForANewLengthAndExtendedTimeInEveryChunk)
{
    {
        WriterRig rig;
        rig.out.setWriteRoom(5);  // every piece goes out in several writes
        ListSource source;
        const uint32_t base = rig.writer.timeBase();
        source.add(9, 10, base + 500, 1, 0);
        source.add(8, 20, base + 600, 1, 0);
        // The delta from the message before is 16777216 - 600 = 16776616, still below 0xFFFFFF.
        // The reader has to reach the larger absolute time by adding it up.
        source.add(9, 300, base + 16777216, 1, 5);
        addSourceChannel(rig.writer, source);
        auto done = rig.run();
        ASSERT_EQ(done.size(), 3u);
        rtmptest::deleteAll(done);
        const auto& out = rig.out.written();
        ASSERT_GE(out.size(), 12u + 10 + 8 + 20);
        // The first message takes 12 header bytes and 10 of payload, so offset 22 is the basic
        // header of the second. The message stream is unchanged, which is why format 1 is enough
        // and format 0 is not needed.
        EXPECT_EQ(out[22], (1 << 6) | 3);  // format 1: type and length changed
        ChunkReaderRig reader(3);
        reader.driver.push(out);
        auto back = reader.drain();
        ASSERT_EQ(back.size(), 3u);
        EXPECT_EQ(back[0]->timestamp(), 500u);
        EXPECT_EQ(back[1]->timestamp(), 600u);
        EXPECT_EQ(back[1]->type(), 8);
        EXPECT_EQ(back[2]->timestamp(), 16777216u);
        EXPECT_TRUE(bodyIs(back[2], 300, 5));
        rtmptest::deleteAll(back);
    }
    // The third message: a delta of 16776616 fits the field; but a first
    // message at 16777216 needs the extended time in each of its chunks.
    WriterRig fresh;
    ListSource big;
    big.add(9, 300, fresh.writer.timeBase() + 16777216, 1, 0);
    addSourceChannel(fresh.writer, big);
    auto one = fresh.run();
    rtmptest::deleteAll(one);
    ChunkBytes expected;
    expected.message(3, 16777216, 9, 1, 300, 128, 0);
    EXPECT_EQ(fresh.out.written(), expected.bytes);
}

TEST(ChunkWriter, BasicHeaderWidths)
{
    WriterRig rig;
    // The vector is sized once and never grows. Messages added to a source later still reach the
    // writer through its channel, so the sources must not move after they are registered.
    std::vector<ListSource> sources(330);
    std::vector<ChunkChannel*> channels;
    for (auto& source : sources)
        channels.push_back(addSourceChannel(rig.writer, source, 1));
    ASSERT_EQ(channels.back()->chunkStreamId, 332);
    // 63 is the last id with a one-byte basic header, 64 and 319 bound the two-byte form, and 320
    // and 332 need three bytes. Ids begin at 3, hence the index id - 3.
    for (int32_t id : {63, 64, 319, 320, 332}) {
        SCOPED_TRACE(id);
        ListSource& source = sources[id - 3];
        source.add(20, 1, rig.writer.timeBase() + 1, 0, 0);
        auto done = rig.run();
        ASSERT_EQ(done.size(), 1u);
        rtmptest::deleteAll(done);
        ChunkBytes expected;
        expected.basic(0, id);
        expected.header0(1, 1, 20, 0);
        expected.u8(0);
        // The written bytes are taken out in each round, so each comparison sees one message only.
        EXPECT_EQ(rig.out.takeWritten(), expected.bytes);
    }
}

TEST(ChunkWriter, AudioAsksForItsOwnChunkSize)
{
    WriterRig rig;
    ListSource source;
    const uint32_t base = rig.writer.timeBase();
    source.add(8, 400, base + 10, 1, 0);
    // The delta of 10 equals the time in the first message's format-0 header, which counts as the
    // delta to repeat. This message can therefore start with a one-byte format-3 header.
    source.add(8, 400, base + 20, 1, 0);
    addSourceChannel(rig.writer, source, 100);
    bool wrote = false;
    EXPECT_EQ(rig.writer.writeNext(&wrote), nullptr);  // first audio chunk
    EXPECT_EQ(rig.writer.chunkSize(), 128);
    // The control message goes out between two chunks of the same audio message. The first chunk
    // was cut at 128, and the remaining 400 - 128 = 272 bytes then fit in a single chunk, so the
    // reader must apply the new size in the middle of a message.
    EXPECT_EQ(rig.writer.writeNext(&wrote), nullptr);  // Set Chunk Size 400
    EXPECT_EQ(rig.writer.chunkSize(), 400);
    auto done = rig.run();
    ASSERT_EQ(done.size(), 2u);
    rtmptest::deleteAll(done);
    ChunkReaderRig reader(64);
    reader.driver.push(rig.out.written());
    auto back = reader.drain();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(reader.reader.chunkSize(), 400);
    rtmptest::deleteAll(back);
    // 12 + 128 header and first chunk, 16 of control, 1 + 272 rest, then
    // the second message in one chunk behind a one-byte header.
    EXPECT_EQ(rig.out.written().size(), 12u + 128 + 16 + 1 + 272 + 1 + 400);
}

}  // namespace
