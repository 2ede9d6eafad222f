// The in-memory SWF writer: bit packing, byte fields, rectangles, straight
// edges and tag framing, byte for byte against the test-support builder and
// read back through the SWF reader; the capacity sequence and lost writes.
#include "player/swf/SwfWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/classic/model/SParser.h"
#include "player/foundation/geometry/SRECT.h"
#include "tests/support/swf/SwfBitWriter.h"
#include "tests/support/swf/SwfRecords.h"
#include "tests/support/swf/SwfTagWriter.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// Bytes are written through a SwfWriter and checked three ways: against literals, against the
// test-support builders given the same calls, and by reading them back with SParser. This helper
// copies the written part of the buffer, from data() up to length(), so spare capacity never
// enters a comparison.
std::vector<uint8_t> bytesOf(const SwfWriter& w)
{
    return std::vector<uint8_t>(w.data(), w.data() + w.length());
}

TEST(SwfWriterTest, BitFieldsRectanglesAndEdges)
{
    struct Case {
        const char* name;
        void (*write)(SwfWriter&);
        std::vector<uint8_t> expected;
    };
    // The first row fills its byte exactly, 101 and 11111 giving 10111111, so it needs no flush.
    // The rows that end in the middle of a byte call flushBits before their bytes are compared.
    const Case cases[] = {
        {"101 then 11111", [](SwfWriter& w) { w.writeBits(0b101, 3); w.writeBits(0b11111, 5); }, {0xBF}},
        {"n of 0 writes nothing", [](SwfWriter& w) { w.writeBits(1, 0); w.writeBits(1, -3); w.flushBits(); }, {}},
        {"partial byte flushed with zeros", [](SwfWriter& w) { w.writeBits(0b11, 2); w.flushBits(); }, {0xC0}},
        // 1 1 0000 0 0 01, flushed: 11000000 01000000.
        {"+1 horizontal edge", [](SwfWriter& w) { w.writeStraightEdge(1, false); w.flushBits(); }, {0xC0, 0x40}},
        {"u16", [](SwfWriter& w) { w.writeU16(0x1234); }, {0x34, 0x12}},
    };
    for (const Case& c : cases) {
        SwfWriter w;
        c.write(w);
        EXPECT_EQ(bytesOf(w), c.expected) << c.name;
    }

    SwfWriter rect;
    rect.writeRect(SRECT{0, 200, 0, 200});
    // 200 fits in 9 signed bits, which would give 41 bits and 6 bytes. The fields are written 15
    // wide instead, so 65 bits round up to 9 bytes.
    EXPECT_EQ(rect.length(), 9);  // 5 + 4 x 15 bits
    SParser reader;
    std::vector<uint8_t> bytes = bytesOf(rect);
    reader.attachData(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    SRECT back{};
    reader.getRect(&back);
    EXPECT_EQ(back, (SRECT{0, 200, 0, 200}));
    EXPECT_EQ(reader.m_pos, 9);
}

// The same calls give the builder's bytes.
TEST(SwfWriterTest, BytesEqualTheBuilders)
{
    SwfWriter w;
    swftest::SwfBitWriter b;
    w.writeU16(0x0A0B);
    b.u16(0x0A0B);
    // 80000 lies between 2^16 and 2^17, so it takes 17 bits and a sign. That widest value sets the
    // width of 18 for all four fields.
    w.writeRect(SRECT{-40000, 80000, 0, 20});
    b.ub(18, 5);
    for (int32_t v : {-40000, 80000, 0, 20})
        b.sb(v, 18);
    // The writer has no matching call here, because writeRect pads its own last byte: 5 + 4 x 18 =
    // 77 bits become 10 bytes.
    b.flush();
    // The edges follow one another without a flush, so a wrong width in one would shift the bits
    // of those after it.
    for (int32_t delta : {1, -1, 7, -300, 4096}) {
        for (bool vertical : {false, true}) {
            w.writeStraightEdge(delta, vertical);
            // The 4-bit field stores n - 2, so n may not fall below 2. A delta of 7 takes 4 bits
            // with its sign and stores 2.
            const unsigned n = std::max(swftest::SwfBitWriter::signedBits(delta), 2u);
            b.ub(1, 1);
            b.ub(1, 1);
            b.ub(n - 2, 4);
            b.ub(0, 1);
            b.bit(vertical);
            b.sb(delta, n);
        }
    }
    w.flushBits();
    b.flush();
    EXPECT_EQ(bytesOf(w), b.data());

    // Tags against the builder's headers.
    SwfWriter tags;
    swftest::SwfTagWriter t;
    const std::vector<uint8_t> body = {1, 2, 3, 4};
    for (bool longHeader : {false, true}) {
        // Four bytes would fit a short header, so the long form appears here because it is asked
        // for, not because of the size.
        tags.beginTag(18, longHeader);
        tags.writeBytes(body.data(), 4);
        tags.endTag();
        t.write(18, body, longHeader ? swftest::TagHeader::Long : swftest::TagHeader::Short);
    }
    EXPECT_EQ(bytesOf(tags), t.data());
}

TEST(SwfWriterTest, TagsReadBackThroughTheReader)
{
    SwfWriter w;
    w.beginTag(18, true);
    w.writeU32(0xDEADBEEF);
    w.endTag();
    w.beginTag(1, false);
    w.endTag();
    std::vector<uint8_t> bytes = bytesOf(w);
    // A long header of 6 bytes, 4 bytes of body and a short header of 2.
    ASSERT_EQ(bytes.size(), 12u);
    SParser reader;
    reader.attachData(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(reader.getTag(static_cast<int32_t>(bytes.size())), 18);
    EXPECT_EQ(reader.m_tagEnd - reader.m_pos, 4);
    EXPECT_EQ(reader.getDWord(), 0xDEADBEEFu);
    // Reading the double word used up the first body, so the reader already stands at the next
    // header.
    EXPECT_EQ(reader.getTag(static_cast<int32_t>(bytes.size())), 1);
    EXPECT_EQ(reader.m_tagEnd, reader.m_pos);
}

TEST(SwfWriterTest, CapacityDoublesThenGrowsByLinearSteps)
{
    SwfWriter w;
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 0x40000; ++i) {
        w.writeU8(static_cast<uint8_t>(i));
        if (capacities.empty() || capacities.back() != w.capacity())
            capacities.push_back(w.capacity());
    }
    // Doubling ends at 0x10000, and from there the buffer grows by 0x10000 at a time. The last
    // byte fills 0x40000 exactly without another growth.
    const std::vector<int32_t> expected = {256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 0x10000,
                                           0x20000, 0x30000, 0x40000};
    EXPECT_EQ(capacities, expected);
    EXPECT_EQ(w.data()[0x3FFFF], 0xFF);

    // A write larger than the step takes what it needs and the slack.
    SwfWriter big;
    std::vector<uint8_t> block(5000, 7);
    big.writeBytes(block.data(), 5000);
    EXPECT_EQ(big.capacity(), 5000 + SwfWriter::kOversizeSlack);
    EXPECT_EQ(big.length(), 5000);
}

TEST(SwfWriterTest, LostWritesLeaveAUsableWriter)
{
    SwfWriter w;
    w.writeU16(0x0102);
    w.patchU16(0, 0x0304);
    w.patchU32(0, 1);  // not all written: nothing
    EXPECT_EQ(bytesOf(w), (std::vector<uint8_t>{0x04, 0x03}));
    EXPECT_FALSE(w.ensureRoom(-1));
    // Added to the 2 bytes already held, this request would pass the int32_t range. It is refused
    // and the contents stay.
    EXPECT_FALSE(w.ensureRoom(0x7FFFFFFF));
    EXPECT_EQ(w.length(), 2);
    w.writeU8(9);
    EXPECT_EQ(bytesOf(w), (std::vector<uint8_t>{0x04, 0x03, 9}));
    // The caller now owns the block and has to hand it to freeBuffer, while the writer is left
    // empty.
    uint8_t* taken = w.release();
    EXPECT_EQ(taken[2], 9);
    EXPECT_EQ(w.length(), 0);
    SwfWriter::freeBuffer(taken);
    SwfWriter::freeBuffer(nullptr);
}

}  // namespace
