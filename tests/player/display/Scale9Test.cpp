// 9-slice records, their cell matrices, and the hit and snapping helpers.
#include "DisplayTest.h"

#include "player/display/geometry/HitGeometry.h"
#include "player/display/geometry/Scale9Record.h"
#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "render/software/REdge.h"

namespace {

// Gives nodes bounds and a 9-slice grid, asks getScale9Record for a record and checks where it
// sends chosen points; the free hit, snapping and bounds helpers run on small inputs built by
// hand. The caller supplies the record's storage: a grid that applies returns that same pointer,
// and one that does not returns null, so a test looks at the pointer before it maps anything. A
// parent's record goes in as the third argument and reaches the children that way. SRECT values
// are listed as xmin, xmax, ymin, ymax.
MATRIX floatMatrix(float a, float b, float c, float d, int32_t tx, int32_t ty) {
    MATRIX m{};
    m.form = kMatrixFormFloat;
    m._fp = MatrixFloatCoefficients{a, b, c, d};
    m.tx = tx;
    m.ty = ty;
    return m;
}

class Scale9Test : public DisplayTest {
protected:
    // Edge bounds and full bounds are set alike, so the shape has no stroke reach. The character's
    // id comes from depth, so shapes under one parent need different depths.
    SObject* shape(SObject* parent, const SRECT& bounds, int32_t depth, uint32_t type = SCharacter::kShape) {
        SCharacter* c = character(parent, type, static_cast<uint16_t>(depth + 100));
        c->m_bounds = bounds;
        c->m_edgeBounds = bounds;
        return place(parent, c, depth);
    }
    // Stands for the matrix above the node, which leaves the node's own matrix as the one source
    // of scaling.
    MATRIX identity() {
        MATRIX m;
        matrixSetIdentity(&m, player.get());
        return m;
    }
};

// Cells are numbered row by row, row * 3 + column. A point on a grid line belongs to the outer
// cell on either side, so the middle cell excludes its borders: with x lines at 20 and 80, x = 21
// to 79 is column 1, while 20 is column 0 and 80 is column 2.
TEST_F(Scale9Test, CellsFollowTheGridLines) {
    Scale9Record r;
    r.grid = SRECT{20, 80, 10, 50};
    struct Case {
        SPOINT p;
        int cell;
    };
    const Case cases[] = {
        {{20, 30}, 3},  // on xmin: column 0
        {{80, 30}, 5},  // on xmax: column 2
        {{21, 30}, 4}, {{79, 30}, 4}, {{0, 10}, 0}, {{50, 10}, 1}, {{90, 9}, 2},
        {{50, 50}, 7},  // on ymax: row 2
        {{100, 60}, 8}, {{0, 49}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.cellIndex(c.p), c.cell) << c.p.x << "," << c.p.y;
}

TEST_F(Scale9Test, NarrowScalingSqueezesTheCorners) {
    // A 100-twip-wide shape with 20-twip margins drawn 30 twips wide: the
    // corner columns shrink by k = 30 / 41 instead of overlapping.
    SObject* top = parentIn(9);
    SObject* n = shape(top, SRECT{0, 100, 0, 100}, 1);
    n->setMatrix(floatMatrix(0.3f, 0, 0, 1, 0, 0));
    n->setScale9Grid(SRECT{20, 80, 20, 80});
    Scale9Record record;
    const Scale9Record* used = n->getScale9Record(identity(), &record, nullptr);
    ASSERT_EQ(used, &record);
    // The divisor is the sum of both margins plus one, 20 + 20 + 1. Dividing by 40 would put both
    // grid lines at 15 and leave the middle column no width; with 41 they fall near 14.6 and 15.4
    // before rounding.
    const int32_t k = fixedDiv(30, 41);
    const int32_t x1 = fixedMul(20, k);
    const int32_t x2 = 30 - fixedMul(20, k);
    SPOINT out;
    record.mapPoint(SPOINT{20, 50}, &out);
    EXPECT_EQ(out.x, x1) << "the left grid line";
    record.mapPoint(SPOINT{80, 50}, &out);
    EXPECT_EQ(out.x, x2) << "the right grid line";
    record.mapPoint(SPOINT{100, 100}, &out);
    EXPECT_EQ(out, (SPOINT{30, 100}));
    // Rows have room: the margins keep their size.
    record.mapPoint(SPOINT{0, 20}, &out);
    // The height stays 100 and the margins need 40, so squeezing is decided for each axis by
    // itself.
    EXPECT_EQ(out, (SPOINT{0, 20}));

    // The same points and widths through the shape reader's face.
    ShapeGridMapping& face = record;
    SPOINT viaFace;
    face.mapPoint(SPOINT{80, 50}, &viaFace);
    EXPECT_EQ(viaFace.x, x2);
    EXPECT_EQ(face.mapLineWidth(40), record.scaleLength(40));
}

TEST_F(Scale9Test, WideScalingKeepsTheMargins) {
    SObject* top = parentIn(9);
    SObject* n = shape(top, SRECT{0, 100, 0, 100}, 1);
    n->setMatrix(floatMatrix(3, 0, 0, 2, 1000, 0));
    n->setScale9Grid(SRECT{20, 80, 10, 90});
    Scale9Record record;
    ASSERT_EQ(n->getScale9Record(identity(), &record, nullptr), &record);
    SRECT mapped;
    // The outer edges follow the plain matrix: x runs from 1000 to 1000 + 3 * 100, y from 0 to 2 *
    // 100.
    record.mapRectBounds(SRECT{0, 100, 0, 100}, &mapped);
    EXPECT_EQ(mapped, (SRECT{1000, 1300, 0, 200}));
    SPOINT corners[3];
    // The three corners are top left, top right and bottom left. Margins keep their size, so the
    // right line is 1300 - 20 = 1280 and the bottom one 200 - 10 = 190; plain scaling would give
    // 1240 and 180.
    record.mapCorners(SRECT{20, 80, 10, 90}, corners);
    EXPECT_EQ(corners[0], (SPOINT{1020, 10}));
    EXPECT_EQ(corners[1], (SPOINT{1280, 10}));
    EXPECT_EQ(corners[2], (SPOINT{1020, 190}));
    FloatPoint f;
    record.mapPointFloat(FloatPoint{80, 90}, &f);
    EXPECT_FLOAT_EQ(f.x, 1280);
    EXPECT_FLOAT_EQ(f.y, 190);
}

TEST_F(Scale9Test, GridsThatDoNotApply) {
    SObject* top = parentIn(9);
    struct Case {
        const char* name;
        MATRIX m;
        SRECT grid;
    };
    // A grid needs an unrotated, unmirrored matrix, and must lie strictly inside the content with
    // some width left. Each row breaks one of these conditions and keeps the others, so a failure
    // points to a single check.
    const Case cases[] = {
        {"rotated", floatMatrix(0, 1, -1, 0, 0, 0), SRECT{20, 80, 20, 80}},
        {"mirrored", floatMatrix(-1, 0, 0, 1, 0, 0), SRECT{20, 80, 20, 80}},
        {"touches the left edge", floatMatrix(2, 0, 0, 2, 0, 0), SRECT{0, 80, 20, 80}},
        {"touches the bottom", floatMatrix(2, 0, 0, 2, 0, 0), SRECT{20, 80, 20, 100}},
        {"outside the content", floatMatrix(2, 0, 0, 2, 0, 0), SRECT{-10, 80, 20, 80}},
        {"thinner than a twip", floatMatrix(2, 0, 0, 2, 0, 0), SRECT{20, 20, 20, 80}},
    };
    int depth = 1;
    for (const Case& c : cases) {
        SObject* n = shape(top, SRECT{0, 100, 0, 100}, depth++);
        n->setMatrix(c.m);
        n->setScale9Grid(c.grid);
        Scale9Record record;
        EXPECT_EQ(n->getScale9Record(identity(), &record, nullptr), nullptr) << c.name;
    }
}

TEST_F(Scale9Test, ChildShapesInheritTheCellsAndTextDoesNot) {
    SObject* top = parentIn(9);
    SCharacter* spriteCharacter = character(top, SCharacter::kSprite, 300);
    SObject* owner = place(top, spriteCharacter, 1);
    owner->setMatrix(floatMatrix(3, 0, 0, 1, 0, 0));
    SObject* child = shape(owner, SRECT{0, 100, 0, 100}, 1);
    child->setMatrix(floatMatrix(1, 0, 0, 1, 0, 0));
    SObject* text = shape(owner, SRECT{0, 100, 0, 100}, 2, SCharacter::kEditText);
    // The sprite has no bounds of its own here; its children supply the content box of 0 to 100
    // that the grid must fit, so they are placed first.
    owner->setScale9Grid(SRECT{20, 80, 20, 80});
    Scale9Record ownerRecord;
    const Scale9Record* inherited = owner->getScale9Record(identity(), &ownerRecord, nullptr);
    ASSERT_EQ(inherited, &ownerRecord) << "the owner's content is its children's";

    Scale9Record childRecord;
    const Scale9Record* forChild = child->getScale9Record(identity(), &childRecord, inherited);
    ASSERT_EQ(forChild, &childRecord);
    SPOINT viaChild, viaOwner;
    childRecord.mapPoint(SPOINT{90, 50}, &viaChild);
    ownerRecord.mapPoint(SPOINT{90, 50}, &viaOwner);
    EXPECT_EQ(viaChild, viaOwner) << "an identity child maps like its owner";
    // x = 90 lies in the right margin, 10 from the edge, and stays 10 from the scaled edge at 300.
    // Plain scaling would give 270.
    EXPECT_EQ(viaOwner.x, 300 - 10);

    Scale9Record textRecord;
    EXPECT_EQ(text->getScale9Record(identity(), &textRecord, inherited), nullptr);
}

TEST_F(Scale9Test, StrokesOfAGridNodeCountAsUnscaled) {
    SObject* top = parentIn(9);
    SObject* n = shape(top, SRECT{0, 100, 0, 100}, 1);
    SRECT plain, gridded;
    const MATRIX m = floatMatrix(4, 0, 0, 4, 0, 0);
    const SRECT edges{10, 90, 10, 90};
    const SRECT strokes{0, 100, 0, 100};
    // The strokes reach 10 beyond the edges on each side. At scale 4 the edges span 320; a scaled
    // reach adds 80 in all and an unscaled one 20, hence the order checked below.
    n->strokeAwareBounds(edges, strokes, m, &plain, 1);
    n->setScale9Grid(SRECT{20, 80, 20, 80});
    n->strokeAwareBounds(edges, strokes, m, &gridded, 1);
    // Scaled strokes grow by the scaled reach, a grid's by its own reach.
    EXPECT_GT(plain.xmax - plain.xmin, gridded.xmax - gridded.xmin);
}

TEST(HitGeometryTest, GrowingAndClamping) {
    SRECT out;
    growRectToHalfSize(SRECT{0, 100, 0, 100}, 20, 30, &out);
    EXPECT_EQ(out, (SRECT{0, 100, 0, 100})) << "already large enough";
    // The sizes are half extents about the centre (50, 50): 20 each way in x gives 30 to 70, 30
    // each way in y gives 20 to 80.
    growRectToHalfSize(SRECT{40, 60, 45, 55}, 20, 30, &out);
    EXPECT_EQ(out, (SRECT{30, 70, 20, 80}));
    SPOINT p;
    clampPointToRect(SRECT{0, 10, 0, 10}, SPOINT{-5, 20}, &p);
    EXPECT_EQ(p, (SPOINT{0, 10}));
    EXPECT_TRUE(pointInGrownRect(floatMatrix(2, 0, 0, 2, 0, 0), 10, SPOINT{-5, 5}, SRECT{0, 4, 0, 4}));
    // Growing by 1 moves the left side to -1, which still leaves x = -5 outside.
    EXPECT_FALSE(pointInGrownRect(floatMatrix(1, 0, 0, 1, 0, 0), 1, SPOINT{-5, 5}, SRECT{0, 4, 0, 4}));
}

// Value initialisation leaves next null, so an edge ends its list until a test links another to
// it.
REdge line(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    REdge e{};
    e.x0 = x0;
    e.y0 = y0;
    e.x1 = x1;
    e.y1 = y1;
    e.straight = 1;
    return e;
}

TEST(HitGeometryTest, NearestEndpointSkipsThePointItself) {
    REdge a = line(0, 0, 10, 0);
    REdge b = line(10, 0, 30, 40);
    a.next = &b;
    SPOINT out;
    // The query point is an end of both edges, at distance zero, and is passed over. Of the other
    // ends, (0, 0) is 10 away and (30, 40) about 45.
    ASSERT_TRUE(nearestEdgeEndpoint(&a, SPOINT{10, 0}, &out));
    EXPECT_EQ(out, (SPOINT{0, 0}));
    REdge lone = line(5, 5, 5, 5);
    // Both ends equal the query point, so no candidate remains and the result is false.
    EXPECT_FALSE(nearestEdgeEndpoint(&lone, SPOINT{5, 5}, &out));
}

TEST(HitGeometryTest, SnappingShrinksLongSidesToTheGrid) {
    constexpr int32_t g = 4;
    REdge left = line(3, 5, 3, 70);
    REdge right = line(61, 5, 61, 70);
    left.next = &right;
    // Sides move inward to multiples of 4: left 3 to 4, right 61 to 60, top 5 to 8, bottom 70 to
    // 68.
    snapRectEdgePair(&left, g);
    EXPECT_EQ(left.x0, 4);
    EXPECT_EQ(right.x0, 60);
    EXPECT_EQ(left.y0, 8);
    EXPECT_EQ(left.y1, 68);

    REdge narrowLeft = line(3, 5, 3, 70);
    REdge narrowRight = line(17, 5, 17, 70);
    narrowLeft.next = &narrowRight;
    // The width is 17 - 3 = 14, below 4 * 4 = 16.
    snapRectEdgePair(&narrowLeft, g);
    EXPECT_EQ(narrowLeft.x0, 3) << "narrower than 4g: unchanged horizontally";
    EXPECT_EQ(narrowRight.x0, 17);
}

TEST(HitGeometryTest, NearestHitTakesTheCloserProbe) {
    NearestHit hit(SPOINT{0, 0}, 40, 20, SRECT{-40, 40, -40, 40});
    EXPECT_EQ(hit.bestDistance, 40u);
    DistanceProbe probe;
    probe.distance = 40;
    probe.consider(SPOINT{30, 0});
    // At 50 this point is farther than the 30 already found, so the probe keeps the first.
    probe.consider(SPOINT{50, 0});
    EXPECT_EQ(probe.nearestX, 30);
    auto* node = reinterpret_cast<SObject*>(0x100);
    hit.offer(node, probe);
    EXPECT_EQ(hit.bestNode, node);
    EXPECT_EQ(hit.bestX, 30);
    DistanceProbe outside;
    outside.distance = 5;
    outside.nearestX = 100;
    // A distance of 5 would beat the stored 30, but x = 100 lies beyond the rectangle's 40.
    // Offering a null node makes a wrong acceptance show up in bestNode.
    hit.offer(nullptr, outside);
    EXPECT_EQ(hit.bestNode, node) << "outside the tolerance rectangle";

    NearestHit other = hit;
    auto* parentNode = reinterpret_cast<SObject*>(0x200);
    NearestHit merged(SPOINT{0, 0}, 40, 40, SRECT{-40, 40, -40, 40});
    // Merging takes over the other hit's distance but credits the node passed in, here the parent.
    merged.merge(parentNode, other);
    EXPECT_EQ(merged.bestNode, parentNode);
    EXPECT_EQ(merged.bestDistance, other.bestDistance);
    merged.clear();
    EXPECT_EQ(merged.bestNode, nullptr);
}

TEST_F(Scale9Test, EdgeBoundsOfASubtree) {
    SObject* top = parentIn(9);
    SObject* a = shape(top, SRECT{0, 10, 0, 10}, 1);
    SObject* b = shape(a, SRECT{0, 10, 0, 10}, 1);
    REdge e1 = line(0, 0, 10, 10);
    REdge e2{};
    e2.x0 = 20;
    e2.y0 = 0;
    e2.cx = 40;
    e2.cy = 50;
    e2.x1 = 30;
    e2.y1 = 10;
    a->edgeCache = &e1;
    b->edgeCache = &e2;
    SRECT out;
    // The union accumulates into out, so it has to start from the empty rectangle.
    rectSetEmpty(&out);
    a->unionSubtreeEdgeBounds(&out);
    EXPECT_EQ(out.xmin, 0);
    EXPECT_GE(out.xmax, 30);
    EXPECT_EQ(out.ymin, 0);
    EXPECT_GT(out.ymax, 10) << "a curve's control point counts";
    // The edges are locals of this test; the nodes must let go of them before they go out of
    // scope.
    a->edgeCache = nullptr;
    b->edgeCache = nullptr;
}

}  // namespace
