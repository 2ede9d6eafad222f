// The convolution filter on pixels: every tap of the matrix in
// single-precision floating point over straight colour, with a divisor, a
// bias, taps outside the source either clamped to its edge or given the
// filter's colour, and the source alpha kept on request.
#include "render/surfaces/filters/FilterBands.h"
#include "render/surfaces/filters/FilterCanvas.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include "player/foundation/geometry/SRGB.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace filter_pixels;

namespace {

// rint of a channel sum (ties to even), limited to 0..255; NaN gives 0.
uint32_t convolvedChannel(float value)
{
    const float rounded = std::nearbyint(value);
    if (!(rounded > 0.0f))
        return 0;
    return rounded >= 255.0f ? 255u : static_cast<uint32_t>(rounded);
}

}  // namespace

void ConvolutionFilter::growBounds(const SRECT&, const SRECT& in, SRECT* out, int32_t n, const FilterScale&)
{
    const int32_t hx = n * (matrixX >> 1);
    const int32_t hy = n * (matrixY >> 1);
    *out = {in.xmin - hx, in.xmax + hx, in.ymin - hy, in.ymax + hy};
}

bool ConvolutionFilter::applyToSurface(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                                       const SRECT& srcBounds, const FilterScale& scale, const FilterContext& context)
{
    if (!is32Bit(source) || !is32Bit(dest))
        return false;
    // Every destination pixel reads its neighbours: read them from a copy
    // when the pass writes the same canvas.
    std::unique_ptr<FilterCanvas> copy;
    source = readableSource(source, dest, &copy);
    if (!source)
        return false;
    const int32_t hx = matrixX >> 1;
    const int32_t hy = matrixY >> 1;
    const SRECT d {srcRect.xmin, srcRect.xmin + (dstRect.xmax - dstRect.xmin), srcRect.ymin,
                   srcRect.ymin + (dstRect.ymax - dstRect.ymin)};
    const SRECT unclipped = movedArea(dstRect, hx, hy);
    const SRECT o = intersectArea(unclipped, canvasArea(dest));
    if (isEmptyArea(o))
        return true;
    if (matrixX == 0 || matrixY == 0) {
        CanvasAccess(source).copyPixels(dest, d, {o.xmin, o.ymin}, nullptr, nullptr, true, nullptr);
        return true;
    }
    const SRECT band = movedArea(remapArea(unclipped, o, d), -hx, -hy);
    return runFilterBands(this, source, band, dest, o, srcBounds, scale, nullptr, {}, context.workers) !=
           kFilterBandsLockFailed;
}

int32_t ConvolutionFilter::filterPixels(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                                        const SRECT& bounds, const FilterScale&, Canvas*, const SRECT&)
{
    // A record whose values do not reach its size (never made by the
    // setters) filters nothing rather than read past them.
    if (!hasPixels(source) || !hasPixels(dest) || !matrix || int64_t {matrixX} * matrixY > matrixCapacity)
        return 1;
    const int32_t w = bounds.xmax - bounds.xmin;
    const int32_t h = bounds.ymax - bounds.ymin;
    if (w <= 0 || h <= 0)
        return 1;
    const float s = divisor == 0.0f ? 1.0f : 1.0f / divisor;
    const float b = bias - 0.499f;
    const bool straightSource = source->pixelFormat() == FilterCanvas::kPremultipliedFormat;
    const bool premultipliedDest = dest->pixelFormat() == FilterCanvas::kPremultipliedFormat;
    const int32_t left = -matrixX / 2;
    const int32_t top = -matrixY / 2;
    auto tap = [&](int32_t x, int32_t y) -> uint32_t {
        if (clamp) {
            x = std::clamp(x, 0, w - 1);
            y = std::clamp(y, 0, h - 1);
        } else if (x < 0 || x >= w || y < 0 || y >= h) {
            return color;
        }
        const uint32_t pixel = pixelRow(source, y)[x];
        return straightSource ? colorUnpremultiply(pixel) : pixel;
    };
    const int32_t width = dstRect.xmax - dstRect.xmin;
    const int32_t height = dstRect.ymax - dstRect.ymin;
    for (int32_t i = 0; i < height; ++i) {
        uint32_t* out = pixelRow(dest, dstRect.ymin + i) + dstRect.xmin;
        for (int32_t j = 0; j < width; ++j) {
            float sums[4] = {0, 0, 0, 0};  // alpha, red, green, blue
            for (int32_t l = 0; l < matrixY; ++l) {
                for (int32_t k = 0; k < matrixX; ++k) {
                    const float weight = matrix[static_cast<size_t>(l) * matrixX + k];
                    if (weight == 0.0f)
                        continue;
                    const uint32_t p = tap(srcRect.xmin + j + k + left, srcRect.ymin + i + l + top);
                    sums[0] += weight * static_cast<float>(p >> 24);
                    sums[1] += weight * static_cast<float>((p >> 16) & 0xFF);
                    sums[2] += weight * static_cast<float>((p >> 8) & 0xFF);
                    sums[3] += weight * static_cast<float>(p & 0xFF);
                }
            }
            const uint32_t rgb = convolvedChannel(b + s * sums[1]) << 16 | convolvedChannel(b + s * sums[2]) << 8 |
                                 convolvedChannel(b + s * sums[3]);
            if (!premultipliedDest) {
                out[j] = 0xFF000000u | rgb;
                continue;
            }
            const uint32_t alpha = preserveAlpha ? tap(srcRect.xmin + j, srcRect.ymin + i) >> 24
                                                 : convolvedChannel(b + s * sums[0]);
            const uint32_t straight = alpha << 24 | rgb;
            out[j] = alpha == 255 ? straight : colorScaleChannels(0xFF000000u | rgb, static_cast<int32_t>(alpha));
        }
    }
    return 1;
}
