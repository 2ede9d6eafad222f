// Screen video, versions 1 and 2: frames from the tests' own encoder decoded
// into a video node's bitmap and compared pixel for pixel with the picture
// that was encoded; the grid's geometry, inter frames, every version 2 block
// form, and hostile frames (bands past their block, truncations, zlib bombs,
// a megabyte frame, seeded mutations) under a CPU bound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "media/streams/video/VideoDecompressorFactory.h"
#include "media/streams/video/ZLibVideoDecompressor.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/swf/SCharacter.h"
#include "render/software/BitmapKinds.h"
#include "tests/media/streams/video/ScreenVideoEncoder.h"
#include "tests/media/streams/video/VideoTest.h"
#include "tests/support/timing/ThreadCpuTime.h"

using namespace videotest;
using testsupport::kSanitizerSlowdown;
using testsupport::threadCpuSeconds;

namespace {

// Decodes screen video frames, made by the test encoder or written out by hand, through
// ZLibVideoDecompressor and compares the node's bitmap with the source picture. The fixture makes
// decoders, holds one reference to each until TearDown, hands frames to decompressBuffer and reads
// pixels back. A decoder carries its blocks from frame to frame, so tests of inter frames, bands
// and primed blocks first decode a full frame and then go on with the same decoder and node.
// Several refusal tests also check that the earlier picture is still shown, and costly inputs are
// timed in thread CPU seconds.
class ScreenVideo : public VideoTest {
protected:
    // A decoder bound to a new node; the node's count is held here (the test
    // player only records the counts nodes take).
    ZLibVideoDecompressor* decoder(SObject* node)
    {
        auto* made = new ZLibVideoDecompressor(&services, nullptr);
        made->addRef();
        held.push_back(made);
        // Tests that look only at geometry or acceptance pass no node and get a decoder without a
        // bitmap.
        if (node)
            node->setVideoDecompressor(made);
        return made;
    }
    void TearDown() override
    {
        // The decoders were built with a pointer to services, so they are released before the base
        // class tears down.
        for (VideoDecompressor* d : held)
            d->release();
        held.clear();
        VideoTest::TearDown();
    }
    bool decode(ZLibVideoDecompressor* d, SObject* node, const Bytes& frame)
    {
        return d->decompressBuffer(node, frame.data(), int32_t(frame.size()));
    }
    // Every pixel of the node's bitmap against the picture (opaque).
    void expectPicture(SObject* node, const Picture& picture)
    {
        SBitmapCore* bitmap = bitmapOf(node);
        // Kind and size are checked first because the loop takes its coordinates from the picture,
        // not from the bitmap. A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(bitmap->kind, kArgb32);
        ASSERT_EQ(bitmap->m_width, picture.width);
        ASSERT_EQ(bitmap->m_height, picture.height);
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x)
                ASSERT_EQ(pixelAt(node, x, y), 0xFF000000u | picture.at(x, y)) << "at " << x << "," << y;
    }

    std::vector<VideoDecompressor*> held;
};

// A picture whose colours survive palette coding: default palette entries
// and colours whose channels are multiples of 8 (exact in 15 bits).
Picture paletteSafePicture(int32_t width, int32_t height, uint32_t seed)
{
    // Default palette entries such as 0x333333 come back exactly only as an index, because a
    // 15-bit code would turn them into 0x303030. The other pixels lose their low three bits here,
    // as in 0x12345F becoming 0x103058, so that dropping those bits in the encoder changes
    // nothing.
    Picture picture = noisePicture(width, height, seed);
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] = i % 3 == 0 ? defaultPaletteColour(int32_t(picture.rgb[i] % 6)) : picture.rgb[i] & 0xF8F8F8;
    return picture;
}

}  // namespace

TEST_F(ScreenVideo, GridGeometry)
{
    ZLibVideoDecompressor* d = decoder(nullptr);
    // 100 is three blocks of 32 and a rest of 4, so both directions need four blocks and the last
    // one is 4 pixels wide or high.
    ASSERT_TRUE(d->setGeometry(100, 100, 32, 32));
    EXPECT_EQ(d->columns, 4);
    EXPECT_EQ(d->rows, 4);
    for (int32_t row = 0; row < 4; ++row) {
        for (int32_t column = 0; column < 4; ++column) {
            const ScreenBlock* block = d->blocks[row * 4 + column];
            EXPECT_EQ(block->width, column == 3 ? 4 : 32);
            EXPECT_EQ(block->height, row == 3 ? 4 : 32);
            // The image is packed at 3 bytes a pixel with no padding between rows, hence the
            // stride of 300. Block row 1, column 2 starts at 3 * (64 + 3200) = 9792.
            EXPECT_EQ(block->imageOffset, 3 * (32 * column + row * 32 * 100));
            EXPECT_EQ(block->imageStride, 300);
        }
    }
    EXPECT_EQ(d->scratchSize, BlockedCodec::blockBufferSize(32, 32, 1024));
    // 1024 * 312 / 100 is 3194 in whole numbers; adding 64 gives 3258, and rounding down to a
    // multiple of 16 gives 3248. The raw pixels need 3072 bytes.
    EXPECT_EQ(d->scratchSize, ((32 * 32 * 312) / 100 + 64) & ~15) << "a little over 3 bytes a pixel";
    ScreenBlock* kept = d->blocks[0];
    ASSERT_TRUE(d->setGeometry(100, 100, 32, 32));
    EXPECT_EQ(d->blocks[0], kept) << "the same sizes keep the grid";

    // 64 x 48 in 32 x 32 blocks: two columns, two rows, the top one 16 high.
    SObject* node = videoNode();
    ZLibVideoDecompressor* e = decoder(node);
    // 0x13 is a key frame of codec 3. In each 16-bit side the top four bits hold the block side as
    // (n + 1) * 16 and the low twelve the picture side, so 0x1040 is 32 and 64, and 0x1030 is 32
    // and 48. The eight zeros are four block sizes of 0.
    const Bytes frame = {0x13, 0x10, 0x40, 0x10, 0x30, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(e->isKeyFrame(node, frame.data(), int32_t(frame.size())));
    ASSERT_TRUE(decode(e, node, frame));
    EXPECT_EQ(e->columns, 2);
    EXPECT_EQ(e->rows, 2);
    // Rows are counted from the bottom, so index 2, which is row 1 and column 0, lies in the top
    // row, and 48 - 32 leaves it 16 high.
    EXPECT_EQ(e->blocks[2]->height, 16);
    EXPECT_EQ(e->presentedFrames, 1);
    EXPECT_EQ(pixelAt(node, 63, 47), 0xFF000000u) << "blocks without pixels are opaque black";
}

TEST_F(ScreenVideo, Version1FramesOfManyGeometries)
{
    // Block sides are multiples of 16 up to 256, as the frame header can hold nothing else. Most
    // rows leave partial blocks at the right or top edge: 17 x 5 in 16 x 16 ends in a column one
    // pixel wide, 255 in blocks of 48 leaves 15, and 300 in blocks of 16 leaves 12. In 1 x 1 the
    // single block is far larger than the picture.
    const Grid kGrids[] = {{64, 48, 32, 32}, {100, 100, 32, 32}, {17, 5, 16, 16},  {320, 240, 64, 64},
                           {1, 1, 256, 256}, {255, 37, 48, 80},  {40, 300, 256, 16}};
    uint32_t seed = 1;
    for (const Grid& grid : kGrids) {
        SCOPED_TRACE(testing::Message() << grid.width << "x" << grid.height << " in " << grid.blockWidth << "x"
                                        << grid.blockHeight);
        SObject* node = videoNode();
        ZLibVideoDecompressor* d = decoder(node);
        const Picture picture = noisePicture(grid.width, grid.height, seed++);
        ASSERT_TRUE(decode(d, node, encodeVersion1(picture, grid)));
        expectPicture(node, picture);
    }
}

TEST_F(ScreenVideo, InterFramesKeepUnchangedBlocks)
{
    const Grid grid {70, 50, 32, 16};
    SObject* node = videoNode();
    ZLibVideoDecompressor* d = decoder(node);
    const Picture first = noisePicture(70, 50, 7);
    ASSERT_TRUE(decode(d, node, encodeVersion1(first, grid)));
    // Only the blocks of the odd columns change.
    const Picture second = noisePicture(70, 50, 8);
    // A width of 70 gives columns of 32, 32 and 6, so the only odd column is the middle one, x 32
    // to 63. The others are sent with size 0, and the mixed picture below is put together by the
    // same rule.
    auto changed = [](int32_t, int32_t column) { return column % 2 == 1; };
    const Bytes inter = encodeVersion1(second, grid, false, changed);
    EXPECT_FALSE(d->isKeyFrame(node, inter.data(), int32_t(inter.size())));
    ASSERT_TRUE(decode(d, node, inter));
    Picture mixed = first;
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 70; ++x)
            if ((x / 32) % 2 == 1)
                mixed.at(x, y) = second.at(x, y);
    expectPicture(node, mixed);
    // A frame of unchanged blocks only leaves the picture and still counts.
    ASSERT_TRUE(decode(d, node, encodeVersion1(second, grid, false, [](int32_t, int32_t) { return false; })));
    expectPicture(node, mixed);
    EXPECT_EQ(d->presentedFrames, 3);
}

TEST_F(ScreenVideo, TheFirstBlockIsTheBottomLeftCorner)
{
    const Grid grid {48, 40, 16, 16};
    SObject* node = videoNode();
    ZLibVideoDecompressor* d = decoder(node);
    const Picture picture(48, 40, 0x123456);
    ASSERT_TRUE(decode(d, node, encodeVersion1(picture, grid, true, [](int32_t row, int32_t column) {
        return row == 0 && column == 0;
    })));
    // Block row 0 covers bitmap rows 24 to 39, as 40 - 16 = 24. The first two samples are opposite
    // corners of the block that was sent; the next two lie one pixel to its right and one pixel
    // above it, and the last is the picture's top left corner, where a decoder that counted rows
    // from the top would have put the block.
    EXPECT_EQ(pixelAt(node, 0, 39), 0xFF123456u);
    EXPECT_EQ(pixelAt(node, 15, 24), 0xFF123456u);
    EXPECT_EQ(pixelAt(node, 16, 39), 0xFF000000u);
    EXPECT_EQ(pixelAt(node, 0, 23), 0xFF000000u);
    EXPECT_EQ(pixelAt(node, 0, 0), 0xFF000000u);
}

TEST_F(ScreenVideo, MessagesAndDeferredDrawing)
{
    const Grid grid {20, 20, 16, 16};
    const Picture picture = noisePicture(20, 20, 3);
    const Bytes frame = encodeVersion1(picture, grid);
    WKMessage* message = WKMessage::create(uint32_t(frame.size()));
    std::memcpy(message->data(), frame.data(), frame.size());
    message->setDataSize(uint32_t(frame.size()));
    SObject* node = videoNode();
    ZLibVideoDecompressor* d = decoder(node);
    // The same message is decoded twice and only the last argument differs: true puts off the
    // drawing, false draws. Both calls count as presented frames.
    ASSERT_TRUE(d->decompressMessage(node, message, true, true));
    EXPECT_EQ(bitmapOf(node)->kind, kArgb32) << "screen video never makes a direct bitmap";
    // The expected 0 has no alpha, unlike the opaque black of blocks without pixels, so the check
    // tells an undrawn bitmap from a drawn but empty frame.
    EXPECT_EQ(pixelAt(node, 0, 0), 0u) << "a deferred frame is sized, not drawn";
    ASSERT_TRUE(d->decompressMessage(node, message, true, false));
    expectPicture(node, picture);
    EXPECT_EQ(d->presentedFrames, 2);
    deleteMessage(message);
}

TEST_F(ScreenVideo, Version2BlockForms)
{
    const Grid grid {80, 40, 32, 16};
    // 128 colours is the most that one-byte codes can index, since a set top bit marks a 15-bit
    // colour. The largest entry, 127 * 0x020406 = 0xFFFEFA, still fits in 24 bits. Many entries
    // are not multiples of 8 in every channel, so they come back exactly only through their index.
    std::vector<uint32_t> ownPalette;
    for (uint32_t i = 0; i < 128; ++i)
        ownPalette.push_back(i * 0x020406u);
    const struct {
        const char* name;
        Version2Block::Form form;
        bool ownPalette;
    } kRows[] = {
        {"plain 24-bit blocks", Version2Block::kPlain, false},
        {"palette codes, default palette", Version2Block::kPalette, false},
        {"palette codes, the frame's palette", Version2Block::kPalette, true},
        {"primed with the previous block", Version2Block::kPrimed, false},
    };
    uint32_t seed = 20;
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        SObject* node = videoNode();
        ZLibVideoDecompressor* d = decoder(node);
        Picture first = paletteSafePicture(80, 40, seed++);
        // The empty frame description makes every block plain. This gives the decoder the
        // reference that the primed row needs, and the encoder is handed the same picture as
        // previous below.
        ASSERT_TRUE(decode(d, node, encodeVersion2(first, nullptr, grid, {})));
        expectPicture(node, first);
        Picture second = paletteSafePicture(80, 40, seed++);
        // With its own palette the frame can no longer index the default colours, so those left in
        // the picture must be cut to multiples of 8 as well: 0x333333 becomes 0x303030.
        if (row.ownPalette) {
            // The frame's own colours, and 15-bit colours between them.
            for (size_t i = 0; i < second.rgb.size(); ++i)
                second.rgb[i] = i % 5 == 0 ? ownPalette[i % 128] : second.rgb[i] & 0xF8F8F8;
        }
        Version2Frame frame;
        if (row.ownPalette)
            frame.palette = ownPalette;
        frame.blockForm = [&](int32_t, int32_t) { return Version2Block {row.form}; };
        ASSERT_TRUE(decode(d, node, encodeVersion2(second, &first, grid, frame)));
        expectPicture(node, second);
        if (row.ownPalette) {
            EXPECT_EQ(d->palette[127], ownPalette[127]) << "the frame's palette replaces the default";
        }
    }
}

TEST_F(ScreenVideo, BandsReplaceRowsOfTheReference)
{
    const Grid grid {64, 64, 64, 64};
    SObject* node = videoNode();
    ZLibVideoDecompressor* d = decoder(node);
    const Picture first = noisePicture(64, 64, 41);
    ASSERT_TRUE(decode(d, node, encodeVersion2(first, nullptr, grid, {})));
    // Rows 10 to 19 of the block (from its bottom) change.
    Picture second = first;
    const Picture other = noisePicture(64, 64, 42);
    // Block rows count upwards and picture rows downwards, so block rows 10 to 19 are picture rows
    // 53 down to 44.
    for (int32_t blockRow = 10; blockRow < 20; ++blockRow)
        for (int32_t x = 0; x < 64; ++x)
            second.at(x, 63 - blockRow) = other.at(x, 63 - blockRow);
    Version2Frame band;
    band.blockForm = [](int32_t, int32_t) { return Version2Block {Version2Block::kBand, 10, 10}; };
    // Only the ten band rows are coded, 3 * 64 * 10 = 1920 bytes before compression. The rows
    // around them must come from the decoder's reference.
    ASSERT_TRUE(decode(d, node, encodeVersion2(second, &first, grid, band)));
    expectPicture(node, second);
    // A band of height 0 with no coded data restores the block from its
    // reference (the last plain block: the first picture).
    Version2Frame restore;
    restore.blockForm = [](int32_t, int32_t) { return Version2Block {Version2Block::kBand, 0, 0}; };
    // Passing second has no effect, because a band without rows carries no pixels. That first
    // comes back shows that the banded frame did not replace the reference.
    ASSERT_TRUE(decode(d, node, encodeVersion2(second, &first, grid, restore)));
    expectPicture(node, first);
}

// A band that ends past its block fails the block and so the frame; the
// picture shown before stays.
TEST_F(ScreenVideo, BandsPastTheBlockAreRefused)
{
    // A band fits when start + height is at most 64: 60 + 4 is accepted and 60 + 5 is not. The
    // rows with 255 need a sum wider than the coded byte, as 255 + 1 would wrap to 0 in 8 bits and
    // seem to fit.
    const struct {
        int32_t start, height;
        bool accepted;
    } kRows[] = {{60, 4, true}, {0, 64, true}, {63, 1, true}, {60, 5, false}, {64, 1, false},
                 {60, 10, false}, {1, 64, false}, {255, 255, false}, {255, 1, false}};
    for (const auto& row : kRows) {
        SCOPED_TRACE(testing::Message() << "band from " << row.start << " of " << row.height);
        const Grid grid {64, 64, 64, 64};
        SObject* node = videoNode();
        ZLibVideoDecompressor* d = decoder(node);
        const Picture first = noisePicture(64, 64, 50);
        ASSERT_TRUE(decode(d, node, encodeVersion2(first, nullptr, grid, {})));
        // The band's rows, as many as the frame claims (a short stream when
        // the band leaves the block).
        const int32_t codedRows = std::max(0, std::min(row.height, 64 - std::min(row.start, 64)));
        // A band from 60 of 10 rows gets the 4 rows that fit, 768 bytes. A band that starts at 64
        // or later has none, and one row is coded so that the stream still holds data.
        Bytes rows(size_t(3 * 64 * std::max(codedRows, 1)), 0xEE);
        // Flag 0x04 announces a band, and the next two bytes are its first row and its height.
        const Bytes frame =
            oneBlockFrame(grid, false, 6, {0x04, uint8_t(row.start), uint8_t(row.height)}, zlibCompress(rows));
        EXPECT_EQ(decode(d, node, frame), row.accepted);
        if (!row.accepted) {
            expectPicture(node, first);
            EXPECT_EQ(d->presentedFrames, 1);
        }
    }
}

TEST_F(ScreenVideo, PaletteCodesAndTheSecondSetOfBlocks)
{
    // Codes 0x80 0x00 (black), 0xFF 0xFF (0xF8F8F8) and index 5 of the
    // default palette (white) in a 3 x 1 picture.
    const Grid grid {3, 1, 16, 16};
    SObject* node = videoNode();
    ZLibVideoDecompressor* d = decoder(node);
    // A byte with its top bit set begins a two-byte colour of five bits a channel, and any other
    // byte is a palette index, so these five bytes are three pixels. 0xFF 0xFF holds 31 in each
    // channel, and 31 * 8 is 0xF8.
    const Bytes codes = {0x80, 0x00, 0xFF, 0xFF, 0x05};
    ASSERT_TRUE(decode(d, node, oneBlockFrame(grid, true, 6, {2 << 3}, zlibCompress(codes))));
    EXPECT_EQ(pixelAt(node, 0, 0), 0xFF000000u);
    EXPECT_EQ(pixelAt(node, 1, 0), 0xFFF8F8F8u);
    EXPECT_EQ(pixelAt(node, 2, 0), 0xFFFFFFFFu);

    // Frame flag bit 1: a second set of blocks follows and updates the
    // blocks it carries.
    const Grid wide {32, 16, 16, 16};
    SObject* other = videoNode();
    ZLibVideoDecompressor* e = decoder(other);
    const Picture picture = noisePicture(32, 16, 60);
    const Picture later = noisePicture(32, 16, 61);
    Bytes twoSets = encodeVersion2(picture, nullptr, wide, {});
    // Byte 5 holds the frame flags of version 2: it follows one byte of frame type and codec and
    // two 16-bit side fields.
    twoSets[5] |= 0x02;
    Version2Frame secondSet;
    secondSet.blockForm = [](int32_t, int32_t column) {
        return Version2Block {column == 0 ? Version2Block::kUnchanged : Version2Block::kPlain};
    };
    const Bytes second = encodeVersion2(later, nullptr, wide, secondSet);
    // Skips the second frame's five header bytes and its flags. It was encoded without a palette,
    // so what remains is just the block sizes and their data.
    twoSets.insert(twoSets.end(), second.begin() + 6, second.end());
    ASSERT_TRUE(decode(e, other, twoSets));
    // The second set leaves column 0 unchanged, so x 0 to 15 keeps the pixels of the first set and
    // the rest shows the later picture.
    Picture expected = later;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            expected.at(x, y) = picture.at(x, y);
    expectPicture(other, expected);
}

TEST_F(ScreenVideo, ShortAndEmptyFramesAreRefused)
{
    SObject* node = videoNode();
    ZLibVideoDecompressor* d = decoder(node);
    const Picture picture = noisePicture(30, 20, 70);
    ASSERT_TRUE(decode(d, node, encodeVersion1(picture, {30, 20, 16, 16})));
    // A frame needs its five header bytes and at least one 16-bit block size, so six bytes end
    // inside that size. In the zero height row the 0xF0 is only the block side, 256, while the
    // twelve bits of height are 0. The primed row has flag 0x01, but the one frame decoded before
    // it was version 1 with another geometry.
    const struct {
        const char* name;
        Bytes frame;
    } kRows[] = {
        {"six bytes", {0x13, 0x00, 0x10, 0x00, 0x10, 0x00}},
        {"frame type 0", {0x03, 0x00, 0x10, 0x00, 0x10, 0x00, 0x00}},
        {"zero width", {0x13, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00}},
        {"zero height", {0x13, 0x00, 0x10, 0xF0, 0x00, 0x00, 0x00}},
        {"block size past the end", {0x13, 0x00, 0x10, 0x00, 0x10, 0xFF, 0xFF, 0x00}},
        {"version 1 block that does not inflate", {0x13, 0x00, 0x10, 0x00, 0x10, 0x00, 0x02, 0x12, 0x34}},
        {"version 2 primed block without a reference", {0x16, 0x00, 0x10, 0x00, 0x10, 0x00, 0x00, 0x02, 0x01, 0x00}},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(decode(d, node, row.frame));
        // Most of these headers describe 16 x 16 pixels and the picture shown is 30 x 20, so this
        // also proves that a refused frame does not resize the bitmap.
        expectPicture(node, picture);
    }
    EXPECT_EQ(d->presentedFrames, 1);
    EXPECT_FALSE(d->decompressBuffer(node, nullptr, 0));
}

TEST_F(ScreenVideo, EmbeddedVideoGetsItsDecoderByCodec)
{
    for (const int32_t codec : {2, 3, 4, 5, 6, 0}) {
        SCOPED_TRACE(codec);
        SObject* node = videoNode();
        SCharacter character(nullptr, 1, SCharacter::kVideo, 0);
        character.u.video.codec = uint8_t(codec);
        node->character = &character;
        createEmbeddedVideoDecompressor(node, &services);
        VideoDecompressor* made = node->ext().videoDecompressor;
        // Codec 6 is not a codec of embedded video; 2 is Sorenson's, 4 and 5 VP6's.
        EXPECT_EQ(made != nullptr, codec >= 2 && codec <= 5);
        if (made) {
            // Codecs 4 and 5 are told apart by the argument: codec 5 is asked with 1, the others
            // with 0.
            EXPECT_EQ(made->codecId(codec == 5 ? 1 : 0), codec);
            EXPECT_EQ(made->owner, nullptr);
            EXPECT_EQ(display->decompressorCounts[made], 1);
            // The test player only records counts, so taking the decoder off the node does not
            // destroy it. It is detached first, so that the node never points to a deleted
            // decoder.
            node->setVideoDecompressor(nullptr);
            delete made;
        }
        // The character lives on the stack of this iteration, so the node must let go of it before
        // the scope ends.
        node->character = nullptr;
    }
}

// ---- Hostile frames

TEST_F(ScreenVideo, EveryTruncationIsRefusedQuickly)
{
    // Gives four columns, the last 2 pixels wide, and two rows, the upper 8 high, so the forms
    // chosen below also fall on partial blocks.
    const Grid grid {50, 40, 16, 32};
    const Picture first = paletteSafePicture(50, 40, 80);
    const Picture second = paletteSafePicture(50, 40, 81);
    Version2Frame mixed;
    // The palette holds one colour 128 times. Colours missing from it are sent in 15 bits and may
    // lose precision, which does not matter here because only acceptance is checked.
    mixed.palette.assign(128, 0x336699);
    mixed.blockForm = [](int32_t row, int32_t column) {
        const Version2Block::Form forms[] = {Version2Block::kPlain, Version2Block::kPalette, Version2Block::kPrimed,
                                             Version2Block::kUnchanged};
        return Version2Block {forms[(row + column) % 4]};
    };
    const struct {
        const char* name;
        Bytes frame;
    } kRows[] = {
        {"version 1", encodeVersion1(second, grid)},
        {"version 2", encodeVersion2(second, &first, grid, mixed)},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        SObject* node = videoNode();
        ZLibVideoDecompressor* d = decoder(node);
        // Supplies the reference for the primed blocks. Without it a cut frame could be refused
        // for the missing reference and not for its length.
        ASSERT_TRUE(decode(d, node, encodeVersion2(first, nullptr, grid, {})));
        const double start = threadCpuSeconds();
        // Runs from the empty frame to one that lacks a single byte. Even that last cut must fail,
        // because the final block's size then reaches past the end.
        for (size_t length = 0; length < row.frame.size(); ++length) {
            const Bytes cut(row.frame.begin(), row.frame.begin() + std::ptrdiff_t(length));
            ASSERT_FALSE(d->decompressBuffer(node, cut.data(), int32_t(cut.size()))) << "cut at " << length;
        }
        EXPECT_LT(threadCpuSeconds() - start, 1.0 * kSanitizerSlowdown);
        // The whole frame still decodes after all the refusals, so none of them spoiled the blocks
        // or references it builds on.
        EXPECT_TRUE(decode(d, node, row.frame));
    }
}

TEST_F(ScreenVideo, ZlibBombsAreRefusedWithinTheirBuffer)
{
    // As much zero output as one block's 16-bit size can carry: a stream
    // that would inflate to about 64 MB, in a 64 x 48 frame of one block.
    z_stream stream {};
    ASSERT_EQ(deflateInit(&stream, 9), Z_OK);
    const Bytes zeros(1 << 20, 0);
    Bytes bomb(70000);
    stream.next_out = bomb.data();
    stream.avail_out = uInt(bomb.size());
    // The same 1 MiB of zeros is fed 64 times, and only the last round finishes the stream, which
    // is where Z_STREAM_END is expected.
    for (int i = 0; i < 64; ++i) {
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = uInt(zeros.size());
        ASSERT_EQ(deflate(&stream, i == 63 ? Z_FINISH : Z_NO_FLUSH), i == 63 ? Z_STREAM_END : Z_OK);
    }
    bomb.resize(bomb.size() - stream.avail_out);
    deflateEnd(&stream);
    // The size field of a block is 16 bits wide and also counts the flags byte that the version 2
    // rows put in front, hence one less than 0xFFFF.
    ASSERT_LE(bomb.size(), 0xFFFFu - 1);
    const Grid grid {64, 48, 64, 48};
    const struct {
        const char* name;
        int32_t codec;
        Bytes blockPrefix;
    } kRows[] = {
        {"version 1 block", 3, {}},
        {"version 2 plain block", 6, {0x00}},
        {"version 2 palette block", 6, {2 << 3}},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        SObject* node = videoNode();
        ZLibVideoDecompressor* d = decoder(node);
        // The block holds 64 * 48 * 3 = 9216 bytes of pixels, while the stream unpacks to 64 MiB.
        // Staying under the time limit below means giving up soon after the block is full, not
        // inflating to the end.
        const Bytes frame = oneBlockFrame(grid, true, row.codec, row.blockPrefix, bomb);
        const double start = threadCpuSeconds();
        EXPECT_FALSE(decode(d, node, frame));
        EXPECT_LT(threadCpuSeconds() - start, 0.1 * kSanitizerSlowdown);
    }
}

TEST_F(ScreenVideo, AMegabyteFrameOf4096Blocks)
{
    // 1024 x 1024 in 16 x 16 blocks, every block stored uncompressed.
    const Grid grid {1024, 1024, 16, 16};
    Picture picture = noisePicture(1024, 1024, 90);
    Bytes frame = frameHeader(grid, true, 3);
    for (int32_t row = 0; row < grid.rows(); ++row) {
        for (int32_t column = 0; column < grid.columns(); ++column) {
            // Level 0 stores the 768 pixel bytes of a block without packing them. Over 4096 blocks
            // that is 3,145,728 bytes before the zlib and size overhead, well past the megabyte
            // asserted below.
            const Bytes data = zlibCompress(blockPixels(picture, grid, row, column), 0);
            put16(frame, int32_t(data.size()));
            frame.insert(frame.end(), data.begin(), data.end());
        }
    }
    ASSERT_EQ(grid.columns() * grid.rows(), 4096);
    ASSERT_GE(frame.size(), size_t(1) << 20);
    SObject* node = videoNode();
    ZLibVideoDecompressor* d = decoder(node);
    const double start = threadCpuSeconds();
    ASSERT_TRUE(decode(d, node, frame));
    EXPECT_LT(threadCpuSeconds() - start, 1.0 * kSanitizerSlowdown);
    expectPicture(node, picture);
}

TEST_F(ScreenVideo, MaximalGeometryAndLargestBlocks)
{
    // 4095 x 4095 in 16 x 16 blocks: 65,536 unchanged blocks.
    const Grid small {4095, 4095, 16, 16};
    Bytes frame = frameHeader(small, true, 6);
    frame.push_back(0);
    // 4095 is the largest side that twelve bits hold, and it needs 256 blocks of 16 each way.
    // Every block is a zero 16-bit size, 131,072 bytes in all.
    frame.resize(frame.size() + size_t(small.columns()) * small.rows() * 2, 0);
    ZLibVideoDecompressor* d = decoder(nullptr);
    double start = threadCpuSeconds();
    EXPECT_TRUE(decode(d, nullptr, frame));
    EXPECT_EQ(d->columns * d->rows, 65536);
    // One 256 x 256 block with 65,535 bytes of data that is no zlib stream.
    const Grid large {256, 256, 256, 256};
    Bytes big = frameHeader(large, true, 3);
    // The largest size the field can state, on the largest block. The same decoder must go from
    // 65,536 blocks down to a single one for this frame.
    put16(big, 0xFFFF);
    Bytes noise(0xFFFF);
    std::mt19937 random(5);
    for (uint8_t& byte : noise)
        byte = uint8_t(random());
    big.insert(big.end(), noise.begin(), noise.end());
    EXPECT_FALSE(decode(d, nullptr, big));
    // The clock was started before the first frame, so the limit covers both decodes together.
    EXPECT_LT(threadCpuSeconds() - start, 1.0 * kSanitizerSlowdown);
}

TEST_F(ScreenVideo, SeededMutationsEndAcceptedOrRefused)
{
    int32_t iterations = 400;
    // A longer run can be asked for through the environment. Text that is not a number reads as 0
    // and is raised to one iteration.
    if (const char* asked = std::getenv("ZINTH_VIDEO_FUZZ_ITERATIONS"))
        iterations = std::max(1, std::atoi(asked));
    // The fixed seed gives the same frames in every run, so an iteration number in a failure
    // message can be reproduced, given that each draw depends on the ones before it.
    std::mt19937 random(20261220);
    const Grid grid {72, 40, 32, 16};
    const Picture first = paletteSafePicture(72, 40, 100);
    const Picture second = paletteSafePicture(72, 40, 101);
    Version2Frame mixed;
    mixed.palette.assign(128, 0x102030);
    // On this grid of three columns and three rows the formula reaches all five forms. The band
    // covers rows 2 to 6, which fits even the top blocks, only 8 rows high, so the seed itself is
    // valid.
    mixed.blockForm = [](int32_t row, int32_t column) {
        const Version2Block forms[] = {{Version2Block::kPlain}, {Version2Block::kPalette}, {Version2Block::kPrimed},
                                       {Version2Block::kBand, 2, 5}, {Version2Block::kUnchanged}};
        return forms[(row * 3 + column) % 5];
    };
    const std::vector<Bytes> seeds = {encodeVersion1(second, grid), encodeVersion2(first, nullptr, grid, {}),
                                      encodeVersion2(second, &first, grid, mixed)};
    SObject* node = videoNode();
    ZLibVideoDecompressor* d = decoder(node);
    double worst = 0;
    for (int32_t i = 0; i < iterations; ++i) {
        Bytes frame;
        // Every fourth frame is generated and the other three are edited copies of a seed.
        if (i % 4 == 3) {
            // A generated frame: any geometry (zero and maximal sides
            // included), block sizes up to 65,535, palettes of any size,
            // bands anywhere.
            const int32_t width = int32_t(random() % 5) == 0 ? 0 : int32_t(random() % 4096);
            const int32_t height = int32_t(random() % 5) == 0 ? 4095 : int32_t(random() % 300);
            frame.push_back(uint8_t(0x10 | (random() % 2 ? 3 : 6)));
            put16(frame, int32_t(random() % 16) << 12 | width);
            put16(frame, int32_t(random() % 16) << 12 | height);
            // In version 2 these are the frame flags, where bit 0 announces a palette and bit 1 a
            // second set of blocks. In version 1 the byte is simply the start of the first block
            // size.
            frame.push_back(uint8_t(random() % 4));
            const int32_t pieces = int32_t(random() % 12);
            for (int32_t p = 0; p < pieces; ++p) {
                // A third of the pieces claim 0xFFFF bytes. At most 11 pieces of under 702 bytes
                // are written, so such a claim always runs past the end of the frame.
                const int32_t size = random() % 3 == 0 ? 0xFFFF : int32_t(random() % 600);
                put16(frame, size);
                const int32_t present = std::min<int32_t>(size, int32_t(random() % 700));
                // These three bytes are written even when the piece claims fewer, and then the
                // following pieces are read at a shifted position.
                frame.push_back(uint8_t(random() % 256));  // block flags
                frame.push_back(uint8_t(random() % 256));  // band start
                frame.push_back(uint8_t(random() % 256));  // band height
                for (int32_t b = 3; b < present; ++b)
                    frame.push_back(uint8_t(random()));
            }
        } else {
            frame = seeds[size_t(i) % seeds.size()];
            const int32_t edits = 1 + int32_t(random() % 8);
            for (int32_t e = 0; e < edits; ++e) {
                const size_t at = random() % frame.size();
                switch (random() % 4) {
                case 0: frame[at] = uint8_t(random()); break;
                case 1: frame[at] ^= uint8_t(1u << (random() % 8)); break;
                // Keeps at least one byte, because the next edit takes a remainder by the frame's
                // size, which must not be 0.
                case 2: frame.resize(std::max<size_t>(at, 1)); break;
                default: frame.insert(frame.begin() + std::ptrdiff_t(at), uint8_t(random())); break;
                }
            }
        }
        const double start = threadCpuSeconds();
        // Odd iterations draw into the node and even ones decode without it. The generated frames
        // fall on odd numbers, so they all go to the node.
        const bool accepted = d->decompressBuffer(i % 2 ? node : nullptr, frame.data(), int32_t(frame.size()));
        worst = std::max(worst, threadCpuSeconds() - start);
        if (accepted) {
            // An accepted mutation may show any pixels; all that is required is that it left a
            // grid with blocks.
            EXPECT_GT(d->columns * d->rows, 0);
        }
        // The decoder still decodes a sound frame afterwards.
        if (i % 50 == 49) {
            // This seed is a version 2 key frame of plain blocks, so it needs no reference and
            // brings its own geometry, whatever the mutations before it left in the decoder.
            ASSERT_TRUE(decode(d, node, seeds[1])) << "after iteration " << i;
            expectPicture(node, first);
        }
    }
    // The limit applies to the slowest single frame, not to the sum, so it holds for any number of
    // iterations.
    EXPECT_LT(worst, 0.5 * kSanitizerSlowdown);
}
