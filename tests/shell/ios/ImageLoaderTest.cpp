// The shell's image loader over the player's PNG and JPEG readers: the
// pixels a PNG file holds come back premultiplied, a JPEG decodes, and bytes
// that are no image, a damaged file or one past the player's bitmap limits
// give none (the last without decoding a pixel).
#include "shell/ios/CTImageLoader.h"

#include "host/cg/Image.h"
#include "host/cg/PngWriter.h"
#include "tests/support/media/JpegWriter.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A width x height RGBA image of samples that vary by place, with the given
// alpha on every pixel.
host::PngImage rgbaImage(uint32_t width, uint32_t height, uint16_t alpha)
{
    host::PngImage image;
    image.width = width;
    image.height = height;
    image.colorType = host::PngColorType::Rgba;
    // Each pixel adds four samples in R, G, B, A order, so pixel 3 is 111, 30, 240 and the alpha.
    // The index is unsigned: past pixel 51 the subtraction from 255 wraps, and the mask still
    // keeps the sample within a byte.
    for (uint32_t i = 0; i < width * height; ++i) {
        image.samples.push_back(static_cast<uint16_t>((i * 37) & 0xFF));
        image.samples.push_back(static_cast<uint16_t>((i * 91 + 13) & 0xFF));
        image.samples.push_back(static_cast<uint16_t>((255 - i * 5) & 0xFF));
        image.samples.push_back(alpha);
    }
    return image;
}

// Packs a pixel as the loader is expected to give it: alpha in the top byte, then red, green and
// blue, each scaled by alpha. Adding 127 before the division rounds to the nearest value: 200 at
// alpha 128 is (25600 + 127) / 255 = 100. Alpha 255 leaves a component as it was, alpha 0 makes
// the whole word 0.
uint32_t premultiplied(uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    const auto scale = [a](uint16_t c) { return static_cast<uint32_t>((c * a + 127) / 255); };
    return uint32_t{a} << 24 | scale(r) << 16 | scale(g) << 8 | scale(b);
}

TEST(ImageLoaderTest, PngPixelsComeBackPremultipliedAtTheScale)
{
    // Opaque, half and fully transparent: the colours must come back unchanged, scaled down and as
    // zero.
    for (const uint16_t alpha : {uint16_t{255}, uint16_t{128}, uint16_t{0}}) {
        SCOPED_TRACE(alpha);
        const host::PngImage source = rgbaImage(7, 4, alpha);
        CTImageLoader loader;
        const std::shared_ptr<const host::Image> image = loader.decode(host::writePng(source), 2);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width(), 7u);
        EXPECT_EQ(image->height(), 4u);
        EXPECT_EQ(image->scale(), 2.0f);
        EXPECT_EQ(image->layout(), host::PixelLayout::Argb32LittlePremultiplied);
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 7; ++x) {
                // Four samples a pixel, seven pixels a row: x 2, y 1 starts at sample (7 + 2) * 4
                // = 36.
                const uint16_t* s = &source.samples[(size_t{y} * 7 + x) * 4];
                const uint32_t want = premultiplied(s[0], s[1], s[2], s[3]);
                const uint32_t got = image->pixel(x, y);
                // The reader's premultiplication may round a component the
                // other way.
                for (int shift = 0; shift < 32; shift += 8) {
                    const int a = static_cast<int>((want >> shift) & 0xFF);
                    const int b = static_cast<int>((got >> shift) & 0xFF);
                    EXPECT_LE(std::abs(a - b), 1) << x << "," << y << " shift " << shift;
                }
            }
        }
    }
}

TEST(ImageLoaderTest, AJpegDecodesOpaque)
{
    mediatest::JpegOptions options;
    options.width = 16;
    options.height = 8;
    options.quality = 100;
    options.lumaH = options.lumaV = 1;
    // One flat colour over all 128 pixels leaves the compression no edges to blur, so a single
    // pixel can speak for the picture.
    for (uint32_t i = 0; i < options.width * options.height; ++i)
        options.pixels.insert(options.pixels.end(), {200, 40, 90});
    CTImageLoader loader;
    const std::shared_ptr<const host::Image> image = loader.decode(mediatest::writeJpeg(options), 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 16u);
    EXPECT_EQ(image->height(), 8u);
    const uint32_t pixel = image->pixel(5, 3);
    // A JPEG stores no alpha, so the loader has to fill in 0xFF. The colours are lossy even at
    // this quality and get a tolerance of 3.
    EXPECT_EQ(pixel >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 200, 3);
    EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 40, 3);
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 90, 3);
}

TEST(ImageLoaderTest, WhatIsNoReadableImageGivesNone)
{
    const std::vector<uint8_t> good = host::writePng(rgbaImage(4, 4, 255));
    host::PngImage badCrc = rgbaImage(4, 4, 255);
    badCrc.damage = host::PngDamage::BadCrc;
    host::PngImage cut = rgbaImage(4, 4, 255);
    cut.damage = host::PngDamage::TruncatedIdat;
    // Sides past the player's limits, declared by a file of a few bytes.
    host::PngImage wide = rgbaImage(1, 1, 255);
    wide.declaredWidth = 9000;
    host::PngImage vast = rgbaImage(1, 1, 255);
    // Each side is shorter than the 9000 above, but together they declare 64,000,000 pixels, 256
    // MB at four bytes each.
    vast.declaredWidth = 8000;
    vast.declaredHeight = 8000;
    mediatest::JpegOptions jpeg;
    std::vector<uint8_t> jpegHead = mediatest::writeJpeg(jpeg);
    jpegHead.resize(20);
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Row rows[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"bad CRC", host::writePng(badCrc)},
        {"cut image data", host::writePng(cut)},
        {"9000 wide", host::writePng(wide)},
        {"8000 x 8000", host::writePng(vast)},
        {"JPEG head only", jpegHead},
    };
    CTImageLoader loader;
    // Processor time of this thread, not wall time, so a busy machine does not fail the test. One
    // budget covers all eight decodes.
    const double start = testsupport::threadCpuSeconds();
    for (const Row& row : rows)
        EXPECT_EQ(loader.decode(row.bytes, 1), nullptr) << row.name;
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 1.0 * testsupport::kSanitizerSlowdown)
        << "a refused size is refused before its pixels are made";
    // The same loader still decodes the undamaged file, so the nulls above came from the bytes and
    // the failures left nothing behind that stops it.
    EXPECT_NE(loader.decode(good, 1), nullptr);
}

TEST(ImageLoaderTest, AnInstallationPutsThePreviousLoaderBack)
{
    // Whatever is installed beforehand, a null pointer included, is what must be there again once
    // the inner scope has destroyed the installation.
    const std::shared_ptr<host::ImageLoader> before = host::ImageLoader::installed();
    {
        CTImageLoader::Installation installation;
        EXPECT_NE(std::dynamic_pointer_cast<CTImageLoader>(host::ImageLoader::installed()), nullptr);
    }
    EXPECT_EQ(host::ImageLoader::installed(), before);
}

}  // namespace
