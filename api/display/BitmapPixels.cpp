/*
 * Converts colours between the form scripts see and the form pixels are stored in, limits
 * rectangles to a bitmap's bounds, and counts channel values. Only transparent bitmaps need
 * arithmetic, since opaque ones keep alpha at 0xFF.
 */
#include "api/display/BitmapPixels.h"

#include "player/foundation/geometry/SRGB.h"

#include <algorithm>

namespace tolvane::bitmap_pixels {

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;

}  // namespace

// ---- Colour forms

uint32_t premultiply(uint32_t color)
{
    // Alpha is set to 0xFF first, so scaling all four channels by the old alpha leaves that alpha
    // in place: 0x80 stays 0x80.
    return colorScaleChannels(color | kAlphaMask, static_cast<int32_t>(color >> 24));
}

uint32_t unpremultiply(uint32_t stored)
{
    return colorUnpremultiply(stored);
}

uint32_t storedForm(uint32_t color, bool transparent)
{
    return transparent ? premultiply(color) : (color | kAlphaMask);
}

uint32_t scriptForm(uint32_t stored, bool transparent)
{
    return transparent ? unpremultiply(stored) : stored;
}

PixelArea intersect(const PixelArea& a, const PixelArea& b)
{
    PixelArea r {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    // Disjoint spans such as 0..10 and 20..30 give x0 = 20, x1 = 10; returning zeros makes all
    // empty results compare equal.
    return r.empty() ? PixelArea {} : r;
}

PixelArea clip(const PixelArea& area, int32_t width, int32_t height)
{
    return intersect(area, {0, 0, width, height});
}

// ---- What the natives read themselves

void histogram(const PixelView& view, const PixelArea& area, double counts[4][256])
{
    // Adds to counts without clearing them.
    const PixelArea a = clip(area, view.width, view.height);
    for (int32_t y = a.y0; y < a.y1; ++y) {
        const uint32_t* row = view.row(y);
        for (int32_t x = a.x0; x < a.x1; ++x) {
            const uint32_t p = scriptForm(row[x], view.transparent);
            counts[0][(p >> 16) & 0xFF] += 1;
            counts[1][(p >> 8) & 0xFF] += 1;
            counts[2][p & 0xFF] += 1;
            counts[3][p >> 24] += 1;
        }
    }
}

}  // namespace tolvane::bitmap_pixels
