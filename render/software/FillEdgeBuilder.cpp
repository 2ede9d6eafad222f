/*
 * Turns each incoming curve into edges, bounds or both by recursion. addPiece orients a piece and
 * either hands it to addSplit, which calls addPiece again for the two parts, or passes it on to
 * addBounds and storeEdge. storeEdge can go back to addSplit when coordinates do not fit 16 bits,
 * and the shared depth counter limits the recursion from both places. init has to come first,
 * because storeEdge writes through edgeList without testing it.
 */
#include "render/software/FillEdgeBuilder.h"

#include <algorithm>
#include <utility>

#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/foundation/numeric/FixedRatio.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/RasterPlayerServices.h"

namespace {

// Control points this close outside the anchors' y range are moved onto it
// instead of splitting the curve at its extremum.
constexpr int64_t kControlSlack = 2;
// addSplit's parameter for a split at t = 0.5 by midpoints.
constexpr int32_t kHalves = -1;

constexpr int64_t magnitude(int64_t v) {
    return v < 0 ? -v : v;
}

// Both ends are exclusive, so the accepted range is the symmetric -32767 to 32767.
constexpr bool fitsEdgeCoordinate(int32_t v) {
    return v > -0x8000 && v < 0x8000;
}

bool piecesFit(const QuadCurve& c) {
    return fitsEdgeCoordinate(c.anchor1.x) && fitsEdgeCoordinate(c.anchor1.y) && fitsEdgeCoordinate(c.control.x) &&
           fitsEdgeCoordinate(c.control.y) && fitsEdgeCoordinate(c.anchor2.x) && fitsEdgeCoordinate(c.anchor2.y);
}

bool isBitmapOrGradient(const RColor* colour) {
    return colour && (colour->kind == kColorBitmapFill || colour->kind == kColorGradientFill);
}

void uniteInto(RColor* colour, int index, const SRECT& bounds) {
    if (!colour)
        return;
    SRECT* rects = colour->bounds();
    rectUnion(&rects[index], &bounds, &rects[index]);
}

}  // namespace

// Resets every field to its default, so colours, rule, layer, matrix and boundsMode have to be set
// after this call. The builder keeps the address of the list head, which must stay valid while
// curves are added.
void FillEdgeBuilder::init(RasterPlayerServices* owner, const FillEdgeTarget* state, REdge** list)
{
    *this = FillEdgeBuilder{};
    version = owner ? owner->currentVersion() : 0;
    player = owner;
    renderState = state;
    edgeList = list;
}

void FillEdgeBuilder::addCurve(const QuadCurve* curve)
{
    addPiece(*curve, 1);
}

// The counter goes up before the test and down again on both paths, so it is back at its old value
// on return. Parts that would lie deeper than level 16 are not added.
void FillEdgeBuilder::addSplit(const QuadCurve& piece, int8_t direction, int32_t t)
{
    ++depth;
    if (depth <= kEdgeSplitDepthLimit) {
        QuadCurve first;
        QuadCurve second;
        if (t < 0)
            quadCurveSplit(&piece, &first, &second);
        else
            quadCurveSplitAt(&piece, t, &first, &second);
        addPiece(first, direction);
        addPiece(second, direction);
    }
    --depth;
}

void FillEdgeBuilder::addPiece(QuadCurve c, int8_t direction)
{
    // A target that wants whole curves skips the zero-height test below too, so horizontal pieces
    // also reach its edge list.
    if (!(renderState && renderState->unsplitCurves)) {
        // Swapping the anchors reverses the piece, and the sign keeps the way it ran: a line from
        // y = 50 to y = 10 with direction 1 becomes 10 to 50 with direction -1.
        if (c.anchor2.y < c.anchor1.y) {
            std::swap(c.anchor1, c.anchor2);
            direction = static_cast<int8_t>(-direction);
        }
        // The extents are taken in 64 bits: 32-bit differences of far-apart
        // coordinates wrap.
        const int64_t y0 = c.anchor1.y;
        const int64_t y1 = c.anchor2.y;
        const int64_t cy = c.control.y;
        if (!c.isLine) {
            // Beyond the slack the curve turns back in y. With y0 = 0, cy = -10 and y1 = 30 the
            // split lies at 10 / 50 = 0.2. Numerator and denominator have the same sign here, so t
            // is not negative and cannot be taken for kHalves.
            if (cy < y0 - kControlSlack || cy > y1 + kControlSlack) {
                // Split at the y extremum into two monotonic pieces.
                addSplit(c, direction, y0 == cy ? 0 : fixedRatio(y0 - cy, y0 + y1 - 2 * cy, 16));
                return;
            }
            if (cy < y0)
                c.control.y = c.anchor1.y;
            else if (cy > y1)
                c.control.y = c.anchor2.y;
            const bool tooWide = version >= 8 && magnitude(int64_t {c.anchor2.x} - c.anchor1.x) > kEdgeCurveSplitExtent;
            // Each half comes back through addPiece and is tested again. A curve 600 rows tall
            // with its control point midway in y gives halves of 300, then quarters of 150, which
            // are kept.
            if (y1 - y0 > kEdgeCurveSplitExtent || tooWide) {
                addSplit(c, direction, kHalves);
                return;
            }
        } else if (y1 - y0 > kEdgeLineSplitLength ||
                   magnitude(int64_t {c.anchor2.x} - c.anchor1.x) > kEdgeLineSplitLength) {
            addSplit(c, direction, kHalves);
            return;
        }
        // A flat piece is dropped before the bounds are taken, so it adds nothing to them either.
        if (y0 == y1)
            return;
    }
    if (boundsMode != 0) {
        addBounds(c);
        if (boundsMode & kEdgeBoundsOnly)
            return;
    }
    storeEdge(c, direction);
}

void FillEdgeBuilder::addBounds(const QuadCurve& piece)
{
    // The matrix is applied to a copy used for the bounds alone; storeEdge still receives the
    // untransformed piece.
    QuadCurve c = piece;
    if (useMatrix) {
        matrixTransformPoint(&matrix, &piece.anchor1, &c.anchor1);
        matrixTransformPoint(&matrix, &piece.control, &c.control);
        matrixTransformPoint(&matrix, &piece.anchor2, &c.anchor2);
    }
    SRECT bounds;
    quadCurveTightBounds(&bounds, &c);
    // For the first rectangle kEdgeBoundsFillFirst takes precedence over kEdgeBoundsColoursFirst.
    // The second rectangle is chosen independently, so one piece may widen both.
    if (boundsMode & kEdgeBoundsFillFirst) {
        if (isBitmapOrGradient(color0))
            uniteInto(color0, 0, bounds);
        if (isBitmapOrGradient(color1))
            uniteInto(color1, 0, bounds);
    } else if (boundsMode & kEdgeBoundsColoursFirst) {
        uniteInto(color0, 0, bounds);
        uniteInto(color1, 0, bounds);
    }
    if (boundsMode & kEdgeBoundsFillSecond) {
        if (isBitmapOrGradient(color0))
            uniteInto(color0, 1, bounds);
        if (isBitmapOrGradient(color1))
            uniteInto(color1, 1, bounds);
    }
}

void FillEdgeBuilder::storeEdge(const QuadCurve& piece, int8_t direction)
{
    // The edge is taken before the piece is examined, so every early exit below has to give it
    // back. Without a player or a free edge, nothing is stored.
    REdge* edge = player ? player->allocateEdge() : nullptr;
    if (!edge)
        return;
    QuadCurve c = piece;
    if (!piecesFit(c)) {
        SRECT bounds;
        quadCurveTightBounds(&bounds, &c);
        // A piece wholly past either y limit is dropped, while one past an x limit is kept as a
        // vertical line.
        if (bounds.ymax < kEdgeCollapseLow || bounds.ymin > kEdgeCollapseHigh) {
            player->freeEdge(edge);
            return;
        }
        if (bounds.xmax < kEdgeCollapseLow || bounds.xmin > kEdgeCollapseHigh) {
            // Wholly beyond the left or right limit: only its extent in y
            // matters, as a vertical line at the limit.
            const int32_t x = bounds.xmax < kEdgeCollapseLow ? kEdgeCollapseLow : kEdgeCollapseHigh;
            const int32_t y0 = std::clamp(c.anchor1.y, kEdgeCollapseLow, kEdgeCollapseHigh);
            const int32_t y1 = std::clamp(c.anchor2.y, kEdgeCollapseLow, kEdgeCollapseHigh);
            // A curve with x from 40000 to 50000 and y from 0 to 100 becomes the line x = 32639
            // from y = 0 to 100, its control point at y = 50.
            c = QuadCurve{{x, y0}, {x, (y0 + y1) / 2}, {x, y1}, 1};
            // Clamping can flatten a piece that had height: y from 32639 to 40000 ends up as 32639
            // at both ends.
            if (y0 == y1 && !(renderState && renderState->unsplitCurves)) {
                player->freeEdge(edge);
                return;
            }
        } else {
            // The piece straddles a limit, so it is halved until its parts fit or lie wholly
            // outside. This happens even when unsplitCurves is set. The edge goes back first, so
            // none is held during the recursion.
            player->freeEdge(edge);
            if (depth < kEdgeSplitDepthLimit)
                addSplit(c, direction, kHalves);
            return;
        }
    }
    edgeSetCurve(edge, c);
    edge->direction = direction;
    edge->fillRule = rule;
    edge->layer = layer;
    edge->color0 = color0;
    edge->color1 = color1;
    edge->link = nullptr;
    // Pushing at the front leaves the list in the reverse of the order in which edges were stored.
    edge->next = *edgeList;
    *edgeList = edge;
}
