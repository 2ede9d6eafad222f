#include "render/gpu/tessellation/TriangulationGeometry.h"
#include "render/gpu/tessellation/TriangulationShape.h"
#include "render/gpu/tessellation/TriangulationSweep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace Triangulation {

namespace {

struct ChainVertex {
    uint16_t index;
    bool upper;
};

struct StackVertex {
    uint16_t index;
    bool upper;
    // Where the points hidden on the segment from the vertex below it on
    // the stack to this one begin in the hidden list.
    uint32_t runBegin;
};

// A chain corner of any fill context of the shape, with the edge it was
// taken on. A chain ends at a slab border where the chains beside it (on
// the far side of its edges, in its own context or in the one filling the
// other side of a shared edge, and right of its sides) run on: its corners
// lie inside their boundary segments. Those chains take the corners into
// their boundaries, so that neighbours meet vertex to vertex; a triangle
// edge passing a neighbour's vertex would leave a hairline crack where the
// GPU rasterises the two sides apart.
struct Corner {
    float x;
    float y;
    uint16_t index;
};

// A key that orders floats as their values (for finite values and
// infinities; NaN corners do not come from finite edges).
inline uint32_t orderedBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits ^ (static_cast<uint32_t>(static_cast<int32_t>(bits) >> 31) | 0x80000000u);
}

struct SideCorner {
    // x, then y, as ordered bits.
    uint64_t key;
    uint16_t index;
};

inline uint64_t sideKey(float x, float y)
{
    return (uint64_t {orderedBits(x)} << 32) | orderedBits(y);
}

struct CornerIndex {
    // The corners on each edge, left to right: edge e's are
    // byEdge[edgeStart[e], edgeStart[e + 1]).
    std::vector<uint32_t> edgeStart;
    std::vector<Corner> byEdge;
    // Every corner by x, then y: the corners on each vertical line.
    std::vector<SideCorner> byX;

    void build(const TriangulationShape& shape)
    {
        const size_t edges = shape.edges.size();
        edgeStart.assign(edges + 2, 0);
        // Counted per edge, then placed by edge (a counting sort), each
        // edge's few corners then sorted by x.
        forEachCorner(shape, [&](int32_t edge, uint16_t) { ++edgeStart[static_cast<size_t>(edge) + 2]; });
        for (size_t e = 2; e < edgeStart.size(); ++e)
            edgeStart[e] += edgeStart[e - 1];
        const size_t count = edgeStart.back();
        byEdge.resize(count);
        byX.resize(count);
        size_t next = 0;
        forEachCorner(shape, [&](int32_t edge, uint16_t index) {
            const float x = shape.points[2 * size_t {index}];
            const float y = shape.points[2 * size_t {index} + 1];
            byEdge[edgeStart[static_cast<size_t>(edge) + 1]++] = {x, y, index};
            byX[next++] = {sideKey(x, y), index};
        });
        for (size_t e = 0; e < edges; ++e) {
            Corner* first = byEdge.data() + edgeStart[e];
            Corner* last = byEdge.data() + edgeStart[e + 1];
            for (Corner* c = first + (first != last ? 1 : 0); c < last; ++c)
                for (Corner* d = c; d > first && d[0].x < d[-1].x; --d)
                    std::swap(d[0], d[-1]);
        }
        std::sort(byX.begin(), byX.end(), [](const SideCorner& a, const SideCorner& b) { return a.key < b.key; });
    }

    template <typename Visit>
    static void forEachCorner(const TriangulationShape& shape, const Visit& visit)
    {
        for (const auto& context : shape.fillContexts) {
            for (const Trapezoid& t : context->trapezoids) {
                if (t.firstPoint < 0)
                    continue;
                uint16_t at = static_cast<uint16_t>(t.firstPoint);
                const int32_t sides = (t.leftNeighbour == -1 ? 1 : 0) + (t.rightNeighbour == -1 ? 1 : 0);
                for (int32_t side = 0; side < sides; ++side, at = static_cast<uint16_t>(at + 2)) {
                    visit(t.upperEdge, at);
                    visit(t.lowerEdge, static_cast<uint16_t>(at + 1));
                }
            }
        }
    }

    const Corner* edgeBegin(int32_t edge) const { return byEdge.data() + edgeStart[static_cast<size_t>(edge)]; }
    const Corner* edgeEnd(int32_t edge) const { return byEdge.data() + edgeStart[static_cast<size_t>(edge) + 1]; }

    // The corners at x with y strictly between low and high.
    std::pair<const SideCorner*, const SideCorner*> onSide(float x, float low, float high) const
    {
        const auto below = [](const SideCorner& c, uint64_t key) { return c.key < key; };
        const SideCorner* first =
            std::lower_bound(byX.data(), byX.data() + byX.size(), sideKey(x, low) + 1, below);
        const SideCorner* last = std::lower_bound(first, byX.data() + byX.size(), sideKey(x, high), below);
        return {first, last};
    }
};

// The working lists of the chain triangulation, grown as needed (a chain
// along a finely flattened curve can hold thousands of points).
struct ChainLists {
    static constexpr size_t kKeptEntries = 65536;

    std::vector<uint16_t> upperList;
    std::vector<uint16_t> lowerList;
    std::vector<ChainVertex> merged;
    std::vector<StackVertex> stack;
    // Boundary points that lie on a segment between two stacked vertices
    // (see triangulate), and the points a split triangle's edge passes.
    std::vector<uint16_t> hidden;
    std::vector<uint16_t> onEdge;

    // Gives back the lists that grew past kKeptEntries.
    void trim()
    {
        const auto trimmed = [](auto& list) {
            if (list.capacity() > kKeptEntries)
                std::remove_reference_t<decltype(list)>().swap(list);
        };
        trimmed(upperList);
        trimmed(lowerList);
        trimmed(merged);
        trimmed(stack);
        trimmed(hidden);
        trimmed(onEdge);
    }
};

struct ChainTriangulator : ChainLists {
    ChainTriangulator(const std::vector<float>& shapePoints, std::vector<uint16_t>& contextTriangles,
                      const CornerIndex& shapeCorners, ChainLists&& lists)
        : ChainLists(std::move(lists)), points(shapePoints), triangles(contextTriangles), corners(shapeCorners)
    {
    }

    const std::vector<float>& points;
    std::vector<uint16_t>& triangles;
    const CornerIndex& corners;

    float px(uint16_t i) const { return points[2 * size_t {i}]; }
    float py(uint16_t i) const { return points[2 * size_t {i} + 1]; }

    void triangle(uint16_t a, uint16_t b, uint16_t c)
    {
        growFor(triangles, triangles.size() + 3);
        const uint16_t corners3[3] = {a, b, c};
        triangles.insert(triangles.end(), corners3, corners3 + 3);
    }

    // Whether t, at turn (the cross product of n-t and n-v), lies on the
    // segment n-v within rounding: a 64th of a unit, or 2^-18 of the
    // coordinates' size where they are larger (the cross product over the
    // segment's length, bounded by its x and y runs added).
    bool straight(uint16_t n, uint16_t t, uint16_t v, float turn) const
    {
        const float nx = px(n), ny = py(n), vx = px(v), vy = py(v);
        const float run = std::abs(vx - nx) + std::abs(vy - ny);
        if (run == 0)
            return px(t) == nx && py(t) == ny;
        const float size = std::abs(nx) + std::abs(ny) + std::abs(vx) + std::abs(vy);
        return std::abs(turn) <= std::max(1.0f / 64, size * (1.0f / 262144)) * run;
    }

    // A triangle with the points hidden on its edges (usually none).
    void emit(uint16_t a, uint16_t b, uint16_t c, uint16_t* ab, size_t abCount, uint16_t* bc, size_t bcCount,
              uint16_t* ca, size_t caCount)
    {
        if ((abCount | bcCount | caCount) == 0)
            triangle(a, b, c);
        else
            splitTriangle(a, b, c, ab, abCount, bc, bcCount, ca, caCount);
    }

    // Emits triangle a, b, c, split at the boundary points that lie on its
    // edges (given per edge, in any order; the lists are sorted in place).
    // The points on one edge are fanned from the opposite vertex; the
    // fan's first and last triangles keep the two other edges, split in
    // turn by their own fans (so the calls nest at most three deep).
    void splitTriangle(uint16_t a, uint16_t b, uint16_t c, uint16_t* ab, size_t abCount, uint16_t* bc, size_t bcCount,
                       uint16_t* ca, size_t caCount)
    {
        if (abCount == 0 && bcCount == 0 && caCount == 0) {
            triangle(a, b, c);
            return;
        }
        if (abCount == 0) {
            if (bcCount != 0)
                splitTriangle(b, c, a, bc, bcCount, ca, caCount, nullptr, 0);
            else
                splitTriangle(c, a, b, ca, caCount, nullptr, 0, nullptr, 0);
            return;
        }
        const float ax = px(a), ay = py(a);
        const float dx = px(b) - ax, dy = py(b) - ay;
        // Few points: an insertion sort by their distance along the edge.
        const auto along = [&](uint16_t p) { return (px(p) - ax) * dx + (py(p) - ay) * dy; };
        for (size_t i = 1; i < abCount; ++i)
            for (size_t j = i; j > 0 && along(ab[j]) < along(ab[j - 1]); --j)
                std::swap(ab[j], ab[j - 1]);
        splitTriangle(a, ab[0], c, nullptr, 0, nullptr, 0, ca, caCount);
        for (size_t i = 0; i + 1 < abCount; ++i)
            triangle(ab[i], ab[i + 1], c);
        splitTriangle(ab[abCount - 1], b, c, nullptr, 0, bc, bcCount, nullptr, 0);
    }

    // A point at exactly a chain's left or right x is kept only between
    // the chain's two corners there: at such an x it is the edge's own end
    // (the corner again) or, where the corners were closed at one point
    // (an upside-down side), a point on the far side of the other chain.
    // Next to a closed side the two edges cross within a unit, and their
    // points there may lie on the wrong sides of each other: clearX (one
    // unit in from such a side, else the side itself) drops them, and the
    // chain runs straight to the closed corner.
    static bool betweenCorners(float y, float lowerY, float upperY) { return lowerY < y && y < upperY; }

    // The flattened points of an edge right of the chain's left x, with
    // the corners that lie on the edge between them left of stopBefore
    // (the chain's right end).
    void appendEdge(std::vector<uint16_t>& list, int32_t edgeIndex, const Edge& e, float leftX, float lowerY,
                    float upperY, float clearX, float stopBefore)
    {
        const int32_t last = e.firstPoint + e.pointCount;
        int32_t i = e.firstPoint;
        while (i < last) {
            const float x = px(static_cast<uint16_t>(i));
            if (x > leftX && x >= clearX)
                break;
            if (x == leftX && x >= clearX && betweenCorners(py(static_cast<uint16_t>(i)), lowerY, upperY))
                break;
            ++i;
        }
        // Corners strictly inside the edge and the chain.
        const float startX = std::max(std::max(leftX, clearX), static_cast<float>(e.x0));
        const float stopX = std::min(static_cast<float>(e.x1), stopBefore);
        const Corner* corner = corners.edgeBegin(edgeIndex);
        const Corner* const end = corners.edgeEnd(edgeIndex);
        while (corner != end && corner->x <= startX)
            ++corner;
        growFor(list, list.size() + static_cast<size_t>(last - i));
        for (; i < last; ++i) {
            const float x = px(static_cast<uint16_t>(i));
            for (; corner != end && corner->x <= x && corner->x < stopX; ++corner) {
                // A corner where a point (or another corner) already is
                // would only repeat it.
                if (corner->x != x && px(list.back()) != corner->x)
                    pushGrown(list, corner->index);
            }
            pushGrown(list, static_cast<uint16_t>(i));
        }
    }

    void trimRight(std::vector<uint16_t>& list, float rightX, float lowerY, float upperY, float clearX)
    {
        while (list.size() > 1) {
            const uint16_t i = list.back();
            const float x = px(i);
            if (x > rightX || x > clearX || (x == rightX && !betweenCorners(py(i), lowerY, upperY)))
                list.pop_back();
            else
                break;
        }
    }

    // Stack triangulation of the x-monotone polygon between the lists.
    void triangulate()
    {
        merged.clear();
        size_t u = 0;
        size_t l = 0;
        while (u < upperList.size() || l < lowerList.size()) {
            bool takeUpper;
            if (u == upperList.size())
                takeUpper = false;
            else if (l == lowerList.size())
                takeUpper = true;
            else if (px(upperList[u]) != px(lowerList[l]))
                takeUpper = px(upperList[u]) < px(lowerList[l]);
            else
                takeUpper = merged.size() >= 2 && merged.back().upper;
            if (takeUpper)
                merged.push_back({upperList[u++], true});
            else
                merged.push_back({lowerList[l++], false});
        }
        if (merged.size() < 3)
            return;
        // A vertex lying on the segment between the two below it (a point
        // where two collinear edges meet, a corner taken in on a straight
        // edge, a point repeated) is not cut off as a flat triangle, whose
        // long side would pass it: it is hidden on that segment, and every
        // triangle later made on the segment is split at it. Each stacked
        // vertex keeps the run of points hidden between it and the vertex
        // below; the runs follow one another in the hidden list, and the
        // points hidden on the way to the next vertex follow the top's.
        hidden.clear();
        stack.clear();
        stack.push_back({merged[0].index, merged[0].upper, 0});
        stack.push_back({merged[1].index, merged[1].upper, 0});
        size_t topEnd = 0;
        for (size_t k = 2; k < merged.size(); ++k) {
            const ChainVertex v = merged[k];
            if (v.upper != stack.back().upper) {
                for (size_t s = 0; s + 1 < stack.size(); ++s) {
                    const size_t runBegin = stack[s + 1].runBegin;
                    const size_t runEnd = s + 2 < stack.size() ? stack[s + 2].runBegin : topEnd;
                    emit(v.index, stack[s].index, stack[s + 1].index, nullptr, 0, hidden.data() + runBegin,
                         runEnd - runBegin, nullptr, 0);
                }
                const StackVertex top = stack.back();
                stack.clear();
                hidden.clear();
                topEnd = 0;
                stack.push_back({top.index, top.upper, 0});
                stack.push_back({v.index, v.upper, 0});
                continue;
            }
            // The top T is cut off with the one below it (N) while it is
            // convex seen from inside the chord N-V: below it on the lower
            // chain (the polygon lies above), above it on the upper chain.
            // Only a reflex T stays stacked; a straight one is hidden
            // (else it would shield the convex vertices under it from
            // every later test).
            const float vx = px(v.index);
            const float vy = py(v.index);
            while (stack.size() >= 2) {
                const StackVertex top = stack.back();
                const uint16_t t = top.index;
                const uint16_t n = stack[stack.size() - 2].index;
                const float turn = (px(t) - px(n)) * (vy - py(n)) - (py(t) - py(n)) * (vx - px(n));
                if (straight(n, t, v.index, turn)) {
                    // A point repeated at either end splits nothing.
                    const bool repeated = (px(t) == px(n) && py(t) == py(n)) || (px(t) == vx && py(t) == vy);
                    if (!repeated)
                        pushGrown(hidden, t);
                    topEnd = top.runBegin;
                    stack.pop_back();
                    continue;
                }
                uint16_t* onT = hidden.data() + top.runBegin;
                uint16_t* onV = hidden.data() + topEnd;
                const size_t onTCount = topEnd - top.runBegin;
                const size_t onVCount = hidden.size() - topEnd;
                if (!v.upper) {
                    if (!(turn >= 0))
                        break;
                    emit(v.index, t, n, onV, onVCount, onT, onTCount, nullptr, 0);
                } else {
                    if (!(turn <= 0))
                        break;
                    emit(t, v.index, n, onV, onVCount, nullptr, 0, onT, onTCount);
                }
                hidden.resize(top.runBegin);
                topEnd = top.runBegin;
                stack.pop_back();
            }
            stack.push_back({v.index, v.upper, static_cast<uint32_t>(topEnd)});
            topEnd = hidden.size();
        }
    }

    // Whether corners of other chains lie inside the side at x between
    // the two y values.
    bool sideHoldsCorners(float x, float y0, float y1) const
    {
        const auto side = corners.onSide(x, std::min(y0, y1), std::max(y0, y1));
        return side.first != side.second;
    }

    // Splits the chain's triangles (from first on) whose edge runs along
    // the chain's left or right side where corners of the chains beside it
    // lie inside that edge.
    void splitSides(size_t first, float leftX, float rightX)
    {
        const size_t end = triangles.size();
        for (size_t t = first; t + 3 <= end; t += 3) {
            for (size_t e = 0; e < 3; ++e) {
                const uint16_t a = triangles[t + e];
                const uint16_t b = triangles[t + (e + 1) % 3];
                const uint16_t c = triangles[t + (e + 2) % 3];
                const float x = px(a);
                if (px(b) != x || (x != leftX && x != rightX) || px(c) == x)
                    continue;
                const float low = std::min(py(a), py(b));
                const float high = std::max(py(a), py(b));
                onEdge.clear();
                const auto side = corners.onSide(x, low, high);
                for (const SideCorner* k = side.first; k != side.second; ++k)
                    if (onEdge.empty() || py(onEdge.back()) != py(k->index))
                        pushGrown(onEdge, k->index);
                if (onEdge.empty())
                    continue;
                // The split's triangles are appended; the last one takes
                // the place of the one split.
                splitTriangle(a, b, c, onEdge.data(), onEdge.size(), nullptr, 0, nullptr, 0);
                const size_t moved = triangles.size() - 3;
                std::copy(triangles.begin() + static_cast<std::ptrdiff_t>(moved), triangles.end(),
                          triangles.begin() + static_cast<std::ptrdiff_t>(t));
                triangles.resize(moved);
                break;
            }
        }
    }
};

// The corner index and working lists, kept from call to call on each
// thread so that triangulating a shape does not allocate once they have
// grown (lists grown past a limit are given back after the call).
struct ChainScratch {
    CornerIndex corners;
    ChainLists lists;
};

thread_local ChainScratch chainScratch;

}  // namespace

void buildFillTriangles(FillContext* context)
{
    context->triangles.clear();
    TriangulationShape* shape = context->owner;
    if (!shape)
        return;
    growFor(context->triangles, 2 * context->trapezoids.size());
    const std::vector<Trapezoid>& traps = context->trapezoids;
    ChainScratch& scratch = chainScratch;
    scratch.corners.build(*shape);
    ChainTriangulator work(shape->points, context->triangles, scratch.corners, std::move(scratch.lists));
    for (size_t start = 0; start < traps.size(); ++start) {
        const Trapezoid& first = traps[start];
        if (first.leftNeighbour != -1 || first.firstPoint < 0)
            continue;
        const uint16_t base = static_cast<uint16_t>(first.firstPoint);
        const float leftX = static_cast<float>(first.leftX);
        work.upperList.assign(1, base);
        work.lowerList.assign(1, static_cast<uint16_t>(base + 1));
        const float upperLeftY = work.py(base);
        const float lowerLeftY = work.py(static_cast<uint16_t>(base + 1));
        const float leftClearX =
            sideInverted(shape->edges[static_cast<size_t>(first.upperEdge)],
                         shape->edges[static_cast<size_t>(first.lowerEdge)], first.leftX)
                ? leftX + 1
                : leftX;
        // The chain's last trapezoid first: its right x bounds the corners
        // taken in along the way. Links only run right, so a chain is at
        // most every trapezoid.
        size_t at = start;
        for (size_t steps = 0; traps[at].rightNeighbour >= 0 && steps < traps.size(); ++steps)
            at = static_cast<size_t>(traps[at].rightNeighbour);
        const Trapezoid& last = traps[at];
        if (last.firstPoint < 0)
            continue;
        const float rightX = static_cast<float>(last.rightX);
        int32_t previousUpper = -1;
        int32_t previousLower = -1;
        for (size_t step = start, steps = 0;; step = static_cast<size_t>(traps[step].rightNeighbour), ++steps) {
            const Trapezoid& t = traps[step];
            if (t.upperEdge != previousUpper)
                work.appendEdge(work.upperList, t.upperEdge, shape->edges[static_cast<size_t>(t.upperEdge)], leftX,
                                lowerLeftY, upperLeftY, leftClearX, rightX);
            if (t.lowerEdge != previousLower)
                work.appendEdge(work.lowerList, t.lowerEdge, shape->edges[static_cast<size_t>(t.lowerEdge)], leftX,
                                lowerLeftY, upperLeftY, leftClearX, rightX);
            previousUpper = t.upperEdge;
            previousLower = t.lowerEdge;
            if (step == at || steps >= traps.size())
                break;
        }
        const uint16_t upperRight =
            at == start ? static_cast<uint16_t>(base + 2) : static_cast<uint16_t>(last.firstPoint);
        const uint16_t lowerRight = static_cast<uint16_t>(upperRight + 1);
        const float upperRightY = work.py(upperRight);
        const float lowerRightY = work.py(lowerRight);
        const float rightClearX = sideInverted(shape->edges[static_cast<size_t>(last.upperEdge)],
                                               shape->edges[static_cast<size_t>(last.lowerEdge)], last.rightX)
                                      ? rightX - 1
                                      : rightX;
        work.trimRight(work.upperList, rightX, lowerRightY, upperRightY, rightClearX);
        work.trimRight(work.lowerList, rightX, lowerRightY, upperRightY, rightClearX);
        work.upperList.push_back(upperRight);
        work.lowerList.push_back(lowerRight);
        const size_t chainTriangles = context->triangles.size();
        work.triangulate();
        if (work.sideHoldsCorners(leftX, lowerLeftY, upperLeftY) ||
            work.sideHoldsCorners(rightX, lowerRightY, upperRightY))
            work.splitSides(chainTriangles, leftX, rightX);
    }
    scratch.lists = std::move(static_cast<ChainLists&>(work));
    scratch.lists.trim();
    if (scratch.corners.byEdge.capacity() > ChainLists::kKeptEntries) {
        std::vector<Corner>().swap(scratch.corners.byEdge);
        std::vector<SideCorner>().swap(scratch.corners.byX);
    }
}

}  // namespace Triangulation
