// The records of a tessellated shape: its monotone edges, the per-style
// contexts that collect them, the trapezoids the region sweep leaves and the
// sweep's own events and active edges.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Triangulation {

class TriangulationShape;

// Appends to a growable array, growing it to max(needed, 16, twice the
// capacity) entries when full, so capacities (and byte estimates) follow
// one rule everywhere.
template <typename T>
void growFor(std::vector<T>& array, size_t needed)
{
    if (needed > array.capacity())
        array.reserve(std::max({needed, size_t {16}, array.capacity() * 2}));
}

template <typename T>
void pushGrown(std::vector<T>& array, const T& value)
{
    growFor(array, array.size() + 1);
    array.push_back(value);
}

// One monotone piece of the input path, normalised so that it runs left to
// right (x0 < x1, or x0 = x1 and y0 <= y1).
struct Edge {
    static constexpr uint16_t kStraight = 0x01;
    static constexpr uint16_t kStroked = 0x02;
    static constexpr uint16_t kReversed = 0x04;
    static constexpr uint16_t kStartCap = 0x08;
    static constexpr uint16_t kEndCap = 0x10;
    static constexpr uint16_t kNegative = 0x20;

    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    // The control point of a curve (a straight edge keeps its start here).
    int32_t cx = 0;
    int32_t cy = 0;
    uint16_t flags = 0;
    // Where the flattened polyline of the edge lies in the shape's point
    // array (0 until the shape is flattened).
    uint16_t pointCount = 0;
    int32_t firstPoint = 0;

    bool straight() const { return (flags & kStraight) != 0; }
};

// The region between two edges over one slab of the sweep. Corners run
// lower-left, lower-right, upper-right, upper-left. Neighbour links and the
// first point are indexes (-1: none); they are 32-bit so that shapes with
// more than 32767 trapezoids link correctly.
struct Trapezoid {
    int32_t leftX = 0;
    int32_t lowerLeftY = 0;
    int32_t rightX = 0;
    int32_t lowerRightY = 0;
    int32_t rightX2 = 0;
    int32_t upperRightY = 0;
    int32_t leftX2 = 0;
    int32_t upperLeftY = 0;
    int32_t leftNeighbour = -1;
    int32_t rightNeighbour = -1;
    // Edge indexes into the shape's edge array.
    int32_t upperEdge = -1;
    int32_t lowerEdge = -1;
    int32_t firstPoint = -1;
};

// One slot of a fill context's intersection cache: an unordered pair of
// edge identities (edge index + 1; 0 marks an empty slot) and up to four
// intersection points. The points are doubles: a float puts a crossing
// that lies a ten-thousandth of a unit right of an edge's start (a curve
// leaving its vertical tangent across another edge) at the start itself,
// where it is no longer an event, and the two edges then stay the wrong
// way round for the whole slab.
struct IntersectionEntry {
    uint32_t first = 0;
    uint32_t second = 0;
    double points[8] = {};
    int32_t count = 0;
};

// The edges with one fill style on exactly one side, and what the sweep
// and the triangulation make of them.
struct FillContext {
    static constexpr int32_t kCacheSlots = 16;

    IntersectionEntry cache[kCacheSlots];
    int32_t styleIndex = 0;
    TriangulationShape* owner = nullptr;
    std::vector<uint16_t> edgeIndexes;
    std::vector<uint16_t> triangles;
    // The index buffer made by the render interface (owned by the shape).
    void* indexBuffer = nullptr;
    std::vector<Trapezoid> trapezoids;
    // 1 even-odd, 0 non-zero winding.
    uint8_t evenOdd = 1;
};

// The edges painted by one line style, in path order, with the joins
// between consecutive segments and the stroke's triangle (or line) list.
struct StrokeContext {
    int32_t styleIndex = 0;
    TriangulationShape* owner = nullptr;
    std::vector<uint16_t> edgeIndexes;
    std::vector<uint16_t> triangles;
    // Six values per join: incoming point, corner, outgoing point.
    std::vector<int32_t> joins;
    uint8_t holdsBodyTriangles = 0;
};

// An event of the region sweep: an edge start, end or the crossing of two
// edges. Directions are 64-bit so that edges spanning the whole 32-bit
// coordinate range keep their exact direction.
struct SweepEvent {
    static constexpr int32_t kEnd = 1;
    static constexpr int32_t kCrossing = 2;
    static constexpr int32_t kStart = 3;

    double x = 0;
    int32_t y = 0;
    int64_t dx = 0;
    int64_t dy = 0;
    int32_t kind = 0;
    // Edge indexes: the edge that starts or ends, or the lower edge of a
    // crossing, and the upper edge of a crossing.
    int32_t edge = -1;
    int32_t secondEdge = -1;
    // The curvature of the event's edge (the last ordering key), kept here
    // so that ordering events never reads the edge array.
    int64_t curvature = 0;
};

// An edge cutting the sweep line.
struct ActiveEdge {
    int32_t yLeft = 0;
    int32_t yCurrent = 0;
    // At the middle of the slab (in floating point, see closeSlab).
    double yMiddle = 0;
    int64_t dx = 0;
    int64_t dy = 0;
    SweepEvent event;
};

}  // namespace Triangulation

namespace Triangulation {

// The working storage of region sweeps, kept by the shape builder from
// shape to shape so that a sweep neither allocates nor touches fresh
// memory once the arrays have grown: the start and end events (sorted
// once), the crossing events (a heap), the active list and the trapezoids
// of the context being swept (copied to the context at exact size).
struct SweepWorkspace {
    std::vector<SweepEvent> events;
    std::vector<SweepEvent> crossings;
    std::vector<ActiveEdge> active;
    std::vector<Trapezoid> trapezoids;
};

}  // namespace Triangulation
