// Redrawing an image upright for an image orientation: the identity and the
// refusals, the sizes, and where every pixel goes for each orientation.
#include "host/cg/ImageOrientation.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace host {
namespace {

// A w × h image whose every pixel is distinct.
std::shared_ptr<const Image> numberedImage(uint32_t w, uint32_t h) {
    std::vector<uint8_t> bytes(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            writePixel(PixelLayout::Xrgb32Little, &bytes[(y * w + x) * 4], 0xFF000000u | y << 12 | x);
        }
    }
    return Image::create(w, h, PixelLayout::Xrgb32Little, w * 4, bytes);
}

struct Destination {
    uint32_t x, y;
};

TEST(HostImageOrientation, UpIsTheSameImageAndUnknownOrientationsGiveNone) {
    const auto image = numberedImage(100, 50);
    EXPECT_EQ(image.get(), imageRotatedToOrientation(image, kImageOrientationUp, 1).get());
    EXPECT_EQ(nullptr, imageRotatedToOrientation(image, 8, 1));
    EXPECT_EQ(nullptr, imageRotatedToOrientation(image, -1, 1));
    EXPECT_EQ(nullptr, imageRotatedToOrientation(nullptr, kImageOrientationLeft, 1));
}

TEST(HostImageOrientation, EveryPixelGoesWhereItsOrientationPutsIt) {
    constexpr uint32_t w = 100;
    constexpr uint32_t h = 50;
    const auto image = numberedImage(w, h);
    // Where the pixel (x, y) of the image ends: down is a half turn, left a
    // quarter turn counter-clockwise (the top edge goes to the left side),
    // right a quarter clockwise, up-mirrored a left-right flip, down-mirrored
    // a top-bottom flip, left-mirrored the flip over the anti-diagonal and
    // right-mirrored the flip over the diagonal.
    struct Case {
        int orientation;
        uint32_t width, height;
        std::function<Destination(uint32_t, uint32_t)> place;
    };
    const Case cases[] = {
        {kImageOrientationDown, w, h, [](uint32_t x, uint32_t y) { return Destination{w - 1 - x, h - 1 - y}; }},
        {kImageOrientationLeft, h, w, [](uint32_t x, uint32_t y) { return Destination{y, w - 1 - x}; }},
        {kImageOrientationRight, h, w, [](uint32_t x, uint32_t y) { return Destination{h - 1 - y, x}; }},
        {kImageOrientationUpMirrored, w, h, [](uint32_t x, uint32_t y) { return Destination{w - 1 - x, y}; }},
        {kImageOrientationDownMirrored, w, h, [](uint32_t x, uint32_t y) { return Destination{x, h - 1 - y}; }},
        {kImageOrientationLeftMirrored, h, w,
         [](uint32_t x, uint32_t y) { return Destination{h - 1 - y, w - 1 - x}; }},
        {kImageOrientationRightMirrored, h, w, [](uint32_t x, uint32_t y) { return Destination{y, x}; }},
    };
    for (const Case& c : cases) {
        const auto turned = imageRotatedToOrientation(image, c.orientation, 1);
        ASSERT_NE(nullptr, turned) << c.orientation;
        ASSERT_EQ(c.width, turned->width()) << c.orientation;
        ASSERT_EQ(c.height, turned->height()) << c.orientation;
        int wrong = 0;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const Destination d = c.place(x, y);
                wrong += turned->pixel(d.x, d.y) != image->pixel(x, y);
            }
        }
        EXPECT_EQ(0, wrong) << "orientation " << c.orientation;
    }
}

TEST(HostImageOrientation, TheCornersOfALeftTurn) {
    // 100 × 50 turned left stands 50 × 100: the image's top-left corner is at
    // the bottom left, its top-right corner at the top left.
    const auto image = numberedImage(100, 50);
    const auto turned = imageRotatedToOrientation(image, kImageOrientationLeft, 1);
    ASSERT_NE(nullptr, turned);
    EXPECT_EQ(50u, turned->width());
    EXPECT_EQ(100u, turned->height());
    EXPECT_EQ(image->pixel(0, 0), turned->pixel(0, 99));
    EXPECT_EQ(image->pixel(99, 0), turned->pixel(0, 0));
    EXPECT_EQ(image->pixel(0, 49), turned->pixel(49, 99));
    EXPECT_EQ(image->pixel(99, 49), turned->pixel(49, 0));
}

TEST(HostImageOrientation, EachLayoutKeepsItsPixelsOverTheClearedContext) {
    // Drawn at its own scale a pixel keeps its colour and alpha (composited
    // over nothing), whatever the image's layout; the result is premultiplied.
    const struct {
        PixelLayout layout;
        uint32_t argb;
    } rows[] = {{PixelLayout::Xrgb32Little, 0xFF123456u},
                {PixelLayout::Argb32LittlePremultiplied, 0x80402010u},
                {PixelLayout::Argb32LittlePremultiplied, 0x00000000u},
                {PixelLayout::Xrgb1555Little, 0xFFF80800u}};
    for (const auto& row : rows) {
        constexpr uint32_t w = 6, h = 4;
        const uint32_t step = bytesPerPixel(row.layout);
        std::vector<uint8_t> bytes(size_t{w} * h * step);
        for (uint32_t i = 0; i < w * h; ++i) {
            writePixel(row.layout, &bytes[i * step], i == 1 ? row.argb : 0xFF000000u);
        }
        const auto image = Image::create(w, h, row.layout, w * step, bytes, 2);
        const auto turned = imageRotatedToOrientation(image, kImageOrientationRight, 2);
        ASSERT_NE(nullptr, turned);
        EXPECT_EQ(PixelLayout::Argb32LittlePremultiplied, turned->layout());
        EXPECT_EQ(2.0f, turned->scale());
        // Pixel (1, 0) of the image ends at (h - 1, 1).
        EXPECT_EQ(image->pixel(1, 0), turned->pixel(h - 1, 1)) << static_cast<int>(row.layout);
        EXPECT_EQ(image->pixel(0, 0), turned->pixel(h - 1, 0)) << static_cast<int>(row.layout);
    }
}

TEST(HostImageOrientation, TheScreenScaleSetsTheResultsPixels) {
    const auto image = numberedImage(10, 4);
    const auto turned = imageRotatedToOrientation(image, kImageOrientationRight, 2);
    ASSERT_NE(nullptr, turned);
    EXPECT_EQ(8u, turned->width());
    EXPECT_EQ(20u, turned->height());
    EXPECT_EQ(2.0f, turned->scale());
    EXPECT_EQ((Size{4, 10}), turned->size());
    // Each source pixel covers 2 × 2 result pixels.
    for (uint32_t y = 0; y < 20; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            const uint32_t sx = y / 2;
            const uint32_t sy = 3 - x / 2;
            ASSERT_EQ(image->pixel(sx, sy), turned->pixel(x, y)) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace host
