// Quadratic curves: construction, splitting, bounds, flatness, ray
// crossings and refitting.
#include "player/foundation/geometry/QuadCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>

void PrintTo(const QuadCurve& c, std::ostream* os) {
    *os << "(" << c.anchor1.x << "," << c.anchor1.y << ") (" << c.control.x << "," << c.control.y << ") ("
        << c.anchor2.x << "," << c.anchor2.y << ")" << (c.isLine ? " line" : "");
}

namespace {

bool sameCurve(const QuadCurve& a, const QuadCurve& b) {
    return a.anchor1 == b.anchor1 && a.control == b.control && a.anchor2 == b.anchor2 && a.isLine == b.isLine;
}

QuadCurve curve(SPOINT a, SPOINT c, SPOINT b, uint8_t isLine = 0) {
    return {a, c, b, isLine};
}

TEST(QuadCurve, LinesPutTheControlAtTheMidpoint) {
    struct Case {
        SPOINT p1;
        SPOINT p2;
        SPOINT control;
    };
    // The arithmetic shift rounds toward -infinity.
    const Case cases[] = {{{0, 0}, {3, 5}, {1, 2}}, {{-3, -5}, {0, 0}, {-2, -3}}, {{10, 10}, {10, 10}, {10, 10}}};
    for (const Case& c : cases) {
        QuadCurve q;
        quadCurveInitLine(&q, &c.p1, &c.p2);
        EXPECT_TRUE(sameCurve(q, curve(c.p1, c.control, c.p2, 1)));
        QuadCurve s;
        quadCurveSetLine(&c.p1, &c.p2, &s);
        EXPECT_TRUE(sameCurve(s, q));
    }
}

TEST(QuadCurve, FromFloatRoundsToEven) {
    const FloatPoint p1{0.5f, 1.5f};
    const FloatPoint control{-2.5f, 7.49f};
    const FloatPoint p2{2.5f, 3.5f};
    QuadCurve q;
    quadCurveInitFromFloat(&q, &p1, &control, &p2);
    EXPECT_TRUE(sameCurve(q, curve({0, 2}, {-2, 7}, {2, 4})));
    // The line's control is rint((0.5 + 2.5) / 2) = rint(1.5) = 2 and
    // rint((1.5 + 3.5) / 2) = rint(2.5) = 2.
    quadCurveInitLineFromFloat(&q, &p1, &p2);
    EXPECT_TRUE(sameCurve(q, curve({0, 2}, {2, 2}, {2, 4}, 1)));
}

TEST(QuadCurve, SplitInHalves) {
    struct Case {
        QuadCurve source;
        QuadCurve first;
        QuadCurve second;
    };
    const Case cases[] = {
        {curve({0, 0}, {10, 20}, {20, 0}), curve({0, 0}, {5, 10}, {10, 10}), curve({10, 10}, {15, 10}, {20, 0})},
        {curve({0, 0}, {1, 2}, {3, 5}, 1), curve({0, 0}, {0, 1}, {1, 2}, 1), curve({1, 2}, {2, 3}, {3, 5}, 1)},
        {curve({-1, -1}, {0, 0}, {0, 0}), curve({-1, -1}, {-1, -1}, {-1, -1}), curve({-1, -1}, {0, 0}, {0, 0})},
    };
    for (const Case& c : cases) {
        QuadCurve first;
        QuadCurve second;
        quadCurveSplit(&c.source, &first, &second);
        EXPECT_TRUE(sameCurve(first, c.first)) << ::testing::PrintToString(first);
        EXPECT_TRUE(sameCurve(second, c.second)) << ::testing::PrintToString(second);
        // The first half may overwrite the source.
        QuadCurve inPlace = c.source;
        quadCurveSplit(&inPlace, &inPlace, &second);
        EXPECT_TRUE(sameCurve(inPlace, c.first));
        EXPECT_TRUE(sameCurve(second, c.second));
    }
}

TEST(QuadCurve, SplitAtAParameter) {
    // B(0.25) of (0,0) (40,80) (80,0) is (20, 30) exactly.
    const QuadCurve source = curve({0, 0}, {40, 80}, {80, 0});
    QuadCurve first;
    QuadCurve second;
    quadCurveSplitAt(&source, 0x4000, &first, &second);
    EXPECT_TRUE(sameCurve(first, curve({0, 0}, {10, 20}, {20, 30})));
    EXPECT_TRUE(sameCurve(second, curve({20, 30}, {50, 60}, {80, 0})));
    // At t = 0.5 it agrees with the halving split for even coordinates.
    QuadCurve halfFirst;
    QuadCurve halfSecond;
    quadCurveSplit(&source, &halfFirst, &halfSecond);
    quadCurveSplitAt(&source, 0x8000, &first, &second);
    EXPECT_TRUE(sameCurve(first, halfFirst));
    EXPECT_TRUE(sameCurve(second, halfSecond));
    // The split point lies on the curve, within the rounding of the products.
    const QuadCurve odd = curve({3, -7}, {101, 55}, {-40, 17});
    for (int32_t t = 0; t <= 0x10000; t += 0x1111) {
        quadCurveSplitAt(&odd, t, &first, &second);
        const long double u = t / 65536.0L;
        const long double x = 3 * (1 - u) * (1 - u) + 2 * 101 * u * (1 - u) - 40 * u * u;
        const long double y = -7 * (1 - u) * (1 - u) + 2 * 55 * u * (1 - u) + 17 * u * u;
        EXPECT_NEAR(first.anchor2.x, x, 1.5L) << t;
        EXPECT_NEAR(first.anchor2.y, y, 1.5L) << t;
        EXPECT_EQ(first.anchor2, second.anchor1);
        EXPECT_EQ(first.anchor1, odd.anchor1);
        EXPECT_EQ(second.anchor2, odd.anchor2);
    }
}

TEST(QuadCurve, Reverse) {
    const QuadCurve source = curve({1, 2}, {3, 4}, {5, 6}, 1);
    QuadCurve out;
    quadCurveReverse(&source, &out);
    EXPECT_TRUE(sameCurve(out, curve({5, 6}, {3, 4}, {1, 2}, 1)));
    QuadCurve inPlace = source;
    quadCurveReverseInPlace(&inPlace);
    EXPECT_TRUE(sameCurve(inPlace, out));
}

TEST(QuadCurve, Bounds) {
    struct Case {
        QuadCurve c;
        SRECT loose;
        SRECT tight;
    };
    const Case cases[] = {
        {curve({0, 0}, {10, 20}, {20, 0}), {0, 20, 0, 20}, {0, 20, 0, 10}},
        // Control inside the anchors' box: the box is the answer.
        {curve({0, 0}, {5, 3}, {20, 10}), {0, 20, 0, 10}, {0, 20, 0, 10}},
        // Extremes on both axes at different t: x -6.67 at t = 1/3, y 26.67
        // at t = 2/3.
        {curve({0, 0}, {-20, 40}, {20, 20}), {-20, 20, 0, 40}, {-7, 20, 0, 27}},
        // A line ignores its control point.
        {curve({0, 0}, {50, 50}, {10, 10}, 1), {0, 10, 0, 10}, {0, 10, 0, 10}},
    };
    for (const Case& c : cases) {
        SRECT loose;
        SRECT tight;
        quadCurveGetBounds(&loose, &c.c);
        quadCurveTightBounds(&tight, &c.c);
        EXPECT_EQ(loose, c.loose) << ::testing::PrintToString(c.c);
        EXPECT_EQ(tight, c.tight) << ::testing::PrintToString(c.c);
    }
}

TEST(QuadCurve, TightBoundsFollowTheExactExtremes) {
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int32_t>((seed >> 8) % 4001) - 2000;
    };
    for (int i = 0; i < 500; ++i) {
        const QuadCurve c = curve({next(), next()}, {next(), next()}, {next(), next()});
        SRECT tight;
        quadCurveTightBounds(&tight, &c);
        // The exact extremes from the derivative, in long double.
        auto extremes = [](long double a, long double b, long double cc, long double* lo, long double* hi) {
            *lo = std::min(a, cc);
            *hi = std::max(a, cc);
            const long double denominator = a - 2 * b + cc;
            if (denominator != 0) {
                const long double t = (a - b) / denominator;
                if (t > 0 && t < 1) {
                    const long double v = (1 - t) * (1 - t) * a + 2 * t * (1 - t) * b + t * t * cc;
                    *lo = std::min(*lo, v);
                    *hi = std::max(*hi, v);
                }
            }
        };
        long double xlo, xhi, ylo, yhi;
        extremes(c.anchor1.x, c.control.x, c.anchor2.x, &xlo, &xhi);
        extremes(c.anchor1.y, c.control.y, c.anchor2.y, &ylo, &yhi);
        // Fixed-point t and products leave a couple of units of slack.
        EXPECT_NEAR(tight.xmin, xlo, 2.0L) << ::testing::PrintToString(c);
        EXPECT_NEAR(tight.xmax, xhi, 2.0L) << ::testing::PrintToString(c);
        EXPECT_NEAR(tight.ymin, ylo, 2.0L) << ::testing::PrintToString(c);
        EXPECT_NEAR(tight.ymax, yhi, 2.0L) << ::testing::PrintToString(c);
    }
}

TEST(QuadCurve, FlatnessAndCurvature) {
    struct Case {
        QuadCurve c;
        int32_t flatness;
        bool curved;
    };
    const Case cases[] = {
        {curve({0, 0}, {99, -99}, {10, 0}, 1), 0, false},  // a line, whatever its control
        {curve({0, 0}, {10, 20}, {20, 0}), 20, true},      // bulge 20, chord 20 < 40
        {curve({0, 0}, {10, 6}, {20, 0}), 6, false},       // bulge 6 is not above 6
        {curve({0, 0}, {50, 7}, {100, 0}), 7, false},      // chord 100 >= 2 x 7
        {curve({0, 0}, {4, 7}, {8, 0}), 7, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quadCurveFlatness(&c.c), c.flatness) << ::testing::PrintToString(c.c);
        EXPECT_EQ(quadCurveIsCurved(&c.c), c.curved) << ::testing::PrintToString(c.c);
    }
}

TEST(QuadCurve, Crossings) {
    const QuadCurve arch = curve({0, 0}, {10, 20}, {20, 0});  // peaks at y = 10
    const QuadCurve rising = curve({0, 0}, {5, 5}, {10, 10}, 1);
    const QuadCurve flat = curve({0, 4}, {5, 4}, {10, 4}, 1);
    struct Case {
        const QuadCurve* c;
        SPOINT p;
        int expected;
    };
    const Case cases[] = {
        // Left of the bounds the chord decides: horizontal, so 0, which has
        // the parity of the two real crossings.
        {&arch, {-5, 5}, 0},
        {&arch, {10, 5}, 1},    // between the arms: the right one only
        {&arch, {25, 5}, 0},    // right of the bounds
        {&arch, {-5, 10}, 0},   // level with the top edge of the bounds
        {&arch, {10, 11}, 0},   // above
        {&rising, {-5, 0}, 1},  // level with the lower end: counts
        {&rising, {-5, 10}, 0}, // level with the upper end: does not
        {&rising, {-5, 5}, 1},
        {&rising, {9, 5}, 0},   // right of the line
        // Within a box of diagonal 4 or less the chord counts without
        // looking at x: (6, 5) is one unit right of the line, and counts.
        {&rising, {6, 5}, 1},
        {&flat, {-5, 4}, 0},    // a horizontal line never counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quadCurveCrossings(c.c, &c.p, 0), c.expected) << ::testing::PrintToString(*c.c) << " from ("
                                                                  << c.p.x << ", " << c.p.y << ")";
    }
}

TEST(QuadCurve, CrossingsThroughASharedVertexCountOnce) {
    // A polygon edge pair (0,0)-(10,10)-(0,20) with a ray through the vertex.
    const QuadCurve up = curve({0, 0}, {5, 5}, {10, 10}, 1);
    const QuadCurve on = curve({10, 10}, {5, 15}, {0, 20}, 1);
    const SPOINT p{-5, 10};
    EXPECT_EQ(quadCurveCrossings(&up, &p, 0) + quadCurveCrossings(&on, &p, 0), 1);
}

TEST(QuadCurve, CrossingsStopSplittingAfterTwelveLevels) {
    // From inside the arch's bounds: deep enough splitting finds the one
    // right arm; a curve that may no longer split is taken as its chord.
    const QuadCurve arch = curve({0, 0}, {10, 20}, {20, 0});
    const SPOINT p{10, 5};
    EXPECT_EQ(quadCurveCrossings(&arch, &p, 0), 1);
    // At depth 11 it splits once more; each half is then judged by its
    // chord, (0,0)-(10,10) and (10,10)-(20,0), and both count.
    EXPECT_EQ(quadCurveCrossings(&arch, &p, 11), 2);
    // At depth 12 the whole arch is its horizontal chord.
    EXPECT_EQ(quadCurveCrossings(&arch, &p, 12), 0);
}

TEST(QuadCurve, Refit) {
    const QuadCurve arch = curve({0, 0}, {10, 20}, {20, 0});
    struct Case {
        QuadCurve source;
        SPOINT p;
        SPOINT q;
        SPOINT control;
    };
    const Case cases[] = {
        // Twice as long: the offset from the end anchor doubles.
        {arch, {0, 0}, {40, 0}, {20, 40}},
        // Moved, same length.
        {arch, {100, 50}, {120, 50}, {110, 70}},
        // Onto one point: k = 0, the control is the chosen anchor.
        {arch, {7, 7}, {7, 7}, {7, 7}},
        // Control farther from the start: scaled from the start anchor.
        {curve({0, 0}, {30, 10}, {10, 0}), {0, 0}, {20, 0}, {60, 20}},
        // A closed source (anchors equal) keeps k = 1.
        {curve({5, 5}, {8, 9}, {5, 5}), {0, 0}, {50, 0}, {53, 4}},
    };
    for (const Case& c : cases) {
        QuadCurve out;
        quadCurveRefit(&out, &c.source, &c.p, &c.q);
        EXPECT_TRUE(sameCurve(out, curve(c.p, c.control, c.q))) << ::testing::PrintToString(out);
    }
}

}  // namespace
