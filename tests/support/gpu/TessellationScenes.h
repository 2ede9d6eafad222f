// Paths for tessellation tests and an independent measure of what they
// cover: a path is fed to a shape builder, and the same path, flattened
// finely, is tested point by point with its fill rule.
#pragma once

#include "render/gpu/interface/IGPUShapeBuilder.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gpu_test {

struct PathStep {
    enum Kind { kMove, kLine, kCurve } kind;
    int32_t x;
    int32_t y;
    int32_t cx = 0;
    int32_t cy = 0;
};

using Path = std::vector<PathStep>;

inline PathStep moveStep(int32_t x, int32_t y) { return {PathStep::kMove, x, y}; }
inline PathStep lineStep(int32_t x, int32_t y) { return {PathStep::kLine, x, y}; }
inline PathStep curveStep(int32_t cx, int32_t cy, int32_t x, int32_t y) { return {PathStep::kCurve, x, y, cx, cy}; }

inline void feedPath(IGPUShapeBuilder* builder, const Path& path)
{
    for (const PathStep& s : path) {
        if (s.kind == PathStep::kMove)
            builder->moveTo(s.x, s.y);
        else if (s.kind == PathStep::kLine)
            builder->lineTo(s.x, s.y);
        else
            builder->curveTo(s.cx, s.cy, s.x, s.y);
    }
}

// The path as closed polygons of many points per curve (doubles).
inline std::vector<std::vector<double>> flattenFinely(const Path& path)
{
    std::vector<std::vector<double>> rings;
    double px = 0, py = 0;
    for (const PathStep& s : path) {
        if (s.kind == PathStep::kMove) {
            rings.push_back({double(s.x), double(s.y)});
        } else if (s.kind == PathStep::kLine) {
            rings.back().push_back(s.x);
            rings.back().push_back(s.y);
        } else {
            for (int32_t i = 1; i <= 64; ++i) {
                const double t = i / 64.0, u = 1 - t;
                rings.back().push_back(u * u * px + 2 * u * t * s.cx + t * t * s.x);
                rings.back().push_back(u * u * py + 2 * u * t * s.cy + t * t * s.y);
            }
        }
        px = s.x;
        py = s.y;
    }
    return rings;
}

// Winding number of the rings at a point (rings close implicitly).
inline int32_t windingAt(const std::vector<std::vector<double>>& rings, double x, double y)
{
    int32_t winding = 0;
    for (const auto& ring : rings) {
        const size_t n = ring.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const double x0 = ring[2 * i], y0 = ring[2 * i + 1];
            const double x1 = ring[2 * ((i + 1) % n)], y1 = ring[2 * ((i + 1) % n) + 1];
            if ((y0 <= y) != (y1 <= y)) {
                const double cross = (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0);
                if (y1 > y0 ? cross > 0 : cross < 0)
                    winding += y1 > y0 ? 1 : -1;
            }
        }
    }
    return winding;
}

// Distance from a point to the nearest outline segment of the rings.
inline double outlineDistance(const std::vector<std::vector<double>>& rings, double x, double y)
{
    double best = 1e300;
    for (const auto& ring : rings) {
        const size_t n = ring.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const double x0 = ring[2 * i], y0 = ring[2 * i + 1];
            const double x1 = ring[2 * ((i + 1) % n)], y1 = ring[2 * ((i + 1) % n) + 1];
            const double dx = x1 - x0, dy = y1 - y0;
            const double length = dx * dx + dy * dy;
            double t = length > 0 ? ((x - x0) * dx + (y - y0) * dy) / length : 0;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            const double ex = x0 + t * dx - x, ey = y0 + t * dy - y;
            best = std::min(best, std::sqrt(ex * ex + ey * ey));
        }
    }
    return best;
}

// Triangles as point triples (x0 y0 x1 y1 x2 y2 per triangle).
struct CoverageReport {
    int64_t samples = 0;
    int64_t inside = 0;
    int64_t covered = 0;
    int64_t overlaps = 0;
    int64_t mismatches = 0;
};

// Samples an n x n grid over the box: how many grid points the reference
// fill rule puts inside, how many the triangles cover, how many lie in two
// triangles and how many disagree. Overlaps within margin of an outline
// (the flattening tolerance: chords and the true curve differ there) are
// not counted.
inline CoverageReport measureCoverage(const std::vector<float>& triangles,
                                      const std::vector<std::vector<double>>& rings, bool evenOdd, double x0,
                                      double y0, double x1, double y1, int32_t n, double margin = 2)
{
    CoverageReport report;
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < n; ++i) {
            // Off-grid sample positions keep samples off shared edges.
            const double x = x0 + (x1 - x0) * (i + 0.5123) / n;
            const double y = y0 + (y1 - y0) * (j + 0.4871) / n;
            const int32_t w = windingAt(rings, x, y);
            const bool in = evenOdd ? (w & 1) != 0 : w != 0;
            int32_t hits = 0;
            for (size_t t = 0; t + 6 <= triangles.size(); t += 6) {
                const double ax = triangles[t], ay = triangles[t + 1];
                const double bx = triangles[t + 2], by = triangles[t + 3];
                const double cx = triangles[t + 4], cy = triangles[t + 5];
                const double d1 = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
                const double d2 = (cx - bx) * (y - by) - (cy - by) * (x - bx);
                const double d3 = (ax - cx) * (y - cy) - (ay - cy) * (x - cx);
                const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
                const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
                if (!(negative && positive) && (negative || positive))
                    ++hits;
            }
            ++report.samples;
            report.inside += in ? 1 : 0;
            report.covered += hits > 0 ? 1 : 0;
            report.overlaps += hits > 1 && outlineDistance(rings, x, y) > margin ? 1 : 0;
            report.mismatches += (hits > 0) != in ? 1 : 0;
        }
    }
    return report;
}

}  // namespace gpu_test
