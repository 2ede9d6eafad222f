// Rectangles: the empty and huge rectangles, the editing operations,
// intersection and union, overlap and containment, remapping and distance.
#include "player/foundation/geometry/SRECT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>

// Each test walks a table of literal cases, runs an operation on a scratch rectangle and compares
// all four edges, or the returned value, with the expected result. Edges are inclusive, so a
// rectangle with xmin equal to xmax still holds points, and emptiness is instead marked by a
// sentinel coordinate shared through E and kEmpty. The tests keep no common state and may run in
// any order. PrintTo sits outside the unnamed namespace so that gtest finds it by
// argument-dependent lookup and prints edges instead of raw bytes when a comparison fails.
void PrintTo(const SRECT& r, std::ostream* os) {
    *os << "{x " << r.xmin << ".." << r.xmax << ", y " << r.ymin << ".." << r.ymax << "}";
}

namespace {

constexpr int32_t E = kRectEmptyCoordinate;
// Results are compared with this on all four edges, so an operation that marks emptiness in xmin
// but leaves other edges behind fails, even though rectIsEmpty would accept it.
constexpr SRECT kEmpty{E, E, E, E};

// Takes both x edges first, then both y edges. This differs from rectSetFromCorners, which takes x
// and y of one corner, then of the other.
SRECT rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    return {xmin, xmax, ymin, ymax};
}

TEST(Rectangle, EmptyAndHuge) {
    // Starts from four distinct ordinary values, so an edge that rectSetEmpty failed to write
    // would show.
    SRECT r = rect(1, 2, 3, 4);
    rectSetEmpty(&r);
    EXPECT_EQ(r, kEmpty);
    // Pins the sentinel to its number, 2^27 - 1. The other tests go through E and would still pass
    // if the constant changed.
    EXPECT_EQ(E, 134217727);
    EXPECT_TRUE(rectIsEmpty(&r));
    // Emptiness is decided by xmin alone.
    const SRECT odd = rect(E, 5, 0, 5);
    EXPECT_TRUE(rectIsEmpty(&odd));
    const SRECT column = rect(5, 5, 0, 9);
    EXPECT_FALSE(rectIsEmpty(&column));

    // The range is one unit longer on the negative side, -2^22 to 2^22 - 1, and stays well below
    // the sentinel, so a huge rectangle never reads as empty.
    rectSetHuge(&r);
    EXPECT_EQ(r, rect(-4194304, 4194303, -4194304, 4194303));
}

TEST(Rectangle, EditingLeavesTheEmptyRectangleAlone) {
    using Edit = void (*)(SRECT*);
    // Plain arithmetic would move xmin off the sentinel: an offset of 10 gives E + 10, which no
    // longer reads as empty.
    const Edit edits[] = {
        [](SRECT* r) { rectOffset(10, -20, r); },
        [](SRECT* r) { rectScale(r, 3); },
        [](SRECT* r) { rectScale(r, -1); },
        [](SRECT* r) { rectInflate(100, r); },
        [](SRECT* r) { rectInset(1, r); },
        [](SRECT* r) { rectInflate(-5, r); },
    };
    for (Edit edit : edits) {
        SRECT r;
        rectSetEmpty(&r);
        edit(&r);
        EXPECT_EQ(r, kEmpty);
    }
}

TEST(Rectangle, Editing) {
    struct Case {
        const char* name;
        void (*edit)(SRECT*);
        SRECT before;
        SRECT after;
    };
    // One inverted axis empties the whole rectangle. Insetting 0..10 by 6 gives 6..4 in x, so the
    // result is empty although y, 6..94, is still in order; insetting by 5 gives 5..5, which is
    // kept.
    const Case cases[] = {
        {"offset", [](SRECT* r) { rectOffset(5, -7, r); }, rect(0, 10, 0, 10), rect(5, 15, -7, 3)},
        {"scale", [](SRECT* r) { rectScale(r, 20); }, rect(-1, 2, 3, 4), rect(-20, 40, 60, 80)},
        // A negative factor inverts both axes, which normalizes to empty.
        {"scale negative", [](SRECT* r) { rectScale(r, -1); }, rect(1, 2, 1, 2), kEmpty},
        // 32-bit products wrap: 0x40000000 x 4 is 0.
        {"scale wraps", [](SRECT* r) { rectScale(r, 4); }, rect(0, 0x40000000, 0, 1), rect(0, 0, 0, 4)},
        {"inflate", [](SRECT* r) { rectInflate(3, r); }, rect(0, 10, 0, 10), rect(-3, 13, -3, 13)},
        {"inflate negative", [](SRECT* r) { rectInflate(-3, r); }, rect(0, 10, 0, 10), rect(3, 7, 3, 7)},
        {"inset", [](SRECT* r) { rectInset(3, r); }, rect(0, 10, 0, 10), rect(3, 7, 3, 7)},
        {"inset to a point", [](SRECT* r) { rectInset(5, r); }, rect(0, 10, 0, 10), rect(5, 5, 5, 5)},
        {"inset past half", [](SRECT* r) { rectInset(6, r); }, rect(0, 10, 0, 100), kEmpty},
        {"inflate negative past half", [](SRECT* r) { rectInflate(-6, r); }, rect(0, 100, 0, 10), kEmpty},
        {"normalize inverted x", [](SRECT* r) { rectNormalize(r); }, rect(5, 4, 0, 1), kEmpty},
        {"normalize inverted y", [](SRECT* r) { rectNormalize(r); }, rect(0, 1, 5, 4), kEmpty},
        {"normalize sound", [](SRECT* r) { rectNormalize(r); }, rect(4, 4, -1, 1), rect(4, 4, -1, 1)},
    };
    for (const Case& c : cases) {
        SRECT r = c.before;
        c.edit(&r);
        EXPECT_EQ(r, c.after) << c.name;
    }
}

TEST(Rectangle, Construction) {
    SRECT r;
    // The corners arrive unsorted: x is 10 then -3, y is -5 then 7, and each axis is ordered
    // separately.
    rectSetFromCorners(10, -5, -3, 7, &r);
    EXPECT_EQ(r, rect(-3, 10, -5, 7));
    const SPOINT p{4, 9};
    const SPOINT q{-2, 1};
    rectSetPoint(&p, &r);
    EXPECT_EQ(r, rect(4, 4, 9, 9));
    rectSetFromPoints(&p, &q, &r);
    EXPECT_EQ(r, rect(-2, 4, 1, 9));
}

TEST(Rectangle, Intersection) {
    struct Case {
        SRECT a;
        SRECT b;
        SRECT expected;
    };
    const Case cases[] = {
        {rect(0, 10, 0, 10), rect(5, 20, -5, 5), rect(5, 10, 0, 5)},
        // Sharing only an edge leaves a zero-width rectangle, not an empty one.
        {rect(0, 10, 0, 10), rect(10, 20, 0, 10), rect(10, 10, 0, 10)},
        // One unit apart: no overlap.
        {rect(0, 10, 0, 10), rect(11, 20, 0, 10), kEmpty},
        {rect(0, 10, 0, 10), rect(0, 10, 11, 12), kEmpty},
        {kEmpty, rect(0, 10, 0, 10), kEmpty},
        {rect(0, 10, 0, 10), kEmpty, kEmpty},
        {rect(-50, 50, -50, 50), rect(-1, 1, -2, 2), rect(-1, 1, -2, 2)},
    };
    for (const Case& c : cases) {
        SRECT out;
        rectIntersect(&c.a, &c.b, &out);
        EXPECT_EQ(out, c.expected);
        // The output may be either input.
        SRECT a = c.a;
        // Reusing an input as output fails if an edge is written before the old value has been
        // read for the inversion test or another edge.
        rectIntersect(&a, &c.b, &a);
        EXPECT_EQ(a, c.expected);
        SRECT b = c.b;
        rectIntersect(&c.a, &b, &b);
        EXPECT_EQ(b, c.expected);
    }
}

TEST(Rectangle, Union) {
    struct Case {
        SRECT a;
        SRECT b;
        SRECT expected;
    };
    // Taking minima and maxima against the sentinel would turn xmax into E, because E exceeds -7.
    // An empty operand therefore has to be skipped, not merged.
    const SRECT odd = rect(3, -7, 100, 2);  // copied exactly, however strange
    const Case cases[] = {
        {rect(0, 10, 0, 10), rect(5, 20, -5, 5), rect(0, 20, -5, 10)},
        {kEmpty, odd, odd},
        {odd, kEmpty, odd},
        {kEmpty, kEmpty, kEmpty},
        {rect(-3, -3, 4, 4), rect(7, 7, -1, -1), rect(-3, 7, -1, 4)},
    };
    for (const Case& c : cases) {
        SRECT out;
        rectUnion(&c.a, &c.b, &out);
        EXPECT_EQ(out, c.expected);
        SRECT b = c.b;
        rectUnion(&c.a, &b, &b);
        EXPECT_EQ(b, c.expected);
    }
}

TEST(Rectangle, UnionPoint) {
    SRECT r;
    rectSetEmpty(&r);
    const SPOINT points[] = {{5, 5}, {-2, 8}, {3, -4}};
    const SRECT expected[] = {rect(5, 5, 5, 5), rect(-2, 5, 5, 8), rect(-2, 5, -4, 8)};
    for (size_t i = 0; i < std::size(points); ++i) {
        // The rectangle accumulates across iterations, so the expected values depend on the order
        // of the points. The first point replaces the empty rectangle: 5..5 on both axes, with no
        // trace of the sentinel.
        rectUnionPoint(&points[i], &r);
        EXPECT_EQ(r, expected[i]) << i;
    }
}

TEST(Rectangle, OverlapAndContainment) {
    const SRECT base = rect(0, 10, 0, 10);
    struct Case {
        SRECT other;
        bool overlaps;
        bool containsOther;
    };
    const Case cases[] = {
        {rect(10, 20, 10, 20), true, false},   // touching corner counts
        {rect(11, 20, 0, 10), false, false},
        {rect(2, 8, 2, 8), true, true},
        {rect(0, 10, 0, 10), true, true},
        {rect(-1, 5, 2, 3), true, false},
        {rect(0, 10, -1, -1), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rectOverlaps(&base, &c.other), c.overlaps);
        // Overlap must be symmetric, so both orders are tried; containment is directional and is
        // asked only of base.
        EXPECT_EQ(rectOverlaps(&c.other, &base), c.overlaps);
        EXPECT_EQ(rectContainsRect(&base, &c.other), c.containsOther);
    }
    SRECT huge;
    rectSetHuge(&huge);
    // Even the huge rectangle ends at 4194303, below the empty rectangle's xmin.
    EXPECT_FALSE(rectOverlaps(&kEmpty, &huge));

    const SPOINT inside{10, 0};
    const SPOINT outside{11, 5};
    EXPECT_TRUE(rectContainsPoint(&base, &inside));
    EXPECT_FALSE(rectContainsPoint(&base, &outside));
}

TEST(Rectangle, EqualWithin) {
    struct Case {
        SRECT a;
        SRECT b;
        int32_t tolerance;
        bool equal;
    };
    // The tolerance applies to each edge separately: 0..10 against 2..8 is off by 2 at both ends
    // and passes, while 10 against 13 fails. In the last case, INT32_MIN - INT32_MAX would wrap to
    // 1 in 32 bits and slip under the tolerance of 5.
    const Case cases[] = {
        {kEmpty, kEmpty, 0, true},
        {kEmpty, rect(0, 1, 0, 1), 1000000, false},
        {rect(0, 1, 0, 1), kEmpty, 1000000, false},
        {rect(0, 10, 0, 10), rect(2, 8, -2, 12), 2, true},
        {rect(0, 10, 0, 10), rect(2, 8, -2, 13), 2, false},
        {rect(0, 10, 0, 10), rect(0, 10, 0, 10), 0, true},
        // Differences beyond 32 bits are not wrapped into equality.
        {rect(INT32_MIN, 0, 0, 0), rect(INT32_MAX, 0, 0, 0), 5, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rectEqualWithin(&c.a, &c.b, c.tolerance), c.equal);
    }
}

TEST(Rectangle, AnchorPoints) {
    const SRECT r = rect(-3, 10, 4, 9);  // mid x = 7 >> 1 = 3, mid y = 13 >> 1 = 6
    struct Case {
        int code;
        SPOINT expected;
    };
    // Codes 0 to 3 are the corners, starting at (xmin, ymax) and passing through (xmax, ymax); 4
    // to 7 are the edge midpoints, starting on the ymax edge. Code 8 and the out-of-range codes
    // tried give the centre.
    const Case cases[] = {
        {0, {-3, 9}}, {1, {10, 9}}, {2, {10, 4}}, {3, {-3, 4}}, {4, {3, 9}},
        {5, {10, 6}}, {6, {3, 4}},  {7, {-3, 6}}, {8, {3, 6}},  {-1, {3, 6}},
    };
    for (const Case& c : cases) {
        SPOINT p;
        rectGetPoint(&r, c.code, &p);
        EXPECT_EQ(p, c.expected) << "code " << c.code;
    }
    // The arithmetic shift rounds a negative half down.
    const SRECT negative = rect(-3, 0, -5, 0);
    SPOINT centre;
    rectGetPoint(&negative, 99, &centre);
    // -3 >> 1 is -2 and -5 >> 1 is -3, where division would give -1 and -2.
    EXPECT_EQ(centre, (SPOINT{-2, -3}));
}

TEST(Rectangle, Remap) {
    struct Case {
        SRECT source;
        SRECT r;
        SRECT destination;
        SRECT expected;
    };
    // Each edge is the destination edge plus the scaled offset from the matching source edge. In
    // the first case xmax is 200 + (90 - 100) x 200 / 100 = 180. With the zero-width source, xmin
    // is 0 + (6 - 5) x 3 / 1 = 3 and xmax is 3 + (7 - 5) x 3 / 1 = 9.
    const Case cases[] = {
        // Scale 2 on x and y: each edge keeps its offset from its own edge.
        {rect(0, 100, 0, 50), rect(10, 90, 5, 45), rect(0, 200, 0, 100), rect(20, 180, 10, 90)},
        // 200 x -1 / 300 truncates toward zero to 0 (flooring would give -1).
        {rect(0, 300, 0, 300), rect(0, 299, 0, 301), rect(0, 200, 0, 200), rect(0, 200, 0, 200)},
        {rect(0, 300, 0, 300), rect(-2, 300, 0, 300), rect(0, 200, 0, 200), rect(-1, 200, 0, 200)},
        // A source of zero width divides by 1.
        {rect(5, 5, 0, 10), rect(6, 7, 0, 10), rect(0, 3, 0, 10), rect(3, 9, 0, 10)},
        // Moving the reference moves the result.
        {rect(0, 10, 0, 10), rect(2, 8, 2, 8), rect(100, 110, 50, 60), rect(102, 108, 52, 58)},
    };
    for (const Case& c : cases) {
        // The last argument goes in as the destination and comes back as the result, so it needs a
        // fresh copy.
        SRECT out = c.destination;
        rectRemap(&c.source, &c.r, &out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(Rectangle, DistanceAndDiagonal) {
    struct Case {
        SRECT a;
        SRECT b;
        int32_t distance;
    };
    // An axis on which the rectangles touch or overlap adds nothing. Otherwise the gaps combine as
    // a straight-line distance: 13 - 10 = 3 and 14 - 10 = 4 give 5.
    const Case cases[] = {
        {rect(0, 10, 0, 10), rect(13, 20, 14, 30), 5},   // gap (3, 4)
        {rect(13, 20, 14, 30), rect(0, 10, 0, 10), 5},
        {rect(0, 10, 0, 10), rect(10, 20, 10, 20), 0},   // touching
        {rect(0, 10, 0, 10), rect(5, 6, 5, 6), 0},       // overlapping
        {rect(0, 10, 0, 10), rect(0, 10, 17, 20), 7},    // vertical gap only
        {rect(0, 10, 0, 10), rect(-30, -20, 0, 10), 20}, // horizontal gap only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rectDistance(&c.a, &c.b), c.distance);
    }
    const SRECT r = rect(-3, 3, 0, 8);  // 6 x 8
    // The sides 6 and 8 give exactly 10, so the check does not depend on rounding.
    EXPECT_EQ(rectDiagonalLength(&r), 10);
}

}  // namespace
