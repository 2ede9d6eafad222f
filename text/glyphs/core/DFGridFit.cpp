// Grid fitting of pixel paths: the shared edge operations, the stroke fitter
// and the outline hinter. Every walk is a loop over arrays; nothing recurses
// on the path's size or nesting.
#include "text/glyphs/core/DFGridFit.h"

#include <algorithm>
#include <cstring>

#include "vm/gc/SystemAlloc.h"

namespace pellior {

namespace {

constexpr Fixed kDfOverlapMargin = 13107;  // 0.2 pixel
constexpr Fixed kDfHalf = 0x8000;
constexpr int32_t kDfLinkLookBack = 256;

inline bool dfExtentsOverlap(const DFStemEdge& a, const DFStemEdge& b)
{
    return int64_t(a.max) - kDfOverlapMargin >= b.min && int64_t(b.max) - kDfOverlapMargin >= a.min;
}

inline Fixed dfClampFixed(int64_t v)
{
    return v > 0x7FFFFFFF ? Fixed(0x7FFFFFFF) : v < -0x7FFFFFFF ? Fixed(-0x7FFFFFFF) : Fixed(v);
}

// n1 + (v - p1) (n2 - n1) / (p2 - p1), or n1 when p1 = p2.
Fixed dfInterpolate(Fixed v, Fixed p1, Fixed n1, Fixed p2, Fixed n2)
{
    if (p1 == p2)
        return n1;
    const __int128 numerator = __int128(int64_t(v) - p1) * (int64_t(n2) - n1);
    return dfClampFixed(int64_t(n1) + int64_t(numerator / (int64_t(p2) - p1)));
}

} // namespace

void dfSortEdges(DFStemEdge* edges, int32_t count)
{
    // Ascending by position; equal positions keep no particular order.
    // Linking runs after sorting, so no neighbour index is disturbed. An
    // n log n sort: a path from a movie may hold tens of thousands of edges.
    if (count > 1)
        std::sort(edges, edges + count, [](const DFStemEdge& a, const DFStemEdge& b) { return a.pos < b.pos; });
}

void dfLinkEdges(DFStemEdge* edges, int32_t count)
{
    for (int32_t e = 0; e < count; ++e)
        edges[e].neighbourCount = 0;
    for (int32_t e = 1; e < count; ++e) {
        DFStemEdge& edge = edges[e];
        if (int64_t(edge.pixel) - edges[e - 1].pixel >= 4)
            continue;
        // The look-back is bounded: many edges on the same few rows (a path
        // made to be slow) cost a constant each instead of a quadratic walk.
        const int32_t stop = e > kDfLinkLookBack ? e - kDfLinkLookBack : 0;
        for (int32_t p = e - 1; p >= stop && int64_t(edge.pixel) - edges[p].pixel < 4; --p) {
            if (edge.neighbourCount >= 4)
                break;
            const DFStemEdge& candidate = edges[p];
            if (!dfExtentsOverlap(edge, candidate))
                continue;
            bool shadowed = false;
            for (int32_t k = 0; k < edge.neighbourCount; ++k)
                if (dfExtentsOverlap(edges[edge.neighbours[k]], candidate))
                    shadowed = true;
            if (!shadowed)
                edge.neighbours[edge.neighbourCount++] = p;
        }
    }
}

void dfResolveEdges(DFStemEdge* edges, int32_t count)
{
    if (count <= 0)
        return;
    // Edges to lower together with their active neighbours, on a stack of
    // our own: each edge is lowered once (it then turns inactive), and is
    // pushed at most once by each of the four edges that name it.
    auto* pending = static_cast<int32_t*>(Krgc::systemAlloc((4 * size_t(count) + 1) * sizeof(int32_t)));
    for (int32_t e = 0; e < count; ++e) {
        DFStemEdge& edge = edges[e];
        edge.active = 1;
        for (int32_t k = 0; k < edge.neighbourCount; ++k) {
            DFStemEdge& n = edges[edge.neighbours[k]];
            if (edge.pixel != n.pixel + 1)
                continue;
            if (n.canLower) {
                n.pixel = n.lower;
                n.active = 0;
                n.canLower = 0;
            } else if (n.active) {
                size_t depth = 0;
                pending[depth++] = edge.neighbours[k];
                while (depth > 0) {
                    DFStemEdge& moved = edges[pending[--depth]];
                    if (!moved.active)
                        continue;
                    moved.pixel = moved.lower;
                    moved.active = 0;
                    moved.canLower = 0;
                    for (int32_t m = 0; m < moved.neighbourCount; ++m)
                        if (edges[moved.neighbours[m]].active)
                            pending[depth++] = moved.neighbours[m];
                }
            } else if (edge.pixel == edge.lower) {
                edge.pixel += 1;
            }
        }
        if (edge.neighbourCount == 0) {
            edge.canLower = edge.lower < edge.pixel;
            continue;
        }
        int32_t highest = edges[edge.neighbours[0]].pixel;
        bool allActive = true;
        bool allWellBelow = true;
        for (int32_t k = 0; k < edge.neighbourCount; ++k) {
            const DFStemEdge& n = edges[edge.neighbours[k]];
            highest = std::max(highest, n.pixel);
            allActive = allActive && n.active;
            allWellBelow = allWellBelow && int64_t(edge.lower) - n.pixel > 1;
        }
        edge.active = allActive && allWellBelow;
        if (int64_t(edge.pixel) == int64_t(highest) + 1) {
            edge.pixel = highest;
            edge.merged = 1;
            edge.active = 0;
            edge.canLower = 0;
        } else {
            edge.canLower = edge.lower < edge.pixel && int64_t(edge.lower) - highest > 1;
        }
    }
    Krgc::systemFree(pending);
}

void dfEdgeBelow(const DFStemEdge* edges, int32_t count, Fixed v, Fixed fallback, Fixed* pos, Fixed* pixel)
{
    *pos = fallback;
    *pixel = fallback;
    for (int32_t i = 0; i < count && edges[i].pos <= v; ++i)
        if (!edges[i].merged) {
            *pos = edges[i].pos;
            *pixel = Fixed(uint32_t(edges[i].pixel) << 16);
        }
}

void dfEdgeAbove(const DFStemEdge* edges, int32_t count, Fixed v, Fixed fallback, Fixed* pos, Fixed* pixel)
{
    *pos = fallback;
    *pixel = fallback;
    for (int32_t i = count - 1; i >= 0 && edges[i].pos >= v; --i)
        if (!edges[i].merged) {
            *pos = edges[i].pos;
            *pixel = Fixed(uint32_t(edges[i].pixel) << 16);
        }
}

namespace {

DFStemEdge dfStrokeEdge(Fixed pos, Fixed a, Fixed b)
{
    DFStemEdge edge{};
    edge.pos = pos;
    edge.min = std::min(a, b);
    edge.max = std::max(a, b);
    edge.pixel = int32_t((int64_t(pos) + kDfHalf) >> 16);
    edge.lower = pos >> 16;
    edge.active = 1;
    return edge;
}

void dfPrepareEdges(DFStemEdge* edges, int32_t count)
{
    dfSortEdges(edges, count);
    dfLinkEdges(edges, count);
    dfResolveEdges(edges, count);
}

// The pixel of the first edge whose extent holds `along` and whose position
// lies within 0.2 pixel of `across`.
bool dfSnapToEdge(const DFStemEdge* edges, int32_t count, Fixed along, Fixed across, Fixed* snapped)
{
    for (int32_t i = 0; i < count; ++i) {
        const DFStemEdge& e = edges[i];
        const int64_t distance = int64_t(across) - e.pos;
        if (e.min <= along && along <= e.max && distance < kDfOverlapMargin && distance > -kDfOverlapMargin) {
            *snapped = Fixed(uint32_t(e.pixel) << 16);
            return true;
        }
    }
    return false;
}

Fixed dfInterpolateBetweenEdges(const DFStemEdge* edges, int32_t count, Fixed v, Fixed low, Fixed high)
{
    Fixed p1, n1, p2, n2;
    dfEdgeBelow(edges, count, v, low, &p1, &n1);
    dfEdgeAbove(edges, count, v, high, &p2, &n2);
    return dfInterpolate(v, p1, n1, p2, n2);
}

} // namespace

int32_t dfGridFitStrokePath(DFContext*, DFPixelElement* elements, int32_t count, Fixed* width, Fixed xLow, Fixed yLow,
                            Fixed xHigh, Fixed yHigh)
{
    if (!elements || count < 1)
        return 0;
    auto* horizontal =
        static_cast<DFStemEdge*>(Krgc::systemAlloc(2 * size_t(count) * sizeof(DFStemEdge) + 2 * size_t(count)));
    DFStemEdge* vertical = horizontal + count;
    auto* marks = reinterpret_cast<uint8_t*>(vertical + count);  // bit 0 x snapped, bit 1 y snapped
    std::memset(marks, 0, 2 * size_t(count));
    int32_t hCount = 0, vCount = 0;
    for (int32_t i = 1; i < count; ++i) {
        const DFPixelElement& e = elements[i];
        if (e.type != kDFLineTo)
            continue;
        const DFPixelElement& prev = elements[i - 1];
        if (e.y == prev.y)
            horizontal[hCount++] = dfStrokeEdge(e.y, prev.x, e.x);
        if (e.x == prev.x)
            vertical[vCount++] = dfStrokeEdge(e.x, prev.y, e.y);
    }
    dfPrepareEdges(horizontal, hCount);
    dfPrepareEdges(vertical, vCount);

    // Snap end points lying on an edge; the snapped values are written only
    // after every lookup, so a later point still compares against old values.
    Fixed* snappedX = reinterpret_cast<Fixed*>(Krgc::systemAlloc(2 * size_t(count) * sizeof(Fixed)));
    Fixed* snappedY = snappedX + count;
    for (int32_t i = 0; i < count; ++i) {
        const DFPixelElement& e = elements[i];
        if (dfSnapToEdge(horizontal, hCount, e.x, e.y, &snappedY[i]))
            marks[i] |= 2;
        if (dfSnapToEdge(vertical, vCount, e.y, e.x, &snappedX[i]))
            marks[i] |= 1;
    }
    for (int32_t i = 0; i < count; ++i) {
        DFPixelElement& e = elements[i];
        const Fixed oldX = e.x, oldY = e.y;
        e.x = (marks[i] & 1) ? snappedX[i] : dfInterpolateBetweenEdges(vertical, vCount, oldX, xLow, xHigh);
        e.y = (marks[i] & 2) ? snappedY[i] : dfInterpolateBetweenEdges(horizontal, hCount, oldY, yLow, yHigh);
        if (e.type == kDFCurveTo) {
            e.cx = dfInterpolateBetweenEdges(vertical, vCount, e.cx, xLow, xHigh);
            e.cy = dfInterpolateBetweenEdges(horizontal, hCount, e.cy, yLow, yHigh);
        }
    }
    Krgc::systemFree(snappedX);
    Krgc::systemFree(horizontal);

    // Whole pixels, rounding up only above 0x81FF; at least one.
    int64_t whole = int64_t(*width) >> 16;
    if ((*width & 0xFFFF) > 0x81FF)
        ++whole;
    if (whole < 1)
        whole = 1;
    if (whole > 0x7FFF)
        whole = 0x7FFF;
    *width = Fixed(whole << 16);
    if ((whole & 1) == 0) {
        for (int32_t i = 0; i < count; ++i) {
            DFPixelElement& e = elements[i];
            e.x = dfClampFixed(int64_t(e.x) + kDfHalf);
            e.y = dfClampFixed(int64_t(e.y) + kDfHalf);
            if (e.type == kDFCurveTo) {
                e.cx = dfClampFixed(int64_t(e.cx) + kDfHalf);
                e.cy = dfClampFixed(int64_t(e.cy) + kDfHalf);
            }
        }
    }
    return 1;
}

} // namespace pellior
