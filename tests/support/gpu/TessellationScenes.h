// Paths for tessellation tests and an independent measure of what they
// cover: a path is fed to a shape builder, and the same path, flattened
// finely, is tested point by point with its fill rule.
#pragma once

#include "player/foundation/geometry/MATRIX.h"
#include "render/gpu/interface/IGPUShapeBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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

// A circle of 8 quadratic curves (each control point on the tangents of its
// two anchors), starting and ending at its rightmost point.
inline Path circlePath(int32_t cx, int32_t cy, int32_t r)
{
    const double pi = 3.14159265358979;
    Path path {moveStep(cx + r, cy)};
    for (int32_t i = 1; i <= 8; ++i) {
        const double a = i * pi / 4, mid = a - pi / 8, reach = r / std::cos(pi / 8);
        path.push_back(curveStep(static_cast<int32_t>(std::lround(cx + reach * std::cos(mid))),
                                 static_cast<int32_t>(std::lround(cy + reach * std::sin(mid))),
                                 static_cast<int32_t>(std::lround(cx + r * std::cos(a))),
                                 static_cast<int32_t>(std::lround(cy + r * std::sin(a)))));
    }
    return path;
}

// A five-pointed star drawn as one self-crossing pentagram; with bend the
// chords become quadratic curves bulging by that much (crossing curves).
inline Path starPath(int32_t cx, int32_t cy, int32_t r, int32_t bend = 0)
{
    const double pi = 3.14159265358979;
    Path path;
    double px = 0, py = 0;
    for (int32_t i = 0; i <= 5; ++i) {
        const double angle = i * 4 * pi / 5;
        const double x = cx + r * std::sin(angle), y = cy - r * std::cos(angle);
        const auto ix = static_cast<int32_t>(std::lround(x)), iy = static_cast<int32_t>(std::lround(y));
        if (i == 0) {
            path.push_back(moveStep(ix, iy));
        } else if (bend == 0) {
            path.push_back(lineStep(ix, iy));
        } else {
            // The control point sits off the chord's middle along its normal.
            const double dx = x - px, dy = y - py, length = std::sqrt(dx * dx + dy * dy);
            path.push_back(curveStep(static_cast<int32_t>(std::lround((px + x) / 2 - dy / length * bend)),
                                     static_cast<int32_t>(std::lround((py + y) / 2 + dx / length * bend)), ix, iy));
        }
        px = x;
        py = y;
    }
    return path;
}

inline Path rectanglePath(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool clockwise = true)
{
    if (clockwise)
        return {moveStep(x0, y0), lineStep(x1, y0), lineStep(x1, y1), lineStep(x0, y1), lineStep(x0, y0)};
    return {moveStep(x0, y0), lineStep(x0, y1), lineStep(x1, y1), lineStep(x1, y0), lineStep(x0, y0)};
}

inline Path joined(Path a, const Path& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A drawing matrix in the renderer's units: (x, y) goes to
// (a x + c y + tx, b x + d y + ty).
struct SceneMatrix {
    double a = 1, b = 0, c = 0, d = 1;
    int32_t tx = 0, ty = 0;
};

// The scene matrix as the player's matrix (float form).
inline MATRIX sceneMatrixOf(const SceneMatrix& m)
{
    MATRIX out {};
    out._fp = {static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c), static_cast<float>(m.d)};
    out.tx = m.tx;
    out.ty = m.ty;
    out.form = kMatrixFormFloat;
    return out;
}

// The filled scenes of the real-use comparison, in shape units, each laid
// out for a 960 x 640 frame at 4 units per pixel under its matrix.
struct FillScene {
    std::string name;
    Path path;
    bool evenOdd;
    SceneMatrix matrix;
};

inline std::vector<FillScene> realUseFillScenes()
{
    const Path square = rectanglePath(600, 500, 2400, 2100);
    const Path sameWay = joined(rectanglePath(400, 400, 2200, 1800), rectanglePath(1400, 1000, 3400, 2300));
    const Path opposite = joined(rectanglePath(400, 400, 2200, 1800), rectanglePath(1400, 1000, 3400, 2300, false));
    const Path bowTie {moveStep(500, 300), lineStep(3300, 2300), lineStep(3300, 300), lineStep(500, 2300),
                       lineStep(500, 300)};
    return {
        {"square", square, true, {}},
        {"squares even-odd", sameWay, true, {}},
        {"squares non-zero same direction", sameWay, false, {}},
        {"squares non-zero opposite directions", opposite, false, {}},
        {"squares even-odd opposite directions", opposite, true, {}},
        {"bow-tie", bowTie, true, {}},
        {"star even-odd", starPath(1920, 1350, 1200), true, {}},
        {"star non-zero", starPath(1920, 1350, 1200), false, {}},
        {"circle at 0.25", circlePath(0, 0, 4400), true, {0.25, 0, 0, 0.25, 1920, 1280}},
        {"circle at 1", circlePath(0, 0, 1100), true, {1, 0, 0, 1, 1920, 1280}},
        {"circle at 7", circlePath(0, 0, 160), true, {7, 0, 0, 7, 1920, 1280}},
        {"curved star even-odd", starPath(1920, 1300, 1150, 260), true, {}},
        {"curved star non-zero", starPath(1920, 1300, 1150, 260), false, {}},
        {"rotated curved star", starPath(0, 0, 1000, -200), false, {0.9, 0.45, -0.45, 0.9, 1900, 1250}},
    };
}

// The stroked scenes: one line style each. Caps and joins as the line
// style numbers them (caps 0 round, 1 none, 2 square; joins 0 round,
// 1 bevel, 2 miter), scale modes 2 horizontal, 4 vertical, 6 none, 0 normal.
struct StrokeScene {
    std::string name;
    Path path;
    float width;
    int32_t startCap;
    int32_t endCap;
    int32_t join;
    float miterLimit;
    int32_t scaleMode;
    SceneMatrix matrix;
};

// The scene's line style painted in the colour (owned by the caller, or by
// the shape it is given to).
inline GPUStrokeStyle* strokeStyleOf(const StrokeScene& scene, uint32_t colour)
{
    auto* line = new GPUStrokeStyle;
    auto* fill = new GPUSolidFillStyle;
    fill->setColor(colour);
    line->setFill(fill);
    line->width = scene.width;
    line->miterLimit = scene.miterLimit;
    line->startCap = scene.startCap;
    line->endCap = scene.endCap;
    line->join = scene.join;
    line->scaleFlags = scene.scaleMode;
    return line;
}

inline std::vector<StrokeScene> realUseStrokeScenes()
{
    const Path zigzag {moveStep(500, 1900), lineStep(1200, 700), lineStep(1900, 1900), lineStep(2600, 700),
                       lineStep(3300, 1700)};
    const Path closed = rectanglePath(700, 600, 3100, 2000);
    const Path sharp {moveStep(500, 2100), lineStep(1900, 500), lineStep(3300, 2100), lineStep(2400, 2100),
                      lineStep(1900, 1300), lineStep(1400, 2100), lineStep(500, 2100)};
    const Path turnBack {moveStep(600, 1300), lineStep(3000, 1300), lineStep(1200, 1300)};
    const Path arc {moveStep(500, 2000), curveStep(1900, -600, 3300, 2000), curveStep(2400, 1200, 1500, 2300)};
    const SceneMatrix wide {2, 0, 0, 1, 0, 0};
    const Path halfZigzag {moveStep(250, 1900), lineStep(600, 700), lineStep(950, 1900), lineStep(1300, 700),
                           lineStep(1650, 1700)};
    return {
        {"open, round caps and joins", zigzag, 160, 0, 0, 0, 3, 0, {}},
        {"open, no caps, bevel joins", zigzag, 160, 1, 1, 1, 3, 0, {}},
        {"open, square caps, miter joins", zigzag, 160, 2, 2, 2, 3, 0, {}},
        {"open, round start, square end", zigzag, 120, 0, 2, 0, 3, 0, {}},
        {"closed, round joins", closed, 200, 0, 0, 0, 3, 0, {}},
        {"closed, bevel joins", closed, 200, 0, 0, 1, 3, 0, {}},
        {"closed, miter joins", closed, 200, 0, 0, 2, 3, 0, {}},
        {"sharp corners, miter limit 3", sharp, 120, 1, 1, 2, 3, 0, {}},
        {"sharp corners, miter limit 1", sharp, 120, 1, 1, 2, 1, 0, {}},
        {"180 degree turn, round join", turnBack, 200, 1, 1, 0, 3, 0, {}},
        {"180 degree turn, bevel join", turnBack, 200, 1, 1, 1, 3, 0, {}},
        {"curves, round caps", arc, 140, 0, 0, 0, 3, 0, {}},
        {"curves, miter joins", arc, 140, 2, 2, 2, 3, 0, {}},
        {"hairline", zigzag, 6, 0, 0, 0, 3, 0, {}},
        {"hairline curves", arc, 4, 0, 0, 0, 3, 0, {}},
        {"normal scale, wide matrix", halfZigzag, 100, 0, 0, 0, 3, 0, wide},
        {"horizontal scale mode", halfZigzag, 100, 0, 0, 0, 3, 2, wide},
        {"vertical scale mode", halfZigzag, 100, 0, 0, 0, 3, 4, wide},
        {"no scale mode", halfZigzag, 500, 0, 0, 0, 3, 6, wide},
    };
}

// The seed of a tessellation fuzz: ZINTH_GPU_TESS_FUZZ_SEED when set, else
// the test's own.
inline uint32_t fuzzSeed(uint32_t fallback)
{
    const char* text = std::getenv("ZINTH_GPU_TESS_FUZZ_SEED");
    return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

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

// The path as the builder steps that make it (a failing random case
// prints this, ready to become a fixture).
inline std::string describePath(const Path& path)
{
    std::string out;
    for (const PathStep& s : path) {
        if (s.kind == PathStep::kMove)
            out += "moveStep(" + std::to_string(s.x) + ", " + std::to_string(s.y) + "), ";
        else if (s.kind == PathStep::kLine)
            out += "lineStep(" + std::to_string(s.x) + ", " + std::to_string(s.y) + "), ";
        else
            out += "curveStep(" + std::to_string(s.cx) + ", " + std::to_string(s.cy) + ", " + std::to_string(s.x) +
                   ", " + std::to_string(s.y) + "), ";
    }
    return out;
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

// Where an outline cuts a vertical line, and which way it runs there
// (+1 rightwards, -1 leftwards).
struct ColumnCrossing {
    double y;
    int32_t winding;
};

// The area (square units) the fill rule gives an outline over [x0, x1]:
// cross(x, crossings) appends where the outline cuts the vertical line at
// x; the covered lengths of `columns` evenly spaced lines are summed. The
// lines sit off the integer positions of path coordinates, so no line
// meets a segment's end.
template <typename Cross>
double areaByColumns(double x0, double x1, bool evenOdd, Cross&& cross, int32_t columns = 4096)
{
    std::vector<ColumnCrossing> crossings;
    const double width = (x1 - x0) / columns;
    double total = 0;
    for (int32_t i = 0; i < columns; ++i) {
        crossings.clear();
        cross(x0 + (i + 0.5123) * width, crossings);
        std::sort(crossings.begin(), crossings.end(),
                  [](const ColumnCrossing& a, const ColumnCrossing& b) { return a.y < b.y; });
        int32_t winding = 0;
        for (size_t k = 0; k + 1 < crossings.size(); ++k) {
            winding += crossings[k].winding;
            if (evenOdd ? (winding & 1) != 0 : winding != 0)
                total += crossings[k + 1].y - crossings[k].y;
        }
    }
    return total * width;
}

// The real roots of a t^2 + b t + c = 0 (a double root counts as none:
// a curve that only touches a line does not cross it); the count.
inline int32_t quadraticRoots(double a, double b, double c, double roots[2])
{
    int32_t count = 0;
    if (a == 0) {
        if (b != 0)
            roots[count++] = -c / b;
        return count;
    }
    const double discriminant = b * b - 4 * a * c;
    if (discriminant > 0) {
        const double q = -0.5 * (b + std::copysign(std::sqrt(discriminant), b));
        roots[count++] = q / a;
        if (q != 0)
            roots[count++] = c / q;
    }
    return count;
}

// The exact area (square path units) the path's lines and curves enclose
// by the fill rule: each vertical line is cut with every line and curve
// exactly (a curve's x is a quadratic in its parameter).
inline double pathArea(const Path& path, bool evenOdd)
{
    double x0 = 0, x1 = 0;
    bool first = true;
    for (const PathStep& s : path) {
        for (const int32_t x : {s.x, s.kind == PathStep::kCurve ? s.cx : s.x}) {
            x0 = first ? x : std::min(x0, double(x));
            x1 = first ? x : std::max(x1, double(x));
            first = false;
        }
    }
    return areaByColumns(x0, x1, evenOdd, [&](double x, std::vector<ColumnCrossing>& out) {
        double px = 0, py = 0;
        for (const PathStep& s : path) {
            if (s.kind == PathStep::kLine && (px <= x) != (s.x <= x)) {
                out.push_back({py + (x - px) / (s.x - px) * (s.y - py), s.x > px ? 1 : -1});
            } else if (s.kind == PathStep::kCurve) {
                // (px - 2 cx + x1) t^2 + 2 (cx - px) t + px - x = 0
                const double a = px - 2.0 * s.cx + s.x, b = 2.0 * (s.cx - px);
                double roots[2];
                const int32_t count = quadraticRoots(a, b, px - x, roots);
                for (int32_t r = 0; r < count; ++r) {
                    const double t = roots[r], u = 1 - t;
                    if (t >= 0 && t < 1)
                        out.push_back({u * u * py + 2 * u * t * s.cy + t * t * s.y, 2 * a * t + b > 0 ? 1 : -1});
                }
            }
            px = s.x;
            py = s.y;
        }
    });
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
