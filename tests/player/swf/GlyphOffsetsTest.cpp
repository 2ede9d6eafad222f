// The glyph offset check of font tags: narrow and wide tables, offsets that
// leave the tag or point before the table, and the empty table.
#include "player/classic/model/SParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/swf/SwfBitWriter.h"

namespace {

struct Case {
    const char* name;
    bool wide;
    std::vector<uint32_t> offsets;
    int32_t bytesAfterTable;  // glyph bytes after the table, inside the tag
    int32_t tableStart;       // bytes before the table (a font id ...)
    int32_t tagSlack;         // bytes of the block after the tag end
    bool passes;
};

TEST(GlyphOffsetsTest, TablesAndOffsetsMustStayInsideTheTag)
{
    const Case cases[] = {
        {"narrow", false, {6, 8, 12}, 10, 2, 0, true},
        {"narrow, last glyph byte is the tag's last", false, {4, 15}, 12, 2, 0, true},
        {"narrow, offset at the tag end", false, {4, 16}, 12, 2, 4, false},
        {"narrow 0xFFF0 points before the table", false, {4, 0xFFF0}, 12, 2, 0, false},
        {"narrow 0xFFF0 at the block start", false, {0xFFF0}, 4, 0, 0, false},
        {"wide", true, {8, 9}, 4, 2, 0, true},
        {"wide offset past the tag", true, {8, 0x10000}, 4, 2, 0, false},
        {"wide negative", true, {8, 0xFFFFFFF0}, 4, 2, 0, false},
        {"table longer than the tag", false, {2, 2, 2, 2}, -3, 2, 8, false},
        {"no glyphs, bytes follow", false, {}, 1, 2, 0, true},
        {"no glyphs at the tag end", false, {}, 0, 2, 5, false},
    };
    for (const Case& c : cases) {
        swftest::SwfBitWriter w;
        for (int32_t i = 0; i < c.tableStart; ++i)
            w.u8(0xAA);
        for (uint32_t offset : c.offsets) {
            if (c.wide)
                w.u32(offset);
            else
                w.u16(static_cast<uint16_t>(offset));
        }
        const int64_t tagEnd = static_cast<int64_t>(w.size()) + c.bytesAfterTable;
        std::vector<uint8_t> bytes = w.take();
        bytes.resize(static_cast<size_t>(std::max<int64_t>(tagEnd, static_cast<int64_t>(bytes.size())) + c.tagSlack),
                     0x55);
        auto block = std::make_unique<uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), block.get());
        SParser reader;
        reader.attachData(block.get(), c.tableStart, static_cast<int32_t>(bytes.size()));
        reader.m_tagEnd = static_cast<int32_t>(tagEnd);
        const uint8_t flags = c.wide ? SParser::kFontWideOffsets : 0;
        EXPECT_EQ(reader.checkGlyphOffsets(static_cast<int32_t>(c.offsets.size()), flags), c.passes) << c.name;
        EXPECT_EQ(reader.m_outOfRange, !c.passes) << c.name;
        EXPECT_EQ(reader.m_pos, c.tableStart) << c.name;
    }
}

// The block ends before the tag claims to: the bytes held bound the check.
TEST(GlyphOffsetsTest, TheBytesHeldBoundATagThatClaimsMore)
{
    uint8_t bytes[6] = {4, 0, 5, 0, 1, 2};
    SParser reader;
    reader.attachData(bytes, 0, 6);
    reader.m_tagEnd = 100;
    EXPECT_TRUE(reader.checkGlyphOffsets(2, 0));
    bytes[2] = 6;
    EXPECT_FALSE(reader.checkGlyphOffsets(2, 0));
}

}  // namespace
