// The fill-edge builder: orientation, the splits at the y extremum, at 256
// edge rows (and columns from SWF 8) and at 0x8000 for lines, the shared
// depth limit, the collapse of coordinates beyond 16 bits, straightness,
// the bounds modes and a failing edge allocator.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "render/software/FillEdgeBuilder.h"
#include "render/software/REdge.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
namespace {

QuadCurve curveOf(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1, bool line = false)
{
    return QuadCurve{{x0, y0}, {cx, cy}, {x1, y1}, static_cast<uint8_t>(line ? 1 : 0)};
}

class FillEdgeBuilderTest : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        colour = solid(0, 0, 255, 255);
        builder.init(&player, &target, &list);
        builder.color0 = colour;
        builder.rule = 2;
        builder.layer = 7;
    }

    std::vector<REdge*> add(const QuadCurve& curve)
    {
        builder.addCurve(&curve);
        return edges();
    }

    // The edges of the list in the order they were pushed.
    std::vector<REdge*> edges() const
    {
        std::vector<REdge*> out;
        for (REdge* e = list; e; e = e->next)
            out.insert(out.begin(), e);
        return out;
    }

    RColor* colour = nullptr;
    FillEdgeTarget target;
    REdge* list = nullptr;
    FillEdgeBuilder builder;
};

TEST_F(FillEdgeBuilderTest, InitTakesTheVersionAndClearsTheRest)
{
    player.version = 9;
    FillEdgeBuilder fresh;
    fresh.color0 = colour;
    fresh.depth = 3;
    fresh.useMatrix = 1;
    fresh.init(&player, &target, &list);
    EXPECT_EQ(fresh.version, 9);
    EXPECT_EQ(fresh.player, &player);
    EXPECT_EQ(fresh.renderState, &target);
    EXPECT_EQ(fresh.edgeList, &list);
    EXPECT_EQ(fresh.color0, nullptr);
    EXPECT_EQ(fresh.depth, 0);
    EXPECT_EQ(fresh.useMatrix, 0);
    EXPECT_EQ(fresh.boundsMode, 0u);
}

TEST_F(FillEdgeBuilderTest, AnUpwardCurveIsStoredDownwardsWithDirectionMinusOne)
{
    const auto out = add(curveOf(0, 100, 0, 50, 0, 0));
    ASSERT_EQ(out.size(), 1u);
    const REdge& e = *out[0];
    EXPECT_EQ(e.y0, 0);
    EXPECT_EQ(e.y1, 100);
    EXPECT_EQ(e.direction, -1);
    EXPECT_EQ(e.fillRule, 2);
    EXPECT_EQ(e.layer, 7);
    EXPECT_EQ(e.color0, colour);
    EXPECT_EQ(e.straight, 1);
}

TEST_F(FillEdgeBuilderTest, AControlPointAboveBothAnchorsSplitsAtTheTop)
{
    const auto out = add(curveOf(0, 0, 50, -10, 100, 0));
    ASSERT_EQ(out.size(), 2u);
    // Both pieces run from the top (y -5) down to an anchor, in opposite
    // directions, each monotonic.
    for (const REdge* e : out) {
        EXPECT_EQ(e->y0, -5);
        EXPECT_EQ(e->y1, 0);
        EXPECT_GE(e->cy, e->y0);
        EXPECT_LE(e->cy, e->y1);
    }
    EXPECT_EQ(out[0]->direction, -1);
    EXPECT_EQ(out[0]->x1, 0);
    EXPECT_EQ(out[1]->direction, 1);
    EXPECT_EQ(out[1]->x1, 100);
}

TEST_F(FillEdgeBuilderTest, AControlPointJustOutsideIsMovedOntoTheAnchor)
{
    const auto out = add(curveOf(0, 0, 50, -2, 100, 100));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->cy, 0);
    EXPECT_EQ(out[0]->cx, 50);
    const auto below = add(curveOf(0, 0, 50, 102, 100, 100));
    ASSERT_EQ(below.size(), 2u);
    EXPECT_EQ(below[1]->cy, 100);
}

TEST_F(FillEdgeBuilderTest, TallCurvesAreHalvedWhileTallerThan256)
{
    // A vertical line of 600 rows is one edge; a curve of 600 rows is
    // halved twice (300 still exceeds 256) into four edges of 150.
    EXPECT_EQ(add(curveOf(10, 0, 10, 300, 10, 600, true)).size(), 1u);
    list = nullptr;
    const auto out = add(curveOf(0, 0, 0, 300, 0, 600));
    ASSERT_EQ(out.size(), 4u);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i]->y1 - out[i]->y0, 150) << i;
        EXPECT_EQ(out[i]->y0, static_cast<int16_t>(150 * i));
    }
    EXPECT_EQ(builder.depth, 0);
}

TEST_F(FillEdgeBuilderTest, WideCurvesAreHalvedFromSwf8)
{
    const QuadCurve wide = curveOf(0, 0, 150, 5, 300, 10);
    builder.version = 7;
    EXPECT_EQ(add(wide).size(), 1u);
    list = nullptr;
    builder.version = 8;
    EXPECT_EQ(add(wide).size(), 2u);
}

TEST_F(FillEdgeBuilderTest, HorizontalPiecesAddNothing)
{
    EXPECT_TRUE(add(curveOf(0, 5, 50, 5, 100, 5, true)).empty());
    EXPECT_TRUE(add(curveOf(0, 5, 50, 5, 100, 5)).empty());
    EXPECT_EQ(player.liveEdges(), 0);
}

TEST_F(FillEdgeBuilderTest, LongLinesAreHalvedBeyond0x8000)
{
    // 0x9000 units across: halved once; the pieces then leave 16 bits on
    // the right and are halved until they fit or lie wholly right of the
    // limit, where they collapse to a vertical line.
    const auto out = add(curveOf(-0x4000, 0, 0, 50, 0x5000, 100, true));
    ASSERT_FALSE(out.empty());
    int32_t height = 0;
    for (const REdge* e : out) {
        height += e->y1 - e->y0;
        EXPECT_LE(e->x0, 0x7F7F);
        EXPECT_LE(e->x1, 0x7F7F);
    }
    EXPECT_EQ(height, 100);
}

TEST_F(FillEdgeBuilderTest, CoordinatesBeyond16BitsCollapseOrDrop)
{
    // Wholly left of -32640: a vertical line there, y clamped, control at
    // the mean.
    const auto left = add(curveOf(-40000, 0, -40100, 60, -40200, 100));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(static_cast<uint16_t>(left[0]->x0), 0x8080);
    EXPECT_EQ(left[0]->x1, left[0]->x0);
    EXPECT_EQ(left[0]->cx, left[0]->x0);
    EXPECT_EQ(left[0]->y0, 0);
    EXPECT_EQ(left[0]->y1, 100);
    EXPECT_EQ(left[0]->cy, 50);
    EXPECT_EQ(left[0]->straight, 1);
    list = nullptr;
    const auto right = add(curveOf(40000, -40000, 40000, 0, 40000, 40000, true));
    ASSERT_FALSE(right.empty());
    int32_t top = 0x7FFF, bottom = -0x8000;
    for (const REdge* e : right) {
        EXPECT_EQ(e->x0, 0x7F7F);
        top = std::min<int32_t>(top, e->y0);
        bottom = std::max<int32_t>(bottom, e->y1);
    }
    EXPECT_EQ(top, -0x7F80);
    EXPECT_EQ(bottom, 0x7F7F);
    list = nullptr;
    // Wholly above the range: dropped, and its edge given back.
    const int32_t frees = player.edgeFrees;
    EXPECT_TRUE(add(curveOf(0, -40000, 10, -39950, 20, -39900)).empty());
    EXPECT_EQ(player.edgeFrees, frees + 1);
    EXPECT_EQ(player.liveEdges(), static_cast<int32_t>(left.size() + right.size()));
}

TEST_F(FillEdgeBuilderTest, AnExtentBeyond32BitsIsSplitNotWrapped)
{
    // y1 - y0 overflows 32 bits; taken in 64 bits the curve is still split
    // and what reaches the visible range is kept within it.
    const auto out = add(curveOf(0, INT32_MIN + 8, 0, 0, 0, INT32_MAX - 8));
    for (const REdge* e : out) {
        EXPECT_LT(e->y0, e->y1);
        EXPECT_GE(e->y0, -0x8000);
    }
    EXPECT_EQ(builder.depth, 0);
}

TEST_F(FillEdgeBuilderTest, PiecesPastTheDepthLimitAreDropped)
{
    builder.depth = kEdgeSplitDepthLimit;
    EXPECT_TRUE(add(curveOf(0, 0, 0, 300, 0, 600)).empty());
    EXPECT_EQ(builder.depth, kEdgeSplitDepthLimit);
    builder.depth = kEdgeSplitDepthLimit - 1;
    EXPECT_EQ(add(curveOf(0, 0, 0, 150, 0, 300)).size(), 2u);
}

TEST_F(FillEdgeBuilderTest, StraightnessFollowsTheControlPointsDistance)
{
    const struct {
        QuadCurve curve;
        uint8_t straight;
    } cases[] = {
        {curveOf(0, 0, 51, 50, 100, 100), 1},   // 1 off the midpoint
        {curveOf(0, 0, 52, 50, 100, 100), 0},   // 2 off
        {curveOf(0, 0, 51, 51, 100, 100), 0},   // 1 + 1 - 1/2 rounds to 2
        {curveOf(0, 0, 90, 10, 100, 100, true), 1},
    };
    for (const auto& c : cases) {
        list = nullptr;
        const auto out = add(c.curve);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0]->straight, c.straight) << c.curve.control.x << "," << c.curve.control.y;
    }
}

TEST_F(FillEdgeBuilderTest, BoundsModesAddToTheColoursRectangles)
{
    RColor* plain = solid(1, 2, 3, 255);
    RColor* gradientLike = solid(1, 2, 3, 255);
    gradientLike->kind = kColorGradientFill;
    builder.color0 = plain;
    builder.color1 = gradientLike;
    builder.boundsMode = kEdgeBoundsOnly | kEdgeBoundsColoursFirst;
    builder.useMatrix = 1;
    builder.matrix = MATRIX{};
    builder.matrix._fixed = {0x20000, 0, 0, 0x10000};
    builder.matrix.tx = 5;
    EXPECT_TRUE(add(curveOf(0, 0, 10, 10, 20, 40, true)).empty());
    EXPECT_EQ(plain->bounds()[0], (SRECT{5, 45, 0, 40}));
    EXPECT_EQ(gradientLike->bounds()[0], (SRECT{5, 45, 0, 40}));
    EXPECT_TRUE(rectIsEmpty(&gradientLike->bounds()[1]));

    // Fill bounds only reach bitmap and gradient fills, and edges are made.
    builder.boundsMode = kEdgeBoundsFillFirst | kEdgeBoundsFillSecond;
    builder.useMatrix = 0;
    EXPECT_EQ(add(curveOf(100, 100, 100, 150, 100, 200, true)).size(), 1u);
    EXPECT_EQ(plain->bounds()[0], (SRECT{5, 45, 0, 40}));
    EXPECT_EQ(gradientLike->bounds()[0], (SRECT{5, 100, 0, 200}));
    EXPECT_EQ(gradientLike->bounds()[1], (SRECT{100, 100, 100, 200}));
}

TEST_F(FillEdgeBuilderTest, AFailingAllocatorAddsNothing)
{
    player.edgesBeforeFailure = 1;
    EXPECT_EQ(add(curveOf(0, 0, 0, 300, 0, 600)).size(), 1u);
    EXPECT_EQ(builder.depth, 0);
}

TEST_F(FillEdgeBuilderTest, UnsplitCurvesStayWhole)
{
    target.unsplitCurves = 1;
    const auto out = add(curveOf(0, 600, 50, -40, 100, 0));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->y0, 600);
    EXPECT_EQ(out[0]->y1, 0);
    EXPECT_EQ(out[0]->cy, -40);
    EXPECT_EQ(out[0]->direction, 1);
}

}  // namespace
}  // namespace raster_test
