// Drop shadow, glow, bevel and the gradient classes on pixels. The pass
// builds an 8-bit coverage buffer from the source's alpha, blurs it with the
// box kernel, samples it at a sub-pixel offset (one sample for shadows and
// glows, the difference of two opposite samples for bevels), maps the value
// to a colour (scaled by strength, or through the gradient ramp) and
// composites that colour with the object by the inner, knockout, hidden and
// on-top settings.
#include "render/surfaces/filters/BoxBlur.h"
#include "render/surfaces/filters/FilterBands.h"
#include "render/surfaces/filters/FilterCanvas.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include "player/foundation/geometry/SRGB.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

using namespace filter_pixels;

namespace {

// The largest coverage buffer a pass may build.
constexpr int64_t kShadowBufferLimit = int64_t {1} << 26;
// Slightly above 1 so that a blur of one pixel still counts as none after small rounding errors in
// the scaling.
constexpr double kShadowNoBlurLimit = 1.00001;

// The whole-pixel offset of the effect and its fraction in 1/256 pixel.
struct ShadowOffset {
    // The offset on an axis is the whole part plus fraction / 256, with the fraction in 0 to 255
    // even for negative offsets: -1.5 is stored as -2 and 128.
    int32_t x = 0;
    int32_t y = 0;
    int32_t fx = 0;
    int32_t fy = 0;
};

ShadowOffset shadowOffsetOf(double angle, double distance, const FilterScale& scale)
{
    // A NaN angle or distance is no offset (its rounding would be
    // meaningless).
    if (std::isnan(angle))
        angle = 0;
    if (std::isnan(distance))
        distance = 0;
    // After the quarter turn the sine gives the cosine of the angle and the cosine gives its
    // negative sine. Angle 0 thus moves the effect right, and a quarter turn moves it down once
    // the minus in vy is applied.
    const double a0 = angle + 1.57079632;
    const double x0 = distance * std::sin(a0) * scale.x;
    const double y0 = distance * std::cos(a0) * scale.y;
    // Length and direction are taken again after scaling, because unequal x and y scales turn the
    // offset. For a zero offset atan2(0, 0) is 0 and the length is 0, so nothing moves.
    const double d = std::sqrt(x0 * x0 + y0 * y0);
    const double a = std::atan2(x0, y0);
    // The bias of 65536 makes the truncation a floor for offsets above -256.
    const long vx = std::lrint(65536.0 + d * std::sin(a) * 256.0);
    const long vy = std::lrint(65536.0 - d * std::cos(a) * 256.0);
    ShadowOffset o;
    // Division by 256 and removal of the bias give the whole pixels. For 4.5 pixels right, vx is
    // 66688, 66688 / 256 is 260, so x is 4 and the remaining fraction is 128.
    o.x = static_cast<int32_t>(vx / 256 - 256);
    o.y = static_cast<int32_t>(vy / 256 - 256);
    o.fx = static_cast<int32_t>((vx - 256L * o.x - 65536) & 0xFF);
    o.fy = static_cast<int32_t>((vy - 256L * o.y - 65536) & 0xFF);
    return o;
}

// Half the width the blur spreads over, rounded. A spread of 3 and an effective blur of 5 give (1
// + 15) / 2 = 8. Blurs below 1 count as 1, so the extent does not vanish without a blur.
// growBounds and filterPixels both use it, which ties the drawn area to the buffer's margins.
int32_t shadowHalfExtent(double effective, int32_t quality)
{
    const double spread = static_cast<double>(blurQualitySpread(quality));
    return static_cast<int32_t>(std::lrint((1.0 + spread * std::max(effective, 1.0)) * 0.5));
}

// One channel of x over d: x + d * (256 - alpha(x)) >> 8.
uint32_t shadowOver(uint32_t x, uint32_t d)
{
    // Counting from 256 makes a fully transparent x return d unchanged; at alpha 255 the factor is
    // 1, and 255 x 1 >> 8 leaves nothing of d.
    const uint32_t keep = 256 - (x >> 24);
    uint32_t out = 0;
    for (int32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t v = ((x >> shift) & 0xFF) + ((((d >> shift) & 0xFF) * keep) >> 8);
        out |= std::min<uint32_t>(v, 255) << shift;
    }
    return out;
}

// The coverage buffer and its bilinear sample.
struct CoverageBuffer {
    std::unique_ptr<uint8_t[]> cells;
    int32_t width = 0;
    int32_t height = 0;
    // Sample weights for the fraction of the offset.
    uint32_t w0 = 0, wR = 0, wD = 0, wDR = 0;

    // Does no range check; callers must keep p and q inside the buffer, as sample does. The row is
    // widened to size_t before the multiplication.
    uint8_t at(int32_t p, int32_t q) const { return cells[static_cast<size_t>(q) * width + p]; }
    // The sample whose top-left cell is (p, q); 0 when its cells leave the
    // buffer.
    int32_t sample(int32_t p, int32_t q) const
    {
        // The right and lower neighbours are read too, so the last column and row cannot be the
        // top-left cell of a sample.
        if (p < 0 || q < 0 || p + 1 >= width || q + 1 >= height)
            return 0;
        const uint32_t a = at(p, q), b = at(p + 1, q), c = at(p, q + 1), d = at(p + 1, q + 1);
        // A shortcut for flat areas with an identical result, since the four weights add up to
        // exactly 256.
        if (a == b && a == c && a == d)
            return static_cast<int32_t>(a);
        return static_cast<int32_t>((w0 * a + wR * b + wD * c + wDR * d) >> 8);
    }
};

}  // namespace

void DropShadowFilter::growBounds(const SRECT& bounds, const SRECT& in, SRECT* out, int32_t n,
                                  const FilterScale& scale)
{
    const int32_t u = n * shadowHalfExtent(effectiveBlur(blurX, scale.x), quality);
    const int32_t w = n * shadowHalfExtent(effectiveBlur(blurY, scale.y), quality);
    const ShadowOffset offset = shadowOffsetOf(angle, distance, scale);
    const int32_t ox = n * offset.x;
    const int32_t oy = n * offset.y;
    SRECT r = in;
    // A bevel is sampled on both sides of each pixel, so it grows by offset plus blur in both
    // directions whatever the offset's sign.
    if (bevelForm()) {
        r.xmin -= std::abs(ox) + u;
        r.xmax += std::abs(ox) + u;
        r.ymin -= std::abs(oy) + w;
        r.ymax += std::abs(oy) + w;
    } else {
        // A side grows only where the shifted blur passes it. With an offset of 10 and an extent
        // of 3 the left edge stays (10 - 3 is not negative) and the right edge moves by 13.
        if (ox - u < 0)
            r.xmin += ox - u;
        if (ox + u > 0)
            r.xmax += ox + u;
        if (oy - w < 0)
            r.ymin += oy - w;
        if (oy + w > 0)
            r.ymax += oy + w;
    }
    // An inner effect appears only within the object, so it needs no room beyond the source
    // bounds.
    if (inner)
        r = intersectArea(bounds, r);
    *out = r;
}

bool DropShadowFilter::applyToSurface(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                                      const SRECT& srcBounds, const FilterScale& scale, const FilterContext& context)
{
    if (dest->pixelFormat() != FilterCanvas::kPremultipliedFormat)
        return false;
    // The object is drawn under the effect afterwards: read it from a copy
    // when the pass writes the same canvas.
    std::unique_ptr<FilterCanvas> copy;
    // The condition has to match the one for the final object copy in filterPixels; without the
    // duplicate that copy would read pixels the effect has already overwritten.
    if (!knockout && !inner && compositeSource && !onTop && source == dest) {
        copy = duplicateCanvas(dest);
        if (!copy)
            return false;
        source = copy.get();
    }
    int32_t reachX = 0, reachY = 0;
    if (!inner) {
        // Growing a sample box reads off the margins at the left and top: an offset of 2 with an
        // extent of 3 gives xmin -1, so reachX is 1. Without the inner cut the growth does not
        // depend on the rectangle, so any box serves.
        SRECT probe;
        growBounds(srcBounds, {0, 100, 0, 100}, &probe, 1, scale);
        reachX = -probe.xmin;
        reachY = -probe.ymin;
    }
    SRECT g;
    growBounds(srcBounds, srcRect, &g, 1, scale);
    // The area in source coordinates that dstRect shows: it starts at the grown corner but has the
    // destination's size.
    const SRECT q {g.xmin, g.xmin + (dstRect.xmax - dstRect.xmin), g.ymin, g.ymin + (dstRect.ymax - dstRect.ymin)};
    const SRECT j = movedArea(dstRect, reachX, reachY);
    const SRECT out = intersectArea(j, canvasArea(dest));
    if (isEmptyArea(out))
        return true;
    // Whatever the canvas clip removes from j has to come off the source rectangle as well, or the
    // effect would slide against the destination.
    const SRECT clippedSource = remapArea(j, out, q);
    // The two rectangles differ only when the clip removed something. Below content version 10 the
    // object is then still read from the unclipped corner.
    const SRECT objectRect = context.contentVersion >= 10 ? clippedSource : q;
    const int32_t result = runFilterBands(this, source, clippedSource, dest, out, srcBounds, scale, nullptr,
                                          objectRect, context.workers);
    // filterPixels returns 0 when its coverage buffer is too large or cannot be allocated.
    return result > 0;
}

// Each call builds its own coverage buffer from the rows its band needs plus the blur margins, so
// bands share no working memory. The steps depend on one another: object copy for inner and on-top
// forms, coverage, blur, colouring, and last the object over an outer effect.
int32_t DropShadowFilter::filterPixels(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                                       const SRECT& bounds, const FilterScale& scale, Canvas*,
                                       const SRECT& objectRect)
{
    const double bx = effectiveBlur(blurX, scale.x);
    const double by = effectiveBlur(blurY, scale.y);
    const ShadowOffset offset = shadowOffsetOf(angle, distance, scale);
    const int32_t ox = offset.x, oy = offset.y;
    const bool bevel = bevelForm();
    const bool signedType = signedForm();
    const uint32_t* ramp = gradientRampEntries();
    const bool drawObject = compositeSource && !knockout;
    const int32_t width = dstRect.xmax - dstRect.xmin;
    const int32_t height = dstRect.ymax - dstRect.ymin;

    // Has to come before the pixel loop: the signed on-top case composites the effect over what
    // dest holds by then.
    if ((inner || onTop) && drawObject)
        CanvasAccess(source).copyPixels(dest, srcRect, {dstRect.xmin, dstRect.ymin}, nullptr, nullptr, true, nullptr);

    if (hasPixels(source) && hasPixels(dest) && width > 0 && height > 0) {
        // A destination pixel shows the coverage found one offset back, so the area moves against
        // the offset. A bevel looks both ways and is widened on both sides.
        const SRECT a = bevel ? SRECT {srcRect.xmin - std::abs(ox), srcRect.xmax + std::abs(ox),
                                       srcRect.ymin - std::abs(oy), srcRect.ymax + std::abs(oy)}
                              : movedArea(srcRect, -ox, -oy);
        const int32_t hx = std::max(shadowHalfExtent(bx, quality) + 1, 0);
        int32_t hy = std::max(shadowHalfExtent(by, quality) + 1, 0);
        // The added 1 is the extra column at the left, matching the - 1 in originX; samples start
        // one cell before their pixel.
        const int64_t w64 = int64_t {a.xmax - a.xmin} + 2 * hx + 1;
        int64_t h64 = int64_t {a.ymax - a.ymin} + 2 * hy + 1;
        // A blur longer than half the buffer's height gets more rows above and below, which a low
        // band may need. With a blur of 40 and 21 rows, half is 10, so 30 rows are added on each
        // side and the height becomes 81.
        if (by > static_cast<double>(h64 >> 1)) {
            const int64_t e = std::lrint(by - static_cast<double>(h64 >> 1));
            hy += static_cast<int32_t>(e);
            h64 += 2 * e;
        }
        // The product is formed in 64 bits so that it cannot wrap before the test. A buffer of
        // 8192 x 8192 cells is exactly at the limit and still passes.
        if (w64 <= 0 || h64 <= 0 || w64 * h64 > kShadowBufferLimit)
            return 0;
        CoverageBuffer buffer;
        buffer.width = static_cast<int32_t>(w64);
        buffer.height = static_cast<int32_t>(h64);
        const size_t cellCount = static_cast<size_t>(w64 * h64);
        buffer.cells.reset(new (std::nothrow) uint8_t[cellCount]);
        if (!buffer.cells)
            return 0;
        // Outside the object an inner effect is fully covered.
        const bool invert = inner && !signedType;
        std::fill(buffer.cells.get(), buffer.cells.get() + cellCount, invert ? 255 : 0);
        // The source position of cell (0, 0); subtracting it turns source coordinates into buffer
        // cells, here and in the samples below.
        const int32_t originX = a.xmin - hx - 1;
        const int32_t originY = a.ymin - hy - 1;
        // Only pixels inside both the bounds and the canvas are read; the other cells keep the
        // fill value from above.
        const SRECT covered = intersectArea(
            intersectArea({originX, a.xmax + hx, originY, a.ymax + hy}, bounds), canvasArea(source));
        if (!isEmptyArea(covered)) {
            uint8_t* first = buffer.cells.get() + static_cast<size_t>(covered.ymin - originY) * buffer.width +
                             (covered.xmin - originX);
            if (source->pixelFormat() == FilterCanvas::kPremultipliedFormat) {
                extractAlpha(source, first, covered, buffer.width, invert);
            } else {
                // Opaque pixels cover fully.
                for (int32_t y = 0; y < covered.ymax - covered.ymin; ++y)
                    std::fill(first + y * buffer.width, first + y * buffer.width + (covered.xmax - covered.xmin),
                              invert ? 0 : 255);
            }
        }
        // Each call writes its result with rows and columns swapped, so both must run even if one
        // axis has no blur: the second also turns the buffer back. An unblurred axis is passed as
        // 1.
        if (bx > kShadowNoBlurLimit || by > kShadowNoBlurLimit) {
            std::unique_ptr<uint8_t[]> temp(new (std::nothrow) uint8_t[cellCount]);
            if (!temp)
                return 0;
            boxBlurRowsAlpha(buffer.cells.get(), buffer.width, temp.get(), buffer.height, buffer.width, buffer.height,
                             std::max(bx, 1.0), quality);
            boxBlurRowsAlpha(temp.get(), buffer.height, buffer.cells.get(), buffer.width, buffer.height,
                             buffer.width, std::max(by, 1.0), quality);
        }
        const uint32_t fx = static_cast<uint32_t>(offset.fx), fy = static_cast<uint32_t>(offset.fy);
        // The samples start one cell up and left of the shifted pixel, so a zero fraction puts all
        // the weight on the lower right cell. With fx 128 and fy 0 the two lower cells get 128
        // each.
        buffer.wR = fy * (256 - fx) / 256;
        buffer.wD = fx * (256 - fy) / 256;
        buffer.wDR = (256 - fx) * (256 - fy) / 256;
        // Taking the remainder here absorbs the truncation of the other three, so the sum stays
        // 256 and flat coverage keeps its value.
        buffer.w0 = 256 - buffer.wR - buffer.wD - buffer.wDR;

        const uint32_t c1 = colorScaleChannels(color | 0xFF000000u, static_cast<int32_t>(color >> 24));
        const uint32_t c2 = colorScaleChannels(shadowColor | 0xFF000000u, static_cast<int32_t>(shadowColor >> 24));
        const SRECT inside = inner ? canvasArea(source) : bounds;
        const int32_t s = strength;
        for (int32_t i = 0; i < height; ++i) {
            uint32_t* out = pixelRow(dest, dstRect.ymin + i) + dstRect.xmin;
            const int32_t objectY = objectRect.ymin + i;
            const bool rowInside = objectY >= inside.ymin && objectY < inside.ymax;
            // Stays null for rows outside the object area; pixelInside includes rowInside, so it
            // is not read there.
            const uint32_t* objectRow = rowInside ? pixelRow(source, objectY) : nullptr;
            // Far outside the -255 to 255 that v can take, so the first pixel of a row computes
            // its colour; after that a run of equal values reuses it.
            int32_t lastV = -1000000;
            uint32_t x = 0;
            for (int32_t jx = 0; jx < width; ++jx) {
                int32_t v;
                if (bevel) {
                    const int32_t hs = buffer.sample(srcRect.xmin + jx + ox - originX, srcRect.ymin + i + oy - originY);
                    const int32_t ss =
                        buffer.sample(srcRect.xmin + jx - ox - 1 - originX, srcRect.ymin + i - oy - 1 - originY);
                    v = hs - ss;
                } else {
                    v = buffer.sample(srcRect.xmin + jx - ox - 1 - originX, srcRect.ymin + i - oy - 1 - originY);
                }
                if (v != lastV) {
                    lastV = v;
                    if (ramp) {
                        int32_t k = (s * v) >> 8;
                        // Centres the bevel on the ramp: strength 256 with v = -100 gives k = -100
                        // and entry 78, while v = 0 gives entry 128. The clamp catches larger
                        // strengths.
                        if (bevel)
                            k = (k + 256) / 2;
                        x = ramp[std::clamp(k, 0, 255)];
                    } else if (signedType && v < 0) {
                        // Negative differences use the shadow colour by their size, the others the
                        // main colour below. Strength 512 with v = -100 gives 200.
                        x = colorScaleChannels(c2, std::min(255, (s * -v) >> 8));
                    } else {
                        x = colorScaleChannels(c1, std::min(255, (v * s) >> 8));
                    }
                }
                const int32_t objectX = objectRect.xmin + jx;
                const bool pixelInside = rowInside && objectX >= inside.xmin && objectX < inside.xmax;
                const uint32_t object = pixelInside ? objectRow[objectX] : 0;
                const uint32_t objectAlpha = object >> 24;
                // The effect fades out as the object's alpha rises and is gone at 255; a signed
                // effect on top keeps its full colour over the object.
                if (knockout && !inner) {
                    out[jx] = (!pixelInside || (signedType && onTop))
                                  ? x
                                  : colorScaleChannels(x, static_cast<int32_t>(255 - objectAlpha));
                } else if (inner) {
                    if (!pixelInside) {
                        out[jx] = 0;
                    } else if (!compositeSource || knockout) {
                        // With the object not drawn, its alpha still masks the effect and keeps it
                        // inside the shape.
                        out[jx] = colorScaleChannels(x, static_cast<int32_t>(objectAlpha));
                    } else if (objectAlpha == 255) {
                        out[jx] = shadowOver(x, object);
                    } else {
                        // A partly transparent object is made opaque first, the effect is laid
                        // over it, and the result is scaled back by the object's alpha. The effect
                        // thus changes the colour without widening the coverage at soft edges.
                        const uint32_t straight = colorUnpremultiply(object) | 0xFF000000u;
                        out[jx] = colorScaleChannels(shadowOver(x, straight), static_cast<int32_t>(objectAlpha));
                    }
                } else if (signedType && onTop && pixelInside) {
                    out[jx] = shadowOver(x, out[jx]);
                } else {
                    out[jx] = x;
                }
            }
        }
    }

    // Outer effects get the object last, over the finished colours; drawn earlier it would be
    // lost, because the loop overwrites each pixel.
    if (!knockout && !inner && compositeSource && !onTop)
        CanvasAccess(source).copyPixels(dest, srcRect, {dstRect.xmin, dstRect.ymin}, nullptr, nullptr, false, nullptr);
    return 1;
}
