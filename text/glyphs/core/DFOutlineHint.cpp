// The outline hinter: finds the stems of an outline (pairs of opposite
// horizontal or vertical edges), moves their edges between sample rows or
// columns, widens thin stems by a strength that grows with the pixel size,
// and interpolates every other point of each contour between the moved ones.
#include <algorithm>
#include <cstring>

#include "text/glyphs/core/DFGridFit.h"
#include "vm/gc/SystemAlloc.h"

namespace pellior {

namespace {

// Serves two tests: how far a segment may lean and still count as vertical or horizontal, and how
// wide a gap between parallel edges may be for them to merge.
constexpr Fixed kHintEdgeLimit = 8191;  // 0.125 pixel
// Bounds the merge and stem searches per edge; the nesting search uses four times this, 1024
// contours.
constexpr int32_t kHintLookAhead = 256;

// oldPos stays as loaded, so each later decision compares original geometry while newPos takes the
// result. Index 0 is x and 1 is y. moved marks, per axis, the points a stem has placed, and these
// become the anchors of the interpolation.
struct HintPoint {
    Fixed oldPos[2];
    Fixed newPos[2];
    int32_t element;
    uint8_t control;
    uint8_t moved[2];
};

// The points of a contour are consecutive in the point array, and count is at least 1 because the
// element that opens a contour also adds a point. The modulo steps around a contour rely on that.
struct HintContour {
    int32_t first;  // first point
    int32_t count;
    Fixed bounds[4];  // x min, y min, x max, y max
    int64_t area;
    // Index of the outermost contour around this one, or its own index. Edges pair only within one
    // owner, which lets the outer and inner outline of a ring form stems together.
    int32_t owner;
    int32_t orientation;
};

// An edge: axis 0 vertical (moves x), 1 horizontal (moves y).
struct HintEdge {
    // The code uses this value directly as the index into oldPos, newPos and moved.
    int32_t axis;
    int32_t owner;
    int32_t direction;
    Fixed posLo, posHi;      // across
    // Merging widens posLo and posHi but leaves this alone, so stem distances are measured from
    // the surviving edge's own first point.
    Fixed firstPos;          // the first point's coordinate across
    Fixed extMin, extMax;    // along
    int32_t pointHead;       // list of point references
    int32_t pointTail;
    // Partner links run both ways and must change together: partnerOf on the second edge names the
    // first edge, and partner on the first edge names the second.
    int32_t partnerOf;       // the first edge that took it, or -1
    int32_t partner;         // for first edges, or -1
    // Cleared when another edge absorbs this one; its point references then belong to the
    // absorber's list.
    int32_t alive;
};

struct HintRef {
    int32_t point;
    int32_t next;
};

// The sum is taken in 64 bits because two 16.16 coordinates can exceed 32; the shift rounds toward
// minus infinity.
inline Fixed hintCentre(const HintEdge& e)
{
    return Fixed((int64_t(e.posLo) + e.posHi) >> 1);
}

inline int64_t hintAbs(int64_t v)
{
    return v < 0 ? -v : v;
}

} // namespace

// Rewrites the elements in place and returns 1, even when no stem was found; 0 means a null or
// empty path. pixelsPerEm is 16.16 and sets both the largest stem width and the widening strength.
// The numbered steps depend on their order, since later ones reuse the scratch arrays of earlier
// ones.
int32_t dfHintOutlinePath(DFContext*, DFPixelElement* elements, int32_t count, Fixed pixelsPerEm)
{
    if (!elements || count < 1)
        return 0;
    // One block: points (at most two an element), contours, edges (one a
    // segment), their point references (two an edge), stems and the
    // contour-order list.
    const size_t maxPoints = 2 * size_t(count);
    const size_t bytes = maxPoints * sizeof(HintPoint) + size_t(count) * sizeof(HintContour) +
                         maxPoints * sizeof(HintEdge) + 2 * maxPoints * sizeof(HintRef) +
                         maxPoints * sizeof(DFStemEdge) + maxPoints * sizeof(int32_t) * 2;
    auto* block = static_cast<char*>(Krgc::systemAlloc(bytes));
    auto* points = reinterpret_cast<HintPoint*>(block);
    // Contours hold a 64-bit area and need 8-byte alignment. They get it because an even number of
    // 24-byte points precedes them, so recheck this offset when changing HintPoint or the order of
    // the arrays.
    auto* contours = reinterpret_cast<HintContour*>(points + maxPoints);
    auto* edges = reinterpret_cast<HintEdge*>(contours + count);
    auto* refs = reinterpret_cast<HintRef*>(edges + maxPoints);
    auto* stems = reinterpret_cast<DFStemEdge*>(refs + 2 * maxPoints);
    auto* stemEdge = reinterpret_cast<int32_t*>(stems + maxPoints);  // first edge of each stem
    auto* order = stemEdge + maxPoints;                              // contours by area

    // 1. Points and contours.
    int32_t pointCount = 0, contourCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        const DFPixelElement& e = elements[i];
        // A path that does not begin with a move still opens a contour, so the index contourCount
        // - 1 used below is valid.
        if (e.type == kDFMoveTo || contourCount == 0) {
            HintContour& c = contours[contourCount++];
            c.first = pointCount;
            c.count = 0;
        }
        auto add = [&](Fixed x, Fixed y, bool control) {
            // newPos starts equal to oldPos, so a point that no later step touches goes back
            // unchanged.
            HintPoint& p = points[pointCount++];
            p.oldPos[0] = p.newPos[0] = x;
            p.oldPos[1] = p.newPos[1] = y;
            p.element = i;
            p.control = control;
            p.moved[0] = p.moved[1] = 0;
            ++contours[contourCount - 1].count;
        };
        if (e.type == kDFCurveTo)
            add(e.cx, e.cy, true);
        add(e.x, e.y, false);
    }
    for (int32_t c = 0; c < contourCount; ++c) {
        HintContour& contour = contours[c];
        Fixed* b = contour.bounds;
        b[0] = b[2] = points[contour.first].oldPos[0];
        b[1] = b[3] = points[contour.first].oldPos[1];
        int32_t top = contour.first;
        for (int32_t k = 0; k < contour.count; ++k) {
            const HintPoint& p = points[contour.first + k];
            b[0] = std::min(b[0], p.oldPos[0]);
            b[2] = std::max(b[2], p.oldPos[0]);
            b[1] = std::min(b[1], p.oldPos[1]);
            b[3] = std::max(b[3], p.oldPos[1]);
            // The strict comparison keeps the first of several points with the same smallest y.
            if (p.oldPos[1] < points[top].oldPos[1])
                top = contour.first + k;
        }
        // This is the bounding box's area, not the outline's. Dropping 8 bits from each side keeps
        // the product within 64 bits: 10 by 20 pixels gives 2560 * 5120 = 13107200. A side under
        // 1/256 pixel gives 0.
        contour.area = ((int64_t(b[2]) - b[0]) >> 8) * ((int64_t(b[3]) - b[1]) >> 8);
        // 2. Orientation at the topmost point.
        const int32_t at = top - contour.first;
        const HintPoint& p = points[top];
        const HintPoint& prev = points[contour.first + (at + contour.count - 1) % contour.count];
        const HintPoint& next = points[contour.first + (at + 1) % contour.count];
        const __int128 cross =
            __int128(int64_t(prev.oldPos[0]) - p.oldPos[0]) * (int64_t(next.oldPos[1]) - p.oldPos[1]) -
            __int128(int64_t(next.oldPos[0]) - p.oldPos[0]) * (int64_t(prev.oldPos[1]) - p.oldPos[1]);
        // The cross product has 32 fraction bits and keeps 16 here, so the threshold of 64 is
        // about 0.001 square pixel. Flatter corners give no reliable sign and fall back to
        // comparing the neighbours' x, which agrees with the sign: a path arriving from the right
        // and leaving to the left gives 1.
        const __int128 crossUnits = cross >> 16;
        if (crossUnits > 64)
            contour.orientation = 1;
        else if (crossUnits < -64)
            contour.orientation = 0;
        else
            contour.orientation = next.oldPos[0] <= prev.oldPos[0];
        contour.owner = c;
    }
    // 3. Nesting: the outermost contour that contains a contour owns its edges.
    for (int32_t c = 0; c < contourCount; ++c)
        order[c] = c;
    // The stable sort keeps contours of equal area in path order, so the result does not depend on
    // the library's sort.
    std::stable_sort(order, order + contourCount,
                     [&](int32_t a, int32_t b) { return contours[a].area < contours[b].area; });
    // Step 6 overwrites this array with stem owners, so the parents must be fully resolved into
    // contour.owner before then.
    auto* parent = stemEdge;  // reused before stems exist
    for (int32_t k = 0; k < contourCount; ++k) {
        const HintContour& inner = contours[order[k]];
        parent[order[k]] = -1;
        // The containing contour is looked for among the next larger ones
        // only: a path of many thousands of contours stays linear.
        const int32_t nestEnd = std::min(contourCount, k + 1 + 4 * kHintLookAhead);
        for (int32_t m = k + 1; m < nestEnd; ++m) {
            const HintContour& outer = contours[order[m]];
            // The area must be strictly larger, so two contours with identical boxes never become
            // each other's parent. The first match in ascending order is the smallest container in
            // range.
            if (outer.area > inner.area && outer.bounds[0] <= inner.bounds[0] && outer.bounds[1] <= inner.bounds[1] &&
                outer.bounds[2] >= inner.bounds[2] && outer.bounds[3] >= inner.bounds[3]) {
                parent[order[k]] = order[m];
                break;
            }
        }
    }
    // Parents are larger, so following them ends; resolve from the largest down.
    for (int32_t k = contourCount - 1; k >= 0; --k) {
        const int32_t c = order[k];
        // The parent stands later in the order, so this downward loop has already given it its
        // final owner.
        contours[c].owner = parent[c] < 0 ? c : contours[parent[c]].owner;
    }

    // 4. Edges from the segments between consecutive end points.
    int32_t edgeCount = 0, refCount = 0;
    for (int32_t c = 0; c < contourCount; ++c) {
        const HintContour& contour = contours[c];
        int32_t previous = -1, firstEnd = -1;
        // Adds an edge for the segment from point a to point b, or nothing when it is a diagonal
        // or has no length. A segment of dx 4000 and dy 131072 is vertical; a tiny one of 100 by
        // 100 counts as horizontal.
        auto segment = [&](int32_t a, int32_t b) {
            const HintPoint& p = points[a];
            const HintPoint& q = points[b];
            const int64_t dx = int64_t(q.oldPos[0]) - p.oldPos[0];
            const int64_t dy = int64_t(q.oldPos[1]) - p.oldPos[1];
            if (dx == 0 && dy == 0)
                return;
            int32_t axis;
            if (hintAbs(dy) > kHintEdgeLimit && hintAbs(dx) <= kHintEdgeLimit)
                axis = 0;
            else if (hintAbs(dy) <= kHintEdgeLimit)
                axis = 1;
            else
                return;
            HintEdge& e = edges[edgeCount++];
            e.axis = axis;
            e.owner = contour.owner;
            e.direction = axis == 0 ? dy > 0 : dx > 0;
            const int32_t across = axis == 0 ? 0 : 1;
            const int32_t along = 1 - across;
            e.firstPos = p.oldPos[across];
            e.posLo = std::min(p.oldPos[across], q.oldPos[across]);
            e.posHi = std::max(p.oldPos[across], q.oldPos[across]);
            e.extMin = std::min(p.oldPos[along], q.oldPos[along]);
            e.extMax = std::max(p.oldPos[along], q.oldPos[along]);
            // Each edge starts with its own two-node list, a then b, whose tail is kept so that
            // merging can append another list in constant time.
            refs[refCount] = {a, refCount + 1};
            refs[refCount + 1] = {b, -1};
            e.pointHead = refCount;
            e.pointTail = refCount + 1;
            refCount += 2;
            e.partner = e.partnerOf = -1;
            e.alive = 1;
        };
        for (int32_t k = 0; k < contour.count; ++k) {
            const int32_t index = contour.first + k;
            // Control points are skipped, so a curve is judged by the chord between its end
            // points.
            if (points[index].control)
                continue;
            if (previous >= 0)
                segment(previous, index);
            else
                firstEnd = index;
            previous = index;
        }
        // Closes the contour. One with a single end point has nothing to close, and one that
        // already ends on its start yields a zero-length segment, which is dropped.
        if (previous >= 0 && firstEnd >= 0 && previous != firstEnd)
            segment(previous, firstEnd);
    }
    // Edges of one owner, axis and direction within 0.125 pixel merge. Sorted
    // by position, each edge only meets the ones just after it.
    auto* byPos = order;  // reused: contour order is no longer needed
    for (int32_t e = 0; e < edgeCount; ++e)
        byPos[e] = e;
    // Edges of one axis and owner end up adjacent, which is what allows the loops below to break
    // at the first foreign edge. The index as last key makes the order total, so the unstable sort
    // still gives one result.
    std::sort(byPos, byPos + edgeCount, [&](int32_t a, int32_t b) {
        const HintEdge& x = edges[a];
        const HintEdge& y = edges[b];
        if (x.axis != y.axis)
            return x.axis < y.axis;
        if (x.owner != y.owner)
            return x.owner < y.owner;
        if (x.posLo != y.posLo)
            return x.posLo < y.posLo;
        return a < b;
    });
    for (int32_t k = 0; k < edgeCount; ++k) {
        HintEdge& e = edges[byPos[k]];
        if (!e.alive)
            continue;
        // Bounded look-ahead: a path made of thousands of edges at one
        // position costs a constant per edge, not a quadratic walk.
        const int32_t mergeEnd = std::min(edgeCount, k + 1 + kHintLookAhead);
        for (int32_t m = k + 1; m < mergeEnd; ++m) {
            HintEdge& other = edges[byPos[m]];
            // The gap is measured from the growing posHi, so edges can chain: at 0, 8000 and 16000
            // all three merge although the outer two are 16000 apart. The break is valid because
            // posLo only rises from here.
            if (other.axis != e.axis || other.owner != e.owner || int64_t(other.posLo) - e.posHi > kHintEdgeLimit)
                break;
            // An opposite edge is stepped over, not a reason to stop, because more edges of the
            // same direction may follow it.
            if (!other.alive || other.direction != e.direction)
                continue;
            // Since e has the smallest posLo of the group, merging never lowers it and the sorted
            // order stays valid for the stem search.
            e.posLo = std::min(e.posLo, other.posLo);
            e.posHi = std::max(e.posHi, other.posHi);
            e.extMin = std::min(e.extMin, other.extMin);
            e.extMax = std::max(e.extMax, other.extMax);
            refs[e.pointTail].next = other.pointHead;
            e.pointTail = other.pointTail;
            other.alive = 0;
        }
    }

    // 5. Stems: a first edge and the nearest opposite edge at a positive
    // distance within 0.1 em whose extent overlaps enough.
    const Fixed reach = fxMul(6553, pixelsPerEm);
    for (int32_t k = 0; k < edgeCount; ++k) {
        const int32_t fi = byPos[k];
        HintEdge& first = edges[fi];
        if (!first.alive)
            continue;
        const int32_t orientation = contours[first.owner].orientation;
        // Selects the edge where the filled side begins at the lower coordinate. For a square
        // running (0,0), (10,0), (10,10), (0,10) the orientation is 0; its top edge has direction
        // 1 and its left edge direction 0, so both are first edges. Using the owner's orientation
        // lets an inner contour wound the other way begin a stem at its far side.
        const bool isFirst = first.axis == 1 ? first.direction != orientation : first.direction == orientation;
        if (!isFirst)
            continue;
        int32_t best = -1;
        int64_t bestDistance = 0;
        const int32_t searchEnd = std::min(edgeCount, k + 1 + kHintLookAhead);
        for (int32_t m = k + 1; m < searchEnd; ++m) {
            const HintEdge& candidate = edges[byPos[m]];
            if (candidate.axis != first.axis || candidate.owner != first.owner)
                break;
            const int64_t distance = int64_t(candidate.firstPos) - first.firstPos;
            // posLo minus posHi is the smallest distance the pair could have, so stopping here
            // loses no candidate that the reach test below would accept.
            if (int64_t(candidate.posLo) - first.posHi > reach)
                break;
            if (!candidate.alive || candidate.direction == first.direction || distance <= 0 || distance > reach)
                continue;
            const int64_t overlap =
                int64_t(std::min(candidate.extMax, first.extMax)) - std::max(candidate.extMin, first.extMin);
            const Fixed longer = Fixed(std::max(int64_t(candidate.extMax) - candidate.extMin,
                                                int64_t(first.extMax) - first.extMin) >> 0);
            // The shared extent must be at least 1/32 of the longer edge: a quarter pixel for an
            // edge of 8 pixels. Edges lying apart give a negative overlap and fail.
            if (overlap < fxMul(2048, longer))
                continue;
            // Merged edges can have firstPos out of step with the posLo order, so the search goes
            // on after a first match. On equal distance the later edge wins.
            if (best < 0 || distance <= bestDistance) {
                best = byPos[m];
                bestDistance = distance;
            }
        }
        if (best < 0)
            continue;
        HintEdge& partner = edges[best];
        if (partner.partnerOf >= 0) {
            HintEdge& rival = edges[partner.partnerOf];
            if (rival.posLo > first.posLo)
                continue;  // the rival keeps it
            // The displaced edge is not searched again, so it forms no stem. Its points then move
            // only through another edge or by interpolation.
            rival.partner = -1;
        }
        partner.partnerOf = fi;
        first.partner = best;
    }

    // 6. Stem records per axis, sorted, linked and resolved.
    int32_t stemCount[2] = {0, 0};
    DFStemEdge* axisStems[2] = {stems, nullptr};
    for (int32_t pass = 0; pass < 2; ++pass) {
        // Both axes share one array, the horizontal stems directly behind the vertical ones. An
        // edge begins at most one stem, so together they cannot outgrow it.
        DFStemEdge* base = pass == 0 ? stems : stems + stemCount[0];
        axisStems[pass] = base;
        int32_t* owners = stemEdge + (base - stems);
        for (int32_t e = 0; e < edgeCount; ++e) {
            const HintEdge& first = edges[e];
            if (!first.alive || first.partner < 0 || first.axis != pass)
                continue;
            const HintEdge& second = edges[first.partner];
            DFStemEdge& stem = base[stemCount[pass]];
            stem = DFStemEdge{};
            stem.pos = hintCentre(first);
            stem.width = Fixed(int64_t(hintCentre(second)) - hintCentre(first));
            stem.min = std::min(first.extMin, second.extMin);
            stem.max = std::max(first.extMax, second.extMax);
            // Samples lie at pixel centres, so the containing pixel holds the nearest one and
            // lower is the next best below. A position of 3.25 gives pixel 3 and lower 2; 3.75
            // gives 3 for both, which leaves no room to lower.
            stem.pixel = stem.pos >> 16;
            stem.lower = Fixed((int64_t(stem.pos) - 0x8000) >> 16);
            stem.active = 1;
            stem.source = e;
            ++stemCount[pass];
        }
        // The order is fixed: linking stores indices into the sorted array, and resolving follows
        // those links.
        dfSortEdges(base, stemCount[pass]);
        dfLinkEdges(base, stemCount[pass]);
        dfResolveEdges(base, stemCount[pass]);
        // Sorting has moved the records, so the edge index of each stem can only be copied out
        // now.
        for (int32_t s = 0; s < stemCount[pass]; ++s)
            owners[s] = base[s].source;
    }

    // 7, 8. Strength and snapping.
    int64_t strength = (int64_t(pixelsPerEm) >> 4) - 57344;
    strength = std::clamp<int64_t>(strength, 0, kFixedOne);
    // Shifts the whole edge by one amount, so a slight lean survives. A point shared by several
    // edges of an axis keeps the first move it gets; a corner point can still move once on each
    // axis.
    auto movePoints = [&](const HintEdge& edge, int64_t shift) {
        const int32_t axis = edge.axis == 0 ? 0 : 1;
        for (int32_t r = edge.pointHead; r >= 0; r = refs[r].next) {
            HintPoint& p = points[refs[r].point];
            if (p.moved[axis])
                continue;
            p.newPos[axis] = Fixed(std::clamp<int64_t>(int64_t(p.oldPos[axis]) + shift, -0x7FFFFFFF, 0x7FFFFFFF));
            p.moved[axis] = 1;
        }
    };
    for (int32_t pass = 0; pass < 2; ++pass) {
        const DFStemEdge* base = axisStems[pass];
        const int32_t* owners = stemEdge + (base - stems);
        for (int32_t s = 0; s < stemCount[pass]; ++s) {
            const DFStemEdge& stem = base[s];
            const HintEdge& first = edges[owners[s]];
            // Brings the first edge's centre to the centre of its resolved pixel: 3.25 with pixel
            // 3 shifts by 0.25 to 3.5.
            const int64_t shift = (int64_t(stem.pixel) << 16) + 0x8000 - stem.pos;
            int64_t w = stem.width;
            int64_t widened = w;
            // Only stems under one pixel change. They are first raised to half a pixel, then
            // blended toward a full one: width 0.4 at strength 0.5 becomes 0.5 * 0.5 + 0.5 = 0.75.
            if (w < kFixedOne)
                widened = ((int64_t(kFixedOne - strength) * std::max<int64_t>(w, 0x8000)) >> 16) + strength;
            movePoints(first, shift);
            // The second edge takes the same shift plus the growth, so all widening goes to the
            // far side and the first edge stays on its sample.
            movePoints(edges[first.partner], shift + widened - w);
        }
    }

    // 9. Interpolation of the unmoved points of each contour between anchors.
    for (int32_t c = 0; c < contourCount; ++c) {
        const HintContour& contour = contours[c];
        for (int32_t axis = 0; axis < 2; ++axis) {
            int32_t firstAnchor = -1;
            for (int32_t k = 0; k < contour.count; ++k)
                if (points[contour.first + k].moved[axis]) {
                    firstAnchor = k;
                    break;
                }
            // Without an anchor the contour keeps its old coordinates on this axis.
            if (firstAnchor < 0)
                continue;
            int32_t a = firstAnchor;
            for (int32_t step = 0; step < contour.count;) {
                int32_t b = (a + 1) % contour.count;
                int32_t gap = 1;
                // This ends because at least one anchor exists. With a single anchor b comes round
                // to a and gap equals count, so the other points all take that anchor's shift
                // through the equal-position case.
                while (!points[contour.first + b].moved[axis]) {
                    b = (b + 1) % contour.count;
                    ++gap;
                }
                const HintPoint& pa = points[contour.first + a];
                const HintPoint& pb = points[contour.first + b];
                const int64_t oa = pa.oldPos[axis], ob = pb.oldPos[axis];
                const int64_t na = pa.newPos[axis], nb = pb.newPos[axis];
                for (int32_t k = (a + 1) % contour.count; k != b; k = (k + 1) % contour.count) {
                    HintPoint& p = points[contour.first + k];
                    const int64_t v = p.oldPos[axis];
                    int64_t moved;
                    if (oa == ob) {
                        moved = v + (na - oa);
                    } else {
                        const int64_t lo = std::min(oa, ob), hi = std::max(oa, ob);
                        // Between anchors the point keeps its proportion; outside, it follows the
                        // nearer one. With anchors 2 to 2.5 and 6 to 6.1, a point at 3 goes to 2.5
                        // + 1 * 3.6 / 4 = 3.4 and one at 7 to 7.1. A point level with an anchor
                        // lands exactly on its new position.
                        if (v > lo && v < hi)
                            moved = na + int64_t(__int128(v - oa) * (nb - na) / (ob - oa));
                        else
                            moved = v + (hintAbs(v - oa) <= hintAbs(v - ob) ? na - oa : nb - ob);
                    }
                    // moved stays clear here: setting it would turn an interpolated point into an
                    // anchor for the rest of the walk.
                    p.newPos[axis] = Fixed(std::clamp<int64_t>(moved, -0x7FFFFFFF, 0x7FFFFFFF));
                }
                // The gaps of one full turn add up to count, so the walk stops when it is back at
                // the first anchor.
                step += gap;
                a = b;
            }
        }
    }

    // 10. Back into the path.
    for (int32_t i = 0; i < pointCount; ++i) {
        const HintPoint& p = points[i];
        DFPixelElement& e = elements[p.element];
        if (p.control) {
            e.cx = p.newPos[0];
            e.cy = p.newPos[1];
        } else {
            e.x = p.newPos[0];
            e.y = p.newPos[1];
        }
    }
    Krgc::systemFree(block);
    return 1;
}

} // namespace pellior
