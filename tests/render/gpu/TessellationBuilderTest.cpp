// The shape builder's filing of path segments as monotone edges, the region
// sweep's trapezoids and the fill triangles made from them.
#include "render/gpu/tessellation/TriangulationGeometry.h"
#include "render/gpu/tessellation/TriangulationShape.h"
#include "render/gpu/tessellation/TriangulationShapeBuilder.h"
#include "render/gpu/tessellation/TriangulationSweep.h"
#include "tests/support/gpu/TessellationScenes.h"
#include "tests/render/gpu/TriangleJunctions.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>

namespace tessellation_builder_test {

using namespace Triangulation;
using namespace gpu_test;

std::string describeEdges(const TriangulationShape& shape, const std::vector<uint16_t>* only = nullptr)
{
    std::ostringstream out;
    std::vector<uint16_t> all;
    if (!only) {
        for (size_t i = 0; i < shape.edges.size(); ++i)
            all.push_back(static_cast<uint16_t>(i));
        only = &all;
    }
    for (uint16_t i : *only) {
        const Edge& e = shape.edges[i];
        out << e.x0 << "," << e.y0 << ">" << e.x1 << "," << e.y1;
        if (!e.straight())
            out << " c" << e.cx << "," << e.cy;
        out << " f" << std::hex << e.flags << std::dec << ";";
    }
    return out.str();
}

std::string describeJoins(const StrokeContext& stroke)
{
    std::ostringstream out;
    for (size_t j = 0; j + 6 <= stroke.joins.size(); j += 6)
        out << stroke.joins[j + 2] << "," << stroke.joins[j + 3] << ";";
    return out.str();
}

struct BuilderCase {
    const char* name;
    std::function<void(TriangulationShapeBuilder&)> build;
    // Every edge in filing order, the edges of the first and second fill
    // context, the edges of line style 1, and its join corners.
    std::string edges;
    std::string fill0;
    std::string fill1;
    std::string stroke;
    std::string joins;
};

TEST(TessellationBuilderTest, SegmentsAreFiledAsMonotoneEdgesPerStyle)
{
    const BuilderCase cases[] = {
        {"repeated points and degenerate curves give straight edges only",
         [](TriangulationShapeBuilder& b) {
             b.setFillStyle0(1, 1);
             b.moveTo(0, 0);
             b.lineTo(0, 0);
             b.curveTo(0, 0, 100, 0);
             b.curveTo(100, 100, 100, 100);
             b.lineTo(0, 0);
         },
         "0,0>100,0 f9;100,0>100,100 f1;0,0>100,100 f25;", "0,0>100,0 f9;100,0>100,100 f1;0,0>100,100 f25;", "", "",
         ""},
        {"a control point on the chord, at its integer midpoint or on an end is straight",
         [](TriangulationShapeBuilder& b) {
             b.setFillStyle0(1, 1);
             b.moveTo(0, 0);
             b.curveTo(30, 30, 100, 100);
             b.curveTo(150, 100, 200, 101);
             b.moveTo(0, 0);
             b.curveTo(7, 0, 10, 0);
         },
         "0,0>100,100 f9;100,100>200,101 f1;0,0>10,0 f9;", "0,0>100,100 f9;100,100>200,101 f1;0,0>10,0 f9;", "",
         "", ""},
        {"a curve bulging left splits at its x extremum, in path order both ways",
         [](TriangulationShapeBuilder& b) {
             b.setFillStyle0(1, 1);
             b.moveTo(0, 0);
             b.curveTo(-100, 50, 0, 100);
             b.moveTo(0, 100);
             b.curveTo(-100, 50, 0, 0);
         },
         "-50,50>0,0 c-50,25 f2c;-50,50>0,100 c-50,75 f0;-50,50>0,100 c-50,75 f2c;-50,50>0,0 c-50,25 f0;",
         "-50,50>0,0 c-50,25 f2c;-50,50>0,100 c-50,75 f0;-50,50>0,100 c-50,75 f2c;-50,50>0,0 c-50,25 f0;", "", "",
         ""},
        {"a closed stroked subpath has no caps and a join at its start; an open one has both caps",
         [](TriangulationShapeBuilder& b) {
             b.setLineStyle(1);
             b.moveTo(0, 0);
             b.lineTo(100, 0);
             b.lineTo(100, 100);
             b.lineTo(0, 0);
             b.moveTo(0, 200);
             b.lineTo(100, 200);
             b.lineTo(200, 300);
         },
         "0,0>100,0 f3;100,0>100,100 f3;0,0>100,100 f27;0,200>100,200 fb;100,200>200,300 f13;", "", "",
         "0,0>100,0 f3;100,0>100,100 f3;0,0>100,100 f27;0,200>100,200 fb;100,200>200,300 f13;",
         "100,0;100,100;0,0;100,200;"},
        {"the same fill on both sides files the edge for its stroke only",
         [](TriangulationShapeBuilder& b) {
             b.setFillStyle0(1, 1);
             b.setFillStyle1(1, 1);
             b.setLineStyle(1);
             b.moveTo(0, 0);
             b.lineTo(100, 50);
         },
         "0,0>100,50 f1b;", "", "", "0,0>100,50 f1b;", ""},
        {"merged fills make every fill index 1 and drop line styles",
         [](TriangulationShapeBuilder& b) {
             b.setMergeFills(true);
             b.setFillStyle0(3, 1);
             b.setLineStyle(2);
             b.moveTo(0, 0);
             b.lineTo(100, 0);
             b.setFillStyle1(2, 1);
             b.lineTo(100, 100);
             b.setMergeFills(false);
         },
         "0,0>100,0 f9;100,0>100,100 f9;", "0,0>100,0 f9;", "", "", ""},
        {"a fill change mid-path starts a new subpath without a join",
         [](TriangulationShapeBuilder& b) {
             b.setLineStyle(1);
             b.setFillStyle0(1, 1);
             b.moveTo(0, 0);
             b.lineTo(100, 0);
             b.setFillStyle0(2, 1);
             b.lineTo(100, 100);
             b.lineTo(200, 100);
         },
         "0,0>100,0 f1b;100,0>100,100 fb;100,100>200,100 f13;", "0,0>100,0 f1b;",
         "100,0>100,100 fb;100,100>200,100 f13;", "0,0>100,0 f1b;100,0>100,100 fb;100,100>200,100 f13;",
         "100,100;"},
    };
    TriangulationShapeBuilder builder;
    for (const BuilderCase& c : cases) {
        SCOPED_TRACE(c.name);
        builder.begin(3, 2);
        c.build(builder);
        // A move closes the pending subpath as finish does; the fill edge
        // lists are read before finish sweeps and frees them.
        builder.moveTo(0, 0);
        TriangulationShape* shape = builder.shape();
        ASSERT_NE(shape, nullptr);
        const std::string edges = describeEdges(*shape);
        std::string fills[2];
        for (size_t i = 0; i < 2 && i < shape->fillContexts.size(); ++i)
            fills[i] = describeEdges(*shape, &shape->fillContexts[i]->edgeIndexes);
        const StrokeContext* stroke = shape->strokeContexts.size() > 1 ? shape->strokeContexts[1].get() : nullptr;
        std::unique_ptr<IGPUShape> done(builder.finish());
        const auto* finished = static_cast<TriangulationShape*>(done.get());
        EXPECT_EQ(edges, c.edges);
        for (const auto& context : finished->fillContexts)
            EXPECT_LE(context->styleIndex, 2) << "merged indexes are 1";
        EXPECT_EQ(fills[0], c.fill0);
        EXPECT_EQ(fills[1], c.fill1);
        EXPECT_EQ(stroke ? describeEdges(*finished, &stroke->edgeIndexes) : "", c.stroke);
        EXPECT_EQ(stroke ? describeJoins(*stroke) : "", c.joins);
    }
}

// Finishes a path with one fill and returns the shape.
std::unique_ptr<TriangulationShape> filled(const Path& path, bool evenOdd, int32_t side = 0)
{
    TriangulationShapeBuilder builder;
    builder.begin(1, 0);
    if (side == 0)
        builder.setFillStyle0(1, evenOdd ? 1 : 0);
    else
        builder.setFillStyle1(1, evenOdd ? 1 : 0);
    feedPath(&builder, path);
    return std::unique_ptr<TriangulationShape>(static_cast<TriangulationShape*>(builder.finish()));
}

std::string describeTrapezoids(const FillContext& context)
{
    std::ostringstream out;
    for (const Trapezoid& t : context.trapezoids)
        out << "[" << t.leftX << ":" << t.lowerLeftY << "-" << t.upperLeftY << " " << t.rightX << ":" << t.lowerRightY
            << "-" << t.upperRightY << " l" << t.leftNeighbour << " r" << t.rightNeighbour << "]";
    return out.str();
}

Path square(int32_t x, int32_t y, int32_t size, bool clockwise)
{
    return rectanglePath(x, y, x + size, y + size, clockwise);
}

struct SweepCase {
    const char* name;
    Path path;
    bool evenOdd;
    std::string trapezoids;
};

TEST(TessellationSweepTest, TrapezoidsFollowTheFillRule)
{
    const SweepCase cases[] = {
        {"a square is one trapezoid per slab", square(0, 0, 100, true), true, "[0:0-100 100:0-100 l-1 r-1]"},
        {"even-odd leaves the overlap of two squares empty",
         joined(square(0, 0, 100, true), square(50, 50, 100, true)), true,
         "[0:0-100 50:0-100 l-1 r-1][50:0-50 100:0-50 l-1 r-1][50:100-150 100:100-150 l-1 r-1]"
         "[100:50-150 150:50-150 l-1 r-1]"},
        {"non-zero fills the overlap of squares drawn the same way",
         joined(square(0, 0, 100, true), square(50, 50, 100, true)), false,
         "[0:0-100 50:0-100 l-1 r-1][50:0-150 100:0-150 l-1 r-1][100:50-150 150:50-150 l-1 r-1]"},
        {"non-zero leaves the overlap of opposite squares empty",
         joined(square(0, 0, 100, true), square(50, 50, 100, false)), false,
         "[0:0-100 50:0-100 l-1 r-1][50:0-50 100:0-50 l-1 r-1][50:100-150 100:100-150 l-1 r-1]"
         "[100:50-150 150:50-150 l-1 r-1]"},
        {"a bow-tie's slabs meet at the crossing",
         {moveStep(0, 0), lineStep(100, 100), lineStep(100, 0), lineStep(0, 100), lineStep(0, 0)}, true,
         "[0:0-100 50:50-50 l-1 r-1][50:50-50 100:0-100 l-1 r-1]"},
        {"ends come before crossings and crossings before starts at one point",
         {moveStep(0, 0), lineStep(100, 0), lineStep(100, 100), lineStep(200, 100), lineStep(200, 200),
          lineStep(100, 200), lineStep(100, 100), lineStep(0, 100), lineStep(0, 0)},
         true, "[0:0-100 100:0-100 l-1 r-1][100:100-200 200:100-200 l-1 r-1]"},
        {"an odd edge count leaves the top edge unpaired",
         {moveStep(0, 0), lineStep(100, 0), moveStep(0, 50), lineStep(100, 50), moveStep(0, 80), lineStep(100, 80)},
         true, "[0:0-50 100:0-50 l-1 r-1]"},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto shape = filled(c.path, c.evenOdd);
        ASSERT_EQ(shape->fillContexts.size(), 1u);
        EXPECT_EQ(describeTrapezoids(*shape->fillContexts[0]), c.trapezoids);
        EXPECT_TRUE(shape->fillContexts[0]->edgeIndexes.empty()) << "the sweep frees the edge list";
    }
}

TEST(TessellationSweepTest, SlabsOfOneChainAreLinked)
{
    // A triangle whose apex makes a slab border: two trapezoids, linked.
    auto shape = filled({moveStep(0, 0), lineStep(200, 0), lineStep(100, 100), lineStep(0, 0)}, true);
    EXPECT_EQ(describeTrapezoids(*shape->fillContexts[0]), "[0:0-0 100:0-100 l-1 r1][100:0-100 200:0-0 l0 r-1]");
}

// Triangulates at tolerance v and returns the fill's triangles as points.
std::vector<float> fillTriangles(TriangulationShape& shape, int32_t tolerance)
{
    EXPECT_TRUE(shape.rebuildGeometry(tolerance));
    std::vector<float> out;
    for (auto& context : shape.fillContexts) {
        buildFillTriangles(context.get());
        for (uint16_t i : context->triangles) {
            EXPECT_LT(i, shape.points.size() / 2);
            out.push_back(shape.points[2 * size_t {i}]);
            out.push_back(shape.points[2 * size_t {i} + 1]);
        }
    }
    return out;
}

double triangleArea(const std::vector<float>& t)
{
    double area = 0;
    for (size_t i = 0; i + 6 <= t.size(); i += 6)
        area += std::fabs((double(t[i + 2]) - t[i]) * (double(t[i + 5]) - t[i + 1]) -
                          (double(t[i + 4]) - t[i]) * (double(t[i + 3]) - t[i + 1])) /
                2;
    return area;
}

TEST(TessellationFillTrianglesTest, ChainsBecomeSeamlessPolygons)
{
    // A rectangle: two triangles over its four corners.
    auto rectangle = filled(square(0, 0, 100, true), true);
    const std::vector<float> r = fillTriangles(*rectangle, 4);
    EXPECT_EQ(r.size(), 12u);
    EXPECT_DOUBLE_EQ(triangleArea(r), 10000.0);

    // A lens between two curves crossing several slabs (a vertical line
    // through it makes borders): one polygon along the flattened curves.
    auto lens = filled({moveStep(0, 0), curveStep(200, -200, 400, 0), curveStep(200, 200, 0, 0), moveStep(100, -300),
                        lineStep(100, 300), lineStep(101, 300), lineStep(101, -300), lineStep(100, -300)},
                       true);
    const std::vector<float> l = fillTriangles(*lens, 1);
    const auto rings = flattenFinely({moveStep(0, 0), curveStep(200, -200, 400, 0), curveStep(200, 200, 0, 0),
                                      moveStep(100, -300), lineStep(100, 300), lineStep(101, 300),
                                      lineStep(101, -300), lineStep(100, -300)});
    const CoverageReport report = measureCoverage(l, rings, true, -10, -310, 410, 310, 160);
    EXPECT_EQ(report.overlaps, 0);
    EXPECT_LE(report.mismatches, report.inside / 100);
}

struct CoverageCase {
    const char* name;
    Path path;
    bool evenOdd;
};

TEST(TessellationFillTrianglesTest, TrianglesCoverTheRegionOnceForEveryScene)
{
    const Path star = starPath(1000, 1000, 900);
    const Path circle = circlePath(1000, 1000, 1000);
    const CoverageCase cases[] = {
        {"square", square(100, 100, 1800, true), true},
        {"overlapping squares even-odd", joined(square(0, 0, 1200, true), square(600, 600, 1200, true)), true},
        {"overlapping squares non-zero", joined(square(0, 0, 1200, true), square(600, 600, 1200, true)), false},
        {"opposite squares non-zero", joined(square(0, 0, 1200, true), square(600, 600, 1200, false)), false},
        {"bow-tie", {moveStep(0, 0), lineStep(2000, 2000), lineStep(2000, 0), lineStep(0, 2000), lineStep(0, 0)},
         true},
        {"star even-odd", star, true},
        {"star non-zero", star, false},
        {"circle", circle, true},
        {"self-crossing curves",
         {moveStep(0, 1000), curveStep(1000, -1500, 2000, 1000), curveStep(1000, 3500, 0, 1000), moveStep(0, 0),
          curveStep(2000, 1000, 0, 2000), lineStep(0, 0)},
         true},
    };
    for (const CoverageCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t evenOddSide = 0; evenOddSide < 2; ++evenOddSide) {
            auto shape = filled(c.path, c.evenOdd, evenOddSide);
            const std::vector<float> t = fillTriangles(*shape, 1);
            const CoverageReport report =
                measureCoverage(t, flattenFinely(c.path), c.evenOdd, -50, -600, 2050, 2600, 150);
            EXPECT_GT(report.inside, 0);
            EXPECT_EQ(report.overlaps, 0);
            EXPECT_LE(report.mismatches * 200, report.inside) << report.mismatches << " of " << report.inside;
        }
    }
}

TEST(TessellationSweepTest, LargeCoordinatesGiveTheScaledShape)
{
    // The same star at 1x and at 2,000,000-twip size: the trapezoid corners
    // scale with the shape (64-bit evaluation, no overflow).
    const int32_t small = 1000;
    const int32_t scale = 2000;
    Path a, b;
    const int32_t pts[][2] = {{0, -1}, {1, 1}, {-1, 0}, {1, 0}, {-1, 1}, {0, -1}};
    for (size_t i = 0; i < 6; ++i) {
        a.push_back(i == 0 ? moveStep(pts[i][0] * small, pts[i][1] * small)
                           : lineStep(pts[i][0] * small, pts[i][1] * small));
        b.push_back(i == 0 ? moveStep(pts[i][0] * small * scale, pts[i][1] * small * scale)
                           : lineStep(pts[i][0] * small * scale, pts[i][1] * small * scale));
    }
    b.push_back(moveStep(-2000000000, -2000000000));
    b.push_back(curveStep(2100000000, -2100000000, 2000000000, 2000000000));
    b.push_back(lineStep(-2000000000, -2000000000));
    a.push_back(moveStep(-1000000, -1000000));
    a.push_back(curveStep(1050000, -1050000, 1000000, 1000000));
    a.push_back(lineStep(-1000000, -1000000));
    auto smallShape = filled(a, true);
    auto largeShape = filled(b, true);
    const double smallArea = triangleArea(fillTriangles(*smallShape, 4));
    const double largeArea = triangleArea(fillTriangles(*largeShape, 4 * scale * scale));
    ASSERT_GT(smallArea, 0);
    EXPECT_NEAR(largeArea / (double(scale) * scale), smallArea, smallArea * 0.005);
}

// An edge from its start, control and end point (a control point on the
// start makes it straight).
Edge curveEdge(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1)
{
    const uint16_t flags = (cx == x0 && cy == y0) ? Edge::kStraight : 0;
    return Edge {.x0 = x0, .y0 = y0, .x1 = x1, .y1 = y1, .cx = cx, .cy = cy, .flags = flags};
}

// The y of an x-monotone edge at x, from its parameter solved exactly.
double trueY(const Edge& e, double x)
{
    if (e.straight())
        return e.y0 + (x - e.x0) / (double(e.x1) - e.x0) * (double(e.y1) - e.y0);
    double roots[2] = {0, 0};
    const int32_t count = quadraticRoots(double(e.x0) - 2.0 * e.cx + e.x1, 2.0 * (double(e.cx) - e.x0),
                                         double(e.x0) - x, roots);
    // The root inside the edge (an end where x meets it at a tangent).
    double t = x - e.x0 < e.x1 - x ? 0 : 1;
    for (int32_t k = 0; k < count; ++k)
        if (roots[k] >= -1e-9 && roots[k] <= 1 + 1e-9)
            t = std::clamp(roots[k], 0.0, 1.0);
    const double u = 1 - t;
    return u * u * e.y0 + 2 * u * t * e.cy + t * t * e.y1;
}

TEST(TessellationSweepTest, CurvesEvaluateWithinAUnitOfTheirTrueY)
{
    // A curve halved in whole units strays by its truncations added up:
    // three units on the first, enough to sort an edge starting a unit
    // beside it to its far side.
    const Edge curves[] = {
        curveEdge(708, 1836, 2148, 1750, 3613, 1441),
        curveEdge(0, 0, 10, 5000, 1000, 6000),
        curveEdge(-2000000000, -1900000000, 0, 2000000000, 2000000000, -1000000000),
    };
    for (const Edge& e : curves) {
        const double span = double(e.x1) - e.x0;
        for (int32_t i = 1; i < 64; ++i) {
            const int64_t x = e.x0 + static_cast<int64_t>(span * i / 64);
            const double expected = trueY(e, double(x));
            const double slack = 1 + std::abs(expected) * 1e-9;
            EXPECT_NEAR(edgeSampleAt(e, x).y, expected, slack) << e.x0 << "," << e.y0 << " at " << x;
            EXPECT_NEAR(edgeYAtFloat(e, double(x)), expected, slack) << e.x0 << "," << e.y0 << " at " << x;
        }
    }
}

TEST(TessellationSweepTest, CrossingsLieOnBothEdges)
{
    // Each pair's crossings are counted where the difference of the two
    // edges' true y changes sign along a fine scan of their common x.
    const struct {
        const char* name;
        Edge first, second;
    } cases[] = {
        {"two bent curves crossing twice", curveEdge(0, 0, 1000, 0, 1000, 1000),
         curveEdge(0, -50, 0, 950, 1000, 950)},
        {"a line across a bent curve twice", curveEdge(0, -50, 0, -50, 1000, 950), curveEdge(0, 0, 1000, 0, 1000, 1000)},
        // The second leaves its vertical tangent and crosses the first
        // 3e-5 units later, where a float crossing is its start.
        {"a curve leaving its vertical tangent", curveEdge(378, 1554, 1314, 1734, 1869, 1734),
         curveEdge(1108, 1675, 1108, 1503, 1620, 1111)},
        {"a line across a curve turning vertical", curveEdge(0, 0, 4000, 0, 4000, 4000),
         curveEdge(3000, 1500, 3000, 1500, 3990, 3000)},
    };
    for (const auto& c : cases) {
        const double lo = std::max(c.first.x0, c.second.x0), hi = std::min(c.first.x1, c.second.x1);
        int32_t expected = 0;
        double before = trueY(c.first, lo) - trueY(c.second, lo);
        for (double x = lo + 1.0 / 64; x <= hi; x += 1.0 / 64) {
            const double now = trueY(c.first, x) - trueY(c.second, x);
            expected += (now < 0) != (before < 0) ? 1 : 0;
            before = now;
        }
        double points[8];
        const int32_t count = intersectEdges(c.first, 1, c.second, 2, points);
        ASSERT_GT(expected, 0) << c.name;
        EXPECT_EQ(count, expected) << c.name;
        for (int32_t k = 0; k < count; ++k) {
            EXPECT_NEAR(points[2 * k + 1], trueY(c.first, points[2 * k]), 0.01) << c.name << " point " << k;
            EXPECT_NEAR(points[2 * k + 1], trueY(c.second, points[2 * k]), 0.01) << c.name << " point " << k;
        }
    }
}

TEST(TessellationSweepTest, ManyCrossingsGrowTheEventQueue)
{
    // A 64-point star polygon joining every point to the one 31 further on:
    // 64 edges that cross one another hundreds of times, far more pending
    // crossings than eight per edge.
    Path path;
    for (int32_t i = 0; i <= 64; ++i) {
        const double angle = (i * 31 % 64) * 2 * 3.14159265358979 / 64;
        const int32_t x = static_cast<int32_t>(std::lround(5000 + 4900 * std::cos(angle)));
        const int32_t y = static_cast<int32_t>(std::lround(5000 + 4900 * std::sin(angle)));
        path.push_back(i == 0 ? moveStep(x, y) : lineStep(x, y));
    }
    for (bool evenOdd : {true, false}) {
        SCOPED_TRACE(evenOdd ? "even-odd" : "non-zero");
        auto shape = filled(path, evenOdd);
        const std::vector<float> t = fillTriangles(*shape, 1);
        const CoverageReport report = measureCoverage(t, flattenFinely(path), evenOdd, 0, 0, 10000, 10000, 200);
        EXPECT_GT(report.inside, 0);
        EXPECT_EQ(report.overlaps, 0);
        EXPECT_LE(report.mismatches * 200, report.inside) << report.mismatches << " of " << report.inside;
    }
}

TEST(TessellationFillTrianglesTest, ChainAlongALongCurveIsNotCut)
{
    // A thin crescent flattened to 2,000 points on a side of one chain.
    auto shape = filled({moveStep(0, 0), curveStep(500000, 400000, 1000000, 0), lineStep(1000000, 10),
                         curveStep(500000, 400010, 0, 10), lineStep(0, 0)},
                        true);
    const std::vector<float> t = fillTriangles(*shape, 1);
    size_t longest = 0;
    for (const Edge& e : shape->edges)
        longest = std::max<size_t>(longest, e.pointCount);
    EXPECT_GE(longest, 128u);
    EXPECT_NEAR(triangleArea(t), 1000000.0 * 10, 1000000.0 * 10 * 0.01);
}

// Where regions of a fill, or the fills on the two sides of a shared edge,
// meet along a line, their triangles meet vertex to vertex: a chain ending
// at a slab border puts its corners on edges (and on the sides of other
// chains) that run on past them, and a triangle edge passing a vertex of a
// neighbour leaves a hairline crack on the GPU. Each case is drawn as
// builder calls; its fills are described by the area each covers.
struct JunctionCase {
    const char* name;
    std::function<void(TriangulationShapeBuilder&)> describe;
    // The area of style 1 and of style 2, and the relative tolerance.
    double areas[2];
    double tolerance;
};

void lines(TriangulationShapeBuilder& builder, const std::vector<std::pair<int32_t, int32_t>>& points)
{
    builder.moveTo(points[0].first, points[0].second);
    for (size_t i = 1; i < points.size(); ++i)
        builder.lineTo(points[i].first, points[i].second);
}

// Style 1 above the edge from (0, 0) to (4000, 1000) (a curve bulging to
// y = 1300 when curved), style 2 below it, in a 4000 square; style 1 has a
// square hole 400 wide at x = 1800, which ends its chain along the edge
// there while style 2's runs on.
void sharedEdgeWithHole(TriangulationShapeBuilder& builder, bool curved)
{
    builder.setFillStyle0(1, 1);
    builder.setFillStyle1(2, 1);
    builder.moveTo(0, 0);
    if (curved)
        builder.curveTo(2000, 1600, 4000, 1000);
    else
        builder.lineTo(4000, 1000);
    builder.setFillStyle0(0, 1);
    lines(builder, {{4000, 1000}, {4000, 0}, {0, 0}});
    builder.setFillStyle0(1, 1);
    builder.setFillStyle1(0, 1);
    lines(builder, {{4000, 1000}, {4000, 4000}, {0, 4000}, {0, 0}});
    lines(builder, {{1800, 2000}, {2200, 2000}, {2200, 2400}, {1800, 2400}, {1800, 2000}});
}

TEST(TessellationFillTrianglesTest, RegionsMeetVertexToVertex)
{
    // The area under the curve from (0, 0) over (2000, 1600) to (4000, 1000).
    const double underCurve = 4000 * (3200.0 / 6 + 1000.0 / 3);
    const JunctionCase cases[] = {
        // The notch's apex splits the square's region at x = 2000: the
        // chain left of it ends on a side the apex lies in.
        {"a notch splitting the region",
         [](TriangulationShapeBuilder& b) {
             b.setFillStyle0(1, 1);
             lines(b, {{0, 0}, {4000, 0}, {4000, 1500}, {2000, 2000}, {4000, 2500}, {4000, 4000}, {0, 4000}, {0, 0}});
         },
         {16e6 - 1e6, 0},
         1e-9},
        {"a notch filled by a second style",
         [](TriangulationShapeBuilder& b) {
             b.setFillStyle0(1, 1);
             lines(b, {{4000, 1500}, {4000, 0}, {0, 0}, {0, 4000}, {4000, 4000}, {4000, 2500}});
             b.setFillStyle1(2, 1);
             lines(b, {{4000, 2500}, {2000, 2000}, {4000, 1500}});
             b.setFillStyle0(0, 1);
             lines(b, {{4000, 1500}, {4000, 2500}});
         },
         {16e6 - 1e6, 1e6},
         1e-9},
        {"a straight edge shared by two styles",
         [](TriangulationShapeBuilder& b) { sharedEdgeWithHole(b, false); },
         {16e6 - 2e6 - 160000, 2e6},
         1e-9},
        {"a curve shared by two styles",
         [](TriangulationShapeBuilder& b) { sharedEdgeWithHole(b, true); },
         {16e6 - underCurve - 160000, underCurve},
         2e-3},
    };
    for (const JunctionCase& c : cases) {
        SCOPED_TRACE(c.name);
        TriangulationShapeBuilder builder;
        builder.begin(2, 0);
        c.describe(builder);
        std::unique_ptr<TriangulationShape> shape(static_cast<TriangulationShape*>(builder.finish()));
        ASSERT_NE(shape, nullptr);
        const std::vector<float> all = fillTriangles(*shape, 1);
        double covered[2] = {0, 0};
        for (const auto& context : shape->fillContexts) {
            ASSERT_GE(context->styleIndex, 1);
            ASSERT_LE(context->styleIndex, 2);
            std::vector<float> own;
            for (uint16_t i : context->triangles) {
                own.push_back(shape->points[2 * size_t {i}]);
                own.push_back(shape->points[2 * size_t {i} + 1]);
            }
            covered[context->styleIndex - 1] += triangleArea(own);
        }
        for (int32_t style = 0; style < 2; ++style)
            EXPECT_NEAR(covered[style], c.areas[style], c.tolerance * 16e6) << "style " << style + 1;
        // Both fills together cover the square once: the shared edge is
        // flattened alike on its two sides.
        EXPECT_NEAR(covered[0] + covered[1], c.areas[0] + c.areas[1], 1e-9 * 16e6);
        const std::vector<TriangleJunction> junctions =
            findTriangleJunctions(std::vector<double>(all.begin(), all.end()), 1e-2);
        EXPECT_TRUE(junctions.empty()) << describeJunctions(junctions);
    }
}

TEST(TessellationSweepTest, HugeAndDenseInputsFinishInTime)
{
    // A megabyte of path: 60,000 zig-zag segments in one subpath.
    Path path {moveStep(0, 0)};
    for (int32_t i = 1; i < 60000; ++i)
        path.push_back(lineStep(i * 30, (i & 1) ? 1000000 : -1000000));
    path.push_back(lineStep(0, 0));
    const double start = testsupport::threadCpuSeconds();
    auto shape = filled(path, true);
    const double seconds = testsupport::threadCpuSeconds() - start;
    EXPECT_LT(seconds, 20.0 * testsupport::kSanitizerSlowdown);
    ASSERT_EQ(shape->fillContexts.size(), 1u);
    EXPECT_FALSE(shape->fillContexts[0]->trapezoids.empty());
}

}  // namespace tessellation_builder_test
