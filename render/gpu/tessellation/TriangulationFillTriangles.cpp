#include "render/gpu/tessellation/TriangulationGeometry.h"
#include "render/gpu/tessellation/TriangulationShape.h"
#include "render/gpu/tessellation/TriangulationSweep.h"

namespace Triangulation {

namespace {

struct ChainVertex {
    uint16_t index;
    bool upper;
};

struct ChainTriangulator {
    const std::vector<float>& points;
    std::vector<uint16_t>& triangles;
    // Working lists, grown as needed (a chain along a finely flattened curve
    // can hold thousands of points).
    std::vector<uint16_t> upperList;
    std::vector<uint16_t> lowerList;
    std::vector<ChainVertex> merged;
    std::vector<ChainVertex> stack;

    float px(uint16_t i) const { return points[2 * size_t {i}]; }
    float py(uint16_t i) const { return points[2 * size_t {i} + 1]; }

    void triangle(uint16_t a, uint16_t b, uint16_t c)
    {
        growFor(triangles, triangles.size() + 3);
        triangles.push_back(a);
        triangles.push_back(b);
        triangles.push_back(c);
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

    // The flattened points of an edge right of the chain's left x.
    void appendEdge(std::vector<uint16_t>& list, const Edge& e, float leftX, float lowerY, float upperY, float clearX)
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
        for (; i < last; ++i)
            list.push_back(static_cast<uint16_t>(i));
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
        stack.clear();
        stack.push_back(merged[0]);
        stack.push_back(merged[1]);
        for (size_t k = 2; k < merged.size(); ++k) {
            const ChainVertex v = merged[k];
            if (v.upper != stack.back().upper) {
                for (size_t s = 0; s + 1 < stack.size(); ++s)
                    triangle(v.index, stack[s].index, stack[s + 1].index);
                const ChainVertex top = stack.back();
                stack.clear();
                stack.push_back(top);
                stack.push_back(v);
                continue;
            }
            // The top T is cut off with the one below it (N) while it is
            // convex seen from inside or on the chord N-V: below it on the
            // lower chain (the polygon lies above), above it on the upper
            // chain. Only a reflex T stays stacked; a straight one (a point
            // repeated where two edges meet, say) would otherwise shield
            // the convex vertices under it from every later test.
            const float vx = px(v.index);
            const float vy = py(v.index);
            while (stack.size() >= 2) {
                const uint16_t t = stack[stack.size() - 1].index;
                const uint16_t n = stack[stack.size() - 2].index;
                const float turn = (px(t) - px(n)) * (vy - py(n)) - (py(t) - py(n)) * (vx - px(n));
                if (!v.upper) {
                    if (!(turn >= 0))
                        break;
                    triangle(v.index, t, n);
                } else {
                    if (!(turn <= 0))
                        break;
                    triangle(t, v.index, n);
                }
                stack.pop_back();
            }
            stack.push_back(v);
        }
    }

    // The sliver between a flattened edge that runs on past the chain's
    // right x and the corner on the true edge there.
    void overhang(const Edge& e, uint16_t corner, float rightX, bool upper)
    {
        if (e.pointCount < 2)
            return;
        int32_t k = -1;
        for (int32_t i = e.firstPoint; i < e.firstPoint + e.pointCount; ++i)
            if (px(static_cast<uint16_t>(i)) <= rightX)
                k = i;
        if (k < 0 || k + 1 >= e.firstPoint + e.pointCount)
            return;
        const uint16_t a = static_cast<uint16_t>(k);
        const uint16_t b = static_cast<uint16_t>(k + 1);
        const float lhs = (px(a) - px(corner)) * (py(b) - py(corner));
        const float rhs = (px(b) - px(corner)) * (py(a) - py(corner));
        if (upper ? lhs <= rhs : lhs > rhs)
            triangle(a, corner, b);
    }
};

}  // namespace

void buildFillTriangles(FillContext* context)
{
    context->triangles.clear();
    TriangulationShape* shape = context->owner;
    if (!shape)
        return;
    growFor(context->triangles, 2 * context->trapezoids.size());
    const std::vector<Trapezoid>& traps = context->trapezoids;
    ChainTriangulator work {shape->points, context->triangles, {}, {}, {}, {}};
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
        size_t at = start;
        int32_t previousUpper = -1;
        int32_t previousLower = -1;
        size_t steps = 0;
        while (true) {
            const Trapezoid& t = traps[at];
            if (t.upperEdge != previousUpper)
                work.appendEdge(work.upperList, shape->edges[static_cast<size_t>(t.upperEdge)], leftX, lowerLeftY,
                                upperLeftY, leftClearX);
            if (t.lowerEdge != previousLower)
                work.appendEdge(work.lowerList, shape->edges[static_cast<size_t>(t.lowerEdge)], leftX, lowerLeftY,
                                upperLeftY, leftClearX);
            previousUpper = t.upperEdge;
            previousLower = t.lowerEdge;
            // Links only run right, so a chain is at most every trapezoid.
            if (t.rightNeighbour < 0 || ++steps > traps.size())
                break;
            at = static_cast<size_t>(t.rightNeighbour);
        }
        const Trapezoid& last = traps[at];
        if (last.firstPoint < 0)
            continue;
        const uint16_t upperRight =
            at == start ? static_cast<uint16_t>(base + 2) : static_cast<uint16_t>(last.firstPoint);
        const uint16_t lowerRight = static_cast<uint16_t>(upperRight + 1);
        const float rightX = static_cast<float>(last.rightX);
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
        work.triangulate();
        const Edge& lowerEdge = shape->edges[static_cast<size_t>(last.lowerEdge)];
        if (lowerEdge.x1 > last.rightX)
            work.overhang(lowerEdge, lowerRight, rightX, false);
        const Edge& upperEdge = shape->edges[static_cast<size_t>(last.upperEdge)];
        if (upperEdge.x1 > last.rightX)
            work.overhang(upperEdge, upperRight, rightX, true);
    }
}

}  // namespace Triangulation
