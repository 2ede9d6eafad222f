// The blur filter on pixels: margins from the quality spread, the two-pass
// rectangle blur over the box kernels, and the apply step that either blurs
// in place in the destination or in a padded temporary.
#include "render/surfaces/filters/BoxBlur.h"
#include "render/surfaces/filters/FilterCanvas.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include "render/software/RenderWorkerPool.h"

#include <cmath>
#include <memory>
#include <new>

using namespace filter_pixels;

namespace {

// Both effective blurs at most this: the blur is a copy.
constexpr double kNoBlurLimit = 1.00001;

// Half the whole spread, rounded to the nearest integer before it is halved: quality 3 with an
// effective blur of 4 gives 1 + 2.7 * 4 = 11.8, then 12, then a margin of 6. Quality 0 has spread
// 0 and so margin 0.
int32_t blurMarginFor(double effective, int32_t quality)
{
    const double spread = static_cast<double>(blurQualitySpread(quality));
    return static_cast<int32_t>(std::lrint(1.0 + spread * (effective > 1.0 ? effective : 1.0))) >> 1;
}

}  // namespace

int32_t BlurFilter::marginX(const FilterScale& scale) const
{
    return blurMarginFor(effectiveBlur(blurX, scale.x), quality);
}

int32_t BlurFilter::marginY(const FilterScale& scale) const
{
    return blurMarginFor(effectiveBlur(blurY, scale.y), quality);
}

void BlurFilter::growBounds(const SRECT&, const SRECT& in, SRECT* out, int32_t n, const FilterScale& scale)
{
    // The margin is widened n times over, with the same marginX and marginY that applyToSurface
    // places its areas by.
    const int32_t mx = n * marginX(scale);
    const int32_t my = n * marginY(scale);
    *out = {in.xmin - mx, in.xmax + mx, in.ymin - my, in.ymax + my};
}

void BlurFilter::blurRect(Canvas* source, const SRECT& srcRect, Canvas* dest, int32_t dx, int32_t dy,
                          const FilterScale& scale) const
{
    const double bx = effectiveBlur(blurX, scale.x);
    const double by = effectiveBlur(blurY, scale.y);
    SRECT s = srcRect;
    SRECT d {dx, dx + (srcRect.xmax - srcRect.xmin), dy, dy + (srcRect.ymax - srcRect.ymin)};
    // Both rectangles shrink together, so one width and height serve the two passes below. On
    // failure dest keeps its pixels and the caller is not told.
    if (!clipCopyRects(source->width(), source->height(), dest, &s, &d) || !is32Bit(dest))
        return;
    // Clipping may have moved the destination corner, so the requested one no longer matches s.
    dx = d.xmin;
    dy = d.ymin;
    // Quality 0 has to leave here: with zero passes and a radius above 1 the box kernel writes
    // nothing, and the second pass would read unset memory.
    if (quality == 0 || (bx <= kNoBlurLimit && by <= kNoBlurLimit)) {
        CanvasAccess(source).copyPixels(dest, s, {dx, dy}, nullptr, nullptr, true, nullptr);
        return;
    }
    const int32_t width = s.xmax - s.xmin;
    const int32_t height = s.ymax - s.ymin;
    // A source of another pixel form is first copied into the
    // destination's form.
    std::unique_ptr<FilterCanvas> converted;
    if (source->pixelFormat() != dest->pixelFormat()) {
        converted = FilterCanvas::create(width, height, dest->pixelFormat());
        if (!converted)
            return;
        CanvasAccess(source).copyPixels(converted.get(), s, {0, 0}, nullptr, nullptr, true, nullptr);
        source = converted.get();
        // The converted canvas holds just the clipped block, so the source rectangle restarts at
        // its origin.
        s = {0, width, 0, height};
    }
    if (!hasPixels(source) || !hasPixels(dest))
        return;
    // The product is taken in size_t, since width * height could overflow 32 bits.
    std::unique_ptr<uint32_t[]> transposed(new (std::nothrow) uint32_t[static_cast<size_t>(width) * height]);
    if (!transposed)
        return;
    auto* temp = reinterpret_cast<uint8_t*>(transposed.get());
    const uint8_t* from = reinterpret_cast<const uint8_t*>(pixelRow(source, s.ymin) + s.xmin);
    uint8_t* to = reinterpret_cast<uint8_t*>(pixelRow(dest, dy) + dx);
    // Each pass writes its rows as columns. Pixel (x, y) of the block lands in row x, column y of
    // the temporary, whose rows are height pixels long; the second pass blurs those rows
    // vertically and turns the picture upright again. Dest is first written after the whole source
    // has been read, so source and dest may be the same canvas and area.
    boxBlurRowsARGB(from, source->rowBytes(), temp, intptr_t {height} * 4, width, height, bx, quality);
    boxBlurRowsARGB(temp, intptr_t {height} * 4, to, dest->rowBytes(), height, width, by, quality);
}

int32_t BlurFilter::filterPixels(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                                 const SRECT&, const FilterScale& scale, Canvas*, const SRECT&)
{
    // Only the corner of dstRect counts; the size comes from srcRect.
    blurRect(source, srcRect, dest, dstRect.xmin, dstRect.ymin, scale);
    return 1;
}

bool BlurFilter::blurRegion(Canvas* canvas, const SRECT& srcRect, Canvas* dstCanvas, const SRECT& dstRect,
                            const FilterScale& scale)
{
    const int32_t mx = marginX(scale) + 1;
    const int32_t my = marginY(scale) + 1;
    const SRECT locked = intersectArea({srcRect.xmin - mx, srcRect.xmax + mx, srcRect.ymin - my, srcRect.ymax + my},
                                       canvasArea(canvas));
    // Only canvas is locked here. A different dstCanvas must be locked by the caller.
    if (!canvas->lock(&locked))
        return false;
    filterPixels(canvas, srcRect, dstCanvas, dstRect, srcRect, scale, nullptr, {});
    canvas->unlock(false);
    return true;
}

bool BlurFilter::applyToSurface(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                                const SRECT& srcBounds, const FilterScale& scale, const FilterContext& context)
{
    const double bx = effectiveBlur(blurX, scale.x);
    const double by = effectiveBlur(blurY, scale.y);
    const int32_t mx = marginX(scale);
    const int32_t my = marginY(scale);
    // G: the grown destination area; O: its part inside the destination.
    const SRECT g = movedArea(dstRect, mx, my);
    const SRECT whole = canvasArea(dest);
    const SRECT o = intersectArea(g, whole);
    const int32_t gw = g.xmax - g.xmin;
    const int32_t gh = g.ymax - g.ymin;
    // Q: the grown area in source coordinates; Q2 with the kernel's margin.
    const SRECT q {srcRect.xmin - mx, srcRect.xmin - mx + gw, srcRect.ymin - my, srcRect.ymin - my + gh};
    // The extra ring of mx + 1 and my + 1 pixels gives the kernel real neighbours, because
    // boxBlurRowsARGB repeats the edge pixels of whatever block it is given.
    const SRECT q2 {q.xmin - (mx + 1), q.xmax + (mx + 1), q.ymin - (my + 1), q.ymax + (my + 1)};

    // Whether the rows would go to workers: only then is the in-place blur
    // of a large blur avoided.
    bool workersHint = g == o && int64_t {srcRect.xmax - srcRect.xmin} * (srcRect.ymax - srcRect.ymin) > 4000;
    if (workersHint) {
        const int32_t idle = context.workers ? context.workers->acquireWorkers(15, nullptr, false) : 0;
        // The hint holds only if each band is at least as tall as the vertical blur: 100 rows with
        // 3 idle workers make bands of 25, so a scaled blurY of 30 clears it.
        if ((srcRect.ymax - srcRect.ymin) / (idle + 1) < blurY * scale.y)
            workersHint = false;
    }

    // In place is possible only when the area covers all of dest, as its old pixels are lost.
    // boxBlurWeights caps the radius at half the row, hence the size test: with gw 20 a blur of 12
    // would be cut to 10, while the padded width for mx 6 is 20 + 2 * 7 = 34 and lets it run in
    // full. Content below version 10 skips that test.
    if (o == whole && (context.contentVersion < 10 || (bx <= gw / 2 && by <= gh / 2 && !workersHint))) {
        if (!dest->lock(&whole))
            return false;
        SRECT outside[4];
        const int32_t parts = rectSubtract(srcBounds, q, outside);
        for (int32_t i = 0; i < parts; ++i) {
            // From source to destination coordinates: with q.xmin -6 and g.xmin 4, columns -6 to 0
            // move to 4 to 10.
            const SRECT part = movedArea(outside[i], g.xmin - q.xmin, g.ymin - q.ymin);
            dest->clearRect(&part, 0);
        }
        const SRECT inside = intersectArea(q, srcBounds);
        if (!isEmptyArea(inside))
            CanvasAccess(source).copyPixels(dest, inside,
                                            {g.xmin + (inside.xmin - q.xmin), g.ymin + (inside.ymin - q.ymin)}, nullptr,
                                            nullptr, true, nullptr);
        // Dest now holds the unblurred picture and is both source and target.
        const bool blurred = blurRegion(dest, g, dest, g, scale);
        dest->unlock(false);
        return blurred;
    }

    // The padded temporary: a transparent margin wherever Q2 leaves the
    // valid source, so the blur reads transparency beyond the source.
    std::unique_ptr<FilterCanvas> padded =
        FilterCanvas::create(q2.xmax - q2.xmin, q2.ymax - q2.ymin, dest->pixelFormat());
    if (!padded)
        return true;
    SRECT outside[4];
    const int32_t parts = rectSubtract(srcBounds, q2, outside);
    for (int32_t i = 0; i < parts; ++i) {
        const SRECT part = movedArea(outside[i], -q2.xmin, -q2.ymin);
        padded->clearRect(&part, 0);
    }
    const SRECT paddedArea = canvasArea(padded.get());
    if (!padded->lock(&paddedArea))
        return false;
    const SRECT inside = intersectArea(q2, srcBounds);
    // Replacing, not compositing, puts the source pixels into the temporary unchanged, alpha
    // included.
    if (!isEmptyArea(inside))
        CanvasAccess(source).copyPixels(padded.get(), inside, {inside.xmin - q2.xmin, inside.ymin - q2.ymin}, nullptr,
                                        nullptr, true, nullptr);
    blurRect(padded.get(), paddedArea, padded.get(), 0, 0, scale);
    padded->unlock(false);
    // Drops the ring, where repeated edges stood in for neighbours: with mx 6 and gw 20, columns 7
    // to 27 are kept and land at g.xmin.
    CanvasAccess(padded.get())
        .copyPixels(dest, {mx + 1, mx + 1 + gw, my + 1, my + 1 + gh}, {g.xmin, g.ymin}, nullptr, nullptr, true, nullptr);
    return true;
}
