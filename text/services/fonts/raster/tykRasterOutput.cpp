// The rasteriser's output side: LCD bounds, LCD filters, one-bit conversion
// and the cubic flattener.

#include "text/services/fonts/raster/tykRasterOutput.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace tyk {

std::int32_t tykRoundUp3(std::int32_t v)
{
    const std::int64_t r = ((std::int64_t(v) % 3) + 3) % 3;
    const std::int64_t up = r == 0 ? v : std::int64_t(v) + (3 - r);
    return std::int32_t(std::min<std::int64_t>(up, INT32_MAX - (INT32_MAX % 3)));
}

std::int32_t tykRoundDown3(std::int32_t v)
{
    const std::int64_t r = ((std::int64_t(v) % 3) + 3) % 3;
    const std::int64_t down = std::int64_t(v) - r;
    return std::int32_t(std::max<std::int64_t>(down, INT32_MIN + 2));
}

void tykRasterBounds(const tykRasterPixelBounds* bounds, std::int32_t renderMode, std::uint32_t flags,
                     tykRasterPixelBounds* out)
{
    *out = *bounds;
    if (renderMode != tykRenderLcd || bounds->x0 >= bounds->x1)
        return;
    const std::int32_t pad = (flags & tykFlagLightLcdFilter) != 0 ? 1 : 2;
    // Computed in 64 bits and clamped, so bounds near the 32-bit ends cannot
    // wrap into a narrow (or inverted) row.
    const std::int64_t lo = std::max<std::int64_t>(std::int64_t(bounds->x0) - pad, INT32_MIN);
    const std::int64_t hi = std::min<std::int64_t>(std::int64_t(bounds->x1) + pad, INT32_MAX);
    out->x0 = tykRoundDown3(std::int32_t(lo));
    out->x1 = tykRoundUp3(std::int32_t(hi));
}

namespace {

std::uint8_t* tykRowOf(tykCffBitmap* bitmap, std::int32_t row)
{
    return bitmap->buffer + std::int64_t(row) * bitmap->stride;
}

bool tykFilterable(const tykCffBitmap* bitmap)
{
    return bitmap->buffer != nullptr && bitmap->width > 0 && bitmap->height > 0 && bitmap->stride >= bitmap->width;
}

} // namespace

void tykLcdFilter5(tykCffBitmap* bitmap)
{
    if (!tykFilterable(bitmap))
        return;
    const std::int32_t w = bitmap->width;
    for (std::int32_t row = 0; row < bitmap->height; ++row) {
        std::uint8_t* p = tykRowOf(bitmap, row);
        // A window of the unfiltered samples j-2 .. j+2.
        std::uint32_t m2 = 0, m1 = 0, c = p[0], p1 = w > 1 ? p[1] : 0, p2 = w > 2 ? p[2] : 0;
        for (std::int32_t j = 0; j < w; ++j) {
            p[j] = std::uint8_t((m2 + 11 * m1 + 12 * c + 11 * p1 + p2 + 18) / 36);
            m2 = m1;
            m1 = c;
            c = p1;
            p1 = p2;
            p2 = j + 3 < w ? p[j + 3] : 0;
        }
    }
}

void tykLcdFilter3(tykCffBitmap* bitmap)
{
    if (!tykFilterable(bitmap))
        return;
    const std::int32_t w = bitmap->width;
    for (std::int32_t row = 0; row < bitmap->height; ++row) {
        std::uint8_t* p = tykRowOf(bitmap, row);
        std::uint32_t m1 = 0, c = p[0], p1 = w > 1 ? p[1] : 0;
        for (std::int32_t j = 0; j < w; ++j) {
            p[j] = std::uint8_t((2 * (m1 + c + p1) + 3) / 6);
            m1 = c;
            c = p1;
            p1 = j + 2 < w ? p[j + 2] : 0;
        }
    }
}

void tykMonochrome(std::int32_t threshold, tykCffBitmap* bitmap)
{
    if (!tykFilterable(bitmap))
        return;
    const std::int32_t w = bitmap->width;
    const std::int32_t outStride = (w + 7) / 8;
    // Output row r starts at r * outStride, never after input row r's start,
    // and each output byte is written only after its eight inputs are read.
    for (std::int32_t row = 0; row < bitmap->height; ++row) {
        const std::uint8_t* in = tykRowOf(bitmap, row);
        std::uint8_t* out = bitmap->buffer + std::int64_t(row) * outStride;
        for (std::int32_t k = 0; k < outStride; ++k) {
            std::uint32_t byte = 0;
            for (std::int32_t b = 0; b < 8; ++b) {
                const std::int32_t j = k * 8 + b;
                if (j < w && std::int32_t(in[j]) >= threshold)
                    byte |= 0x80u >> b;
            }
            out[k] = std::uint8_t(byte);
        }
    }
    bitmap->stride = outStride;
}

namespace {

// Halving sum of two 16.16 values (arithmetic shift, no overflow).
std::int32_t tykHalfSum(std::int32_t a, std::int32_t b)
{
    return std::int32_t((std::int64_t(a) + b) >> 1);
}

// One piece of the iterative flattener: four points in 1/256 pixel relative
// to the curve's minimum, how often it was halved, and whether it ends the
// curve.
struct tykFlatPiece {
    std::int32_t x[4], y[4];
    std::int32_t level;
    bool last;
};

bool tykFlatAxis(const std::int32_t* a)
{
    const bool up = a[0] <= a[1] && a[1] <= a[2] && a[2] <= a[3];
    const bool down = a[0] >= a[1] && a[1] >= a[2] && a[2] >= a[3];
    if (!up && !down)
        return false;
    const std::int32_t d1 = std::abs(a[1] - a[0]), d2 = std::abs(a[2] - a[0]), d3 = std::abs(a[3] - a[0]);
    return std::abs(d3 - 3 * d1) <= 150 && std::abs(2 * d3 - 3 * d2) <= 150;
}

void tykSplitAxis(const std::int32_t* a, std::int32_t* first, std::int32_t* second)
{
    const std::int32_t a01 = (a[0] + a[1]) >> 1, a12 = (a[1] + a[2]) >> 1, a23 = (a[2] + a[3]) >> 1;
    const std::int32_t a012 = (a01 + a12) >> 1, a123 = (a12 + a23) >> 1;
    const std::int32_t mid = (a012 + a123) >> 1;
    first[0] = a[0];
    first[1] = a01;
    first[2] = a012;
    first[3] = mid;
    second[0] = mid;
    second[1] = a123;
    second[2] = a23;
    second[3] = a[3];
}

constexpr std::int32_t tykFlatMaxHalvings = 5;
constexpr std::int32_t tykFlatMaxDepth = 10;
constexpr std::int64_t tykFlatSmallSpan = 0x7F0000;  // 127 pixels, 16.16

} // namespace

std::int32_t tykFlattenCubic(tykPathSink* sink, const tykPathElement* element, std::int32_t depth)
{
    if (depth > tykFlatMaxDepth)
        return 0;
    const tykPathPoint pts[4] = {element->pt0, element->pt1, element->pt2, element->pt3};
    std::int32_t minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const tykPathPoint& p : pts) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    if (std::int64_t(maxX) - minX < tykFlatSmallSpan && std::int64_t(maxY) - minY < tykFlatSmallSpan) {
        // Short arithmetic: each point in 1/256 pixel from the minimum, below
        // 0x7F00, so sums of two stay far inside 32 bits.
        tykFlatPiece stack[tykFlatMaxHalvings + 2];
        std::int32_t top = 0;
        tykFlatPiece& root = stack[top++];
        for (std::int32_t k = 0; k < 4; ++k) {
            root.x[k] = std::int32_t((std::int64_t(pts[k].x) - minX) >> 8);
            root.y[k] = std::int32_t((std::int64_t(pts[k].y) - minY) >> 8);
        }
        root.level = 0;
        root.last = true;
        tykPathElement line{};
        line.kind = tykPathLine;
        line.pt0 = element->pt0;
        while (top > 0) {
            const tykFlatPiece piece = stack[--top];
            if (piece.level >= tykFlatMaxHalvings || (tykFlatAxis(piece.x) && tykFlatAxis(piece.y))) {
                if (piece.last)
                    line.pt1 = element->pt3;
                else
                    line.pt1 = {std::int32_t(std::int64_t(piece.x[3]) * 256 + minX),
                                std::int32_t(std::int64_t(piece.y[3]) * 256 + minY)};
                sink->line(sink, &line);
                line.pt0 = line.pt1;
                continue;
            }
            tykFlatPiece first{}, second{};
            tykSplitAxis(piece.x, first.x, second.x);
            tykSplitAxis(piece.y, first.y, second.y);
            first.level = second.level = piece.level + 1;
            first.last = false;
            second.last = piece.last;
            stack[top++] = second;  // the first half is emitted first
            stack[top++] = first;
        }
        return 1;
    }
    // Large curves: halve in 16.16 until the pieces are short enough.
    const tykPathPoint p01{tykHalfSum(pts[0].x, pts[1].x), tykHalfSum(pts[0].y, pts[1].y)};
    const tykPathPoint p12{tykHalfSum(pts[1].x, pts[2].x), tykHalfSum(pts[1].y, pts[2].y)};
    const tykPathPoint p23{tykHalfSum(pts[2].x, pts[3].x), tykHalfSum(pts[2].y, pts[3].y)};
    const tykPathPoint p012{tykHalfSum(p01.x, p12.x), tykHalfSum(p01.y, p12.y)};
    const tykPathPoint p123{tykHalfSum(p12.x, p23.x), tykHalfSum(p12.y, p23.y)};
    const tykPathPoint mid{tykHalfSum(p012.x, p123.x), tykHalfSum(p012.y, p123.y)};
    const tykPathElement first{pts[0], p01, p012, mid, tykPathCubic};
    const tykPathElement second{mid, p123, p23, pts[3], tykPathCubic};
    if (tykFlattenCubic(sink, &first, depth + 1) == 0)
        return 0;
    return tykFlattenCubic(sink, &second, depth + 1);
}

} // namespace tyk
