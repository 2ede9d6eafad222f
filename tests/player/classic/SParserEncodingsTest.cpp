// The SWF reader's tag header and its byte-level encodings: tag headers at
// the limit, variable-length integers, colours, strings read in place, and
// every byte reader at every offset of small blocks. Every block lives in a
// heap buffer of exactly its size, so that a read past it fails under the
// asan preset.
#include "player/classic/model/SParser.h"
#include "tests/player/classic/SParserBlock.h"
#include "tests/support/swf/SwfTagWriter.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using sparsertest::Block;

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- Tag headers

TEST(SParserTagHeader, EdgeTable) {
    using swftest::SwfTagWriter;
    using swftest::TagHeader;
    const std::vector<uint8_t> body62(62, 7);
    const std::vector<uint8_t> body3(3, 7);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t limit;
        int32_t result;
        int32_t pos;
        int32_t tagEnd;  // checked when the result is a code
    };
    const Case cases[] = {
        {"short length 62 takes 2 header bytes", concat(SwfTagWriter::header(9, 62, TagHeader::Short), body62), 64,
         9, 2, 64},
        {"63 in the short field reads a 4-byte length, even a short one",
         concat(SwfTagWriter::header(9, 3, TagHeader::Long), body3), 9, 9, 6, 9},
        {"a long length with its top bit set is invalid after 6 bytes",
         SwfTagWriter::header(9, 0x80000000u, TagHeader::Long), 6, SParser::kTagInvalid, 6, 0},
        {"0xFFFFFFFF likewise", SwfTagWriter::header(9, 0xFFFFFFFFu, TagHeader::Long), 6, SParser::kTagInvalid, 6, 0},
        {"one byte before the limit", {0x47, 0x02}, 1, SParser::kTagIncomplete, 0, 0},
        {"two bytes of a long header", SwfTagWriter::header(9, 1, TagHeader::Long), 2, SParser::kTagIncomplete, 0, 0},
        {"five bytes of a long header", SwfTagWriter::header(9, 1, TagHeader::Long), 5, SParser::kTagIncomplete, 0,
         0},
        {"a body past the limit", concat(SwfTagWriter::header(9, 3, TagHeader::Short), body3), 4,
         SParser::kTagIncomplete, 0, 0},
    };
    for (const Case& c : cases) {
        Block b(c.bytes);
        EXPECT_EQ(b.parser.getTag(c.limit), c.result) << c.what;
        EXPECT_EQ(b.parser.m_pos, c.pos) << c.what;
        if (c.result >= 0) {
            EXPECT_EQ(b.parser.m_tagEnd, c.tagEnd) << c.what;
            EXPECT_EQ(b.parser.m_tagPos, 0) << c.what;
        }
        EXPECT_FALSE(b.parser.m_outOfRange) << c.what;
    }
}

TEST(SParserTagHeader, ALongLengthNear2To31DoesNotWrapTheTagEnd) {
    // A long header at position 100 stating 0x7FFFFFF0 bytes: the end lies
    // past any limit, so the header waits, position unchanged (UBSan would
    // report a wrapped 32-bit sum).
    std::vector<uint8_t> bytes(100, 0);
    bytes = concat(bytes, swftest::SwfTagWriter::header(9, 0x7FFFFFF0u, swftest::TagHeader::Long));
    for (int32_t length : {static_cast<int32_t>(bytes.size()), SharedDataRef::kOpenLength,
                           SharedDataRef::kUnboundedLength}) {
        Block b(bytes, length);
        b.parser.m_pos = 100;
        EXPECT_EQ(b.parser.getTag(0x7FFFFFFF), SParser::kTagIncomplete) << length;
        EXPECT_EQ(b.parser.m_pos, 100) << length;
        EXPECT_FALSE(b.parser.m_outOfRange);
    }
}

TEST(SParserTagHeader, APositionOutsideTheBlockIsInvalid) {
    Block b({0x47, 0x02});
    b.parser.m_pos = -1;
    EXPECT_EQ(b.parser.getTag(2), SParser::kTagInvalid);
    EXPECT_TRUE(b.parser.m_outOfRange);
    SParser none;
    EXPECT_EQ(none.getTag(10), SParser::kTagInvalid);
}

// ---- Variable-length integers

TEST(SParserEncodings, EncodedU32TakesOneToFiveBytes) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t value;
        int32_t consumed;
    };
    const Case cases[] = {
        {{0x00, 0xAA}, 0, 1},
        {{0x7F, 0xAA}, 0x7F, 1},
        {{0x80, 0x01, 0xAA}, 0x80, 2},
        {{0xFF, 0x7F}, 0x3FFF, 2},
        {{0x81, 0x80, 0x01}, 0x4001, 3},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF, 4},
        {{0x80, 0x80, 0x80, 0x80, 0x01}, 0x10000000, 5},
        // The fifth byte is shifted whole and never continues.
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA}, 0xFFFFFFFF, 5},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 0, 5},
    };
    for (const Case& c : cases) {
        Block b(c.bytes);
        EXPECT_EQ(b.parser.getEncodedU32(), c.value) << c.consumed;
        EXPECT_EQ(b.parser.m_pos, c.consumed);
        EXPECT_FALSE(b.parser.m_outOfRange);
    }
}

TEST(SParserEncodings, EncodedU32CutShortReadsZerosAndSetsTheFlag) {
    Block b({0x85, 0x81});
    b.parser.m_tagEnd = 2;
    EXPECT_EQ(b.parser.getEncodedU32(), 0x05u | 0x01u << 7);
    EXPECT_EQ(b.parser.m_pos, 3);
    EXPECT_TRUE(b.parser.m_outOfRange);
}

// ---- Colours

TEST(SParserEncodings, ColoursWithAndWithoutAlpha) {
    const std::vector<uint8_t> bytes = {0x11, 0x22, 0x33, 0x44};
    {
        Block b(bytes);
        EXPECT_EQ(b.parser.getRGBA(false).all, 0xFF112233u);
        EXPECT_EQ(b.parser.m_pos, 3);
        Block c(bytes);
        EXPECT_EQ(c.parser.getRGBA(true).all, 0x44112233u);
        EXPECT_EQ(c.parser.m_pos, 4);
    }
    {
        // The packed form takes its alpha choice from the owner's flag.
        Block b(bytes);
        EXPECT_EQ(b.parser.getPackedColor(), 0xFF112233u);
        EXPECT_EQ(b.parser.m_pos, 3);
        Block c(bytes);
        c.parser.m_packedColorHasAlpha = true;
        EXPECT_EQ(c.parser.getPackedColor(), 0x44112233u);
        EXPECT_EQ(c.parser.m_pos, 4);
    }
    {
        uint16_t channels[4] = {9, 9, 9, 9};
        Block b(bytes);
        b.parser.getColor16(channels, false);
        EXPECT_EQ(std::vector<uint16_t>(channels, channels + 4), (std::vector<uint16_t>{0x33, 0x22, 0x11, 0xFF}));
        Block c(bytes);
        c.parser.getColor16(channels, true);
        EXPECT_EQ(std::vector<uint16_t>(channels, channels + 4), (std::vector<uint16_t>{0x33, 0x22, 0x11, 0x44}));
        EXPECT_FALSE(c.parser.m_outOfRange);
    }
}

// ---- Strings in place

TEST(SParserEncodings, StringPointerWithAnOpenAndAnExactLength) {
    const std::vector<uint8_t> text = {'a', 'b', 0, 'c'};
    for (int32_t length : {SharedDataRef::kUnboundedLength, 4}) {
        Block b(text, length);
        const char* s = b.parser.getStringPointer();
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, "ab");
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(s), b.parser.m_script->data);
        EXPECT_EQ(b.parser.m_pos, 3);
        EXPECT_FALSE(b.parser.m_outOfRange);
        // The rest holds no zero.
        EXPECT_EQ(b.parser.getStringPointer(), nullptr);
        if (length == SharedDataRef::kUnboundedLength) {
            // The walk stops at the bytes held and says so.
            EXPECT_TRUE(b.parser.m_outOfRange);
            EXPECT_EQ(b.parser.m_pos, 4);
        } else {
            // A known length bounds the search; the position stays.
            EXPECT_FALSE(b.parser.m_outOfRange);
            EXPECT_EQ(b.parser.m_pos, 3);
        }
    }
    // A known length shorter than the bytes held bounds the search too.
    Block shortLength({'a', 'b', 0}, 2);
    EXPECT_EQ(shortLength.parser.getStringPointer(), nullptr);
    // Outside the block.
    Block outside(text);
    outside.parser.m_pos = -2;
    EXPECT_EQ(outside.parser.getStringPointer(), nullptr);
    EXPECT_TRUE(outside.parser.m_outOfRange);
}

TEST(SParserEncodings, StringCopyIsAFreshCopyOrNull) {
    Block b({'x', 'y', 0, 'z'});
    char* copy = b.parser.getStringCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "xy");
    EXPECT_NE(reinterpret_cast<uint8_t*>(copy), b.parser.m_script->data);
    Krgc::systemFree(copy);
    EXPECT_EQ(b.parser.getStringCopy(), nullptr);
}

// ---- Every byte reader at every offset

TEST(SParserEncodings, ByteReadersStayInsideSmallBlocksAtEveryOffset) {
    // Each reader with the number of bytes it reads when whole.
    struct Reader {
        const char* name;
        int width;
        std::function<void(SParser&)> read;
    };
    const Reader readers[] = {
        {"getByte", 1, [](SParser& p) { p.getByte(); }},
        {"getWord", 2, [](SParser& p) { p.getWord(); }},
        {"getDWord", 4, [](SParser& p) { p.getDWord(); }},
        {"getRGBA", 3, [](SParser& p) { p.getRGBA(false); }},
        {"getRGBA alpha", 4, [](SParser& p) { p.getRGBA(true); }},
        {"getPackedColor", 3, [](SParser& p) { p.getPackedColor(); }},
        {"getColor16 alpha", 4,
         [](SParser& p) {
             uint16_t c[4];
             p.getColor16(c, true);
         }},
        // Continuation bits everywhere: five bytes whole (a byte read as zero
        // ends it early, see below).
        {"getEncodedU32", 5, [](SParser& p) { p.getEncodedU32(); }},
    };
    for (int size = 0; size <= 8; ++size) {
        const std::vector<uint8_t> bytes(size, 0xFF);
        for (const Reader& r : readers) {
            for (int offset = -1; offset <= size + 1; ++offset) {
                for (int32_t tagEnd : {size, size / 2}) {
                    Block b(bytes);
                    b.parser.m_pos = offset;
                    b.parser.m_tagEnd = tagEnd;
                    r.read(b.parser);
                    const bool whole = offset >= 0 && offset + r.width <= tagEnd;
                    EXPECT_EQ(b.parser.m_outOfRange, !whole)
                        << r.name << " size " << size << " offset " << offset << " tag end " << tagEnd;
                    int consumed = r.width;
                    if (std::string(r.name) == "getEncodedU32") {
                        // Each in-range 0xFF continues; the first byte read as
                        // zero is the last.
                        int valid = 0;
                        while (offset >= 0 && offset + valid < tagEnd && valid < r.width) {
                            ++valid;
                        }
                        consumed = std::min(r.width, valid + 1);
                    }
                    EXPECT_EQ(b.parser.m_pos, offset + consumed) << r.name << " offset " << offset;
                }
            }
        }
    }
}

}  // namespace
