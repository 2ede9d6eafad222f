#pragma once
// The cubic flattener's body, shared by tykFlattenCubic (lines into any path
// sink) and the rasteriser (lines recorded without going through the sink):
// emit(end) receives each line's end point, the line starting where the
// previous one ended (at the curve's start for the first).
//
// Curves under 127 pixels across are halved iteratively in 1/256 pixel
// relative to their minimum, at most five times, until both axes are flat:
// monotone, with the inner points within 150 / 256 of a pixel of their
// places on a uniform straight run. Larger curves are halved in 16.16 first.

#include <algorithm>
#include <cstdint>

#include "text/services/fonts/cff/tykGlyphPath.h"

namespace tyk {

// Halving sum of two 16.16 values (arithmetic shift, no overflow).
inline std::int32_t tykFlatHalfSum(std::int32_t a, std::int32_t b)
{
    return std::int32_t((std::int64_t(a) + b) >> 1);
}

// Whether one axis of a short piece is flat. Coordinates stay below 0x7F00,
// so the sums below cannot overflow.
inline bool tykFlatAxisIsFlat(const std::int32_t* a)
{
    std::int32_t d1 = a[1] - a[0], d2 = a[2] - a[0], d3 = a[3] - a[0];
    if (!(a[0] <= a[1] && a[1] <= a[2] && a[2] <= a[3])) {
        if (!(a[0] >= a[1] && a[1] >= a[2] && a[2] >= a[3]))
            return false;
        d1 = -d1;
        d2 = -d2;
        d3 = -d3;
    }
    // |d3 - 3 d1| <= 150 and |2 d3 - 3 d2| <= 150.
    return std::uint32_t(d3 - 3 * d1 + 150) <= 300u && std::uint32_t(2 * d3 - 3 * d2 + 150) <= 300u;
}

// Halves one axis of a piece: the first half into first, the second into second.
inline void tykFlatHalve(const std::int32_t* a, std::int32_t* first, std::int32_t* second)
{
    const std::int32_t a01 = (a[0] + a[1]) >> 1, a12 = (a[1] + a[2]) >> 1, a23 = (a[2] + a[3]) >> 1;
    const std::int32_t a012 = (a01 + a12) >> 1, a123 = (a12 + a23) >> 1;
    const std::int32_t mid = (a012 + a123) >> 1;
    second[3] = a[3];
    second[2] = a23;
    second[1] = a123;
    second[0] = mid;
    first[3] = mid;
    first[2] = a012;
    first[1] = a01;
    first[0] = a[0];
}

constexpr std::int32_t tykFlatMaxHalvings = 5;
constexpr std::int32_t tykFlatMaxDepth = 10;
constexpr std::int64_t tykFlatSmallSpan = 0x7F0000;  // 127 pixels, 16.16

// One piece of the iterative flattener: four points in 1/256 pixel relative
// to the curve's minimum, and how often it was halved.
struct tykFlatPiece {
    std::int32_t x[4], y[4];
    std::int32_t level;
};

// 1 on success, 0 when the split depth passed its limit. depth starts at 0.
template <typename Emit> std::int32_t tykFlattenCubicInto(const tykPathElement* element, std::int32_t depth, Emit& emit)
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
        // 0x7F00, so sums of two stay far inside 32 bits. The stack holds
        // the pieces still to emit, the next one on top; the bottom one
        // ends the curve.
        tykFlatPiece stack[tykFlatMaxHalvings + 2];
        std::int32_t top = 0;
        tykFlatPiece& root = stack[top++];
        for (std::int32_t k = 0; k < 4; ++k) {
            root.x[k] = std::int32_t((std::int64_t(pts[k].x) - minX) >> 8);
            root.y[k] = std::int32_t((std::int64_t(pts[k].y) - minY) >> 8);
        }
        root.level = 0;
        while (top > 0) {
            tykFlatPiece& piece = stack[top - 1];
            if (piece.level >= tykFlatMaxHalvings || (tykFlatAxisIsFlat(piece.y) && tykFlatAxisIsFlat(piece.x))) {
                --top;
                if (top == 0)
                    emit(element->pt3);
                else
                    emit(tykPathPoint{std::int32_t(std::int64_t(piece.x[3]) * 256 + minX),
                                      std::int32_t(std::int64_t(piece.y[3]) * 256 + minY)});
                continue;
            }
            // The second half stays in the piece's place, the first goes above.
            tykFlatPiece& first = stack[top++];
            const std::int32_t x[4] = {piece.x[0], piece.x[1], piece.x[2], piece.x[3]};
            const std::int32_t y[4] = {piece.y[0], piece.y[1], piece.y[2], piece.y[3]};
            tykFlatHalve(x, first.x, piece.x);
            tykFlatHalve(y, first.y, piece.y);
            first.level = ++piece.level;
        }
        return 1;
    }
    // Large curves: halve in 16.16 until the pieces are short enough.
    const tykPathPoint p01{tykFlatHalfSum(pts[0].x, pts[1].x), tykFlatHalfSum(pts[0].y, pts[1].y)};
    const tykPathPoint p12{tykFlatHalfSum(pts[1].x, pts[2].x), tykFlatHalfSum(pts[1].y, pts[2].y)};
    const tykPathPoint p23{tykFlatHalfSum(pts[2].x, pts[3].x), tykFlatHalfSum(pts[2].y, pts[3].y)};
    const tykPathPoint p012{tykFlatHalfSum(p01.x, p12.x), tykFlatHalfSum(p01.y, p12.y)};
    const tykPathPoint p123{tykFlatHalfSum(p12.x, p23.x), tykFlatHalfSum(p12.y, p23.y)};
    const tykPathPoint mid{tykFlatHalfSum(p012.x, p123.x), tykFlatHalfSum(p012.y, p123.y)};
    const tykPathElement first{pts[0], p01, p012, mid, tykPathCubic};
    const tykPathElement second{mid, p123, p23, pts[3], tykPathCubic};
    if (tykFlattenCubicInto(&first, depth + 1, emit) == 0)
        return 0;
    return tykFlattenCubicInto(&second, depth + 1, emit);
}

} // namespace tyk
