/*
 * Geometry for hit testing and clipping: growing and testing rectangles, finding near points, and
 * recognising or snapping rectangles made of edges. A DistanceProbe collects the closest point of
 * one candidate, and NearestHit.offer takes it over if it is closer than the best so far and
 * inside the tolerance rectangle. merge then carries a result from one NearestHit to another under
 * a different node. The clearMatchingSlot overloads drop a cached object from a pair of slots.
 */
#include "player/display/geometry/HitGeometry.h"

#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/geometry/VectorLength.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/display/node/SObject.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/swf/SCharacter.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"

#include <algorithm>
#include <cstdlib>

namespace {

// How far each side must move so that the extent reaches twice half: 50 with an extent of 60 gives
// 20 per side, and an extent of 100 or more gives 0, so nothing shrinks.
int32_t outward(int32_t half, int64_t extent)
{
    const int64_t grow = static_cast<int64_t>(half) - extent / 2;
    return grow > 0 ? static_cast<int32_t>(std::min<int64_t>(grow, INT32_MAX)) : 0;
}

int32_t clampToInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Rounding on 16-bit edge coordinates.
int16_t roundUp(int16_t v, int32_t g)
{
    // The mask works only if g is a power of two. With g = 8, 13 goes up to 16 and -13 up to -8.
    return static_cast<int16_t>((v + g - 1) & -g);
}

int16_t roundDown(int16_t v, int32_t g)
{
    return static_cast<int16_t>(v & -g);
}

}  // namespace

void growRectToHalfSize(const SRECT& r, int32_t w, int32_t h, SRECT* out)
{
    // Widened first, since the difference of two 32-bit coordinates may not fit in 32 bits.
    const int32_t dx = outward(w, static_cast<int64_t>(r.xmax) - r.xmin);
    const int32_t dy = outward(h, static_cast<int64_t>(r.ymax) - r.ymin);
    *out = SRECT{clampToInt32(static_cast<int64_t>(r.xmin) - dx), clampToInt32(static_cast<int64_t>(r.xmax) + dx),
                 clampToInt32(static_cast<int64_t>(r.ymin) - dy), clampToInt32(static_cast<int64_t>(r.ymax) + dy)};
}

// For an inverted rectangle the upper bound is raised to the minimum, because std::clamp requires
// ordered bounds; the point then lands on the minimum.
void clampPointToRect(const SRECT& r, const SPOINT& p, SPOINT* out)
{
    *out = SPOINT{std::clamp(p.x, r.xmin, std::max(r.xmin, r.xmax)), std::clamp(p.y, r.ymin, std::max(r.ymin, r.ymax))};
}

bool nearestEdgeEndpoint(const REdge* edges, const SPOINT& p, SPOINT* out)
{
    bool found = false;
    int64_t best = 0;
    auto consider = [&](int32_t x, int32_t y) {
        const int64_t dx = static_cast<int64_t>(x) - p.x;
        const int64_t dy = static_cast<int64_t>(y) - p.y;
        const int64_t d = dx * dx + dy * dy;
        // An endpoint equal to p is passed over, and a tie keeps the earlier one. If nothing
        // qualifies, out stays untouched.
        if (d <= 0 || (found && d >= best))
            return;
        found = true;
        best = d;
        *out = SPOINT{x, y};
    };
    for (const REdge* e = edges; e; e = e->next) {
        consider(e->x0, e->y0);
        consider(e->x1, e->y1);
    }
    return found;
}

// Lengths of the transformed unit vectors in 16.16, so a plain scale by 2 gives 0x20000 and
// rotation does not change them.
void matrixAxisLengths(const MATRIX& m, int32_t* xLength, int32_t* yLength)
{
    if (matrixIsFloat(&m)) {
        *xLength = fixedVectorLength(saturatingTruncateToInt32(m._fp.a * 65536.0),
                                     saturatingTruncateToInt32(m._fp.b * 65536.0));
        *yLength = fixedVectorLength(saturatingTruncateToInt32(m._fp.c * 65536.0),
                                     saturatingTruncateToInt32(m._fp.d * 65536.0));
        return;
    }
    *xLength = fixedVectorLength(m._fixed.a, m._fixed.b);
    *yLength = fixedVectorLength(m._fixed.c, m._fixed.d);
}

// The size is scaled by the matrix and used as a half size: 20 under a scale of 2 demands a
// rectangle at least 80 wide.
bool pointInGrownRect(const MATRIX& m, int32_t size, const SPOINT& p, const SRECT& r)
{
    int32_t xLength;
    int32_t yLength;
    matrixAxisLengths(m, &xLength, &yLength);
    SRECT grown;
    growRectToHalfSize(r, fixedMul(size, xLength), fixedMul(size, yLength), &grown);
    return rectContainsPoint(&grown, &p);
}

bool isVerticalLineEdge(const REdge& edge)
{
    return edge.straight && edge.x0 == edge.x1;
}

void snapRectEdgePair(REdge* edge, int32_t g)
{
    REdge* next = edge->next;
    // Goes on only for a list of exactly two vertical lines; the next test wants them to share
    // both y values.
    if (!next || next->next || !isVerticalLineEdge(*edge) || !isVerticalLineEdge(*next))
        return;
    if (edge->y0 != next->y0 || edge->y1 != next->y1)
        return;
    // Both sides snap inward, losing less than 2g together, so a span above 4g cannot collapse.
    // With g = 8, 13 to 50 becomes 16 to 48.
    const int32_t reach = 4 * g;
    if (next->x0 - edge->x0 > reach) {
        edge->x0 = edge->x1 = roundUp(edge->x0, g);
        next->x0 = next->x1 = roundDown(next->x0, g);
    } else if (edge->x0 - next->x0 > reach) {
        next->x0 = next->x1 = roundUp(next->x0, g);
        edge->x0 = edge->x1 = roundDown(edge->x0, g);
    }
    if (edge->y1 - edge->y0 > reach) {
        edge->y0 = next->y0 = roundUp(edge->y0, g);
        edge->y1 = next->y1 = roundDown(edge->y1, g);
    }
}

void DistanceProbe::consider(const SPOINT& p)
{
    const int64_t dx = std::llabs(static_cast<int64_t>(p.x) - x);
    const int64_t dy = std::llabs(static_cast<int64_t>(p.y) - y);
    // A cheap box test that spares the length computation; what passes is below distance and so
    // fits the 32-bit casts.
    if (dx >= distance || dy >= distance)
        return;
    const int32_t length = fixedVectorLength(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
    if (length >= distance)
        return;
    distance = length;
    nearestX = p.x;
    nearestY = p.y;
}

NearestHit::NearestHit(const SPOINT& p, uint32_t tolX, uint32_t tolY, const SRECT& rect)
    : x(p.x), y(p.y), toleranceX(tolX), toleranceY(tolY), toleranceRect(rect)
{
    // The larger tolerance serves as the starting limit; offer checks the separate axes through
    // toleranceRect.
    searchDistance = std::max(tolX, tolY);
    bestDistance = searchDistance;
}

void NearestHit::clear()
{
    searchDistance = 0;
    bestNode = nullptr;
    // A best distance of 0 makes offer refuse whatever follows.
    bestDistance = 0;
}

void NearestHit::merge(SObject* node, const NearestHit& other)
{
    // Unlike offer, an equal distance is accepted here, so the later merge wins a tie.
    if (!other.bestNode || other.bestDistance > bestDistance)
        return;
    bestNode = node;
    bestDistance = other.bestDistance;
    bestX = other.bestX;
    bestY = other.bestY;
}

void NearestHit::offer(SObject* node, const DistanceProbe& probe)
{
    // Negative distances are refused before the cast, which would turn them into huge unsigned
    // values.
    if (bestDistance == 0 || probe.distance < 0 || static_cast<uint32_t>(probe.distance) >= bestDistance)
        return;
    const SPOINT point{probe.nearestX, probe.nearestY};
    if (!rectContainsPoint(&toleranceRect, &point))
        return;
    bestNode = node;
    bestDistance = static_cast<uint32_t>(probe.distance);
    bestX = probe.nearestX;
    bestY = probe.nearestY;
}

// Follows the clip chain and, for each colour, looks for its mask among the mask partners of the
// node and its ancestors. No clip at all counts as rectangular; a colour without a matching mask
// or edges does not.
bool isRectangularClip(const SObject* node, const RColor* clip)
{
    // Each step follows the chain one colour further, so the walk ends.
    while (clip && clip != clipChainEnd()) {
        bool found = false;
        const REdge* edges = nullptr;
        for (const SObject* n = node; n; n = n->parent) {
            const SObject* mask = n->ext().maskPartner;
            if (mask && (mask->flags & SObject::IsMask) && mask->colorSourceCache == clip && !clip->next &&
                !node->firstChild) {
                found = true;
                edges = mask->edgeCache;
                break;
            }
        }
        if (!found || !edges)
            return false;
        int count = 0;
        for (const REdge* e = edges; e; e = e->next) {
            // Stops at the first edge that is not a vertical line, or at the third edge, without
            // walking a long list.
            if (!isVerticalLineEdge(*e) || ++count > 2)
                return false;
        }
        if (count != 2)
            return false;
        clip = clip->clip;
    }
    return true;
}

// Clears one slot at most, the first that matches.
void clearMatchingSlot(void* (&slots)[2], const void* object)
{
    if (slots[0] == object)
        slots[0] = nullptr;
    else if (slots[1] == object)
        slots[1] = nullptr;
}

// Characters of other types are left alone.
void clearMatchingSlot(SCharacter* character, const void* object)
{
    if (character->m_type == SCharacter::kShape)
        clearMatchingSlot(character->u.shape.cache, object);
    else if (character->m_type == SCharacter::kMorphShape)
        clearMatchingSlot(character->u.morph.cache, object);
}

void clearMatchingSlot(ShapeDrawer* drawer, const void* object)
{
    void** first = drawer->gpuShapeSlot(0);
    void** second = drawer->gpuShapeSlot(1);
    if (*first == object)
        *first = nullptr;
    else if (*second == object)
        *second = nullptr;
}
