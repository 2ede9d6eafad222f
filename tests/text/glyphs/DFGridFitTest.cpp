// Grid fitting: the shared edge operations, the stroke fitter's snapping,
// interpolation and width rounding, and the outline hinter's stems.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "text/glyphs/core/DFGridFit.h"

namespace {

using namespace pellior;

constexpr Fixed fx(double v)
{
    return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}

DFPixelElement move(double x, double y)
{
    return {kDFMoveTo, fx(x), fx(y), 0, 0};
}
DFPixelElement line(double x, double y)
{
    return {kDFLineTo, fx(x), fx(y), 0, 0};
}

DFStemEdge strokeEdge(double pos, double from, double to)
{
    DFStemEdge e{};
    e.pos = fx(pos);
    e.min = fx(from);
    e.max = fx(to);
    e.pixel = int32_t((e.pos + 0x8000) >> 16);
    e.lower = e.pos >> 16;
    e.active = 1;
    return e;
}

TEST(DFGridFitEdges, TouchingEdgeMergesOntoTheOneBelow)
{
    std::vector<DFStemEdge> edges = {strokeEdge(11, 0, 10), strokeEdge(10, 2, 12)};
    dfSortEdges(edges.data(), 2);
    EXPECT_EQ(edges[0].pos, fx(10));
    dfLinkEdges(edges.data(), 2);
    ASSERT_EQ(edges[1].neighbourCount, 1);
    EXPECT_EQ(edges[1].neighbours[0], 0);
    dfResolveEdges(edges.data(), 2);
    EXPECT_EQ(edges[0].pixel, 10);
    EXPECT_EQ(edges[1].pixel, 10);
    EXPECT_EQ(edges[1].merged, 1);
    // Lookups skip the merged edge.
    Fixed pos, pixel;
    dfEdgeBelow(edges.data(), 2, fx(20), fx(-1), &pos, &pixel);
    EXPECT_EQ(pos, fx(10));
    EXPECT_EQ(pixel, fx(10));
    dfEdgeAbove(edges.data(), 2, fx(10.5), fx(99), &pos, &pixel);
    EXPECT_EQ(pos, fx(99));
    EXPECT_EQ(pixel, fx(99));
}

TEST(DFGridFitEdges, LowerableEdgeMakesRoomForTheEdgeAboveIt)
{
    // 10.7 rounds to 11 but may go down to 10; 12.0 sits on 12 and touches it.
    std::vector<DFStemEdge> edges = {strokeEdge(10.7, 0, 10), strokeEdge(12, 0, 10)};
    dfSortEdges(edges.data(), 2);
    dfLinkEdges(edges.data(), 2);
    dfResolveEdges(edges.data(), 2);
    EXPECT_EQ(edges[0].pixel, 10);
    EXPECT_EQ(edges[0].canLower, 0);
    EXPECT_EQ(edges[1].pixel, 12);
    EXPECT_EQ(edges[1].merged, 0);
}

TEST(DFGridFitEdges, NonOverlappingEdgesStayApartAndNeighboursAreCapped)
{
    // Side by side (no overlap along): no neighbours, each keeps its pixel.
    std::vector<DFStemEdge> apart = {strokeEdge(10, 0, 5), strokeEdge(11, 5.1, 9)};
    dfSortEdges(apart.data(), 2);
    dfLinkEdges(apart.data(), 2);
    dfResolveEdges(apart.data(), 2);
    EXPECT_EQ(apart[1].neighbourCount, 0);
    EXPECT_EQ(apart[0].pixel, 10);
    EXPECT_EQ(apart[1].pixel, 11);
    // Six earlier overlapping edges within four pixels, disjoint from each
    // other along the segment: at most four become neighbours.
    std::vector<DFStemEdge> many;
    for (int k = 0; k < 6; ++k)
        many.push_back(strokeEdge(10 + 0.1 * k, 10.0 * k, 10.0 * k + 5));
    many.push_back(strokeEdge(12, 0, 60));
    dfSortEdges(many.data(), int32_t(many.size()));
    dfLinkEdges(many.data(), int32_t(many.size()));
    EXPECT_EQ(many.back().neighbourCount, 4);
}

TEST(DFGridFitStroke, WidthRounding)
{
    struct Case {
        double width;
        double rounded;
        double shift;
    } cases[] = {{1.5, 1, 0}, {1.51, 2, 0.5}, {0.3, 1, 0}, {2.4, 2, 0.5}, {2.6, 3, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        std::vector<DFPixelElement> path = {move(3.25, 7.25), line(3.75, 9.5)};  // diagonal: no edges
        Fixed width = fx(c.width);
        ASSERT_EQ(dfGridFitStrokePath(nullptr, path.data(), 2, &width, fx(0), fx(0), fx(20), fx(20)), 1);
        EXPECT_EQ(width, fx(c.rounded)) << c.width;
        EXPECT_EQ(path[0].x, fx(3.25 + c.shift)) << c.width;
        EXPECT_EQ(path[1].y, fx(9.5 + c.shift)) << c.width;
    }
    Fixed width = fx(1);
    EXPECT_EQ(dfGridFitStrokePath(nullptr, nullptr, 2, &width, 0, 0, 0, 0), 0);
    DFPixelElement one = move(1, 1);
    EXPECT_EQ(dfGridFitStrokePath(nullptr, &one, 0, &width, 0, 0, 0, 0), 0);
}

TEST(DFGridFitStroke, HorizontalLineSnapsAndNearbyPointsFollow)
{
    std::vector<DFPixelElement> path = {
        move(0, 10.3), line(20, 10.3),   // a horizontal line at 10.3
        move(5, 10.45), line(5, 10.6),   // a point on it, and one 0.3 away
        line(5.0, 30),
    };
    Fixed width = fx(1);
    ASSERT_EQ(dfGridFitStrokePath(nullptr, path.data(), int32_t(path.size()), &width, fx(0), fx(0), fx(40), fx(40)),
              1);
    EXPECT_EQ(path[0].y, fx(10));
    EXPECT_EQ(path[1].y, fx(10));
    EXPECT_EQ(path[2].y, fx(10));
    const double expected = 10 + 0.3 * (40 - 10) / (40 - 10.3);
    EXPECT_NEAR(path[3].y / 65536.0, expected, 2.0 / 65536);
    // The vertical line at x = 5 stays on its whole column.
    EXPECT_EQ(path[3].x, fx(5));
    EXPECT_EQ(path[4].x, fx(5));
}

TEST(DFGridFitStroke, OverlappingLinesOnNeighbouringRowsMerge)
{
    std::vector<DFPixelElement> path = {move(0, 10), line(20, 10), move(2, 11), line(18, 11)};
    Fixed width = fx(1);
    ASSERT_EQ(dfGridFitStrokePath(nullptr, path.data(), 4, &width, fx(0), fx(0), fx(40), fx(40)), 1);
    for (const DFPixelElement& e : path)
        EXPECT_EQ(e.y, fx(10));
}

// A rectangle stem from x0 to x1, 20 pixels tall, wound either way.
std::vector<DFPixelElement> stemRectangle(double x0, double x1, bool clockwise)
{
    std::vector<DFPixelElement> r = {move(x0, 0), line(x1, 0), line(x1, 20), line(x0, 20), line(x0, 0)};
    if (!clockwise)
        r = {move(x0, 0), line(x0, 20), line(x1, 20), line(x1, 0), line(x0, 0)};
    return r;
}

TEST(DFOutlineHint, ThinStemWidensWithThePixelSize)
{
    struct Case {
        double ppem;
        double width;
    } cases[] = {
        {40, 1.0},
        {12, 0.5},
        {22, 0.75},  // strength 22/16 - 0.875 = 0.5: (1 - 0.5) x max(0.3, 0.5) + 0.5
    };
    for (bool clockwise : {true, false})
        for (const Case& c : cases) {
            std::vector<DFPixelElement> path = stemRectangle(10.2, 10.5, clockwise);
            ASSERT_EQ(dfHintOutlinePath(nullptr, path.data(), int32_t(path.size()), fx(c.ppem)), 1);
            Fixed lo = path[0].x, hi = path[0].x;
            for (const DFPixelElement& e : path) {
                lo = std::min(lo, e.x);
                hi = std::max(hi, e.x);
            }
            EXPECT_EQ(lo, fx(10.5)) << c.ppem << " " << clockwise;  // first edge between samples
            EXPECT_NEAR((hi - lo) / 65536.0, c.width, 2.0 / 65536) << c.ppem << " " << clockwise;
            // The 20-pixel bars are too far apart to be a stem: y unchanged.
            EXPECT_EQ(path[2].y, fx(20));
        }
}

TEST(DFOutlineHint, StemsOfOneAndMorePixelsMoveWholeAndKeepTheirWidth)
{
    struct Case {
        double left, width;
    } cases[] = {{10.2, 1.0}, {10.7, 1.5}, {3.9, 2.4}};
    for (const Case& c : cases)
        for (bool clockwise : {true, false}) {
            std::vector<DFPixelElement> path = stemRectangle(c.left, c.left + c.width, clockwise);
            ASSERT_EQ(dfHintOutlinePath(nullptr, path.data(), int32_t(path.size()), fx(40)), 1);
            Fixed lo = path[0].x, hi = path[0].x;
            for (const DFPixelElement& e : path) {
                lo = std::min(lo, e.x);
                hi = std::max(hi, e.x);
            }
            EXPECT_EQ(lo, fx(std::floor(c.left) + 0.5)) << c.left << " " << clockwise;
            EXPECT_NEAR((hi - lo) / 65536.0, c.width, 2.0 / 65536) << c.left << " " << clockwise;
        }
}

TEST(DFOutlineHint, DiagonalOutlineIsUnchangedAndEmptyPathsFail)
{
    std::vector<DFPixelElement> diamond = {move(10, 0), line(20, 10), line(10, 20), line(0, 10), line(10, 0)};
    const std::vector<DFPixelElement> before = diamond;
    ASSERT_EQ(dfHintOutlinePath(nullptr, diamond.data(), 5, fx(16)), 1);
    for (size_t i = 0; i < diamond.size(); ++i) {
        EXPECT_EQ(diamond[i].x, before[i].x);
        EXPECT_EQ(diamond[i].y, before[i].y);
    }
    EXPECT_EQ(dfHintOutlinePath(nullptr, nullptr, 5, fx(16)), 0);
    EXPECT_EQ(dfHintOutlinePath(nullptr, diamond.data(), 0, fx(16)), 0);
}

TEST(DFOutlineHint, PointsBetweenStemsAreInterpolated)
{
    // A contour with a stem at 10.2..11.4 on the left (moved by +0.3), a
    // slanted middle point, and a stem at 20.4..21.6 on the right (+0.1).
    std::vector<DFPixelElement> path = {
        move(10.2, 0), line(11.4, 0), line(11.4, 8), line(15.8, 9), line(20.4, 8), line(20.4, 0), line(21.6, 0),
        line(21.6, 20), line(10.2, 20), line(10.2, 0),
    };
    ASSERT_EQ(dfHintOutlinePath(nullptr, path.data(), int32_t(path.size()), fx(40)), 1);
    EXPECT_EQ(path[0].x, fx(10.5));
    EXPECT_NEAR(path[1].x / 65536.0, 11.7, 2.0 / 65536);  // stems wider than a pixel keep their width
    EXPECT_EQ(path[4].x, fx(20.5));
    EXPECT_NEAR(path[6].x / 65536.0, 21.7, 2.0 / 65536);
    const double expected = 11.7 + (15.8 - 11.4) * (20.5 - 11.7) / (20.4 - 11.4);
    EXPECT_NEAR(path[3].x / 65536.0, expected, 4.0 / 65536);
    // No horizontal stem (the bars are 20 pixels apart): y is unchanged.
    EXPECT_EQ(path[3].y, fx(9));
    EXPECT_EQ(path[7].y, fx(20));
}

} // namespace
