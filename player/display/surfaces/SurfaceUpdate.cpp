// The geometry a cached surface's update works with: bitmap sizes from the
// content's bounds, the canvas format, when canvases are made again, and
// the tests the update makes of sizes and matrices.
#include "player/display/list/SubDisp.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/RasterPlayerServices.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace coreplayer {

namespace {

// Whole pixels covering [lo, hi) at k units a pixel (k = 1 << shift).
int32_t pixelSpan(int32_t lo, int32_t hi, int32_t k, int32_t shift)
{
    const int64_t span = (int64_t{k} + hi - 1 - lo) >> shift;
    return span > 0 ? static_cast<int32_t>(std::min<int64_t>(span, INT32_MAX)) : 0;
}

// No canvas, or one without pixel memory; high-water marks much larger
// than the w x h needed start over.
bool canvasMissing(Canvas* canvas, int64_t w, int64_t h, int32_t* allocWidth, int32_t* allocHeight)
{
    if (canvas && canvas->byteSize() > 0)
        return false;
    if (3 * int64_t{*allocWidth} * *allocHeight > 4 * w * h)
        *allocWidth = *allocHeight = 0;
    return true;
}

bool canvasOnGpu(Canvas* canvas)
{
    return canvas && canvas->compositingInterface() != nullptr;
}

}  // namespace

void Surface::computeSizes(int32_t k)
{
    const int32_t shift = k >> 1;
    bitmapWidth = pixelSpan(contentBounds.xmin, contentBounds.xmax, k, shift);
    bitmapHeight = pixelSpan(contentBounds.ymin, contentBounds.ymax, k, shift);
    filteredWidth = pixelSpan(filteredBounds.xmin, filteredBounds.xmax, k, shift);
    filteredHeight = pixelSpan(filteredBounds.ymin, filteredBounds.ymax, k, shift);
    const auto scaled = [k](int32_t v) { return static_cast<int32_t>(std::min<int64_t>(int64_t{v} * k, INT32_MAX)); };
    fullRect = SRECT{0, scaled(filteredWidth), 0, scaled(filteredHeight)};
}

int32_t Surface::chooseFormat(const SubDisp* target, bool rotated) const
{
    if (hasFilters() || !(requested.flags & kOpaqueBackground) || rotated || (state & kGpuEngine))
        return 8;
    return target && target->pixelFormat == 4 ? 4 : 7;
}

bool Surface::needsNewBitmap(const SubDisp* target, bool rotated, bool gpu)
{
    const int64_t w = bitmapWidth;
    const int64_t h = bitmapHeight;
    if (w == 0 || h == 0)
        return false;
    if (canvasMissing(bitmap, w, h, &allocWidth, &allocHeight))
        return true;
    if (bitmap->width() < w || bitmap->height() < h)
        return true;
    // The needed area is under three quarters of the canvas.
    if (3 * int64_t{bitmap->width()} * bitmap->height() > 4 * w * h) {
        allocWidth = allocHeight = 0;
        return true;
    }
    if (gpu)
        return !(canvasOnGpu(bitmap) && bitmap->width() == w && bitmap->height() == h);
    // The software render draws in place in premultiplied 32 bits where
    // opaque 32 bits are chosen: the opaque pixels are the same.
    int32_t wanted = chooseFormat(target, rotated);
    if (pixelsInPlace && wanted == 7)
        wanted = 8;
    return canvasOnGpu(bitmap) || bitmap->pixelFormat() != wanted;
}

bool Surface::needsNewFilteredBitmap(bool gpu)
{
    const int64_t w = filteredWidth;
    const int64_t h = filteredHeight;
    if (w == 0 || h == 0)
        return false;
    if (canvasMissing(filteredBitmap, w, h, &filteredAllocWidth, &filteredAllocHeight))
        return true;
    if (filteredBitmap->width() < w || filteredBitmap->height() < h)
        return true;
    if (filteredBitmap->width() > w || filteredBitmap->height() > h) {
        filteredAllocWidth = filteredAllocHeight = 0;
        return true;
    }
    if (filteredBitmap->pixelFormat() != 8 || canvasOnGpu(filteredBitmap) != gpu)
        return true;
    return gpu && (filteredBitmap->width() != w || filteredBitmap->height() != h);
}

bool Surface::sizeInvalid(const RasterPlayerServices* raster) const
{
    if (!(requested.flags & SURFACE_BITMAP_FLAGS))
        return true;
    if (bitmapWidth < 1 || bitmapHeight < 1)
        return true;
    if (!raster)
        return false;
    return !raster->isValidBitmapSize(bitmapWidth, bitmapHeight) ||
           !raster->isValidBitmapSize(filteredWidth, filteredHeight);
}

bool Surface::sameScaleAndRotation(const MATRIX& m, int32_t version) const
{
    const double mine[4] = {matrixGetA(&contentMatrix), matrixGetB(&contentMatrix), matrixGetC(&contentMatrix),
                            matrixGetD(&contentMatrix)};
    const double theirs[4] = {matrixGetA(&m), matrixGetB(&m), matrixGetC(&m), matrixGetD(&m)};
    for (int i = 0; i < 4; ++i) {
        if (version >= 8 ? static_cast<float>(mine[i]) != static_cast<float>(theirs[i])
                         : std::lround(mine[i] * 65536.0) != std::lround(theirs[i] * 65536.0))
            return false;
    }
    return true;
}

bool Surface::isOpaqueRotated(const MATRIX& m) const
{
    return (requested.flags & kOpaqueBackground) && !(requested.flags & kScrollRect) && matrixIsRotatedOrSkewed(&m);
}

void Surface::offsetGeometry(int32_t dx, int32_t dy)
{
    origin.x += dx;
    origin.y += dy;
    filteredOrigin.x += dx;
    filteredOrigin.y += dy;
    if (!rectIsEmpty(&bitmapRect))
        rectOffset(dx, dy, &bitmapRect);
    if (!rectIsEmpty(&drawRect))
        rectOffset(dx, dy, &drawRect);
}

}  // namespace coreplayer
