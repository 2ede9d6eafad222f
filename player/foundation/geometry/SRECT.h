// The integer rectangle and its operations.
//
// Both edges are inside: a rectangle with xmin == xmax is one column of
// points, not empty. The empty rectangle has every field at
// kRectEmptyCoordinate, and emptiness is tested on xmin alone. Operations take
// rectangles by address; an output may be the same record as an input (each
// field is written only after both inputs' values of that field are read).
// Integer arithmetic wraps on overflow; nothing fails.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/SPOINT.h"

struct SRECT {
    int32_t xmin;
    int32_t xmax;
    int32_t ymin;
    int32_t ymax;

    friend constexpr bool operator==(const SRECT&, const SRECT&) = default;
};

// 0x7FFFFFF (not 0x7FFFFFFF) marks the empty rectangle.
constexpr int32_t kRectEmptyCoordinate = 0x7FFFFFF;
// The largest rectangle spans these on both axes.
constexpr int32_t kRectHugeMin = -0x400000;
constexpr int32_t kRectHugeMax = 0x3FFFFF;

constexpr bool rectIsEmpty(const SRECT* r) {
    return r->xmin == kRectEmptyCoordinate;
}

// Anchor codes of rectGetPoint; any other code gives the centre.
enum RectAnchor : int {
    kRectAnchorBottomLeft = 0,   // (xmin, ymax)
    kRectAnchorBottomRight = 1,  // (xmax, ymax)
    kRectAnchorTopRight = 2,     // (xmax, ymin)
    kRectAnchorTopLeft = 3,      // (xmin, ymin)
    kRectAnchorBottomMid = 4,    // (mid x, ymax)
    kRectAnchorRightMid = 5,     // (xmax, mid y)
    kRectAnchorTopMid = 6,       // (mid x, ymin)
    kRectAnchorLeftMid = 7,      // (xmin, mid y)
};

void rectSetEmpty(SRECT* r);
void rectSetHuge(SRECT* r);
void rectSetFromCorners(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SRECT* out);
void rectSetPoint(const SPOINT* p, SRECT* out);
void rectSetFromPoints(const SPOINT* p1, const SPOINT* p2, SRECT* out);

// Moves a non-empty r; an empty one stays as it is.
void rectOffset(int32_t dx, int32_t dy, SRECT* r);
// Makes r empty when an axis is inverted.
void rectNormalize(SRECT* r);
// Multiplies every field of a non-empty r by k, then normalizes.
void rectScale(SRECT* r, int32_t k);
// Grows a non-empty r by n on every side, then normalizes.
void rectInflate(int32_t n, SRECT* r);
// Shrinks a non-empty r by n on every side, then normalizes (it can empty).
void rectInset(int32_t n, SRECT* r);

void rectGetPoint(const SRECT* r, int code, SPOINT* out);
// An empty r becomes the point; otherwise each axis grows to include it.
void rectUnionPoint(const SPOINT* p, SRECT* r);
void rectIntersect(const SRECT* r1, const SRECT* r2, SRECT* out);
void rectUnion(const SRECT* r1, const SRECT* r2, SRECT* out);

// True when r1 is not empty and the two share a point (touching counts).
bool rectOverlaps(const SRECT* r1, const SRECT* r2);
// No emptiness tests in these two.
bool rectContainsPoint(const SRECT* r, const SPOINT* p);
bool rectContainsRect(const SRECT* outer, const SRECT* inner);
bool rectEqualWithin(const SRECT* r1, const SRECT* r2, int32_t tolerance);

// Maps r, given relative to srcRef, onto the destination reference
// rectangle that out holds on entry; each edge keeps its own offset from the
// same edge of the reference.
void rectRemap(const SRECT* srcRef, const SRECT* r, SRECT* out);

// The length of the gap between the rectangles; 0 when they overlap or touch.
int32_t rectDistance(const SRECT* r1, const SRECT* r2);
int32_t rectDiagonalLength(const SRECT* r);
