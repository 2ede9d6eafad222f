#pragma once
// The bounding box of a glyph outline as its segments are drawn, and, in the
// precise form, the direction in which the outline turns at the vertices
// that attain each of its four extremes: the sum of those turns tells a
// counter-clockwise outline (+1) from a clockwise one (-1). Also the curve
// conversions shared by the outline sink and the rasteriser.

#include <cstdint>

#include "text/services/fonts/cff/tykGlyphPath.h"

namespace tyk {

// One extreme (least x, least y, greatest x or greatest y): the largest turn
// seen at a vertex on it, its sign, and the contour's first point while that
// point is a candidate whose turn is measured when the contour closes.
struct tykBoundsTracker {
    std::int64_t turn;      // magnitude of the deciding cross product
    std::int32_t sign;      // -1, 0, +1
    std::int32_t vertexSeen;  // the contour's first point lies on the extreme
    tykPathPoint after;     // the point after the first point (closing turn)
    tykPathPoint extreme;
    tykPathPoint previous;
    std::int64_t key;       // how far the extreme reaches (larger is further)
};

struct tykBoundsAccumulator;
using tykBoundsAccumulate = void (*)(tykBoundsAccumulator* bounds, tykPathPoint from, tykPathPoint to);

struct tykBoundsAccumulator {
    std::int32_t xMin, yMin, xMax, yMax;  // 16.16; empty while xMax < xMin
    tykBoundsTracker trackers[4];         // least x, least y, greatest x, greatest y
    std::int32_t started;
    tykPathPoint contourStart;
    tykPathPoint previous;  // the point before the current segment's start
    tykBoundsAccumulate accumulate;
};

void tykBoundsInit(tykBoundsAccumulator* bounds, bool precise);
// Segment from to to: both ends into the box.
void tykBoundsAddSimple(tykBoundsAccumulator* bounds, tykPathPoint from, tykPathPoint to);
// The same, and the turn at from (and at the contour's first point when the
// segment closes back onto it) for every extreme that from lies on.
void tykBoundsAddPrecise(tykBoundsAccumulator* bounds, tykPathPoint from, tykPathPoint to);
void tykBoundsNewContour(tykBoundsAccumulator* bounds);
// The turn A -> B -> C taken into tracker: positive for a left turn.
void tykBoundsTurn(tykBoundsTracker* tracker, tykPathPoint a, tykPathPoint b, tykPathPoint c);
// The sign of the sum of the four trackers' signs.
std::int32_t tykBoundsOrientation(const tykBoundsAccumulator* bounds);
inline bool tykBoundsEmpty(const tykBoundsAccumulator* bounds)
{
    return bounds->xMax < bounds->xMin || bounds->yMax < bounds->yMin;
}

// True when the 2x2 (a, b, c, d) mirrors: d a - c b < 0, in 64 bits.
bool tykMatrixMirrors(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);

// The cubic equal to the quadratic p0, control, p3: its two controls.
void tykQuadToCubic(tykPathPoint p0, tykPathPoint control, tykPathPoint p3, tykPathPoint* c1, tykPathPoint* c2);

// The quadratic element (control pt1, end pt2) from start, as a cubic element.
inline tykPathElement tykRaisedQuad(tykPathPoint start, const tykPathElement* quadratic)
{
    tykPathElement cubic{};
    cubic.kind = tykPathCubic;
    cubic.pt0 = start;
    cubic.pt3 = quadratic->pt2;
    tykQuadToCubic(start, quadratic->pt1, quadratic->pt2, &cubic.pt1, &cubic.pt2);
    return cubic;
}

// The cubic p0..p3 as 1 to 15 quadratics, by the size of its third
// difference, each handed to emit (pt0 the previous end, pt1 the control,
// pt2 the end, kind quadratic); the last ends exactly at p3.
void tykCubicToQuads(tykPathPoint p0, tykPathPoint p1, tykPathPoint p2, tykPathPoint p3,
                     void (*emit)(void* context, const tykPathElement* quadratic), void* context);
// The number of quadratics tykCubicToQuads uses for a third difference of
// e whole units.
std::int32_t tykCubicQuadCount(std::uint32_t e);

} // namespace tyk
