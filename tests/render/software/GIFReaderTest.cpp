// The GIF reader: signatures, the logical screen and its background, the
// graphic control extension's transparency, local tables, interlaced rows,
// only the first image, early ends, the LZW decoder over random images, and
// a screen too large for a bitmap.
#include <random>

#include <gtest/gtest.h>

#include "BitmapTest.h"
#include "render/software/GIFReader.h"
#include "tests/support/media/GifWriter.h"
#include "tests/support/media/MediaBytes.h"

namespace raster_test {
namespace {

using mediatest::GifFrame;
using mediatest::GifImage;
using mediatest::GifRgb;

std::vector<GifRgb> greys(size_t count)
{
    std::vector<GifRgb> colours;
    for (size_t i = 0; i < count; ++i)
        colours.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
    return colours;
}

GifImage oneFrame(uint16_t width, uint16_t height, std::vector<uint8_t> indices)
{
    GifImage image;
    image.screenWidth = width;
    image.screenHeight = height;
    image.globalColors = greys(16);
    GifFrame frame;
    frame.width = width;
    frame.height = height;
    frame.minCodeSize = 4;
    frame.indices = std::move(indices);
    image.frames.push_back(frame);
    return image;
}

class GifReading : public BitmapTest {
protected:
    bool read(const std::vector<uint8_t>& gif, SBitmapCore** out = nullptr)
    {
        SBitmapCore* bitmap = emptyBitmap();
        GIFReader reader(gif.data(), static_cast<int32_t>(gif.size()), bitmap);
        const bool ok = reader.readHeader() && reader.readImage();
        if (out)
            *out = bitmap;
        return ok;
    }

    // The indices of a decoded bitmap in row order.
    static std::vector<uint8_t> indices(SBitmapCore* bitmap)
    {
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < bitmap->height(); ++y)
            for (int32_t x = 0; x < bitmap->width(); ++x)
                out.push_back(byteAt(bitmap, x, y));
        return out;
    }
};

TEST_F(GifReading, SignaturesAreExact)
{
    GifImage image = oneFrame(2, 1, {1, 2});
    std::vector<uint8_t> gif = mediatest::writeGif(image);
    EXPECT_TRUE(read(gif));
    image.gif89a = false;
    EXPECT_TRUE(read(mediatest::writeGif(image)));
    gif[5] = 'A';
    EXPECT_FALSE(read(gif));
    gif[5] = 'a';
    gif[0] = 'g';
    EXPECT_FALSE(read(gif));
}

TEST_F(GifReading, TheScreenOutsideTheImageShowsTheBackground)
{
    GifImage image;
    image.screenWidth = 4;
    image.screenHeight = 3;
    image.globalColors = greys(8);
    image.backgroundIndex = 6;
    GifFrame frame;
    frame.left = 1;
    frame.top = 1;
    frame.width = 2;
    frame.height = 2;
    frame.minCodeSize = 3;
    frame.indices = {1, 2, 3, 4};
    image.frames.push_back(frame);
    SBitmapCore* bitmap = nullptr;
    ASSERT_TRUE(read(mediatest::writeGif(image), &bitmap));
    EXPECT_EQ(kIndexed8, bitmap->kind);
    EXPECT_EQ(4, bitmap->width());
    EXPECT_EQ((std::vector<uint8_t> {6, 6, 6, 6, 6, 1, 2, 6, 6, 3, 4, 6}), indices(bitmap));
    EXPECT_EQ(0, bitmap->hasAlpha);
    EXPECT_EQ(0xFF060606u, bitmap->colorTable->colors[6]);

    // With the background index transparent, the rest of the screen is clear.
    image.frames[0].transparentIndex = 6;
    ASSERT_TRUE(read(mediatest::writeGif(image), &bitmap));
    EXPECT_EQ(1, bitmap->hasAlpha);
    EXPECT_EQ(0u, bitmap->colorTable->colors[6]);
    RPixel p {};
    bitmap->lockBits(false);
    bitmap->readPixel(0, 0, &p);
    EXPECT_EQ((RPixel{0, 0, 0, 0}), p);
    bitmap->readPixel(2, 2, &p);
    EXPECT_EQ((RPixel{4, 4, 4, 255}), p);
    bitmap->unlockBits();
}

TEST_F(GifReading, TheGraphicControlTransparencyClearsItsEntry)
{
    GifImage image = oneFrame(3, 1, {5, 4, 5});
    image.frames[0].transparentIndex = 5;
    SBitmapCore* bitmap = nullptr;
    ASSERT_TRUE(read(mediatest::writeGif(image), &bitmap));
    EXPECT_EQ(0u, bitmap->colorTable->colors[5]);
    EXPECT_EQ(0xFF040404u, bitmap->colorTable->colors[4]);
    EXPECT_EQ(1, bitmap->hasAlpha);

    // A control block that is not 4 bytes long is refused.
    std::vector<uint8_t> gif = mediatest::writeGif(image);
    for (size_t i = 0; i + 2 < gif.size(); ++i) {
        if (gif[i] == 0x21 && gif[i + 1] == 0xF9) {
            gif[i + 2] = 5;
            break;
        }
    }
    EXPECT_FALSE(read(gif));
}

TEST_F(GifReading, OnlyTheFirstImageIsDecoded)
{
    GifImage image = oneFrame(2, 2, {1, 2, 3, 4});
    GifFrame second = image.frames[0];
    second.indices = {9, 9, 9, 9};
    image.frames.push_back(second);
    SBitmapCore* bitmap = nullptr;
    ASSERT_TRUE(read(mediatest::writeGif(image), &bitmap));
    EXPECT_EQ((std::vector<uint8_t> {1, 2, 3, 4}), indices(bitmap));
}

TEST_F(GifReading, InterlacedRowsArriveInPassOrder)
{
    // Row r holds index r: the stream carries rows 0, 8, 4, 2, 6, 1, 3, 5,
    // 7, 9, and each lands on its own row.
    GifImage image = oneFrame(1, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    image.frames[0].interlaced = true;
    SBitmapCore* bitmap = nullptr;
    ASSERT_TRUE(read(mediatest::writeGif(image), &bitmap));
    EXPECT_EQ((std::vector<uint8_t> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), indices(bitmap));
}

TEST_F(GifReading, LocalTablesReplaceTheGlobalOne)
{
    GifImage image = oneFrame(2, 1, {0, 1});
    image.frames[0].localColors = {{10, 20, 30}, {40, 50, 60}};
    image.frames[0].minCodeSize = 2;
    SBitmapCore* bitmap = nullptr;
    ASSERT_TRUE(read(mediatest::writeGif(image), &bitmap));
    EXPECT_EQ(2u, bitmap->colorTable->count);
    EXPECT_EQ(0xFF28323Cu, bitmap->colorTable->colors[1]);

    // No table at all: indices pass unmasked, the colours are zero.
    image.globalColors.clear();
    image.frames[0].localColors.clear();
    ASSERT_TRUE(read(mediatest::writeGif(image), &bitmap));
    EXPECT_EQ((std::vector<uint8_t> {0, 1}), indices(bitmap));
}

TEST_F(GifReading, EarlyEndsKeepWhatWasDecoded)
{
    GifImage image = oneFrame(4, 4, std::vector<uint8_t>(16, 7));
    image.backgroundIndex = 2;
    // An end code after eight pixels.
    image.frames[0].indices = {1, 2, 3, 4, 5, 6, 7, 8};
    image.frames[0].height = 2;
    SBitmapCore* bitmap = nullptr;
    image.screenHeight = 4;
    ASSERT_TRUE(read(mediatest::writeGif(image), &bitmap));
    EXPECT_EQ((std::vector<uint8_t> {1, 2, 3, 4, 5, 6, 7, 8, 2, 2, 2, 2, 2, 2, 2, 2}), indices(bitmap));

    // Data that stops (an empty sub-block) in the middle of the image.
    GifImage whole = oneFrame(4, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0});
    whole.backgroundIndex = 3;
    whole.frames[0].clearEvery = 1;  // one code per pixel, so the cut is exact
    const std::vector<uint8_t> codes =
        mediatest::gifLzwEncode(whole.frames[0].indices, whole.frames[0].minCodeSize, 1);
    std::vector<uint8_t> gif = mediatest::writeGif(whole);
    // Header, screen, table (16 x 3), descriptor (10), code size (1).
    const size_t dataAt = 13 + 48 + 10 + 1;
    ASSERT_EQ(whole.frames[0].minCodeSize, gif[dataAt - 1]);
    // Keep the first 5 bytes of codes (clear, pixel pairs of 5-bit codes).
    std::vector<uint8_t> cut(gif.begin(), gif.begin() + dataAt);
    cut.push_back(5);
    cut.insert(cut.end(), codes.begin(), codes.begin() + 5);
    cut.push_back(0);
    cut.push_back(0x3B);
    ASSERT_TRUE(read(cut, &bitmap));
    const std::vector<uint8_t> got = indices(bitmap);
    EXPECT_EQ(1, got[0]);
    EXPECT_EQ(3, got[15]);  // never decoded: background
}

TEST_F(GifReading, RandomImagesRoundTripAtEveryCodeSize)
{
    std::mt19937 random(41);
    for (uint8_t codeSize = 2; codeSize <= 8; ++codeSize) {
        for (const size_t clearEvery : {size_t {0}, size_t {97}}) {
            const uint16_t width = 61, height = 47;
            std::vector<uint8_t> pixels(size_t {width} * height);
            for (auto& p : pixels)
                p = static_cast<uint8_t>(random() % (1u << codeSize));
            // Runs make the encoder emit codes that are not in the table yet.
            std::fill(pixels.begin() + 100, pixels.begin() + 400, pixels[99]);
            GifImage image = oneFrame(width, height, pixels);
            image.globalColors = greys(size_t {1} << codeSize);
            image.frames[0].minCodeSize = codeSize;
            image.frames[0].clearEvery = clearEvery;
            image.frames[0].subBlockBytes = 17 + codeSize;
            SBitmapCore* bitmap = nullptr;
            ASSERT_TRUE(read(mediatest::writeGif(image), &bitmap)) << int(codeSize);
            EXPECT_EQ(pixels, indices(bitmap)) << int(codeSize) << " " << clearEvery;
        }
    }
}

TEST_F(GifReading, MalformedStreamsFail)
{
    const std::vector<uint8_t> gif = mediatest::writeGif(oneFrame(2, 2, {1, 2, 3, 4}));
    // No image before the trailer.
    std::vector<uint8_t> noImage(gif.begin(), gif.begin() + 13 + 48);
    noImage.push_back(0x3B);
    EXPECT_FALSE(read(noImage));
    // Cut inside the table, the descriptor, and the image data.
    for (const size_t length : {size_t {20}, size_t {13 + 48 + 5}, gif.size() - 4}) {
        SBitmapCore* bitmap = nullptr;
        EXPECT_FALSE(read(mediatest::truncated(gif, length), &bitmap)) << length;
    }
}

TEST_F(GifReading, AScreenTooLargeForABitmapFailsWithoutWriting)
{
    GifImage image = oneFrame(4, 4, std::vector<uint8_t>(16, 1));
    image.screenWidth = 4;
    image.screenHeight = 40000;
    SBitmapCore* bitmap = nullptr;
    EXPECT_FALSE(read(mediatest::writeGif(image), &bitmap));
    EXPECT_EQ(nullptr, bitmap->pixels);
    EXPECT_EQ(nullptr, bitmap->lockedPixels);
}

}  // namespace
}  // namespace raster_test
