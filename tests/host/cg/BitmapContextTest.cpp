// Bitmap contexts: the layouts the shell asks for, the CPU canvas's row
// rule, device space with y up and image contexts with y down, exact pixel
// remaps under quarter turns, and images that are copies.
#include "host/cg/BitmapContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace host {
namespace {

TEST(HostBitmapContext, AcceptsTheShellsLayoutsAndRefusesTheRest) {
    std::vector<uint8_t> pixels(64 * 64 * 4);
    struct Case {
        const char* label;
        uint32_t bitsPerComponent;
        size_t rowBytes;
        uint32_t info;
        bool made;
        PixelLayout layout;
    };
    const Case cases[] = {
        {"format 8: 32-bit little, first byte skipped", 8, 256, kBitmapByteOrder32Little | kImageAlphaNoneSkipFirst,
         true, PixelLayout::Xrgb32Little},
        {"premultiplied first", 8, 256, kBitmapByteOrder32Little | kImageAlphaPremultipliedFirst, true,
         PixelLayout::Argb32LittlePremultiplied},
        {"16-bit, 5 bits per component", 5, 128, kBitmapByteOrder16Little | kImageAlphaNoneSkipFirst, true,
         PixelLayout::Xrgb1555Little},
        {"16-bit order with 8 bits", 8, 128, kBitmapByteOrder16Little | kImageAlphaNoneSkipFirst, false, {}},
        {"32-bit order with 5 bits", 5, 256, kBitmapByteOrder32Little | kImageAlphaNoneSkipFirst, false, {}},
        {"big-endian order", 8, 256, kImageAlphaNoneSkipFirst, false, {}},
        {"alpha last", 8, 256, kBitmapByteOrder32Little | 1, false, {}},
        {"rows shorter than the width", 8, 255, kBitmapByteOrder32Little | kImageAlphaNoneSkipFirst, false, {}},
        {"unknown flag bits", 8, 256, kBitmapByteOrder32Little | kImageAlphaNoneSkipFirst | 0x10000, false, {}},
    };
    for (const Case& c : cases) {
        const auto context = BitmapContext::create(pixels.data(), 64, 64, c.bitsPerComponent, c.rowBytes, c.info);
        ASSERT_EQ(c.made, context != nullptr) << c.label;
        if (context) {
            EXPECT_EQ(c.layout, context->layout()) << c.label;
            EXPECT_EQ(c.info, context->bitmapInfo()) << c.label;
            EXPECT_EQ(pixels.data(), context->data()) << c.label;
        }
    }
    EXPECT_EQ(nullptr, BitmapContext::create(nullptr, 64, 64, 256, PixelLayout::Xrgb32Little));
    EXPECT_EQ(nullptr, BitmapContext::create(pixels.data(), 0, 64, 256, PixelLayout::Xrgb32Little));
    EXPECT_EQ(nullptr, BitmapContext::createOwning(64, 0, PixelLayout::Xrgb32Little));
}

TEST(HostBitmapContext, CanvasRowsAreWholeSixteenPixelRuns) {
    struct Case {
        uint32_t width;
        uint32_t bytesPerPixel;
        size_t rowBytes;
    };
    const Case cases[] = {{100, 4, 448}, {100, 2, 224}, {112, 4, 448}, {113, 4, 512}, {1, 4, 64}, {0, 4, 0},
                          {480, 4, 1920}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.rowBytes, BitmapContext::alignedRowBytes(c.width, c.bytesPerPixel).value()) << c.width;
    }
    EXPECT_FALSE(BitmapContext::alignedRowBytes(100, 0).has_value());
    // A width near the top of 32 bits still gives row bytes in size_t.
    EXPECT_EQ(size_t{0x100000000} * 4, BitmapContext::alignedRowBytes(0xFFFFFFFF, 4).value());
    // The canvas's 100-pixel rows are usable by a context of format 8.
    std::vector<uint8_t> pixels(448 * 10);
    const auto context = BitmapContext::create(pixels.data(), 100, 10, 8, 448,
                                               kBitmapByteOrder32Little | kImageAlphaNoneSkipFirst);
    ASSERT_NE(nullptr, context);
    EXPECT_EQ(448u, context->rowBytes());
    context->fillRect(Rect(99, 0, 1, 10), Color::rgba(1, 0, 0));
    EXPECT_EQ(0xFFFF0000u, context->pixel(99, 9));
    // Bytes B, G, R, x of the last pixel of the first row; the padding after it stays.
    EXPECT_EQ(0x00, pixels[99 * 4 + 0]);
    EXPECT_EQ(0xFF, pixels[99 * 4 + 2]);
    EXPECT_EQ(0x00, pixels[100 * 4]);
}

TEST(HostBitmapContext, DeviceSpaceHasYUpAndImageContextsHaveYDown) {
    auto plain = BitmapContext::createOwning(20, 10, PixelLayout::Xrgb32Little);
    ASSERT_NE(nullptr, plain);
    plain->fillRect(Rect(0, 0, 4, 2), Color::rgba(0, 0, 1));
    // y up: the rectangle at y 0 … 2 is the bottom two rows.
    EXPECT_EQ(0xFF0000FFu, plain->pixel(0, 9));
    EXPECT_EQ(0xFF0000FFu, plain->pixel(3, 8));
    EXPECT_EQ(0xFF000000u, plain->pixel(0, 7));
    EXPECT_EQ(0xFF000000u, plain->pixel(4, 9));

    auto image = BitmapContext::createImageContext({10, 5}, false, 2);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(20u, image->width());
    EXPECT_EQ(10u, image->height());
    EXPECT_EQ(PixelLayout::Argb32LittlePremultiplied, image->layout());
    image->fillRect(Rect(0, 0, 1, 1), Color::rgba(1, 0, 0));
    // y down in points: the point square at the top left is 2 × 2 pixels there.
    EXPECT_EQ(0xFFFF0000u, image->pixel(0, 0));
    EXPECT_EQ(0xFFFF0000u, image->pixel(1, 1));
    EXPECT_EQ(0u, image->pixel(2, 0));
    EXPECT_EQ(0u, image->pixel(0, 2));
    const auto made = image->createImage();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(2.0f, made->scale());
    EXPECT_EQ((Size{10, 5}), made->size());
    EXPECT_EQ(nullptr, BitmapContext::createImageContext({0, 5}, false, 1));
    EXPECT_EQ(nullptr, BitmapContext::createImageContext({10, 5}, false, 0));
}

TEST(HostBitmapContext, TranslucentFillsComposeAndOpaqueLayoutsStayOpaque) {
    auto context = BitmapContext::createOwning(4, 4, PixelLayout::Argb32LittlePremultiplied);
    context->fillRect(Rect(0, 0, 4, 4), Color::rgba(0, 0, 1, 1));
    context->fillRect(Rect(0, 0, 4, 4), Color::rgba(1, 0, 0, 0.5f));
    const uint32_t mixed = context->pixel(1, 1);
    EXPECT_EQ(0xFFu, mixed >> 24);
    EXPECT_NEAR(128, static_cast<int>((mixed >> 16) & 0xFF), 1);
    EXPECT_NEAR(127, static_cast<int>(mixed & 0xFF), 1);

    auto opaque = BitmapContext::createOwning(4, 4, PixelLayout::Xrgb1555Little);
    opaque->fillRect(Rect(0, 0, 4, 4), Color::rgba(1, 1, 0, 1));
    EXPECT_EQ(0xFFFFFF00u, opaque->pixel(0, 0));
    opaque->clearRect(Rect(0, 0, 2, 4));
    EXPECT_EQ(0xFF000000u, opaque->pixel(0, 0));
    EXPECT_EQ(0xFFFFFF00u, opaque->pixel(3, 0));
}

TEST(HostBitmapContext, QuarterTurnsRemapEveryPixelExactly) {
    // A 7 × 3 image of distinct colours, drawn turned a quarter into a 3 × 7
    // context: every pixel lands on exactly one pixel.
    std::vector<uint8_t> bytes(7 * 3 * 4);
    for (uint32_t i = 0; i < 21; ++i) {
        writePixel(PixelLayout::Xrgb32Little, &bytes[i * 4], 0xFF000000u | (i * 10));
    }
    const auto image = Image::create(7, 3, PixelLayout::Xrgb32Little, 28, bytes);
    ASSERT_NE(nullptr, image);
    auto context = BitmapContext::createOwning(3, 7, PixelLayout::Xrgb32Little);
    // Device y up; turn the image so that its top row runs down the right
    // side: translate to the right edge, rotate a quarter clockwise (-90°).
    context->translateCTM(0, 7);
    context->rotateCTM(static_cast<float>(radiansForDegrees(-90)));
    context->drawImage(Rect(0, 0, 7, 3), *image);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 7; ++x) {
            // The image's row y is column 2 - y; its column x is row x.
            EXPECT_EQ(image->pixel(x, y), context->pixel(2 - y, x)) << x << "," << y;
        }
    }
    // Saved states come back.
    context->saveGState();
    context->scaleCTM(2, 2);
    context->restoreGState();
    context->restoreGState();
    EXPECT_NEAR(0, context->ctm().a, 1e-6);
    EXPECT_EQ(-1, context->ctm().b);
}

TEST(HostBitmapContext, ImagesAreCopiesOfThePixels) {
    auto context = BitmapContext::createOwning(3, 2, PixelLayout::Xrgb32Little, 64);
    context->fillRect(Rect(0, 0, 3, 2), Color::rgba(0, 1, 0));
    const auto image = context->createImage();
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(12u, image->rowBytes());  // packed, whatever the context's rows
    context->fillRect(Rect(0, 0, 3, 2), Color::rgba(1, 0, 0));
    EXPECT_EQ(0xFF00FF00u, image->pixel(2, 1));
    EXPECT_EQ(0xFFFF0000u, context->pixel(2, 1));
    EXPECT_EQ(nullptr, Image::create(3, 2, PixelLayout::Xrgb32Little, 12, std::vector<uint8_t>(23)));
    EXPECT_EQ(nullptr, Image::create(3, 2, PixelLayout::Xrgb32Little, 11, std::vector<uint8_t>(24)));
    EXPECT_NE(nullptr, Image::create(3, 2, PixelLayout::Xrgb32Little, 16, std::vector<uint8_t>(28)));
}

}  // namespace
}  // namespace host
