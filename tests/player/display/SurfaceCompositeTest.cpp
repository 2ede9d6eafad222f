// A cached image composited into a target: only the pixels inside both the
// clip and the target under the placed image change, each the image's
// pixel over the target's, and a clip outside the placed image draws
// nothing.
#include "player/display/render/SurfaceImageDraw.h"
#include "render/software/DrawTransform.h"
#include "render/surfaces/ImageOver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kTarget = 16;
constexpr uint32_t kTargetPixel = 0xFF102030u;

TEST(SurfaceComposite, OnlyThePlacedImageInsideTheClipChanges)
{
    // A 6 x 4 image of translucent and clear pixels.
    std::vector<uint32_t> pixels(24);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 3 == 0 ? 0u : 0x80400000u + static_cast<uint32_t>(i);
    struct Row {
        const char* name;
        SRECT clip;
        int32_t left, top;
    };
    const Row rows[] = {
        {"inside", {0, kTarget, 0, kTarget}, 3, 5},
        {"clipped on two sides", {4, 7, 6, 8}, 3, 5},
        {"half off the target", {0, kTarget, 0, kTarget}, 13, -2},
        {"a clip outside the image", {10, 16, 10, 16}, 1, 1},
        {"an empty clip", {5, 5, 0, kTarget}, 3, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SurfaceImageCanvas image(pixels, 6, 4);
        SurfaceImageCanvas target(std::vector<uint32_t>(kTarget * kTarget, kTargetPixel), kTarget, kTarget);
        const int64_t count =
            compositeSurfacePixels(&target, row.clip, &image, row.left, row.top, kIdentityColorTransform);
        const int32_t x0 = std::max({row.clip.xmin, row.left, 0});
        const int32_t x1 = std::min({row.clip.xmax, row.left + 6, kTarget});
        const int32_t y0 = std::max({row.clip.ymin, row.top, 0});
        const int32_t y1 = std::min({row.clip.ymax, row.top + 4, kTarget});
        const int64_t expected = x1 > x0 && y1 > y0 ? int64_t{x1 - x0} * (y1 - y0) : 0;
        EXPECT_EQ(count, expected);
        for (int32_t y = 0; y < kTarget; ++y) {
            const auto* out = reinterpret_cast<const uint32_t*>(target.pixels() + y * target.rowBytes());
            for (int32_t x = 0; x < kTarget; ++x) {
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                const uint32_t source =
                    inside ? pixels[static_cast<size_t>((y - row.top) * 6 + (x - row.left))] : 0u;
                const uint32_t want = inside && source >> 24 ? overPixel(source, kTargetPixel) : kTargetPixel;
                ASSERT_EQ(out[x], want) << x << ", " << y;
            }
        }
    }
}

// An opaque image kept as 32-bit RGB whose alpha bytes are not kept (here
// 0 and 0x40) covers the target with its colours, with or without a colour
// transform; a premultiplied image of the same words would draw nothing
// where its alpha is 0.
TEST(SurfaceComposite, AnImageWithoutAlphaCoversTheTarget)
{
    const std::vector<uint32_t> words{0x00112233u, 0x40445566u, 0x00778899u, 0x40AABBCCu};
    const ColorTransform halfRed{1, 256, 0, 128, 0, 256, 0, 256, 0};
    struct Row {
        const char* name;
        ColorTransform cx;
        int32_t format;
    };
    const Row rows[] = {
        {"plain", kIdentityColorTransform, SurfacePixelCanvas::kOpaqueFormat},
        {"half red", halfRed, SurfacePixelCanvas::kOpaqueFormat},
        {"premultiplied", kIdentityColorTransform, SurfacePixelCanvas::kPremultipliedFormat},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SurfaceImageCanvas image(words, 2, 2, row.format);
        SurfaceImageCanvas target(std::vector<uint32_t>(16, kTargetPixel), 4, 4);
        EXPECT_EQ(compositeSurfacePixels(&target, SRECT{0, 4, 0, 4}, &image, 1, 1, row.cx), 4);
        for (int32_t i = 0; i < 4; ++i) {
            const auto* out = reinterpret_cast<const uint32_t*>(target.pixels() + (1 + i / 2) * target.rowBytes());
            const uint32_t got = out[1 + i % 2];
            const uint32_t source = words[static_cast<size_t>(i)];
            if (row.format == SurfacePixelCanvas::kPremultipliedFormat) {
                EXPECT_EQ(got, source >> 24 ? overPixel(source, kTargetPixel) : kTargetPixel) << i;
                continue;
            }
            EXPECT_EQ(got >> 24, 0xFFu) << i;
            const uint32_t red = (source >> 16) & 0xFF;
            EXPECT_EQ((got >> 16) & 0xFF, row.cx.flags ? red * 128 / 256 : red) << i;
            EXPECT_EQ(got & 0xFFFF, source & 0xFFFF) << i;
        }
    }
}

}  // namespace
