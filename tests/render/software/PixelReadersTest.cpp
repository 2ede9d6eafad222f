// The one-pixel readers by kind, the bilinear sampler with its folded
// edges, and the area sampler; a bitmap whose pixels cannot be brought back
// reads as opaque black everywhere.
#include <cstring>

#include <gtest/gtest.h>

#include "BitmapTest.h"
#include "render/software/PixelReaders.h"
#include "render/software/RBitmapStepper.h"
#include "render/software/RColor.h"
#include "tests/support/swf/SwfBitmapTags.h"

namespace raster_test {
namespace {

class PixelReaders : public BitmapTest {
protected:
    // An indexed bitmap of one row of bytes, with a table of distinct entries.
    SBitmapCore* indexedRow(int32_t kind, int32_t width, std::initializer_list<uint8_t> bytes)
    {
        BitmapColorTable table {};
        table.count = 256;
        for (uint32_t i = 0; i < 256; ++i)
            table.colors[i] = 0xFF000000u | i;
        SBitmapCore* bitmap = emptyBitmap();
        EXPECT_TRUE(bitmap->allocatePixels(kind, width, 1, &table, false, false));
        std::memset(bitmap->pixels, 0, static_cast<size_t>(bitmap->bufferBytes()));
        std::copy(bytes.begin(), bytes.end(), bitmap->pixels);
        return bitmap;
    }

    static uint16_t indexRead(SBitmapCore* bitmap, int32_t x)
    {
        RPixel p {};
        bitmap->lockBits(false);
        bitmap->readPixel(x, 0, &p);
        bitmap->unlockBits();
        return p.b;  // the table entry's blue is its index
    }
};

TEST_F(PixelReaders, SubByteIndicesReadFromTheMostSignificantBits)
{
    SBitmapCore* one = indexedRow(kIndexed1, 9, {0x80, 0x80});
    EXPECT_EQ(1, indexRead(one, 0));
    EXPECT_EQ(0, indexRead(one, 1));
    EXPECT_EQ(1, indexRead(one, 8));
    SBitmapCore* two = indexedRow(kIndexed2, 4, {0x1B});  // 00 01 10 11
    EXPECT_EQ(0, indexRead(two, 0));
    EXPECT_EQ(1, indexRead(two, 1));
    EXPECT_EQ(2, indexRead(two, 2));
    EXPECT_EQ(3, indexRead(two, 3));
    SBitmapCore* four = indexedRow(kIndexed4, 2, {0xA5});
    EXPECT_EQ(0xA, indexRead(four, 0));
    EXPECT_EQ(0x5, indexRead(four, 1));
    EXPECT_EQ(0x5, indexRead(four, 7));  // clamped to the last column
    SBitmapCore* eight = indexedRow(kIndexed8, 3, {7, 200, 9});
    EXPECT_EQ(200, indexRead(eight, 1));
}

TEST_F(PixelReaders, PositionsAreClampedIntoTheBitmap)
{
    SBitmapCore* bitmap = emptyBitmap();
    BitmapColorTable table {};
    table.count = 256;
    for (uint32_t i = 0; i < 256; ++i)
        table.colors[i] = 0xFF000000u | i;
    ASSERT_TRUE(bitmap->allocatePixels(kIndexed8, 4, 5, &table, false, false));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 4; ++x)
            bitmap->pixels[y * bitmap->rowBytes + x] = static_cast<uint8_t>(y * 16 + x);
    RPixel p {};
    bitmap->lockBits(false);
    bitmap->readPixel(-5, 3, &p);
    EXPECT_EQ(3 * 16 + 0, p.b);
    bitmap->readPixel(9, -2, &p);
    EXPECT_EQ(0 * 16 + 3, p.b);
    bitmap->readPixel(2, 99, &p);
    EXPECT_EQ(4 * 16 + 2, p.b);
    bitmap->unlockBits();
}

TEST_F(PixelReaders, FifteenBitPixelsExpandThroughTheTable)
{
    SBitmapCore* bitmap = emptyBitmap();
    ASSERT_TRUE(bitmap->allocatePixels(kRgb555, 2, 1, nullptr, false, false));
    const uint16_t words[2] = {12 << 10 | 28 << 5 | 1, 0x7FFF};
    std::memcpy(bitmap->pixels, words, sizeof words);
    RPixel p {};
    bitmap->lockBits(false);
    bitmap->readPixel(0, 0, &p);
    EXPECT_EQ((RPixel{15, 223, 95, 255}), p);
    bitmap->readPixel(1, 0, &p);
    EXPECT_EQ((RPixel{255, 255, 255, 255}), p);
    bitmap->unlockBits();
}

TEST_F(PixelReaders, EmptyBitmapsReadOpaqueBlack)
{
    SBitmapCore* empty = emptyBitmap();
    RPixel p {1, 2, 3, 4};
    empty->readPixel(0, 0, &p);
    EXPECT_EQ(kOpaqueBlack, p);
    SBitmapCore* frame = emptyBitmap();
    ASSERT_TRUE(frame->allocatePixels(kVideoFrame, 2, 2, nullptr, false, false));
    frame->readPixel(1, 1, &p);
    EXPECT_EQ((RPixel{0, 0, 0, 0}), p);  // no decompressor
}

TEST_F(PixelReaders, HalfPixelBilinearWeightsEachNeighbourTwoEighths)
{
    SBitmapCore* bitmap = argbBitmap(2, 2,
                                     std::vector<uint32_t> {argb(255, 0, 0, 0), argb(255, 8, 0, 8),
                                                            argb(255, 16, 0, 16), argb(255, 32, 0, 32)});
    RPixel p {};
    bitmap->lockBits(false);
    bitmap->sampleBilinear(0x8000, 0x8000, &p);
    EXPECT_EQ((RPixel{14, 0, 14, 255}), p);  // (2 x (0 + 8 + 16 + 32)) >> 3
    // Whole pixels read their own value.
    bitmap->sampleBilinear(0x10000, 0x10000, &p);
    EXPECT_EQ((RPixel{32, 0, 32, 255}), p);
    // Beyond the left and top edges the weights fold onto column and row 0.
    bitmap->sampleBilinear(-0x38000, -0x8000, &p);
    EXPECT_EQ((RPixel{0, 0, 0, 255}), p);
    // Beyond the right edge onto the last column.
    bitmap->sampleBilinear(0x58000, 0, &p);
    EXPECT_EQ((RPixel{8, 0, 8, 255}), p);
    bitmap->unlockBits();

    SBitmapCore* column = argbBitmap(1, 2, std::vector<uint32_t> {argb(255, 0, 0, 40), argb(255, 0, 0, 80)});
    column->lockBits(false);
    column->sampleBilinear(0x8000, 0x8000, &p);
    EXPECT_EQ((RPixel{60, 0, 0, 255}), p);  // one pixel wide: the x + 1 weights fold back
    column->unlockBits();
}

TEST_F(PixelReaders, AreaSamplingWeightsTheColumnsUnderAShrink)
{
    // Red 10, 20, 200 (column 2 carries no weight), 40.
    SBitmapCore* bitmap = argbBitmap(4, 1,
                                     std::vector<uint32_t> {argb(255, 10, 0, 0), argb(255, 20, 0, 0),
                                                            argb(255, 200, 0, 0), argb(255, 40, 0, 0)});
    const RBitmapStepper halving {nullptr, bitmap, 0x20000, 0, 0, 0};
    RPixel p {};
    bitmap->lockBits(false);
    bitmap->sampleArea(0, 0, &p, halving);
    // Column weights 255, 256 and 0 under the first row's weight 255.
    const uint32_t w0 = (255 * 255) >> 8, w1 = (255 * 256) >> 8;
    const uint32_t reciprocal = 0x1000000u / (w0 + w1);
    EXPECT_EQ(((10 * w0 + 20 * w1) * uint64_t {reciprocal}) >> 24, p.r);
    EXPECT_EQ(((255 * (w0 + w1)) * uint64_t {reciprocal}) >> 24, p.a);

    // No shrink: the 8-bit bilinear step between columns 1 and 2.
    const RBitmapStepper identity {nullptr, bitmap, 0x10000, 0, 0, 0x10000};
    bitmap->sampleArea(0x18000, 0, &p, identity);
    EXPECT_EQ((20 * 128 + 200 * 128) >> 8, p.r);
    bitmap->unlockBits();
}

TEST_F(PixelReaders, AreaSamplingLeavesOutClearPixelsOfOpaqueFills)
{
    SBitmapCore* bitmap = argbBitmap(4, 1,
                                     std::vector<uint32_t> {0, argb(255, 100, 0, 0), argb(255, 100, 0, 0), 0});
    const RBitmapStepper shrink {nullptr, bitmap, 0x30000, 0, 0, 0};
    RPixel p {};
    bitmap->lockBits(false);
    bitmap->sampleArea(0x8000, 0, &p, shrink);
    // Only the two opaque columns count, weight 255 each: the reciprocal of
    // the total (510) truncates, so 255 comes out as 254 and 100 as 99.
    EXPECT_EQ((RPixel{0, 0, 99, 254}), p);

    RColor* blended = new RColor(nullptr, true);
    blended->blendMode = kColorNormalAlpha;
    const RBitmapStepper alphaFill {blended, bitmap, 0x30000, 0, 0, 0};
    bitmap->sampleArea(0x8000, 0, &p, alphaFill);
    EXPECT_LT(p.a, 255);  // clear pixels count for fills with alpha
    EXPECT_GT(p.a, 0);

    SBitmapCore* clear = argbBitmap(4, 1, std::vector<uint32_t>(4, 0));
    clear->lockBits(false);
    clear->sampleArea(0x8000, 0, &p, RBitmapStepper {blended, clear, 0x30000, 0, 0, 0});
    EXPECT_EQ((RPixel{0, 0, 0, 0}), p);
    clear->unlockBits();
    bitmap->unlockBits();
    delete blended;
}

TEST_F(PixelReaders, ABitmapThatCannotBeDecodedAgainReadsOpaqueBlack)
{
    swftest::DefineBitsLossless tag;
    tag.version = 2;
    tag.format = swftest::kRgb32;
    tag.width = 2;
    tag.height = 2;
    tag.pixels = {0xFF, 1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF, 10, 11, 12};
    SBitmapCore* bitmap = tagBitmap(swftest::defineBitsLossless(tag));
    decode(bitmap);
    ASSERT_EQ(argb(255, 10, 11, 12), wordAt(bitmap, 1, 1));
    EXPECT_EQ(1u, cache().totalCount[1]);
    EXPECT_GT(cache().purgeBytes(1), 0u);
    EXPECT_EQ(nullptr, bitmap->pixels);

    // The format byte (after the 6-byte long header and the id) turns invalid.
    bitmap->movieData->data[bitmap->bitsData + 6 + 2] = 0xFF;
    bitmap->lockBits(false);
    EXPECT_EQ(nullptr, bitmap->lockedPixels);
    RPixel p {};
    bitmap->readPixel(1, 1, &p);
    EXPECT_EQ(kOpaqueBlack, p);
    p = RPixel{};
    bitmap->sampleBilinear(0x8000, 0x8000, &p);
    EXPECT_EQ(kOpaqueBlack, p);
    p = RPixel{};
    bitmap->sampleArea(0, 0, &p, RBitmapStepper {nullptr, bitmap, 0x20000, 0, 0, 0x20000});
    EXPECT_EQ(kOpaqueBlack, p);
    bitmap->unlockBits();
}

}  // namespace
}  // namespace raster_test
