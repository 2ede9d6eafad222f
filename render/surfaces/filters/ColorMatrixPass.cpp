// The colour matrix on pixels: each pixel alone, in straight colour, through
// four rows of four multipliers and an offset in 0..255 units.
#include "render/surfaces/filters/FilterBands.h"
#include "render/surfaces/filters/FilterCanvas.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include "player/foundation/geometry/SRGB.h"

#include <cmath>
#include <memory>

using namespace filter_pixels;

namespace {

// One straight ARGB colour through the matrix: each output channel (red,
// green, blue, alpha rows) is the sum of the inputs times the row's
// multipliers plus the row's offset, rounded and limited to 0..255.
uint32_t matrixTransformedColor(const float* matrix, uint32_t color)
{
    const double in[4] = {static_cast<double>((color >> 16) & 0xFF), static_cast<double>((color >> 8) & 0xFF),
                          static_cast<double>(color & 0xFF), static_cast<double>(color >> 24)};
    uint32_t out[4];
    for (int32_t row = 0; row < 4; ++row) {
        const float* m = matrix + row * 5;
        const double value = m[0] * in[0] + m[1] * in[1] + m[2] * in[2] + m[3] * in[3] + m[4];
        // NaN falls to 0 through the comparisons.
        out[row] = value >= 255.0 ? 255u : value > 0.0 ? static_cast<uint32_t>(std::lround(value)) : 0u;
    }
    return out[3] << 24 | out[0] << 16 | out[1] << 8 | out[2];
}

}  // namespace

bool ColorMatrixFilter::applyToSurface(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                                       const SRECT& srcBounds, const FilterScale& scale, const FilterContext& context)
{
    // The pass reads pixels the rows before it may have written when one
    // canvas is both.
    std::unique_ptr<FilterCanvas> copy;
    source = readableSource(source, dest, &copy);
    if (!source)
        return false;
    return runFilterBands(this, source, srcRect, dest, dstRect, srcBounds, scale, nullptr, {}, context.workers) !=
           kFilterBandsLockFailed;
}

int32_t ColorMatrixFilter::filterPixels(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                                        const SRECT&, const FilterScale&, Canvas*, const SRECT&)
{
    SRECT s = srcRect;
    SRECT d {dstRect.xmin, dstRect.xmin + (srcRect.xmax - srcRect.xmin), dstRect.ymin,
             dstRect.ymin + (srcRect.ymax - srcRect.ymin)};
    if (!clipCopyRects(source->width(), source->height(), dest, &s, &d))
        return 1;
    const int32_t dx = d.xmin, dy = d.ymin;
    if (!is32Bit(source) || !is32Bit(dest))
        return 0;
    if (!hasPixels(source) || !hasPixels(dest))
        return 1;
    const bool straightSource = source->pixelFormat() == FilterCanvas::kPremultipliedFormat;
    const bool premultipliedDest = dest->pixelFormat() == FilterCanvas::kPremultipliedFormat;
    for (int32_t y = s.ymin; y < s.ymax; ++y) {
        const uint32_t* in = pixelRow(source, y);
        uint32_t* out = pixelRow(dest, dy + (y - s.ymin)) + dx;
        for (int32_t x = s.xmin; x < s.xmax; ++x) {
            const uint32_t color = matrixTransformedColor(matrix, straightSource ? colorUnpremultiply(in[x]) : in[x]);
            const uint32_t alpha = color >> 24;
            if (!premultipliedDest || alpha == 255)
                out[x - s.xmin] = color | 0xFF000000u;
            else
                out[x - s.xmin] = colorScaleChannels(color | 0xFF000000u, static_cast<int32_t>(alpha));
        }
    }
    return 1;
}
