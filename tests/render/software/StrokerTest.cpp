// The stroke builder, checked on the edges it emits. The target keeps
// curves whole, so that every emitted piece is one edge in the order and
// direction it was emitted.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "render/software/REdge.h"
#include "render/software/SStroker.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
namespace {

struct Piece {
    SPOINT from;
    SPOINT control;
    SPOINT to;
    bool straight;
};

constexpr uint16_t joinFlags(uint8_t join) {
    return static_cast<uint16_t>(join << kStrokeJoinShift);
}
constexpr uint16_t capFlags(uint8_t start, uint8_t end) {
    return static_cast<uint16_t>(start << kStrokeStartCapShift | end << kStrokeEndCapShift);
}

QuadCurve lineOf(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    QuadCurve line;
    const SPOINT a{x0, y0};
    const SPOINT b{x1, y1};
    quadCurveInitLine(&line, &a, &b);
    return line;
}

class StrokerTest : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        colour = solid(0, 0, 255, 255);
        target.raster = &r;
        target.unsplitCurves = 1;
    }

    SStroker& stroker(uint16_t flags, uint16_t miterLimit = 3 * 256, int32_t factor = 2)
    {
        r.antialias = factor;
        list = nullptr;
        m_stroker = std::make_unique<SStroker>(&player, &target, &list, flags, miterLimit);
        return *m_stroker;
    }

    // A stroke of the given width through the points.
    std::vector<Piece> stroke(SStroker& s, int32_t width, const std::vector<SPOINT>& points)
    {
        s.beginStroke(width, colour);
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const QuadCurve line = lineOf(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
            s.addCurve(&line);
        }
        s.endStroke();
        return pieces();
    }

    std::vector<Piece> pieces() const
    {
        std::vector<Piece> out;
        for (const REdge* e = list; e; e = e->next)
            out.insert(out.begin(), Piece{{e->x0, e->y0}, {e->cx, e->cy}, {e->x1, e->y1}, e->straight != 0});
        return out;
    }

    static bool hasPoint(const std::vector<Piece>& pieces, SPOINT p)
    {
        return std::any_of(pieces.begin(), pieces.end(),
                           [&](const Piece& piece) { return piece.from == p || piece.to == p; });
    }

    RColor* colour = nullptr;
    FillEdgeTarget target;
    REdge* list = nullptr;

private:
    std::unique_ptr<SStroker> m_stroker;
};

TEST_F(StrokerTest, WidthsNeverFallBelowOnePixel)
{
    SStroker& s = stroker(0, 256, 2);
    s.beginStroke(0, colour);
    EXPECT_EQ(s.width(), 2);
    EXPECT_EQ(s.minimumWidth(), 2);
    EXPECT_EQ(stroker(kStrokePixelHinting, 256, 4).minimumWidth(), 4);
    SStroker& hinted = stroker(kStrokePixelHinting, 256, 4);
    hinted.beginStroke(15, colour);
    EXPECT_EQ(hinted.width(), 12);
    target.raster = nullptr;
    EXPECT_EQ(stroker(0).minimumWidth(), 1);
}

TEST_F(StrokerTest, AHintedThreePixelLineAtFactorFourLiesOnPixelCentres)
{
    SStroker& s = stroker(kStrokePixelHinting | capFlags(kCapNone, kCapNone), 256, 4);
    const auto out = stroke(s, 12, {{5, 9}, {5, 89}});
    // The centre moves to x 6, y 10..90 (quarter position 2); the sides lie
    // on pixel corners 0 and 12, the caps are horizontal.
    std::vector<Piece> vertical;
    std::copy_if(out.begin(), out.end(), std::back_inserter(vertical), [](const Piece& p) { return p.from.y != p.to.y; });
    ASSERT_EQ(vertical.size(), 2u);
    EXPECT_EQ(vertical[0].from, (SPOINT{12, 90}));
    EXPECT_EQ(vertical[0].to, (SPOINT{12, 10}));
    EXPECT_EQ(vertical[1].from, (SPOINT{0, 10}));
    EXPECT_EQ(vertical[1].to, (SPOINT{0, 90}));
}

TEST_F(StrokerTest, UnhintedLinesOfOneToThreePixelsSnapWhenLong)
{
    // Factor 4, width 8 (two pixels): a vertical line longer than 12 goes
    // to a pixel corner, a short one stays.
    SStroker& s = stroker(capFlags(kCapNone, kCapNone), 256, 4);
    auto out = stroke(s, 8, {{5, 0}, {5, 40}});
    EXPECT_TRUE(hasPoint(out, SPOINT{8, 0}));  // corner 4, sides at 0 and 8
    EXPECT_TRUE(hasPoint(out, SPOINT{0, 40}));
    out = stroke(stroker(capFlags(kCapNone, kCapNone), 256, 4), 8, {{5, 0}, {5, 12}});
    EXPECT_TRUE(hasPoint(out, SPOINT{9, 0}));
}

TEST_F(StrokerTest, RoundArcsUseOneCurvePer45Degrees)
{
    const struct {
        SPOINT p;
        SPOINT q;
        size_t pieces;
        bool straight;
    } cases[] = {
        {{0, 10}, {0, -10}, 4, false},   // 180 degrees
        {{0, 10}, {10, 0}, 2, false},    // 90
        {{7, 7}, {10, 0}, 1, false},     // 45
        {{1000, 9}, {1000, 0}, 1, true}, // about 0.5: a straight edge
        {{2, 2}, {4, 0}, 1, true},       // ends closer than 4
    };
    for (const auto& c : cases) {
        SStroker& s = stroker(0, 256, 2);
        s.beginStroke(c.p.x == 1000 ? 2000 : 20, colour);
        s.strokeRoundArc(c.p, c.q, SPOINT{0, 0});
        const auto out = pieces();
        ASSERT_EQ(out.size(), c.pieces) << c.p.x << "," << c.p.y;
        EXPECT_EQ(out.front().from, c.p);
        EXPECT_EQ(out.back().to, c.q);
        for (size_t i = 0; i + 1 < out.size(); ++i)
            EXPECT_EQ(out[i].to, out[i + 1].from);
        EXPECT_EQ(out.front().straight, c.straight);
    }
}

TEST_F(StrokerTest, TheArcOfAHalfTurnRunsOnTheCircle)
{
    SStroker& s = stroker(0, 256, 2);
    s.beginStroke(200, colour);
    s.strokeRoundArc({0, 100}, {0, -100}, {0, 0});
    // From 90 degrees down through 0 to -90: the middle anchor is (100, 0).
    const auto out = pieces();
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[2].from, (SPOINT{100, 0}));
    for (const Piece& p : out)
        EXPECT_GE(p.control.x, 0);
}

TEST_F(StrokerTest, AMiterLongerThanTheLimitIsCut)
{
    const uint16_t flags = joinFlags(kJoinMiter) | capFlags(kCapOmitted, kCapOmitted);
    // A right angle at (100, 0), width 20: the outer miter reaches
    // (110, -10), 28.3 long.
    const auto full = stroke(stroker(flags, 3 * 256), 20, {{0, 0}, {100, 0}, {100, 100}});
    EXPECT_EQ(full.size(), 7u);
    EXPECT_TRUE(hasPoint(full, SPOINT{110, -10}));
    // A limit factor of 1.0 cuts every miter longer than the width.
    const auto cut = stroke(stroker(flags, 256), 20, {{0, 0}, {100, 0}, {100, 100}});
    EXPECT_EQ(cut.size(), 8u);
    EXPECT_FALSE(hasPoint(cut, SPOINT{110, -10}));
    EXPECT_TRUE(hasPoint(cut, SPOINT{104, -10}));
    EXPECT_TRUE(hasPoint(cut, SPOINT{110, -4}));
}

TEST_F(StrokerTest, JoinsOfTheKinds)
{
    const std::vector<SPOINT> corner = {{0, 0}, {100, 0}, {100, 100}};
    const uint16_t caps = capFlags(kCapOmitted, kCapOmitted);
    // Bevel: one straight edge a side; round: a quarter arc outside and,
    // inside, a straight edge (its sweep exceeds a half turn); a break in
    // the path joins round whatever the join.
    EXPECT_EQ(stroke(stroker(joinFlags(kJoinBevel) | caps), 20, corner).size(), 6u);
    const auto round = stroke(stroker(joinFlags(kJoinRound) | caps), 20, corner);
    EXPECT_EQ(round.size(), 4u + 2u + 1u);
    SStroker& s = stroker(joinFlags(kJoinBevel) | caps);
    s.beginStroke(20, colour);
    const QuadCurve first = lineOf(0, 0, 100, 0);
    const QuadCurve second = lineOf(100, 50, 100, 150);
    s.addCurve(&first);
    s.addCurve(&second);
    s.endStroke();
    EXPECT_GT(pieces().size(), 6u);
}

TEST_F(StrokerTest, AClosedSquareWithTheNoCloseFlagGetsCaps)
{
    const std::vector<SPOINT> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    const uint16_t flags = joinFlags(kJoinBevel) | capFlags(kCapSquare, kCapSquare);
    const auto closed = stroke(stroker(flags), 20, square);
    EXPECT_EQ(closed.size(), 8u + 6u + 2u);
    EXPECT_FALSE(hasPoint(closed, SPOINT{10, -10}));
    const auto open = stroke(stroker(flags | kStrokeNoClose), 20, square);
    EXPECT_EQ(open.size(), 8u + 6u + 6u);
    // The end cap of the last side (going up to the start) reaches 10 above.
    EXPECT_TRUE(hasPoint(open, SPOINT{10, -10}));
    EXPECT_TRUE(hasPoint(open, SPOINT{-10, -10}));
}

TEST_F(StrokerTest, CapCodeThreeLeavesItsEndOpen)
{
    const auto bothNone = stroke(stroker(capFlags(kCapNone, kCapNone)), 20, {{0, 0}, {0, 100}});
    EXPECT_EQ(bothNone.size(), 4u);
    const auto noStart = stroke(stroker(capFlags(kCapOmitted, kCapNone)), 20, {{0, 0}, {0, 100}});
    ASSERT_EQ(noStart.size(), 3u);
    EXPECT_EQ(noStart.back().from, (SPOINT{-10, 100}));  // the end cap, right end to left end
    const auto noEnd = stroke(stroker(capFlags(kCapNone, kCapOmitted)), 20, {{0, 0}, {0, 100}});
    ASSERT_EQ(noEnd.size(), 3u);
    EXPECT_EQ(noEnd.back().from, (SPOINT{10, 0}));  // the start cap, left start to right start
}

TEST_F(StrokerTest, APointWithRoundCapsIsACircleOfTheWidth)
{
    SStroker& s = stroker(capFlags(kCapRound, kCapRound));
    s.beginStroke(40, colour);
    const QuadCurve point = lineOf(50, 60, 50, 60);
    s.addCurve(&point);
    s.endStroke();
    const auto circle = pieces();
    ASSERT_EQ(circle.size(), 8u);
    EXPECT_EQ(circle.front().from, (SPOINT{50, 40}));
    EXPECT_EQ(circle[3].to, (SPOINT{50, 80}));
    EXPECT_EQ(circle.back().to, (SPOINT{50, 40}));
    EXPECT_TRUE(hasPoint(circle, SPOINT{30, 60}));
    EXPECT_TRUE(hasPoint(circle, SPOINT{70, 60}));

    SStroker& none = stroker(capFlags(kCapNone, kCapNone));
    none.beginStroke(40, colour);
    none.addCurve(&point);
    none.endStroke();
    EXPECT_TRUE(pieces().empty());

    SStroker& square = stroker(capFlags(kCapSquare, kCapSquare));
    square.beginStroke(40, colour);
    square.addCurve(&point);
    square.endStroke();
    const auto box = pieces();
    ASSERT_EQ(box.size(), 2u);
    EXPECT_EQ(box[0].from, (SPOINT{30, 40}));
    EXPECT_EQ(box[1].from, (SPOINT{70, 80}));
}

TEST_F(StrokerTest, AThinPointIsASquareUnlessCapsAreNone)
{
    SStroker& s = stroker(0, 256, 1);
    s.beginStroke(3, colour);
    const QuadCurve point = lineOf(10, 10, 10, 10);
    s.addCurve(&point);
    s.endStroke();
    const auto out = pieces();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].from, (SPOINT{9, 9}));
    EXPECT_EQ(out[0].to, (SPOINT{9, 12}));
    EXPECT_EQ(out[1].from, (SPOINT{12, 12}));
    EXPECT_EQ(out[1].to, (SPOINT{12, 9}));
}

TEST_F(StrokerTest, ThinStrokesAreShiftedCopiesOfThePath)
{
    // Width 2 at factor 1 (a two-pixel line): a line going right gets its
    // left side one row up and its right side one row down; the start and
    // end are closed by straight edges.
    const auto two = stroke(stroker(0, 256, 1), 2, {{0, 0}, {100, 40}});
    ASSERT_EQ(two.size(), 4u);
    EXPECT_EQ(two[0].from, (SPOINT{100, 39}));  // left side, end to start
    EXPECT_EQ(two[0].to, (SPOINT{0, -1}));
    EXPECT_EQ(two[1].from, (SPOINT{0, 1}));     // right side, start to end
    EXPECT_EQ(two[1].to, (SPOINT{100, 41}));
    EXPECT_EQ(two[2].from, (SPOINT{0, -1}));    // left start to right start
    EXPECT_EQ(two[3].from, (SPOINT{100, 41}));  // right end to left end
    // Width 1: only the right side moves for a line going right.
    const auto one = stroke(stroker(0, 256, 1), 1, {{0, 0}, {100, 40}});
    EXPECT_EQ(one[0].from, (SPOINT{100, 40}));
    EXPECT_EQ(one[1].to, (SPOINT{100, 41}));
    // Width 3 going down: x offsets, the left side +1 and the right -2.
    const auto three = stroke(stroker(0, 256, 1), 3, {{0, 0}, {10, 100}});
    EXPECT_EQ(three[0].from, (SPOINT{11, 100}));
    EXPECT_EQ(three[1].from, (SPOINT{-2, 0}));
}

TEST_F(StrokerTest, ThinCurvesSplitWhereTheyTurn)
{
    SStroker& s = stroker(0, 256, 1);
    s.beginStroke(1, colour);
    // Not monotonic in y: split until the pieces are.
    const QuadCurve arch{{0, 0}, {50, -60}, {100, 0}, 0};
    s.addCurve(&arch);
    s.endStroke();
    const auto out = pieces();
    EXPECT_GE(out.size(), 2u + 2u + 2u);
    for (const Piece& p : out) {
        EXPECT_TRUE((p.control.y >= std::min(p.from.y, p.to.y) && p.control.y <= std::max(p.from.y, p.to.y)))
            << p.from.x << "," << p.from.y;
    }
}

TEST_F(StrokerTest, TheGpuPathHandsCurvesOnUnchanged)
{
    target.gpuDrawing = 1;
    SStroker& s = stroker(0);
    s.beginStroke(1, colour);
    EXPECT_TRUE(s.usesGpuPath());
    EXPECT_EQ(s.lineWidth, 2);
    EXPECT_EQ(s.mode, kStrokerBuilderMode);
    const QuadCurve line = lineOf(0, 0, 30, 40);
    s.addCurve(&line);
    s.endStroke();
    const auto out = pieces();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].from, (SPOINT{0, 0}));
    EXPECT_EQ(out[0].to, (SPOINT{30, 40}));
    // Hinting (or any flag) keeps the software outline.
    SStroker& hinted = stroker(kStrokePixelHinting);
    hinted.beginStroke(1, colour);
    EXPECT_FALSE(hinted.usesGpuPath());
}

}  // namespace
}  // namespace raster_test
