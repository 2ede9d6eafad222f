// Geometry with the platform's rules: transforms built in its order, the
// bounding box of a turned rectangle, intersections where touching edges do
// not count, and 3D scale transforms of layers.
#include "host/cg/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace host {
namespace {

constexpr float kTolerance = 1e-4f;

void expectRectNear(const Rect& expected, const Rect& actual, const char* label) {
    EXPECT_NEAR(expected.origin.x, actual.origin.x, kTolerance) << label;
    EXPECT_NEAR(expected.origin.y, actual.origin.y, kTolerance) << label;
    EXPECT_NEAR(expected.size.width, actual.size.width, kTolerance) << label;
    EXPECT_NEAR(expected.size.height, actual.size.height, kTolerance) << label;
}

float degrees(double value) { return static_cast<float>(radiansForDegrees(value)); }

TEST(HostGeometry, RectApplyAffineTransformGivesTheBoundingBoxOfTheTurnedCorners) {
    struct Case {
        const char* label;
        Rect rect;
        AffineTransform transform;
        Rect expected;
    };
    const Case cases[] = {
        {"identity", Rect(10, 20, 30, 40), kAffineTransformIdentity, Rect(10, 20, 30, 40)},
        {"translate", Rect(10, 20, 30, 40), affineTransformMakeTranslation(5, -7), Rect(15, 13, 30, 40)},
        {"scale", Rect(10, 20, 30, 40), affineTransformMakeScale(2, 0.5f), Rect(20, 10, 60, 20)},
        {"mirror", Rect(10, 20, 30, 40), affineTransformMakeScale(-1, 1), Rect(-40, 20, 30, 40)},
        // A status bar strip turned a quarter: it stands on its side.
        {"quarter turn", Rect(0, 0, 320, 20), affineTransformMakeRotation(degrees(90)), Rect(-20, 0, 20, 320)},
        {"eighth turn", Rect(-1, -1, 2, 2), affineTransformMakeRotation(degrees(45)),
         Rect(-std::sqrt(2.0f), -std::sqrt(2.0f), 2 * std::sqrt(2.0f), 2 * std::sqrt(2.0f))},
        {"negative size", Rect(40, 60, -30, -40), kAffineTransformIdentity, Rect(10, 20, 30, 40)},
    };
    for (const Case& c : cases) {
        expectRectNear(c.expected, rectApplyAffineTransform(c.rect, c.transform), c.label);
    }
    EXPECT_TRUE(rectIsNull(rectApplyAffineTransform(rectNull(), affineTransformMakeScale(2, 2))));
}

TEST(HostGeometry, BuildingStepsComeBeforeTheTransformTheyAreAddedTo) {
    // translate(t, 10, 0) moves first, then applies t: with t a half turn the
    // point (1, 0) goes to (11, 0) and then to (-11, 0).
    const AffineTransform halfTurn = affineTransformMakeRotation(degrees(180));
    const Point moved = pointApplyAffineTransform({1, 0}, affineTransformTranslate(halfTurn, 10, 0));
    EXPECT_NEAR(-11, moved.x, kTolerance);
    EXPECT_NEAR(0, moved.y, kTolerance);
    // concat(t1, t2) applies t1 first.
    const AffineTransform both =
        affineTransformConcat(affineTransformMakeScale(2, 2), affineTransformMakeTranslation(5, 0));
    const Point p = pointApplyAffineTransform({1, 1}, both);
    EXPECT_EQ(7, p.x);
    EXPECT_EQ(2, p.y);
    // A positive angle turns x toward y: on a y-down screen, clockwise.
    const Point turned = pointApplyAffineTransform({1, 0}, affineTransformMakeRotation(degrees(90)));
    EXPECT_NEAR(0, turned.x, kTolerance);
    EXPECT_NEAR(1, turned.y, kTolerance);
}

TEST(HostGeometry, InvertUndoesAndSingularTransformsComeBackUnchanged) {
    const AffineTransform t = affineTransformTranslate(
        affineTransformRotate(affineTransformMakeScale(2, 3), degrees(30)), 7, -4);
    const Point p{13, -29};
    const Point back = pointApplyAffineTransform(pointApplyAffineTransform(p, t), affineTransformInvert(t));
    EXPECT_NEAR(p.x, back.x, 1e-3f);
    EXPECT_NEAR(p.y, back.y, 1e-3f);
    const AffineTransform flat = affineTransformMakeScale(0, 5);
    EXPECT_TRUE(affineTransformEqualToTransform(flat, affineTransformInvert(flat)));
    EXPECT_FALSE(affineTransformEqualToTransform(flat, kAffineTransformIdentity));
    const AffineTransform round = affineTransformConcat(t, affineTransformInvert(t));
    for (const auto& [value, expected] : {std::pair{round.a, 1.0f}, {round.b, 0.0f}, {round.c, 0.0f},
                                          {round.d, 1.0f}, {round.tx, 0.0f}, {round.ty, 0.0f}}) {
        EXPECT_NEAR(expected, value, 1e-4f);
    }
}

// The interface turns by quarters, and the front end maps a frame's whole
// pixels through the turned views and back: the turns are exact, or a pixel
// comes back a rounding error below itself and truncates to its neighbour.
TEST(HostGeometry, QuarterTurnsAreExactAndBringWholePixelsBack) {
    for (const double turn : {-270.0, -180.0, -90.0, 0.0, 90.0, 180.0, 270.0, 360.0, 450.0}) {
        const AffineTransform t = affineTransformMakeRotation(degrees(turn));
        const int quarter = ((static_cast<int>(turn) / 90) % 4 + 4) % 4;
        const float cosines[4] = {1, 0, -1, 0};
        const float sines[4] = {0, 1, 0, -1};
        EXPECT_EQ(cosines[quarter], t.a) << turn;
        EXPECT_EQ(sines[quarter], t.b) << turn;
        EXPECT_EQ(-sines[quarter], t.c) << turn;
        EXPECT_EQ(cosines[quarter], t.d) << turn;
        const AffineTransform placed = affineTransformTranslate(t, 160, 240);
        for (const Point p : {Point{400, 262}, Point{382, 61}, Point{63, 271}, Point{479, 319}}) {
            const Point back = pointApplyAffineTransform(pointApplyAffineTransform(p, placed),
                                                         affineTransformInvert(placed));
            EXPECT_EQ(p.x, back.x) << turn;
            EXPECT_EQ(p.y, back.y) << turn;
        }
    }
    // Other angles keep their sine and cosine.
    const AffineTransform small = affineTransformMakeRotation(1e-3f);
    EXPECT_FLOAT_EQ(std::sin(1e-3f), small.b);
    EXPECT_FLOAT_EQ(std::cos(1e-3f), small.a);
}

TEST(HostGeometry, RectIntersectsRectNeedsCommonArea) {
    struct Case {
        const char* label;
        Rect a;
        Rect b;
        bool intersects;
    };
    const Case cases[] = {
        {"overlap", Rect(0, 0, 10, 10), Rect(5, 5, 10, 10), true},
        {"contained", Rect(0, 0, 10, 10), Rect(2, 2, 1, 1), true},
        {"touching edge", Rect(0, 0, 10, 10), Rect(10, 0, 10, 10), false},
        {"touching corner", Rect(0, 0, 10, 10), Rect(10, 10, 5, 5), false},
        {"apart", Rect(0, 0, 320, 480), Rect(1000, 520, 100, 100), false},
        {"negative sizes", Rect(10, 10, -10, -10), Rect(5, 5, 1, 1), true},
        {"null", rectNull(), Rect(0, 0, 10, 10), false},
        {"no width", Rect(5, 0, 0, 10), Rect(0, 0, 10, 10), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.intersects, rectIntersectsRect(c.a, c.b)) << c.label;
        EXPECT_EQ(c.intersects, rectIntersectsRect(c.b, c.a)) << c.label;
    }
    expectRectNear(Rect(5, 5, 5, 5), rectIntersection(Rect(0, 0, 10, 10), Rect(5, 5, 10, 10)), "intersection");
    expectRectNear(Rect(0, 0, 15, 15), rectUnion(Rect(0, 0, 10, 10), Rect(5, 5, 10, 10)), "union");
    expectRectNear(Rect(1, 2, 3, 4), rectUnion(rectNull(), Rect(1, 2, 3, 4)), "union with null");
}

TEST(HostGeometry, ContainsPointIsHalfOpen) {
    const Rect r(0, 0, 10, 10);
    EXPECT_TRUE(rectContainsPoint(r, {0, 0}));
    EXPECT_TRUE(rectContainsPoint(r, {9.99f, 9.99f}));
    EXPECT_FALSE(rectContainsPoint(r, {10, 5}));
    EXPECT_FALSE(rectContainsPoint(r, {5, 10}));
    EXPECT_FALSE(rectContainsPoint(rectNull(), {0, 0}));
}

TEST(HostGeometry, LayerScaleTransformsAndTheirAffinePart) {
    // A stage of 480 × 320 in bounds of 960 × 640 is scaled by (2, 2, 1).
    const Transform3D scale = transform3DScale(kTransform3DIdentity, 960.0f / 480.0f, 640.0f / 320.0f, 1);
    EXPECT_EQ(2, scale.m11);
    EXPECT_EQ(2, scale.m22);
    EXPECT_EQ(1, scale.m33);
    EXPECT_TRUE(transform3DIsAffine(scale));
    EXPECT_FALSE(transform3DIsIdentity(scale));
    const AffineTransform plane = transform3DGetAffineTransform(scale);
    EXPECT_TRUE(affineTransformEqualToTransform(plane, affineTransformMakeScale(2, 2)));
    // The step comes first: scale, then translate.
    const Transform3D both = transform3DTranslate(transform3DMakeScale(2, 2, 1), 5, 0, 0);
    EXPECT_EQ(10, both.m41);
    const Transform3D back = transform3DMakeAffineTransform(affineTransformMakeTranslation(3, 4));
    EXPECT_EQ(3, back.m41);
    EXPECT_EQ(4, back.m42);
    // A turn about z is the plane's turn; about x it is not affine.
    const Transform3D aboutZ = transform3DMakeRotation(degrees(90), 0, 0, 1);
    EXPECT_NEAR(1, aboutZ.m12, kTolerance);
    EXPECT_NEAR(-1, aboutZ.m21, kTolerance);
    EXPECT_FALSE(transform3DIsAffine(transform3DMakeRotation(degrees(30), 1, 0, 0)));
    EXPECT_TRUE(transform3DIsIdentity(transform3DMakeRotation(1, 0, 0, 0)));
}

}  // namespace
}  // namespace host
