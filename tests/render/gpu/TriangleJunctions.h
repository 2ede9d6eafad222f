// T-junctions of a triangle list: a vertex of triangles on one side of an
// edge lying strictly inside the edge of a triangle on the other, their
// own edges running along it from that vertex. The GPU rasterises the long
// edge and the short ones meeting at the vertex separately, and the vertex
// is only within rounding of the long edge, so pixels along it may be
// missed (a hairline crack) or drawn twice. An edge two triangles share is
// rasterised alike for both, so a vertex near it (a sliver triangle's) is
// no junction, nor is a vertex that merely lies near an edge's end;
// triangles of no area cover nothing and are left out on every count.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace gpu_test {

struct TriangleJunction {
    size_t triangle = 0;
    int edge = 0;
    double x = 0;
    double y = 0;
    // The edge's ends.
    double ends[4] = {};
};

// points: x0 y0 x1 y1 x2 y2 per triangle. A vertex counts as on an edge
// when it lies within tolerance of it and farther than that from both
// ends, and one of the edges it has that no two triangles share ends
// within tolerance of the edge too and runs along it.
inline std::vector<TriangleJunction> findTriangleJunctions(const std::vector<double>& points, double tolerance)
{
    struct Vertex {
        double x, y;
    };
    struct Segment {
        double ax, ay, bx, by;
        bool operator<(const Segment& o) const
        {
            return ax != o.ax ? ax < o.ax : ay != o.ay ? ay < o.ay : bx != o.bx ? bx < o.bx : by < o.by;
        }
        bool operator==(const Segment& o) const { return ax == o.ax && ay == o.ay && bx == o.bx && by == o.by; }
    };
    const auto segmentOf = [](double ax, double ay, double bx, double by) {
        return ax < bx || (ax == bx && ay < by) ? Segment {ax, ay, bx, by} : Segment {bx, by, ax, ay};
    };
    const size_t count = points.size() / 6;
    std::vector<bool> solid(count, false);
    std::vector<Vertex> vertices;
    std::vector<Segment> segments;
    for (size_t t = 0; t < count; ++t) {
        const double* p = &points[6 * t];
        solid[t] = (p[2] - p[0]) * (p[5] - p[1]) != (p[4] - p[0]) * (p[3] - p[1]);
        if (!solid[t])
            continue;
        for (int v = 0; v < 3; ++v) {
            vertices.push_back({p[2 * v], p[2 * v + 1]});
            segments.push_back(segmentOf(p[2 * v], p[2 * v + 1], p[2 * ((v + 1) % 3)], p[2 * ((v + 1) % 3) + 1]));
        }
    }
    std::sort(segments.begin(), segments.end());
    const auto shared = [&](const Segment& s) {
        const auto at = std::lower_bound(segments.begin(), segments.end(), s);
        return at != segments.end() && at + 1 != segments.end() && *at == s && at[1] == s;
    };
    // Every unshared edge from each of its ends.
    std::vector<Segment> links;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        if ((i > 0 && segments[i - 1] == s) || (i + 1 < segments.size() && segments[i + 1] == s))
            continue;
        links.push_back(s);
        links.push_back({s.bx, s.by, s.ax, s.ay});
    }
    std::sort(links.begin(), links.end());
    // Whether the point lies on segment a-b within tolerance.
    const auto onSegment = [&](double x, double y, double ax, double ay, double bx, double by) {
        const double length = std::hypot(bx - ax, by - ay);
        const double along = ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / length;
        const double off = std::abs((bx - ax) * (y - ay) - (by - ay) * (x - ax)) / length;
        return along >= -tolerance && along <= length + tolerance && off <= tolerance;
    };
    // The sine of the angle within which an edge from the vertex runs
    // along the long edge: a vertex a hundredth of a unit from the long
    // edge's end, where two edges nearly cross, is within tolerance of it
    // whatever way its own edges go.
    constexpr double kParallel = 0.01;
    const auto runsAlong = [&](double x, double y, double ax, double ay, double bx, double by) {
        auto at = std::lower_bound(links.begin(), links.end(), Segment {x, y, -INFINITY, -INFINITY});
        for (; at != links.end() && at->ax == x && at->ay == y; ++at)
            if (onSegment(at->bx, at->by, ax, ay, bx, by) &&
                std::abs((at->bx - x) * (by - ay) - (at->by - y) * (bx - ax)) <=
                    kParallel * std::hypot(at->bx - x, at->by - y) * std::hypot(bx - ax, by - ay))
                return true;
        return false;
    };
    std::sort(vertices.begin(), vertices.end(),
              [](const Vertex& a, const Vertex& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    vertices.erase(std::unique(vertices.begin(), vertices.end(),
                               [](const Vertex& a, const Vertex& b) { return a.x == b.x && a.y == b.y; }),
                   vertices.end());
    std::vector<TriangleJunction> found;
    for (size_t t = 0; t < count; ++t) {
        if (!solid[t])
            continue;
        const double* p = &points[6 * t];
        for (int e = 0; e < 3; ++e) {
            const double ax = p[2 * e], ay = p[2 * e + 1];
            const double bx = p[2 * ((e + 1) % 3)], by = p[2 * ((e + 1) % 3) + 1];
            if (shared(segmentOf(ax, ay, bx, by)))
                continue;
            const double length = std::hypot(bx - ax, by - ay);
            const double lowY = std::min(ay, by) - tolerance, highY = std::max(ay, by) + tolerance;
            auto at = std::lower_bound(vertices.begin(), vertices.end(), std::min(ax, bx) - tolerance,
                                       [](const Vertex& v, double x) { return v.x < x; });
            for (; at != vertices.end() && at->x <= std::max(ax, bx) + tolerance; ++at) {
                if (at->y < lowY || at->y > highY)
                    continue;
                // A thin triangle's own third vertex lies near its long edge.
                if (at->x == p[2 * ((e + 2) % 3)] && at->y == p[2 * ((e + 2) % 3) + 1])
                    continue;
                if (std::hypot(at->x - ax, at->y - ay) <= tolerance || std::hypot(at->x - bx, at->y - by) <= tolerance)
                    continue;
                const double along = ((at->x - ax) * (bx - ax) + (at->y - ay) * (by - ay)) / (length * length);
                const double off = std::abs((bx - ax) * (at->y - ay) - (by - ay) * (at->x - ax)) / length;
                if (along > 0 && along < 1 && off <= tolerance && runsAlong(at->x, at->y, ax, ay, bx, by))
                    found.push_back({t, e, at->x, at->y, {ax, ay, bx, by}});
            }
        }
    }
    return found;
}

inline std::string describeJunctions(const std::vector<TriangleJunction>& junctions, size_t limit = 4)
{
    std::string out;
    for (size_t i = 0; i < junctions.size() && i < limit; ++i)
        out += "(" + std::to_string(junctions[i].x) + ", " + std::to_string(junctions[i].y) + ") on the edge (" +
               std::to_string(junctions[i].ends[0]) + ", " + std::to_string(junctions[i].ends[1]) + ")-(" +
               std::to_string(junctions[i].ends[2]) + ", " + std::to_string(junctions[i].ends[3]) + ") of triangle " +
               std::to_string(junctions[i].triangle) + "; ";
    if (junctions.size() > limit)
        out += std::to_string(junctions.size() - limit) + " more";
    return out;
}

}  // namespace gpu_test
