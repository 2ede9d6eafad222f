// Small geometric operations shared by node drawing, hit testing and bounds:
// rectangles grown to a minimum size, points clamped into rectangles, edge
// endpoints near a point, the snapping of pixel-aligned rectangles, and the
// nearest-hit record that lets a touch slightly beside a thin shape hit it.
#pragma once

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"

#include <cstdint>

class RColor;
class SObject;
class ShapeDrawer;
struct REdge;
struct SCharacter;

// Each side moves outward by max(0, w - width / 2) horizontally and
// max(0, h - height / 2) vertically, so the result is at least 2w x 2h
// around the same centre.
void growRectToHalfSize(const SRECT& r, int32_t w, int32_t h, SRECT* out);
// The point of r nearest to p.
void clampPointToRect(const SRECT& r, const SPOINT& p, SPOINT* out);
// Over the edges of a list (through next), the endpoint nearest to p at a
// positive distance; false when there is none.
bool nearestEdgeEndpoint(const REdge* edges, const SPOINT& p, SPOINT* out);
// The 16.16 lengths of the axes (a, b) and (c, d); float terms are read
// times 65536.
void matrixAxisLengths(const MATRIX& m, int32_t* xLength, int32_t* yLength);
// Whether p lies in r grown to half sizes size x the axis lengths of m.
bool pointInGrownRect(const MATRIX& m, int32_t size, const SPOINT& p, const SRECT& r);
// Whether the clip colours in force (clip, then each colour it is clipped
// by) all come from rectangular script masks above node: masks whose edges
// are exactly two vertical straight lines. None (or the chain's end) is no
// clip and so rectangular.
bool isRectangularClip(const SObject* node, const RColor* clip);
// A straight edge whose ends share x.
bool isVerticalLineEdge(const REdge& edge);
// When edge and its successor end the list and form the two sides of a
// pixel-aligned rectangle, pulls the sides inward to whole grid units of g
// (a power of two) where they are long enough.
void snapRectEdgePair(REdge* edge, int32_t g);

// The forget callbacks of the GPU caches: of a record's two cache slots,
// the first that holds object is cleared (else the second when it does).
// The records are a pair of slots, a shape or morph-shape character (its
// two cached shape lists; other characters have none) and a drawing
// recorder (its two cached shape lists).
void clearMatchingSlot(void* (&slots)[2], const void* object);
void clearMatchingSlot(SCharacter* character, const void* object);
void clearMatchingSlot(ShapeDrawer* drawer, const void* object);

// The distance probe of the shape tests: the nearest point found so far.
struct DistanceProbe {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t word = 0;
    int32_t nearestX = 0;
    int32_t nearestY = 0;
    int32_t distance = 0;

    // Takes p when it is nearer than the distance found (both axis
    // differences first, then the fixed-point length).
    void consider(const SPOINT& p);
};

// The best node near a query point within a tolerance.
struct NearestHit {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t toleranceX = 0;
    uint32_t toleranceY = 0;
    SRECT toleranceRect{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    uint32_t searchDistance = 0;
    SObject* bestNode = nullptr;
    int32_t bestX = 0;
    int32_t bestY = 0;
    uint32_t bestDistance = 0;

    NearestHit() = default;
    // No best node; both distances the larger tolerance.
    NearestHit(const SPOINT& p, uint32_t tolX, uint32_t tolY, const SRECT& rect);
    void clear();
    // Takes node with the other record's best when the other found one at no
    // greater distance.
    void merge(SObject* node, const NearestHit& other);
    // Takes node with the probe's point when the probe is nearer and inside
    // the tolerance rectangle.
    void offer(SObject* node, const DistanceProbe& probe);
};
