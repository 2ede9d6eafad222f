// The Transform natives over a recording node: the units at the boundary
// (pixels and twips, Numbers and 8.8 fixed point), the saturating and
// low-16-bit conversions, the 3D hand-over and the errors.
#include "tests/api/geom/GeomFixture.h"
#include "tests/support/geom/RecordingTransformNode.h"

#include "api/geom/PerspectiveProjectionObject.h"
#include "api/geom/TransformObject.h"
#include "render/software/Viewport3D.h"

#include <cmath>
#include <limits>
#include <map>

namespace tolvane {
namespace transform_natives_test {

using geom_test::GeomFixture;

// Runs the Transform natives against recording nodes in place of a display list. The fixture
// installs nodeOf and contentVersion as the natives' way to a node and to the content version;
// both answer from the globals g_nodes and g_version, so a test picks a node or a version by
// changing these. A test gets a Transform from transformOf, calls its getters and setters, then
// checks what script reads back against what the node recorded. The nodes are locals of the test
// bodies and the map only points at them, so TearDown removes the callbacks and empties the map
// for the next test.
constexpr int32_t kTransformClassId = 130;

// The node of each display object, and the content version, as the display
// natives will answer them.
std::map<ScriptObject*, RecordingTransformNode*> g_nodes;
// Shared by the tests: NullArgumentsAndOldContent changes it per row, and SetUp puts it back to 10
// so that no test inherits another's version.
int32_t g_version = 10;

// An object that was never registered answers a null node. The lookup uses find because operator[]
// would add an entry for it.
TransformNode* nodeOf(ScriptObject* object)
{
    const auto found = g_nodes.find(object);
    return found == g_nodes.end() ? nullptr : found->second;
}

int32_t contentVersion(Toplevel*)
{
    return g_version;
}

class TransformNatives : public GeomFixture {
protected:
    void SetUp() override
    {
        GeomFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the lines below would run on a fixture that is half set up.
        if (HasFatalFailure())
            return;
        TransformObject::setNodeAccess({nodeOf, contentVersion});
        g_version = 10;
        // PerspectiveProjection is a name of version 10 content.
        core->setConfiguredApiVersion(PlayerAvmCore::kLastApiVersion);
    }
    void TearDown() override
    {
        // The callbacks go first, while the map they read still exists; the nodes it points to
        // ended with the test body.
        TransformObject::setNodeAccess({});
        g_nodes.clear();
        GeomFixture::TearDown();
    }

    // A stand-in display object whose node is node.
    ScriptObject* standIn(RecordingTransformNode& node)
    {
        ScriptObject* displayObject = toplevel->objectClass->newScriptObjectInstance();
        // Stores a bare address: the node has to outlive each use of the display object in the
        // test. Several display objects may share one node.
        g_nodes[displayObject] = &node;
        return displayObject;
    }
    // A Transform viewing a stand-in display object whose node is node.
    TransformObject* transformOf(RecordingTransformNode& node)
    {
        ScriptObject* displayObject = standIn(node);
        auto* cls = toplevel->resolveClassById(kTransformClassId);
        auto* transform = static_cast<TransformObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
        // createInstance takes no display object, so the binding to one happens here, in the same
        // ctor call that NullArgumentsAndOldContent makes with null.
        transform->ctor(displayObject);
        return transform;
    }
    MatrixObject* matrixOf(double a, double b, double c, double d, double tx, double ty)
    {
        // The signature has one n for each Number that follows, so a change to the argument list
        // has to change the string too.
        return static_cast<MatrixObject*>(toplevel->constructWithSignature(
            toplevel->resolveClassById(geom_test::kMatrixClassId), "nnnnnn", a, b, c, d, tx, ty));
    }
    ColorTransformObject* colorOf(const std::vector<double>& v)
    {
        // Expects at least eight values, unchecked: the red, green, blue and alpha multipliers,
        // then the four offsets in the same order.
        return static_cast<ColorTransformObject*>(
            toplevel->constructWithSignature(toplevel->resolveClassById(geom_test::kColorTransformClassId),
                                             "nnnnnnnn", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]));
    }
    // The order matters to callers that index the result: 0 is a and 4 is tx.
    static std::vector<double> values(const MatrixObject* m)
    {
        return {m->slots.a, m->slots.b, m->slots.c, m->slots.d, m->slots.tx, m->slots.ty};
    }
};

TEST_F(TransformNatives, MatrixTranslationsGoToTwipsAndBack)
{
    // txTwips is what the node holds, aRead and txRead what script gets back. At 20 twips a pixel,
    // 10.06 becomes 201.2, is cut to 201 and reads back as 201 / 20 = 10.05. The largest int32_t
    // reads back as 2147483647 / 20 = 107374182.35.
    const struct {
        const char* what;
        double a, tx;
        int32_t txTwips;
        double aRead, txRead;
    } cases[] = {
        {"tx 10.06 truncates to 201 twips", 1, 10.06, 201, 1, 10.05},
        {"tx -10.06 truncates toward zero", 1, -10.06, -201, 1, -10.05},
        {"tx 1e12 saturates", 1, 1e12, 2147483647, 1, 107374182.35},
        {"tx -1e12 saturates", 1, -1e12, -2147483647 - 1, 1, -107374182.4},
        {"tx NaN is 0", 1, std::numeric_limits<double>::quiet_NaN(), 0, 1, 0},
        {"a 0.1 in the float form", 0.1, 0, 0, 0.10000000149011612, 0},
    };
    for (const auto& c : cases) {
        // A new node per row, so that the mark counted below comes from this row's one setter
        // call.
        RecordingTransformNode node;
        TransformObject* transform = transformOf(node);
        EXPECT_EQ(values(transform->get_matrix()), (std::vector<double>{1, 0, 0, 1, 0, 0})) << c.what;
        transform->set_matrix(matrixOf(c.a, 0, 0, 1, c.tx, 0));
        EXPECT_EQ(node.matrix().tx, c.txTwips) << c.what;
        const std::vector<double> read = values(transform->get_matrix());
        // Exact comparison is intended: 0.1 must come back as the nearest float widened to double,
        // not as 0.1 itself.
        EXPECT_EQ(read[0], c.aRead) << c.what;
        EXPECT_EQ(read[4], c.txRead) << c.what;
        // One mark for the set; the reads before and after it must add none.
        EXPECT_EQ(node.dirtyMarks, 1) << c.what;
        EXPECT_TRUE(node.scriptPlaced) << c.what;
    }
}

TEST_F(TransformNatives, ColourTermsKeepTheirLowSixteenBits)
{
    // Multipliers are kept as 8.8 fixed point: 256 becomes 65536, whose low 16 bits are 0. Offsets
    // are kept as signed 16-bit integers: 40000 - 65536 = -25536 and 70000 - 65536 = 4464. In
    // flags, 1 goes with a multiplier other than 1 and 2 with an offset other than 0, so the first
    // row has 3.
    const struct {
        const char* what;
        std::vector<double> value;
        std::vector<double> read;
        int32_t flags;
    } cases[] = {
        {"0.5 and 300", {0.5, 1, 1, 1, 300, 0, 0, 0}, {0.5, 1, 1, 1, 300, 0, 0, 0}, 3},
        {"a multiplier of 256 wraps to 0", {256, 1, 1, 1, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 0, 0, 0}, 1},
        {"an alpha offset of 40000", {1, 1, 1, 1, 0, 0, 0, 40000}, {1, 1, 1, 1, 0, 0, 0, -25536}, 2},
        {"70000 keeps 4464, -1.5 is -1", {1, 1, 1, 1, 70000, -1.5, 0, 0}, {1, 1, 1, 1, 4464, -1, 0, 0}, 2},
        {"the identity has no flags", {1, 1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        RecordingTransformNode node;
        TransformObject* transform = transformOf(node);
        transform->set_colorTransform(colorOf(c.value));
        EXPECT_EQ(node.colorTransform().flags, c.flags) << c.what;
        const auto& s = transform->get_colorTransform()->slots;
        // Same order as the arguments of colorOf, so a row's value and read lists line up term by
        // term.
        const std::vector<double> read = {s.redMultiplier, s.greenMultiplier, s.blueMultiplier, s.alphaMultiplier,
                                          s.redOffset,     s.greenOffset,     s.blueOffset,     s.alphaOffset};
        EXPECT_EQ(read, c.read) << c.what;
    }
}

TEST_F(TransformNatives, ANullMatrixHandsTheNodeTo3D)
{
    RecordingTransformNode node;
    TransformObject* transform = transformOf(node);
    transform->set_matrix(matrixOf(1, 0, 0, 1, 12.5, -4));
    // Null is accepted here because g_version is 10; the same call under version 9 raises error
    // 2007.
    transform->set_matrix(nullptr);
    EXPECT_EQ(transform->get_matrix(), nullptr);
    EXPECT_EQ(transform->get_concatenatedMatrix(), nullptr);
    Matrix3DObject* m3 = transform->get_matrix3D();
    ASSERT_NE(m3, nullptr);
    // Elements 12 to 14 hold the translation, in pixels. 12.5 pixels are exactly 250 twips, so
    // nothing is lost on the way and the floats can be compared exactly.
    EXPECT_EQ(m3->values().m[12], 12.5f);
    EXPECT_EQ(m3->values().m[13], -4.0f);
    EXPECT_EQ(m3->values().m[14], 0.0f);
    // Every read while bound is the same object.
    EXPECT_EQ(transform->get_matrix3D(), m3);

    // Another display object may not take it; its own takes it back quietly.
    RecordingTransformNode other;
    TransformObject* second = transformOf(other);
    // m3 is still bound to the first display object, and the refusal depends on that owner, not on
    // the matrix's values.
    const Raised taken = raised([&] { second->set_matrix3D(m3); });
    EXPECT_EQ(taken.className, "ArgumentError");
    EXPECT_EQ(taken.id, 2189);
    // Counted just before the matrix is given back to its own object: that call changes nothing,
    // so it must not mark the node dirty.
    const int marks = node.dirtyMarks;
    EXPECT_FALSE(raised([&] { transform->set_matrix3D(m3); }).raised);
    EXPECT_EQ(node.dirtyMarks, marks);

    // Setting a 2D matrix drops the 3D transform; the old Matrix3D is free.
    transform->set_matrix(matrixOf(2, 0, 0, 2, 0, 0));
    EXPECT_EQ(transform->get_matrix3D(), nullptr);
    // Without an owner the matrix is no longer a view of this node, and the ownership check that
    // raised 2189 above has nothing left to object to.
    EXPECT_EQ(m3->owner(), nullptr);
    EXPECT_EQ(values(transform->get_matrix()), (std::vector<double>{2, 0, 0, 2, 0, 0}));
}

TEST_F(TransformNatives, ASingularMatrix3DIsRefused)
{
    RecordingTransformNode node;
    TransformObject* transform = transformOf(node);
    Matrix3DObject* singular = static_cast<Matrix3DObject*>(
        toplevel->constructWithSignature(toplevel->resolveClassById(geom_test::kMatrix3DClassId), ""));
    // All sixteen elements are zero, so the determinant is 0 and the matrix has no inverse.
    Matrix3DData zero{};
    singular->setValues(zero);
    const Raised error = raised([&] { transform->set_matrix3D(singular); });
    EXPECT_EQ(error.className, "ArgumentError");
    EXPECT_EQ(error.id, 2188);
    // The refusal comes before the node is touched: it is neither handed to 3D nor marked dirty.
    EXPECT_FALSE(node.has3DMatrix());
    EXPECT_EQ(node.dirtyMarks, 0);
}

TEST_F(TransformNatives, NullArgumentsAndOldContent)
{
    RecordingTransformNode node;
    TransformObject* transform = transformOf(node);
    const struct {
        const char* what;
        std::function<void()> run;
        int32_t version;
    } cases[] = {
        {"colorTransform = null", [&] { transform->set_colorTransform(nullptr); }, 10},
        {"matrix = null in SWF 9", [&] { transform->set_matrix(nullptr); }, 9},
        {"ctor(null)", [&] { transform->ctor(nullptr); }, 10},
    };
    for (const auto& c : cases) {
        // Set before the call, since contentVersion answers with whatever the global holds when a
        // native asks.
        g_version = c.version;
        const Raised error = raised(c.run);
        EXPECT_EQ(error.className, "TypeError") << c.what;
        EXPECT_EQ(error.id, 2007) << c.what;
        // The rows share one node, so these checks also show that no earlier row left a change
        // behind.
        EXPECT_FALSE(node.has3DMatrix()) << c.what;
        EXPECT_EQ(node.dirtyMarks, 0) << c.what;
    }
}

TEST_F(TransformNatives, ConcatenatedMatrixAndPixelBounds)
{
    RecordingTransformNode node;
    MATRIX concatenated;
    // The number form is given here because matrixSet takes none of its own.
    matrixSetIdentity(&concatenated, node.numberForm());
    matrixSet(&concatenated, 0.5, 0, 0, 2, 201, -40);
    node.setConcatenated(concatenated);
    // The order is left, right, top, bottom, which gives a width of 7 - (-3) = 10 and a height of
    // 10 - 4 = 6. The bounds are already in pixels, while the matrix above is in twips: 201 reads
    // as 10.05 and -40 as -2.
    node.bounds = SRECT{-3, 7, 4, 10};
    TransformObject* transform = transformOf(node);
    EXPECT_EQ(values(transform->get_concatenatedMatrix()), (std::vector<double>{0.5, 0, 0, 2, 10.05, -2}));
    const auto& r = transform->get_pixelBounds()->slots;
    EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}), (std::vector<double>{-3, 4, 10, 6}));
}

TEST_F(TransformNatives, RelativeMatrix3DIsInPixelsAndRelativeToTheOtherObject)
{
    RecordingTransformNode node;
    TransformObject* transform = transformOf(node);
    RecordingTransformNode flat;
    EXPECT_EQ(transform->getRelativeMatrix3D(standIn(flat)), nullptr) << "no 3D transform";
    // The argument is checked before the node's state: a null object raises even though this node
    // has no 3D transform and would otherwise answer null.
    const Raised none = raised([&] { transform->getRelativeMatrix3D(nullptr); });
    EXPECT_EQ(none.id, 2007);

    // A quarter turn about z, 200 and 400 twips along x and y.
    node.promoteTo3D();
    // Elements 12 and 13 are the translation: 200 and 400 twips, so 10 and 20 pixels in the first
    // row. The second row's object sits 100 twips, 5 pixels, along x, leaving 10 - 5 = 5.
    node.write3DTransform(Matrix3DData{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 200, 400, 0, 1}});
    MATRIX shifted;
    matrixSetIdentity(&shifted, node.numberForm());
    matrixSet(&shifted, 1, 0, 0, 1, 100, 0);
    flat.setConcatenated(shifted);
    RecordingTransformNode unmoved;
    const struct {
        const char* what;
        float renderScale;
        RecordingTransformNode* other;
        geom_test::Raw expected;
    } cases[] = {
        {"to an unmoved 2D object", 20, &unmoved, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1}},
        {"to a 2D object 5 pixels along x", 20, &flat, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 20, 0, 1}},
        {"to itself", 20, &node, geom_test::kIdentityRaw},
        // Render units of 10 a pixel: the projection-space matrix doubles.
        {"at half the render scale", 10, &unmoved, {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 20, 40, 0, 1}},
    };
    for (const auto& c : cases) {
        node.renderScale = c.renderScale;
        Matrix3DObject* relative = transform->getRelativeMatrix3D(standIn(*c.other));
        ASSERT_NE(relative, nullptr) << c.what;
        // The result is a new free matrix, not a view of either node, so it can be handed to
        // another Transform.
        EXPECT_EQ(relative->owner(), nullptr) << c.what;
        const geom_test::Raw got = geom_test::GeomFixture::rawOf(relative);
        // A tolerance is used because the elements are floats that went through an inversion and a
        // product.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-5) << c.what << " [" << i << "]";
    }
}

TEST_F(TransformNatives, PerspectiveProjectionBindsToTheNodesProjection)
{
    RecordingTransformNode node;
    TransformObject* transform = transformOf(node);
    EXPECT_EQ(transform->get_perspectiveProjection(), nullptr) << "no projection, not a root";

    RecordingTransformNode root;
    root.ownRoot = true;
    root.hasSurface = false;
    EXPECT_EQ(transformOf(root)->get_perspectiveProjection(), nullptr) << "a root without a surface";
    root.hasSurface = true;
    // The getter gives a root that has a surface a projection if it has none yet, which is why
    // root.projection() is non-null afterwards.
    PerspectiveProjectionObject* rootProjection = transformOf(root)->get_perspectiveProjection();
    ASSERT_NE(rootProjection, nullptr);
    ASSERT_NE(root.projection(), nullptr);
    // The script object works on the node's own record, so the 70 degrees set below show up in the
    // node without another call.
    EXPECT_EQ(rootProjection->activeViewport(), root.projection());
    EXPECT_NEAR(rootProjection->get_fieldOfView(), 55, 1e-9);

    // Setting a projection of its own on a node copies it.
    PerspectiveProjectionObject* own = rootProjection;
    ASSERT_FALSE(raised([&] { own->set_fieldOfView(70); }).raised);
    // The node keeps the angle in radians, script sees degrees.
    EXPECT_NEAR(root.projection()->fieldOfView * 180 / 3.141592653589793, 70, 1e-9) << "written to the node";
    const int marksBefore = node.dirtyMarks;
    transform->set_perspectiveProjection(own);
    ASSERT_NE(node.projection(), nullptr);
    EXPECT_NE(node.projection(), root.projection());
    EXPECT_GT(node.dirtyMarks, marksBefore);
    PerspectiveProjectionObject* bound = transform->get_perspectiveProjection();
    ASSERT_NE(bound, nullptr);
    EXPECT_NEAR(bound->get_fieldOfView(), 70, 1e-9);

    // The node keeps its own record and takes the values of another.
    Viewport3D* kept = node.projection();
    ASSERT_FALSE(raised([&] { own->set_fieldOfView(30); }).raised);
    // The write of 30 went to the root's record. This second set copies it into the record the
    // node already has, so bound, fetched earlier, reads 30 as well.
    transform->set_perspectiveProjection(own);
    EXPECT_EQ(node.projection(), kept);
    EXPECT_NEAR(bound->get_fieldOfView(), 30, 1e-9);

    transform->set_perspectiveProjection(nullptr);
    EXPECT_EQ(node.projection(), nullptr);
}

}  // namespace transform_natives_test
}  // namespace tolvane
