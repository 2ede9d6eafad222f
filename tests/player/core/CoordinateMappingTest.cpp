// Coordinate mapping and node properties: the classic properties read by
// index (position, folded rotation, alpha, visibility, the fixed answers),
// the matrix mode that converts a node's matrix to the content's form,
// points mapped between a nested node and the stage and back, a singular
// chain, stage bounds, and the hover of styled text fields.
#include "tests/player/core/PointerTest.h"

#include "player/foundation/geometry/ColorTransform.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cmath>

namespace pointer_test {

// Adds to the pointer tests a plain node whose properties can be set one at a time, without a
// movie having to place it.
class CoordinateMappingTest : public PointerTest {
protected:
    // Gives a visible node without parent or drawing, with an identity matrix. The scale
    // percentages are set as well because they are stored apart from the matrix, and a property
    // read may answer from either.
    SObject* bareNode()
    {
        auto* n = keep(new (gc) SObject());
        matrixSet(&n->matrix, 1, 0, 0, 1, 0, 0);
        n->xScalePercent = n->yScalePercent = 100;
        n->flags |= SObject::Visible;
        return n;
    }
};

TEST_F(CoordinateMappingTest, ClassicPropertiesReadByIndex)
{
    SObject* n = bareNode();
    // Positions are stored in twips and read in pixels: 200 / 20 is 10 and -40 / 20 is -2.
    n->matrix.tx = 200;
    n->matrix.ty = -40;
    EXPECT_EQ(player->getNodeProperty(n, 0), 10);
    EXPECT_EQ(player->getNodeProperty(n, 1), -2);
    EXPECT_EQ(player->getNodeProperty(nullptr, 0), 0);

    // Angles are folded by full turns into -180 to 180: 270 - 360 is -90, 540 - 360 is 180 and
    // -190 + 360 is 170. Both ends of the range stay as they are, so -180 is not turned into 180.
    const struct {
        double stored;
        double reads;
    } rotations[] = {{270, -90}, {540, 180}, {-190, 170}, {45, 45}, {-180, -180}, {181, -179}};
    for (const auto& r : rotations) {
        n->rotationDegrees = r.stored;
        EXPECT_EQ(player->getNodeProperty(n, 10), r.reads) << r.stored;
    }

    // The multiplier is a fixed-point number with 256 as one, so -128 reads as -128 * 100 / 256 =
    // -50. A negative alpha is passed through and not cut to 0.
    for (const auto& [multiplier, percent] : {std::pair{256, 100.0}, {-128, -50.0}, {128, 50.0}}) {
        ColorTransform cx = kIdentityColorTransform;
        cx.aMul = static_cast<int16_t>(multiplier);
        n->setColorTransform(cx);
        EXPECT_EQ(player->getNodeProperty(n, 6), percent) << multiplier;
    }

    EXPECT_EQ(player->getNodeProperty(n, 7), 1);
    n->flags &= ~SObject::Visible;
    EXPECT_EQ(player->getNodeProperty(n, 7), 0) << "hidden";
    // These answers do not depend on the node. The list includes 99 to show that an index past the
    // known properties reads as 1 too and does not fail.
    for (int index : {4, 5, 11, 12, 13, 14, 15, 16, 17, 18, 19, 26, 99})
        EXPECT_EQ(player->getNodeProperty(n, index), 1) << index;
    for (int index : {22, 23, 24, 25})
        EXPECT_EQ(player->getNodeProperty(n, index), 0) << index;
}

TEST_F(CoordinateMappingTest, MatrixModeConvertsTheMatrixToTheContentsForm)
{
    // The rows put the change of form between versions 7 and 8: up to 7 the content uses fixed
    // point, from 8 on floating point. The rows for 8, 10 and 6 start in the form the content uses
    // or in the other one, so both a conversion and a matrix left alone are covered.
    const struct {
        uint8_t version;
        bool fixedIn;
        bool floatAfter;
    } cases[] = {{8, true, true}, {10, true, true}, {7, false, false}, {6, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.version));
        // Each row needs a fresh player for its own movie version. The framework has already run
        // SetUp once and runs TearDown once more at the end, so this order keeps the calls paired.
        // The node has to be made after them.
        TearDown();
        SetUp();
        playMovie(c.version);
        SObject* n = bareNode();
        // A scale of 2 on x and 3 on y, turned by 90 degrees.
        if (c.fixedIn) {
            // In 16.16 fixed point 65536 is one. The x axis maps to (0, 2), of length 2 and at 90
            // degrees, and the y axis to (-3, 0), of length 3, which gives the 200, 300 and 90
            // expected below.
            n->matrix._fixed = {0, 2 * 65536, -3 * 65536, 0};
            n->matrix.form = kMatrixFormFixed;
        } else {
            n->matrix._fp = {0.0f, 2.0f, -3.0f, 0.0f};
            n->matrix.form = kMatrixFormFloat;
        }
        // Disagrees with the matrix on purpose: 55 can only come from the cached field and 200
        // only from the matrix.
        n->xScalePercent = 55;
        EXPECT_EQ(player->getNodeProperty(n, 2), 55) << "cached without the mode";
        EXPECT_EQ(matrixIsFloat(&n->matrix), !c.fixedIn) << "untouched without the mode";
        EXPECT_NEAR(player->getNodeProperty(n, 2, true), 200, 0.01);
        // Reading a property in matrix mode writes to the node, and the reads that follow start
        // from the converted matrix.
        EXPECT_EQ(matrixIsFloat(&n->matrix), c.floatAfter) << "converted and left so";
        EXPECT_NEAR(player->getNodeProperty(n, 3, true), 300, 0.01);
        EXPECT_NEAR(player->getNodeProperty(n, 10, true), 90, 0.01);
    }
}

TEST_F(CoordinateMappingTest, PointsMapThroughTheChainAndTheDeviceMatrix)
{
    playMovie();
    // A fatal assertion inside playMovie returns only from that helper, so the test has to ask
    // whether it failed before it uses the nodes.
    ASSERT_FALSE(HasFatalFailure());
    SObject* d = node("d");  // at (10, 0) in p, which is at (40, 0)
    // Local points are in twips in each row; the flag changes only the global side, to pixels. For
    // the last row (1000 + 200) / 20 is 60 and 100 / 20 is 5.
    const struct {
        SPOINT local;
        bool stage;
        SPOINT global;
    } cases[] = {
        {{0, 0}, false, {50 * 20, 0}},
        {{20, 40}, false, {50 * 20 + 20, 40}},
        {{0, 0}, true, {50, 0}},
        {{200, 100}, true, {60, 5}},
    };
    for (const auto& c : cases) {
        SPOINT p = c.local;
        player->localToGlobalPoint(d, &p, c.stage);
        EXPECT_EQ(p.x, c.global.x) << c.local.x << "," << c.local.y << " stage " << c.stage;
        EXPECT_EQ(p.y, c.global.y);
        // Takes the result of the first call as its input, so the pair must give back the starting
        // point exactly.
        player->globalToLocalPoint(d, &p, c.stage);
        EXPECT_EQ(p.x, c.local.x) << "and back";
        EXPECT_EQ(p.y, c.local.y);
    }
    // The pointer position read in the node (indices 20 and 21).
    player->m_mousePos = SPOINT{53, 7};
    // The pointer is kept in stage pixels, and d starts at x = 50, so 53 reads as 3 in the node.
    EXPECT_EQ(player->getNodeProperty(d, 20), 3);
    EXPECT_EQ(player->getNodeProperty(d, 21), 7);

    // A singular matrix on the chain: mapping in leaves the point alone.
    MATRIX singular = node("p")->matrix;
    // Zeroes the values of both forms, so the matrix is singular whichever of them the form field
    // selects. The translation stays as it was.
    singular._fp = {0, 0, 0, 0};
    singular._fixed = {0, 0, 0, 0};
    node("p")->matrix = singular;
    SPOINT p{123, 456};
    player->globalToLocalPoint(d, &p, true);
    EXPECT_EQ(p.x, 123);
    EXPECT_EQ(p.y, 456);
}

TEST_F(CoordinateMappingTest, StageBoundsOfANestedNode)
{
    playMovie();
    ASSERT_FALSE(HasFatalFailure());
    for (const bool pixels : {false, true}) {
        // Starts from values that match no edge of the node, so an edge that is not written, or is
        // merged with the old rectangle, shows up.
        SRECT bounds{1, 2, 3, 4};
        player->calcStageBounds(node("d"), &bounds, pixels);
        EXPECT_EQ(bounds.xmin, 50 * 20) << pixels;
        EXPECT_EQ(bounds.xmax, 60 * 20) << pixels;
        EXPECT_EQ(bounds.ymin, 0) << pixels;
        EXPECT_EQ(bounds.ymax, 10 * 20) << pixels;
    }
    // A node without drawing leaves the rectangle alone.
    SRECT untouched{1, 2, 3, 4};
    player->calcStageBounds(bareNode(), &untouched, false);
    EXPECT_EQ(untouched.xmin, 1);
    EXPECT_EQ(untouched.ymax, 4);
}

TEST_F(CoordinateMappingTest, StyledTextHoverReachesVisibleStyledFieldsChildrenFirst)
{
    SObject* top = bareNode();
    int tags[4] = {};
    RichEdit* engines[4];
    SObject* fields[4];
    // top -> f0 (styled) -> f1 (styled, hidden); top -> f2 (plain); top -> f3 (styled)
    for (int i = 0; i < 4; ++i) {
        // The addresses of four ints serve as distinct engine pointers. They are identities to
        // compare and must not be dereferenced, as there is no RichEdit behind them.
        engines[i] = reinterpret_cast<RichEdit*>(&tags[i]);
        fields[i] = bareNode();
        fields[i]->setEditText(engines[i]);
        (i == 1 ? fields[0] : top)->addChild(fields[i]);
    }
    fields[1]->flags &= ~SObject::Visible;
    // The hidden field is marked as styled as well, so only its missing Visible flag can keep it
    // out of the hovers.
    for (int i : {0, 1, 3})
        pointerPlayer->styled.insert(engines[i]);
    player->updateStyledTextHover(top, SPOINT{5, 6});
    ASSERT_EQ(pointerPlayer->hovers.size(), 2u);
    EXPECT_EQ(pointerPlayer->hovers[0].first, engines[0]);
    EXPECT_EQ(pointerPlayer->hovers[1].first, engines[3]);
    for (SObject* f : fields)
        f->setEditText(nullptr);
}

TEST_F(CoordinateMappingTest, AHundredThousandLevelChainIsWalkedWithoutRecursion)
{
    // Deep trees come from content: the walks keep no machine stack per
    // level.
    SObject* top = bareNode();
    SObject* leaf = top;
    std::vector<SObject*> chain;
    for (int i = 0; i < 100000; ++i) {
        auto* n = new (gc) SObject();
        // Each level moves x by one twip, so the leaf's origin maps to x = 100000 only if no level
        // is skipped or counted twice.
        matrixSet(&n->matrix, 1, 0, 0, 1, 1, 0);
        n->flags |= SObject::Visible;
        leaf->addChild(n);
        leaf = n;
    }
    // Processor time of this thread, so a busy machine does not fail the test. Building the chain
    // is left out of the measurement.
    const double start = testsupport::threadCpuSeconds();
    player->updateStyledTextHover(top, SPOINT{0, 0});
    SPOINT p{0, 0};
    player->localToGlobalPoint(leaf, &p, false);
    EXPECT_EQ(p.x, 100000) << "every level's translation";
    // A generous bound, widened for sanitizer builds. It is meant to catch a walk that goes back
    // to the top for each level, about five billion steps here, and not small losses of speed.
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace pointer_test
