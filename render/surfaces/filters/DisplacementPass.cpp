// The displacement map filter on pixels: every destination pixel samples the
// source at a position moved by two channels of the map, bilinearly with
// 8-bit weights; positions that leave the source wrap, clamp, are not moved
// (ignore) or take the filter's colour.
#include "render/surfaces/filters/FilterBands.h"
#include "render/surfaces/filters/FilterCanvas.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include "player/foundation/geometry/SRGB.h"
#include "render/software/SBitmapCore.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <string>
#include <memory>

using namespace filter_pixels;

namespace {

// Lies outside the four valid shifts 0, 8, 16 and 24, and shifting a 32-bit pixel by 32 is
// undefined, so callers compare against it before they call mapChannel.
constexpr int32_t kNoComponent = 32;

// The map's pixels as a canvas (its own buffer, or the canvas it is a view
// of, whose rows may run bottom-up); none without pixels.
std::unique_ptr<FilterCanvas> mapCanvasOf(SBitmapCore* map)
{
    uint8_t* memory = map ? (map->pixels ? map->pixels : map->lockedPixels) : nullptr;
    if (!memory || map->m_width <= 0 || map->m_height <= 0 || map->rowBytes == 0)
        return nullptr;
    // The stride is handed over in pixels, hence the division by 4 bytes; a negative rowBytes
    // stays negative and walks a bottom-up buffer.
    return std::make_unique<FilterCanvas>(reinterpret_cast<uint32_t*>(memory), map->rowBytes / 4, map->m_width,
                                          map->m_height,
                                          map->hasAlpha ? FilterCanvas::kPremultipliedFormat
                                                        : FilterCanvas::kOpaqueFormat);
}

// A canvas's pixels as a filter canvas view (rows top-down).
std::unique_ptr<FilterCanvas> viewOf(Canvas* canvas, bool hasAlpha)
{
    uint8_t* memory = canvas ? canvas->pixels() : nullptr;
    if (!memory || canvas->width() <= 0 || canvas->height() <= 0 || canvas->rowBytes() == 0)
        return nullptr;
    int32_t rowPixels = canvas->rowBytes() / 4;
    // For a bottom-up canvas the view starts at the last row in memory and steps backwards, so row
    // 0 is still the top one. With 10 rows of 400 bytes it starts at byte 3600 with a stride of
    // -100 pixels.
    if (canvas->isBottomUp()) {
        memory += static_cast<intptr_t>(canvas->height() - 1) * canvas->rowBytes();
        rowPixels = -rowPixels;
    }
    return std::make_unique<FilterCanvas>(reinterpret_cast<uint32_t*>(memory), rowPixels, canvas->width(),
                                          canvas->height(),
                                          hasAlpha ? FilterCanvas::kPremultipliedFormat : FilterCanvas::kOpaqueFormat);
}

// The map the pass reads at the filter scale: the map with pixels of its
// own, or its resampled copy of trunc(0.99 + scale x size) pixels a side
// when that differs from its size (none when the copy cannot be had).
std::unique_ptr<FilterCanvas> scaledMapCanvas(SBitmapCore* map, const FilterScale& scale)
{
    if (!map)
        return nullptr;
    map->detachCharacterImage();
    // Adding 0.99 before truncating rounds nearly every fraction up but leaves whole sizes alone:
    // 1.5 x 101 = 151.5 gives 152, while 1.0 x 100 gives 100. At scale 1 the sizes therefore match
    // and the map is read without resampling.
    const int32_t w = static_cast<int32_t>(std::trunc(0.99 + scale.x * map->m_width));
    const int32_t h = static_cast<int32_t>(std::trunc(0.99 + scale.y * map->m_height));
    if (w == map->m_width && h == map->m_height)
        return mapCanvasOf(map);
    if (w <= 0 || h <= 0)
        return nullptr;
    // The copy is picked up from secondaryCanvas1; if there is no canvas or it has no pixels,
    // viewOf returns null and the pass treats the map as absent.
    map->scaledCopy(w, h, false);
    return viewOf(map->secondaryCanvas1, map->hasAlpha);
}

int32_t mapChannel(uint32_t pixel, int32_t shift)
{
    return static_cast<int32_t>((pixel >> shift) & 0xFF);
}

// |trunc(scale * factor * maximum / 256)|: the farthest a map moves a pixel.
int32_t displacementReach(float scale, double factor, int32_t maximum)
{
    // A channel at distance 128 moves a pixel by half the scale: scale 50, factor 1 and maximum
    // 128 give 25 pixels. The sign is dropped because a negative scale moves pixels just as far
    // the other way.
    const double reach = std::trunc(static_cast<double>(scale) * factor * maximum / 256.0);
    return static_cast<int32_t>(std::fabs(reach));
}

// The remainder in C++ takes the sign of the dividend, so a negative one is lifted by one size:
// for size 10, -1 becomes 9 and 10 becomes 0. The size must be above zero, which filterPixels
// checks before it samples.
int32_t wrappedCoordinate(int64_t v, int32_t size)
{
    const int64_t r = v % size;
    return static_cast<int32_t>(r < 0 ? r + size : r);
}

}  // namespace

// Matching ignores case, and a null, empty or unknown name falls back to wrap.
int32_t DisplacementMapFilter::modeFromString(const char* name)
{
    std::string lower(name ? name : "");
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "clamp")
        return kClamp;
    if (lower == "color")
        return kColor;
    if (lower == "ignore")
        return kIgnore;
    return kWrap;
}

const char* DisplacementMapFilter::modeName(int32_t mode)
{
    // Indexed by the mode's value, so the order of the names has to follow the order of the mode
    // constants; the range test keeps other values out of the table.
    static constexpr const char* kModeNames[] = {"wrap", "clamp", "ignore", "color"};
    return mode >= kWrap && mode <= kColor ? kModeNames[mode] : "unknown";
}

// Fills the quad as top-left, top-right, bottom-left, bottom-right: bit 0 of k steps right and bit
// 1 steps down. The edge rule is applied to each of the four pixels on its own, so a sample on the
// border can mix pixels from both sides of it. Coordinates count from 0 to width - 1 and height -
// 1.
void DisplacementMapFilter::fetchQuad(Canvas* source, int64_t x, int64_t y, int32_t width, int32_t height,
                                      uint32_t quad[4]) const
{
    for (int32_t k = 0; k < 4; ++k) {
        int64_t px = x + (k & 1);
        int64_t py = y + (k >> 1);
        if (mode == kColor) {
            if (px < 0 || px >= width || py < 0 || py >= height) {
                // A neighbour outside takes the colour while the others keep their source pixels,
                // so the edge blends smoothly into the colour.
                quad[k] = premultipliedColor;
                continue;
            }
        } else if (mode == kWrap) {
            // At width 10, position 9 has its right neighbour at 10, which wraps to column 0.
            px = wrappedCoordinate(px, width);
            py = wrappedCoordinate(py, height);
        } else {
            // Ignore mode lands here as well: filterPixels has already put the position inside,
            // but its right or lower neighbour may still be one past the edge and is held at the
            // last pixel.
            px = std::clamp<int64_t>(px, 0, width - 1);
            py = std::clamp<int64_t>(py, 0, height - 1);
        }
        quad[k] = pixelRow(source, static_cast<int32_t>(py))[px];
    }
}

// Accepts one flag at a time. Zero or a combination such as 3 yields kNoComponent, which leaves
// that axis unmoved.
int32_t DisplacementMapFilter::componentShift(uint32_t component)
{
    switch (component) {
    case 1:
        return 16;
    case 2:
        return 8;
    case 4:
        return 0;
    case 8:
        return 24;
    default:
        return kNoComponent;
    }
}

// Finds, per axis, the largest distance of the chosen channel from the neutral value 128, between
// 0 and 128. growBounds needs it to limit the growth to what this map can really cause; a map that
// is 128 throughout adds none. It reads the map at its own size, not the scaled copy.
void DisplacementMapFilter::measureMap()
{
    maxDisplacementX = 0;
    maxDisplacementY = 0;
    std::unique_ptr<FilterCanvas> map = mapCanvasOf(mapBitmap);
    if (map) {
        const int32_t shiftX = componentShift(componentX);
        const int32_t shiftY = componentShift(componentY);
        const bool premultiplied = map->pixelFormat() == FilterCanvas::kPremultipliedFormat;
        for (int32_t y = 0; y < map->height(); ++y) {
            const uint32_t* row = map->row(y);
            for (int32_t x = 0; x < map->width(); ++x) {
                // Channels are compared in straight form, as filterPixels reads them;
                // premultiplied values would be smaller and give other distances.
                const uint32_t m = premultiplied ? colorUnpremultiply(row[x]) : row[x];
                if (shiftX != kNoComponent)
                    maxDisplacementX = std::max(maxDisplacementX, std::abs(mapChannel(m, shiftX) - 128));
                if (shiftY != kNoComponent)
                    maxDisplacementY = std::max(maxDisplacementY, std::abs(mapChannel(m, shiftY) - 128));
            }
        }
    }
    // Set even when the map has no pixels, so growBounds does not measure again on each call while
    // the maxima stay 0.
    mapMeasured = true;
}

void DisplacementMapFilter::growBounds(const SRECT& bounds, const SRECT& in, SRECT* out, int32_t n,
                                       const FilterScale& scale)
{
    *out = in;
    // Growing would be pointless here: the result is cut back to bounds below, and the input
    // already fills them. It also spares measuring the map.
    if (mode != kColor && in == bounds)
        return;
    if (!mapMeasured)
        measureMap();
    // The reach is multiplied by n, so a reach of 25 pixels with n = 2 widens the rectangle by 50
    // on both sides.
    const int32_t gx = n * displacementReach(scaleX, scale.x, maxDisplacementX);
    const int32_t gy = n * displacementReach(scaleY, scale.y, maxDisplacementY);
    SRECT r {in.xmin - gx, in.xmax + gx, in.ymin - gy, in.ymax + gy};
    // Colour mode alone may grow past the source, since samples from outside have a defined colour
    // there.
    if (mode != kColor)
        r = intersectArea(bounds, r);
    *out = r;
}

bool DisplacementMapFilter::applyToSurface(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                                           const SRECT& srcBounds, const FilterScale& scale,
                                           const FilterContext& context)
{
    std::unique_ptr<FilterCanvas> map = scaledMapCanvas(mapBitmap, scale);
    int32_t ex = 0, ey = 0;
    if (mode == kColor) {
        ex = displacementReach(scaleX, scale.x, maxDisplacementX);
        ey = displacementReach(scaleY, scale.y, maxDisplacementY);
    }
    SRECT g;
    growBounds(srcBounds, srcRect, &g, 1, scale);
    // The distance from the grown rectangle's corner to srcRect, smaller than the full reach where
    // growBounds cut at the source bounds.
    const int32_t rx = srcRect.xmin - g.xmin;
    const int32_t ry = srcRect.ymin - g.ymin;
    // The colour is made opaque and then scaled by its own alpha, which premultiplies it. This
    // must happen before the bands start, because fetchQuad reads the member on every thread.
    premultipliedColor = colorScaleChannels(color | 0xFF000000u, static_cast<int32_t>(color >> 24));

    // In modes other than colour ex and ey are 0 and this is dstRect itself. Example with
    // srcRect.xmin 10, bounds from 0 and a reach of 25: the grown edge is 0, rx is 10, and with
    // dstRect.xmin 0 the shift is 10 + 0 - 10 = 0, so source column 0 lands on destination column
    // 0.
    const SRECT o = movedArea(dstRect, ex, ey);
    // Source coordinates plus this shift are destination coordinates.
    const int32_t shiftX = rx + o.xmin - srcRect.xmin;
    const int32_t shiftY = ry + o.ymin - srcRect.ymin;
    const SRECT u = movedArea(srcBounds, shiftX, shiftY);

    std::unique_ptr<FilterCanvas> copy;
    // Displaced reads reach pixels other than the one being written, so from content version 9 on
    // a shared canvas is read from a duplicate. Below 9 the same canvas is read while it is
    // written. The duplicate is held until the method returns.
    if (context.contentVersion >= 9 && source == dest) {
        copy = duplicateCanvas(dest);
        if (!copy)
            return false;
        source = copy.get();
    }
    SRECT parts[4];
    // The parts of the destination outside the shifted source bounds get the colour first. Where
    // the map covers them, filterPixels overwrites them later.
    int32_t count = rectSubtract(u, o, parts);
    for (int32_t i = 0; i < count; ++i) {
        if (!dest->lock(&parts[i]))
            return false;
        dest->clearRect(&parts[i], premultipliedColor);
        dest->unlock(false);
    }
    if (!map) {
        CanvasAccess(source).copyPixels(dest, srcRect, {o.xmin, o.ymin}, nullptr, nullptr, true, nullptr);
        return true;
    }
    // The map's rectangle in destination coordinates. Only its position is scaled here, as the
    // canvas already has the scaled size: mapPoint.x 5 at scale 1.5 becomes 7, and a 152-pixel map
    // spans 7 to 159 before the shift.
    const SRECT q = movedArea({static_cast<int32_t>(std::trunc(mapPoint.x * scale.x)),
                               static_cast<int32_t>(std::trunc(mapPoint.x * scale.x)) + map->width(),
                               static_cast<int32_t>(std::trunc(mapPoint.y * scale.y)),
                               static_cast<int32_t>(std::trunc(mapPoint.y * scale.y)) + map->height()},
                              shiftX, shiftY);
    // Outside the map the source is copied unchanged.
    count = rectSubtract(q, o, parts);
    for (int32_t i = 0; i < count; ++i) {
        // Cutting with u keeps the copy to pixels the source has; the rest of the part keeps the
        // colour set above.
        const SRECT part = intersectArea(parts[i], u);
        if (!isEmptyArea(part))
            CanvasAccess(source).copyPixels(dest, movedArea(part, -shiftX, -shiftY), {part.xmin, part.ymin}, nullptr,
                                            nullptr, true, nullptr);
    }
    // Only pixels under the map and on the canvas are displaced. An empty overlap is a success,
    // since the copies above have already filled the destination.
    const SRECT r = intersectArea(intersectArea(q, o), canvasArea(dest));
    if (isEmptyArea(r))
        return true;
    // Both rectangles are r in other coordinates, so all three have the same size; filterPixels
    // relies on that to step through them with one row and column index.
    const SRECT mapRect = movedArea(r, -q.xmin, -q.ymin);
    const SRECT sourceRect = movedArea(r, -shiftX, -shiftY);
    // runFilterBands locks only source and destination, so the map is locked around the whole call
    // and stays so until all bands are done.
    if (!map->lock(&mapRect))
        return false;
    const int32_t result = runFilterBands(this, source, sourceRect, dest, r, srcBounds, scale, map.get(), mapRect,
                                          context.workers);
    map->unlock(true);
    return result != kFilterBandsLockFailed;
}

// Works on one band and may run on several threads at once; it changes no members, only its own
// rows of dest. Each output pixel takes its map value, turns it into an offset, and samples the
// source there through fetchQuad.
int32_t DisplacementMapFilter::filterPixels(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                                            const SRECT& bounds, const FilterScale& scale, Canvas* mapCanvas,
                                            const SRECT& mapRect)
{
    const int32_t width = dstRect.xmax - dstRect.xmin;
    const int32_t height = dstRect.ymax - dstRect.ymin;
    if (width <= 0 || height <= 0 || !hasPixels(dest) || !hasPixels(source) || !hasPixels(mapCanvas))
        return 1;
    // Only the size of the bounds is used: positions are tested against 0 to w and 0 to h.
    const int32_t w = bounds.xmax - bounds.xmin;
    const int32_t h = bounds.ymax - bounds.ymin;
    if (w <= 0 || h <= 0)
        return 1;
    const int32_t shiftX = componentShift(componentX);
    const int32_t shiftY = componentShift(componentY);
    // 16.16 pixels per step of the map value; 64 bits, since a scale of
    // 65535 times a channel distance of 128 leaves the 32-bit range.
    const int64_t stepX = static_cast<int64_t>(std::trunc(static_cast<double>(scaleX) * scale.x * 256.0));
    const int64_t stepY = static_cast<int64_t>(std::trunc(static_cast<double>(scaleY) * scale.y * 256.0));
    const bool mapPremultiplied = mapCanvas->pixelFormat() == FilterCanvas::kPremultipliedFormat;
    for (int32_t i = 0; i < height; ++i) {
        uint32_t* out = pixelRow(dest, dstRect.ymin + i) + dstRect.xmin;
        const uint32_t* mapRow = pixelRow(mapCanvas, mapRect.ymin + i) + mapRect.xmin;
        for (int32_t j = 0; j < width; ++j) {
            const uint32_t m = mapPremultiplied ? colorUnpremultiply(mapRow[j]) : mapRow[j];
            // For scale 50 the step is 12800. A map value of 200 gives 12800 x 72 = 921600, which
            // is 14 whole pixels and a fraction of 16/256, or 14.0625.
            const int64_t dx = shiftX == kNoComponent ? 0 : stepX * (mapChannel(m, shiftX) - 128);
            const int64_t dy = shiftY == kNoComponent ? 0 : stepY * (mapChannel(m, shiftY) - 128);
            // The shift rounds towards minus infinity, which keeps the fraction positive. Map
            // value 100 at scale 50 gives -358400: whole part -6, fraction 136/256, together
            // -5.46875.
            int64_t x = int64_t {srcRect.xmin} + j + (dx >> 16);
            int64_t y = int64_t {srcRect.ymin} + i + (dy >> 16);
            // Each axis is tested on its own, so a pixel whose x would leave the source can still
            // be moved in y.
            if (mode == kIgnore) {
                if (x < 0 || x >= w)
                    x = srcRect.xmin + j;
                if (y < 0 || y >= h)
                    y = srcRect.ymin + i;
            }
            const uint32_t fx = static_cast<uint32_t>((dx >> 8) & 0xFF);
            const uint32_t fy = static_cast<uint32_t>((dy >> 8) & 0xFF);
            uint32_t quad[4];
            fetchQuad(source, x, y, w, h, quad);
            const uint32_t p00 = quad[0], p10 = quad[1], p01 = quad[2], p11 = quad[3];
            // The first weight would be 256 and the rest 0, so copying the pixel gives the same
            // result without the arithmetic.
            if (fx == 0 && fy == 0) {
                out[j] = p00;
                continue;
            }
            // Each weight is truncated, so their sum is at most 256 and may fall short: fractions
            // of 1 and 1 give 254, 0, 0 and 0, and a flat 255 comes out as 253. Fractions of 128
            // and 128 give 64 four times and lose nothing.
            const uint32_t w00 = (256 - fx) * (256 - fy) >> 8, w10 = fx * (256 - fy) >> 8;
            const uint32_t w01 = (256 - fx) * fy >> 8, w11 = fx * fy >> 8;
            uint32_t pixel = 0;
            for (int32_t shift = 0; shift < 32; shift += 8) {
                const uint32_t v = (w00 * ((p00 >> shift) & 0xFF) + w10 * ((p10 >> shift) & 0xFF) +
                                    w01 * ((p01 >> shift) & 0xFF) + w11 * ((p11 >> shift) & 0xFF)) >>
                                   8;
                pixel |= std::min<uint32_t>(v, 255) << shift;
            }
            out[j] = pixel;
        }
    }
    return 1;
}
