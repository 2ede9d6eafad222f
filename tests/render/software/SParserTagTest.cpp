// The tag header of the SWF reader as the bitmap decoders use it: short and
// long headers, lengths with the top bit set, headers that do not fit
// before the limit or the block, and the byte readers that never pass the
// tag's end.
#include <gtest/gtest.h>

#include "BitmapTest.h"

namespace raster_test {
namespace {

TEST(SParserTags, ShortAndLongHeadersReadTheirLengths)
{
    // Length 62 in a short header; 63 in the short field means a long one,
    // here of 5 bytes.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(20 << 6 | 62), 20 >> 2};
    bytes.resize(2 + 62, 0xAA);
    const std::vector<uint8_t> longHeader = {static_cast<uint8_t>(36 << 6 | 0x3F), 36 >> 2, 5, 0, 0, 0, 1, 2, 3, 4, 5};
    bytes.insert(bytes.end(), longHeader.begin(), longHeader.end());
    ParserOver over(bytes);
    SParser& p = over.parser;
    EXPECT_EQ(20, p.getTag(0x1FFFFFFF));
    EXPECT_EQ(2, p.m_pos);
    EXPECT_EQ(64, p.m_tagEnd);
    p.m_pos = p.m_tagEnd;
    EXPECT_EQ(36, p.getTag(0x1FFFFFFF));
    EXPECT_EQ(64, p.m_tagPos);
    EXPECT_EQ(70, p.m_pos);
    EXPECT_EQ(75, p.m_tagEnd);
    uint8_t body[8] = {};
    EXPECT_EQ(5, p.readBytes(body, 8));  // never past the tag's end
    EXPECT_EQ(5, body[4]);
    EXPECT_EQ(0, p.readBytes(body, 8));
    EXPECT_EQ(0, p.m_outOfRange);
}

TEST(SParserTags, LengthsWithTheTopBitSetAreInvalid)
{
    const std::vector<uint8_t> bytes = {0x3F, 0x05, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00};
    ParserOver over(bytes);
    EXPECT_EQ(SParser::kTagInvalid, over.parser.getTag(0x1FFFFFFF));
    EXPECT_EQ(6, over.parser.m_pos);
}

TEST(SParserTags, HeadersThatDoNotFitComeBackLater)
{
    const std::vector<uint8_t> bytes = {0x3F, 0x05, 0x10, 0x00, 0x00, 0x00, 1, 2, 3};
    ParserOver over(bytes);
    SParser& p = over.parser;
    // One byte before the limit: nothing moves.
    EXPECT_EQ(SParser::kTagIncomplete, p.getTag(1));
    EXPECT_EQ(0, p.m_pos);
    // A long header with only part of its length before the limit.
    for (const int32_t limit : {2, 3, 4, 5}) {
        EXPECT_EQ(SParser::kTagIncomplete, p.getTag(limit)) << limit;
        EXPECT_EQ(0, p.m_pos) << limit;
    }
    // A body of 16 bytes reaching past the block, whatever the limit says.
    EXPECT_EQ(SParser::kTagIncomplete, p.getTag(0x1FFFFFFF));
    EXPECT_EQ(0, p.m_pos);
    // Outside the block.
    p.m_pos = 10;
    EXPECT_EQ(SParser::kTagInvalid, p.getTag(0x1FFFFFFF));
    EXPECT_EQ(1, p.m_outOfRange);
}

TEST(SParserTags, TagEndsAreComputedWithoutOverflow)
{
    // A tag at a position near 2^31 whose length would wrap 32 bits.
    std::vector<uint8_t> bytes = {0x3F, 0x05, 0xFF, 0xFF, 0xFF, 0x7F};
    SParser p;
    p.attachData(bytes.data(), 0, -1);
    EXPECT_EQ(SParser::kOpenTagEnd, p.m_tagEnd);
    EXPECT_EQ(SharedDataRef::kUnboundedLength, p.m_script->length);
    // Data of unknown length holds nothing until its owner counts the bytes
    // that arrived.
    EXPECT_EQ(0, p.m_script->held);
    EXPECT_EQ(SParser::kTagIncomplete, p.getTag(0x7FFFFFFF));
    EXPECT_EQ(0, p.m_pos);
    p.m_script->held = static_cast<int32_t>(bytes.size());
    EXPECT_EQ(SParser::kTagIncomplete, p.getTag(0x7FFFFFFF));
    EXPECT_EQ(0, p.m_pos);
    EXPECT_EQ(0, p.m_outOfRange);
}

TEST(SParserTags, SharedBlocksAreCountedAndEndsLowered)
{
    const std::vector<uint8_t> bytes(10, 0);
    ParserOver over(bytes);
    SParser other;
    other.shareData(over.parser, 2, 50);
    EXPECT_EQ(over.parser.m_script, other.m_script);
    EXPECT_EQ(2, other.m_script->refCount);
    EXPECT_EQ(10, other.m_tagEnd);
    EXPECT_EQ(2, other.m_pos);
    other.detach();
    EXPECT_EQ(1, over.parser.m_script->refCount);
    SParser none;
    none.shareBlock(nullptr, 0, 20);
    EXPECT_EQ(0, none.m_tagEnd);
    EXPECT_EQ(SParser::kTagInvalid, none.getTag(100));
}

}  // namespace
}  // namespace raster_test
