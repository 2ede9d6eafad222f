// Selecting the target row and resolving a pixel's summed sub-samples.
#include <cstddef>

#include "render/gpu/interface/Canvas.h"
#include "render/software/RPixel.h"
#include "render/software/RRaster.h"
#include "render/software/TargetFormats.h"

void rasterSelectRow(RRaster* r, int32_t pixelRow)
{
    r->pixelRow = pixelRow;
    const ptrdiff_t row = r->bottomUp ? static_cast<ptrdiff_t>(r->canvasHeight) - pixelRow - 1 : pixelRow;
    r->rowAddress = r->pixelBase + static_cast<ptrdiff_t>(r->rowBytes) * row;
    // A canvas that composites on the GPU starts each painted row clear
    // across its locked area (its pixel base is then the locked pixels).
    if (r->pixelBase && r->canvas && r->canvas->compositingInterface()) {
        auto* pixels = reinterpret_cast<uint32_t*>(r->rowAddress);
        for (int32_t x = r->canvas->lockedLeft(); x < r->canvas->lockedRight(); ++x)
            pixels[x] = 0;
    }
}

void rasterResolvePixel(RPixelAccumulator* accumulator)
{
    RRaster* r = accumulator->raster;
    uint32_t* sums = accumulator->sums;
    if ((sums[1] >> 16) != 0) {
        // The mean of 4 sub-samples (factor 2) or 16 (other factors).
        const int shift = r->antialias == 2 ? 2 : 4;
        const RPixel source = pixelFromWords((sums[0] >> shift) & 0x00FF00FFu, (sums[1] >> shift) & 0x00FF00FFu);
        const int32_t x = accumulator->x;
        const ptrdiff_t at = static_cast<ptrdiff_t>(x) + r->xOrigin;
        if (source.a == 255) {
            if (r->pixelFormat == kPixelFormatRgb555) {
                reinterpret_cast<uint16_t*>(r->rowAddress)[at] =
                    static_cast<uint16_t>((source.r & 0xF8) << 7 | (source.g & 0xF8) << 2 | source.b >> 3);
            } else if (r->pixelFormat == kPixelFormatArgb32 || r->pixelFormat == kPixelFormatArgb32KeepAlpha) {
                reinterpret_cast<uint32_t*>(r->rowAddress)[at] =
                    static_cast<uint32_t>(source.a) << 24 | static_cast<uint32_t>(source.r) << 16 |
                    static_cast<uint32_t>(source.g) << 8 | source.b;
            } else {
                r->spanWriter(r, x, x + 1, &source, 0);
            }
        } else {
            RPixel target;
            r->spanReader(r, x, x + 1, &target);
            target = overPixel(source, target);
            r->spanWriter(r, x, x + 1, &target, 0);
        }
    }
    sums[0] = 0;
    sums[1] = 0;
}
