// Edge set-up and the active edge list.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <limits>

#include "player/foundation/geometry/QuadCurve.h"
#include "player/foundation/numeric/WrappingArithmetic.h"
#include "render/software/RActiveEdgeAllocator.h"
#include "render/software/RColor.h"
#include "render/software/RRaster.h"
#include "render/software/RasterTables.h"

namespace {

// Turns stored edges into active ones and keeps those in a doubly linked list ordered by x.
// rasterActivateEdges takes the current row's bucket, sets each live edge up at a given row,
// classifies it and inserts it. rasterStepActiveEdge then moves an edge to a row and raises resort
// when the order may have changed, and rasterSortActiveEdges must run before the list is read in x
// order again. The edge builders at the end clamp coordinates to 16 bits and order each
// quadrilateral side downwards.
int16_t edgeCoordinate(int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

// Rounds 16.16 to the nearest integer, halves upwards: 1.5 gives 2 and -1.5 gives -1.
constexpr int32_t roundFixed(int64_t x16) {
    return static_cast<int32_t>((x16 + 0x8000) >> 16);
}

void setupLine(RActiveEdge* active, const REdge* edge, int32_t row) {
    active->kind = kActiveEdgeSloped;
    const int32_t dy = edge->y1 - edge->y0;
    const int64_t dx16 = static_cast<int64_t>(edge->x1 - edge->x0) * 0x10000;
    // Only edges of one row (never stepped) have slopes beyond 16.16.
    const int32_t slope = truncateToInt32(dy ? dx16 / dy : dx16);
    int64_t x16 = static_cast<int64_t>(edge->x0) * 0x10000;
    // Multiplying the truncated slope, rather than dividing afresh, gives the same x as stepping
    // row by row. From (0,0) to (1,3) the slope is 21845; at row 2 x16 is 43690, which rounds to
    // 1.
    if (row != edge->y0)
        x16 += static_cast<int64_t>(slope) * (row - edge->y0);
    active->xStep = slope;
    active->x16 = truncateToInt32(x16);
    if (slope == 0)
        active->kind = kActiveEdgeVertical;
    active->x = static_cast<int16_t>(roundFixed(active->x16));
}

// One forward-difference step of a curve; the differences and positions are
// 32-bit words that wrap like the processor's.
void stepCurve(RActiveEdge* active) {
    // Differences carry 24 fractional bits and positions 16, hence the shift by 8. Each position
    // moves by the old difference before that difference is updated.
    --active->steps;
    active->x16 = wrapAdd(active->x16, active->xStep >> 8);
    active->xStep = wrapAdd(active->xStep, active->xStep2);
    active->y16 = wrapAdd(active->y16, active->yStep >> 8);
    active->yStep = wrapAdd(active->yStep, active->yStep2);
}

// The exact row's x of a kind-3 curve: the stepped point pulled back along
// the chord from a base point (the first anchor at set-up, the position
// before the row's steps while sweeping) by the part of the steps below row.
int32_t interpolatedCurveX(const RActiveEdge* active, int64_t x0, int64_t y0, int32_t row) {
    // d is the height climbed since the base point; with none there is no chord to follow, so the
    // stepped x stands.
    const int64_t d = active->y16 - y0;
    if (d == 0)
        return roundFixed(active->x16);
    const int64_t product = (static_cast<int64_t>(row) * 0x10000 - active->y16) * (active->x16 - x0);
    const int64_t p = (product >> 16) + ((product >> 15) & 1);
    if (p == 0)
        return roundFixed(active->x16);
    // Computes (row - y) * dx / dy with one spare bit for rounding. With the base at (0,0), the
    // stepped point at (4,2) and row 1, k ends as -2.0 and x as 2. A tiny d can make k huge, so it
    // is clamped.
    int64_t k = p * (int64_t{1} << 17) / d;
    k = (k >> 1) + (k & 1);
    k = std::clamp<int64_t>(k, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>((active->x16 + int64_t{0x8000} + k) >> 16);
}

// Steps a curve until its y reaches row (or its steps run out).
void stepCurveToRow(RActiveEdge* active, int32_t row) {
    const int64_t target = static_cast<int64_t>(row) * 0x10000;
    // The steps test bounds the loop even if y never reaches the row: starting from n, at most n +
    // 1 steps are taken.
    while (active->y16 < target && active->steps >= 0)
        stepCurve(active);
}

void setupCurve(RActiveEdge* active, const REdge* edge, int32_t row, bool exact) {
    active->kind = exact ? kActiveEdgeCurveExact : kActiveEdgeCurveNearest;
    // Two steps for each row of height; the edge must run downwards, or n would be a negative
    // table index.
    const int32_t n = 2 * (edge->y1 - edge->y0);
    assert(n >= 0 && n <= static_cast<int32_t>(kMaxCurveSteps));
    const int32_t t = static_cast<int32_t>(kReciprocalB[n]);
    // t is a fraction with 24 fractional bits, so its square is rounded back to the same scale.
    const int32_t t2 = static_cast<int32_t>((static_cast<int64_t>(t) * t + 0x800000) >> 24);
    active->steps = n;
    active->xStep = wrapMul(2 * (edge->cx - edge->x0), t);
    active->xStep2 = wrapMul(2 * ((edge->x1 + edge->x0) - 2 * edge->cx), t2);
    active->yStep = wrapMul(2 * (edge->cy - edge->y0), t);
    active->yStep2 = wrapMul(2 * ((edge->y1 + edge->y0) - 2 * edge->cy), t2);
    active->x16 = edge->x0 * 0x10000;
    active->y16 = edge->y0 * 0x10000;
    active->x = edge->x0;
    // An edge starting at or below this row keeps its first anchor as position.
    if (row <= edge->y0)
        return;
    stepCurveToRow(active, row);
    const int64_t x0 = static_cast<int64_t>(edge->x0) * 0x10000;
    const int64_t y0 = static_cast<int64_t>(edge->y0) * 0x10000;
    active->x = static_cast<int16_t>(exact ? interpolatedCurveX(active, x0, y0, row) : roundFixed(active->x16));
}

// Links an edge into the active list in front of place.
void linkBefore(RRaster* r, RActiveEdge* place, RActiveEdge* edge) {
    edge->next = place;
    // place->prev must be read before it is overwritten below; a place without a predecessor was
    // the head, so the edge becomes the new head.
    edge->prev = place->prev;
    if (place->prev)
        place->prev->next = edge;
    else
        r->activeEdges = edge;
    place->prev = edge;
}

// Inserts an edge into the list ordered by x, searching from the cursor;
// an edge goes after the edges of equal x.
void insertActiveEdge(RRaster* r, RActiveEdge* cursor, RActiveEdge* edge) {
    if (!r->activeEdges) {
        edge->prev = edge->next = nullptr;
        r->activeEdges = edge;
        return;
    }
    // The cursor only shortens the walk: in an ordered list, either direction ends at the same
    // spot. Inserting 5 into 3, 5, 9 lands between 5 and 9 from any start.
    RActiveEdge* place = cursor ? cursor : r->activeEdges;
    if (place->x <= edge->x) {
        while (place->next && place->next->x <= edge->x)
            place = place->next;
        edge->prev = place;
        edge->next = place->next;
        if (place->next)
            place->next->prev = edge;
        place->next = edge;
        return;
    }
    while (place->prev && place->prev->x > edge->x)
        place = place->prev;
    linkBefore(r, place, edge);
}

}  // namespace

void rasterSetupActiveEdge(RActiveEdge* active, RRaster* r, const REdge* edge, int32_t row, bool exact)
{
    // color0 is required, while color1 may be null.
    active->color0 = edge->color0->getWorkerClone(r);
    active->color1 = edge->color1 ? edge->color1->getWorkerClone(r) : nullptr;
    active->fillRule = edge->fillRule;
    active->direction = edge->direction;
    // y1 is the first row the edge no longer covers, which is why activation skips edges with y1
    // <= row.
    active->lastRow = edge->y1;
    if (edge->straight)
        setupLine(active, edge, row);
    else
        setupCurve(active, edge, row, exact);
}

void rasterStepActiveEdge(RRaster* r, RActiveEdge* active, int32_t row)
{
    switch (active->kind) {
    case kActiveEdgeVertical:
        return;
    case kActiveEdgeSloped: {
        active->x16 = wrapAdd(active->x16, active->xStep);
        const auto x = static_cast<int16_t>(roundFixed(active->x16));
        // Sorting compares the rounded x, so a change in the fraction alone needs no new sort.
        if (x != active->x)
            r->resort = 1;
        active->x = x;
        return;
    }
    case kActiveEdgeCurveNearest:
        stepCurveToRow(active, row);
        active->x = static_cast<int16_t>(roundFixed(active->x16));
        r->resort = 1;
        return;
    default: {
        // The position before the steps is the base of the chord and must be saved before
        // stepCurveToRow overwrites it.
        const int64_t x0 = active->x16;
        const int64_t y0 = active->y16;
        stepCurveToRow(active, row);
        active->x = static_cast<int16_t>(interpolatedCurveX(active, x0, y0, row));
        r->resort = 1;
        return;
    }
    }
}

void rasterActivateEdges(RRaster* r, int32_t row)
{
    if (!r->rowBuckets)
        return;
    // The bucket follows currentRow, not row: rasterPaintRows walks currentRow through the rows
    // above a band while setting their edges up at the band's start.
    const int32_t bucket = r->currentRow - r->edgeClip.ymin;
    if (bucket < 0 || bucket >= r->rowCount)
        return;
    // Every edge of the bucket ended: nothing to set up.
    if (rasterBucketEnds(r)[bucket] <= row)
        return;
    RActiveEdge* cursor = r->activeEdges;
    for (const REdge* edge = r->rowBuckets[bucket]; edge; edge = edge->link) {
        if (edge->y1 <= row)
            continue;
        // Without an allocator or a free record, the rest of the bucket is not activated.
        RActiveEdge* active = r->activeEdgeAllocator ? r->activeEdgeAllocator->alloc() : nullptr;
        if (!active)
            return;
        rasterSetupActiveEdge(active, r, edge, row, r->antialias == 1);
        // The mask picks the sub-pixel bits: 3 at factor 4, and 0 at factor 1, where every
        // coordinate is on the grid.
        const int32_t edgeClass = rasterClassifyEdge(r, edge, r->antialias - 1);
        active->edgeClass = static_cast<uint8_t>(edgeClass);
        // rasterPaintRows takes its vertical fast path only while the count for class 2 is zero.
        ++r->classCounters[edgeClass];
        insertActiveEdge(r, cursor, active);
        cursor = active;
    }
}

void rasterSortActiveEdges(RRaster* r)
{
    if (!r->resort || !r->activeEdges)
        return;
    r->resort = 0;
    // Stable insertion sort: each edge moves back past the edges of greater x.
    RActiveEdge* edge = r->activeEdges->next;
    while (edge) {
        // Saved first, because relinking changes edge->next.
        RActiveEdge* following = edge->next;
        RActiveEdge* place = edge->prev;
        if (place->x > edge->x) {
            while (place->prev && place->prev->x > edge->x)
                place = place->prev;
            // The edge must leave its old place before linkBefore rewrites its links. Its prev is
            // never null here, as the loop starts at the second edge.
            edge->prev->next = edge->next;
            if (edge->next)
                edge->next->prev = edge->prev;
            linkBefore(r, place, edge);
        }
        edge = following;
    }
}

int32_t rasterNextBucketRow(RRaster* r, int32_t row)
{
    // The search starts one past row, or at bucket 0 when row lies above the clip. With ymin 10
    // and row 12 it starts at bucket 3.
    for (int32_t i = std::max(0, row - r->edgeClip.ymin + 1); r->rowBuckets && i < r->rowCount; ++i) {
        if (r->rowBuckets[i])
            return r->edgeClip.ymin + i;
    }
    // With no later edges, the result is the row just past the last bucket.
    return r->edgeClip.ymin + r->rowCount;
}

int32_t rasterClassifyEdge(const RRaster* r, const REdge* edge, int32_t mask)
{
    // With mask 3, x = 8 is on a pixel boundary and x = 6 is not.
    const bool gridVertical = edge->straight && edge->x0 == edge->x1 && (edge->x0 & mask) == 0;
    // An end outside the clip needs no alignment, since its partial pixel row is not painted.
    const bool topOnGrid = edge->y0 < r->edgeClip.ymin || (edge->y0 & mask) == 0;
    const bool bottomOnGrid = edge->y1 >= r->edgeClip.ymax || (edge->y1 & mask) == 0;
    if (!(gridVertical && topOnGrid && bottomOnGrid))
        return 2;
    // Class 0 is an aligned clip edge and class 1 any other aligned edge; only color0 decides.
    return edge->color0->kind == kColorClipRegion ? 0 : 1;
}

void edgeGetCurve(const REdge* edge, QuadCurve* curve)
{
    const SPOINT a{edge->x0, edge->y0};
    const SPOINT c{edge->cx, edge->cy};
    const SPOINT b{edge->x1, edge->y1};
    if (edge->straight)
        quadCurveInitLine(curve, &a, &b);
    else
        quadCurveInit(curve, &a, &c, &b);
}

void edgeSetCurve(REdge* edge, const QuadCurve& curve)
{
    edge->x0 = edgeCoordinate(curve.anchor1.x);
    edge->y0 = edgeCoordinate(curve.anchor1.y);
    edge->cx = edgeCoordinate(curve.control.x);
    edge->cy = edgeCoordinate(curve.control.y);
    edge->x1 = edgeCoordinate(curve.anchor2.x);
    edge->y1 = edgeCoordinate(curve.anchor2.y);
    if (curve.isLine) {
        edge->straight = 1;
        return;
    }
    // Measures how far the control point lies from the chord's midpoint, in 64 bits so that the
    // sum cannot overflow.
    const int64_t dx = std::llabs(((int64_t {curve.anchor1.x} + curve.anchor2.x) >> 1) - curve.control.x);
    const int64_t dy = std::llabs(((int64_t {curve.anchor1.y} + curve.anchor2.y) >> 1) - curve.control.y);
    // The larger distance plus about half the smaller approximates the length. Offsets (1,0) give
    // 1 and count as straight; (1,1) gives 2 and stays a curve.
    edge->straight = dx + dy - std::min(dx, dy) / 2 < 2 ? 1 : 0;
}

// The returned list points into the caller's array, which must outlive it. It is null when all
// four sides are horizontal.
REdge* edgesOfQuadrilateral(const SPOINT corners[4], RColor* colour, REdge edges[4])
{
    constexpr uint8_t kWindingRule = 2;
    REdge* first = nullptr;
    REdge** link = &first;
    int32_t used = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const SPOINT& a = corners[i];
        const SPOINT& b = corners[(i + 1) % 4];
        // A horizontal side crosses no row, so it takes no array entry.
        if (a.y == b.y)
            continue;
        // Edges are stored top to bottom; direction keeps the way the side ran, which the winding
        // rule needs.
        const bool swap = b.y < a.y;
        QuadCurve line;
        quadCurveSetLine(swap ? &b : &a, swap ? &a : &b, &line);
        REdge* e = &edges[used++];
        *e = REdge {};
        edgeSetCurve(e, line);
        e->straight = 1;
        e->color0 = colour;
        e->fillRule = kWindingRule;
        e->direction = swap ? -1 : 1;
        *link = e;
        link = &e->next;
    }
    return first;
}
