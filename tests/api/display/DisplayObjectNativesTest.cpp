// The DisplayObject natives: construction defaults and guards, the name and
// parent rules, the property-index engine in 2D and 3D, and the render
// settings and geometry services.
#include "api.ids.h"
#include "tests/api/display/DisplayFixture.h"

#include "api/display/ShaderDataObject.h"
#include "api/display/ShaderObject.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "render/software/Surface3D.h"

#include <cmath>
#include <limits>

namespace tolvane {
namespace display_object_natives_test {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Adds nothing to the shared fixture; it exists to give these tests their own suite name.
class DisplayObjectNatives : public DisplayFixture {};

TEST_F(DisplayObjectNatives, ANewObjectHasTheDefaultSwitchesAndStaysTwoDimensional)
{
    // Reading scaleZ and z must answer the flat defaults, 1 and 0, without creating a 3D record,
    // which is why is3D is checked after them.
    ContainerObject* c = container();
    EXPECT_TRUE(c->get_mouseEnabled());
    EXPECT_TRUE(c->get_mouseChildren());
    EXPECT_FALSE(c->get_doubleClickEnabled());
    EXPECT_FALSE(c->get_needsSoftKeyboard());
    EXPECT_EQ(text(c->get_blendMode()), "normal");
    EXPECT_EQ(c->get_scaleZ(), 1);
    EXPECT_EQ(c->get_z(), 0);
    EXPECT_FALSE(c->is3D());
    EXPECT_EQ(c->creatorSecurityContext(), ownContext);
    // The link runs both ways: the object knows its node and the node names the object as its
    // script object.
    EXPECT_EQ(c->node()->getScriptObject(), c);
}

TEST_F(DisplayObjectNatives, AbstractClassesRefuseConstructionNamingTheClass)
{
    const struct {
        int32_t classId;
        const char* name;
    } cases[] = {
        {kDisplayObjectClassId, "DisplayObject"},
        {kInteractiveObjectClassId, "InteractiveObject"},
        {kContainerClassId, "DisplayObjectContainer"},
    };
    for (const auto& c : cases) {
        ClassClosure* cls = toplevel->resolveClassById(c.classId);
        // The receiver slot holds the class itself and the count of 0 covers arguments only, so
        // this is a plain new with no arguments, and the refusal cannot come from an argument
        // mismatch.
        Atom argv[1] = {cls->toAtom()};
        const Thrown thrown = run([&] { cls->construct(0, argv); });
        EXPECT_EQ(thrown.id, 2012) << c.name;
        EXPECT_EQ(thrown.className, "ArgumentError") << c.name;
        EXPECT_EQ(thrown.message, std::string("Error #2012: ") + c.name + " class cannot be instantiated.");
    }
}

TEST_F(DisplayObjectNatives, TheConstructorAdoptsTheParkedNodeAsTimelinePlaced)
{
    SObject* parked = newNode(nullptr);
    // The node has to be parked before the instance is created, since the new object picks it up
    // during its creation.
    core->setNodeUnderConstruction(parked);
    ClassClosure* cls = toplevel->resolveClassById(kDisplayObjectClassId);
    DisplayObject* made = nullptr;
    // createInstance is used in place of construct because constructing this class raises error
    // 2012, as the abstract class test shows.
    run([&] { made = keep(static_cast<DisplayObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()))); });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->node(), parked);
    EXPECT_EQ(parked->getScriptObject(), made);
    // Adoption empties the parking slot; otherwise the next object created would take the same
    // node.
    EXPECT_EQ(core->nodeUnderConstruction(), nullptr);
    EXPECT_TRUE(made->flags() & DisplayObject::kTimelinePlaced);
    // The mask looks at bits 0, 1, 6 and 7 together: the lowest two must be set and the upper two
    // clear, whatever the other flags hold.
    EXPECT_EQ((made->flags() & 0xC3), 0x3u);

    // Its name reads; writing it raises 2078, a null name 2007 first.
    EXPECT_EQ(text(made->get_name()), "null");
    const Thrown fixed = run([&] { made->set_name(core->internConstantCString("other")); });
    EXPECT_EQ(fixed.id, 2078);
    EXPECT_EQ(fixed.className, "IllegalOperationError");
    // The object's name is fixed here too, so getting 2007 and not 2078 proves that the null check
    // comes first.
    const Thrown null = run([&] { made->set_name(nullptr); });
    EXPECT_EQ(null.id, 2007);
    EXPECT_EQ(null.className, "TypeError");
}

TEST_F(DisplayObjectNatives, NamesAreStoredInTheNodesNameFormAndFoundByName)
{
    ContainerObject* parent = container();
    DisplayObject* child = displayObject(parent->node());
    run([&] { child->set_name(core->newStringFromUtf8CString("hero")); });
    EXPECT_EQ(text(child->get_name()), "hero");
    DisplayObject* found = nullptr;
    // The lookup gets a string built separately from the one that was stored, so the match has to
    // be on the characters of the name.
    run([&] { found = parent->getChildByName(core->newStringFromUtf8CString("hero")); });
    EXPECT_EQ(found, child);
}

TEST_F(DisplayObjectNatives, ParentFollowsTheSandboxRules)
{
    // The same decision of 2 appears twice: it raises 2047 under an ordinary parent but is ignored
    // when the parent's node is the stage root, so the position in the tree decides before the
    // sandbox is asked.
    const struct {
        const char* label;
        int32_t decision;
        bool underStageRoot;
        int32_t error;
        bool answered;
    } cases[] = {
        {"accessible", SecurityContext::kForceAllow, false, 0, true},
        {"refused", 2, false, 2047, false},
        {"under the root node never checks", 2, true, 0, true},
    };
    for (const auto& c : cases) {
        // The getter runs in this foreign code context, passed as the second argument of run, so
        // that the caller is not the parent's own code.
        PlayerCodeContext* foreign = codeContextFor(securityContext(c.decision));
        ContainerObject* parent = nullptr;
        if (c.underStageRoot) {
            // This container is given the stage root as its node, so a child placed under that
            // node has the root as its parent.
            parent = make<ContainerObject>(kContainerClassId);
            parent->setNode(stageRoot());
        } else {
            parent = container();
        }
        parent->setSecurityContext(securityContext(c.decision));
        DisplayObject* child = displayObject(parent->node());
        ContainerObject* answer = nullptr;
        const Thrown thrown = run([&] { answer = child->get_parent(); }, foreign);
        EXPECT_EQ(thrown.id, c.error) << c.label;
        if (c.error) {
            EXPECT_EQ(thrown.className, "SecurityError") << c.label;
        }
        // On a refusal answer keeps its initial null and so differs from parent, which is the
        // false expected in that row.
        EXPECT_EQ(answer == parent, c.answered) << c.label;
        (void)foreign;
    }
}

TEST_F(DisplayObjectNatives, WritingAThreeDimensionalPropertyMovesTheObjectIntoItsThreeDimensionalRecord)
{
    // Each of the five writes alone must be enough to make the object 3D, even when it was flat
    // and already had a position.
    const struct {
        const char* label;
        void (*write)(DisplayObject*);
    } cases[] = {
        {"z", [](DisplayObject* o) { o->set_z(4); }},
        {"rotationX", [](DisplayObject* o) { o->set_rotationX(30); }},
        {"rotationY", [](DisplayObject* o) { o->set_rotationY(30); }},
        {"rotationZ", [](DisplayObject* o) { o->set_rotationZ(30); }},
        {"scaleZ", [](DisplayObject* o) { o->set_scaleZ(2); }},
    };
    for (const auto& c : cases) {
        DisplayObject* o = displayObject();
        // The position is set while the object is still flat: 12.5 pixels are 250 twips. That
        // gives the move into the 3D record something to carry over.
        o->set_x(12.5);
        ASSERT_EQ(o->node()->matrix.tx, 250) << c.label;
        c.write(o);
        EXPECT_TRUE(o->is3D()) << c.label;
        // The 2D matrix moved into the 3D record (the node's own is the
        // identity now); x reads and writes the 3D translation.
        EXPECT_EQ(o->node()->matrix.tx, 0) << c.label;
        // Element 12 of the 4x4 matrix holds the x translation, still in twips: 250 after the
        // move, and 7.25 * 20 = 145 after the later write.
        EXPECT_EQ(o->transform3D()->transform3D.m[12], 250.0f) << c.label;
        EXPECT_EQ(o->get_x(), 12.5) << c.label;
        o->set_x(7.25);
        EXPECT_EQ(o->get_x(), 7.25) << c.label;
        EXPECT_EQ(o->node()->matrix.tx, 0) << c.label;
        EXPECT_EQ(o->transform3D()->transform3D.m[12], 145.0f) << c.label;
    }
}

TEST_F(DisplayObjectNatives, ThreeDimensionalAnglesAndScalesReadBackThroughTheMatrix)
{
    // Rotation, scale and translation are set one after another, so each later write must rebuild
    // the matrix without losing the earlier ones.
    DisplayObject* o = displayObject();
    o->set_rotationY(40);
    o->set_scaleX(2);
    o->set_z(-3);
    // A fresh decomposition of the rebuilt matrix gives back the values.
    o->transform3D()->componentsValid = 0;
    // Angles and scales come back through floating-point decomposition and so are compared with a
    // tolerance, while the translation is expected exactly. In 3D, rotation and rotationZ give the
    // same angle.
    EXPECT_NEAR(o->get_rotationY(), 40, 1e-4);
    EXPECT_NEAR(o->get_scaleX(), 2, 1e-5);
    EXPECT_NEAR(o->get_scaleY(), 1, 1e-5);
    EXPECT_EQ(o->get_z(), -3);
    EXPECT_NEAR(o->get_rotation(), o->get_rotationZ(), 1e-9);
}

// A zero scale makes a matrix that has no inverse. In 3D, zero, a value too small, NaN and
// infinity are therefore replaced by kMinimum3DScale, while a flat object keeps its plain 0.
TEST_F(DisplayObjectNatives, ScaleZeroIsKeptInvertibleOnlyInThreeDimensions)
{
    const struct {
        const char* label;
        double value;
        bool threeD;
        double expected;
    } cases[] = {
        {"2D zero", 0, false, 0},
        {"3D zero", 0, true, DisplayObject::kMinimum3DScale},
        {"3D tiny", 1e-40, true, DisplayObject::kMinimum3DScale},
        {"3D NaN", kNaN, true, DisplayObject::kMinimum3DScale},
        {"3D infinity", kInfinity, true, DisplayObject::kMinimum3DScale},
        {"3D half", 0.5, true, 0.5},
    };
    for (const auto& c : cases) {
        DisplayObject* o = displayObject();
        // Writing z first moves the object into 3D, so the scale written next goes through the 3D
        // rule.
        if (c.threeD)
            o->set_z(1);
        o->set_scaleX(c.value);
        if (c.threeD) {
            EXPECT_EQ(o->transform3D()->scaleX, c.expected) << c.label;
        } else {
            // The flat scale is held on the node as a percentage, so a scale of 1 would be 100
            // there.
            EXPECT_EQ(o->node()->xScalePercent, c.expected * 100) << c.label;
            EXPECT_EQ(o->get_scaleX(), c.expected) << c.label;
        }
    }
}

TEST_F(DisplayObjectNatives, TwoDimensionalPositionsAreTruncatedToTwipsAndSaturate)
{
    // 10.06 pixels are 201.2 twips and give 201; -10.06 gives -201, so the cut is toward zero and
    // not downward. NaN and infinity become 0, whereas a finite value that is too large stops at
    // the end of the 32-bit range.
    const struct {
        double value;
        int32_t twips;
    } cases[] = {
        {10.06, 201}, {-10.06, -201}, {kNaN, 0}, {kInfinity, 0}, {1e12, INT32_MAX}, {-1e12, INT32_MIN},
    };
    for (const auto& c : cases) {
        DisplayObject* o = displayObject();
        o->set_x(c.value);
        o->set_y(c.value);
        EXPECT_EQ(o->node()->matrix.tx, c.twips) << c.value;
        EXPECT_EQ(o->node()->matrix.ty, c.twips) << c.value;
        // The getter divides the stored twips by 20, so the lost fraction does not return: 10.06
        // written reads as 201 / 20 = 10.05.
        EXPECT_EQ(o->get_x(), c.twips / 20.0) << c.value;
    }
}

TEST_F(DisplayObjectNatives, VisibleAndAlphaGoThroughTheNode)
{
    DisplayObject* o = displayObject();
    o->set_visible(true);
    EXPECT_TRUE(o->get_visible());
    o->set_visible(false);
    EXPECT_FALSE(o->get_visible());
    EXPECT_FALSE(o->node()->flags & SObject::Visible);
    o->set_alpha(0.5);
    // The alpha multiplier counts in 256ths: 0.5 * 256 = 128, which reads back as exactly 0.5.
    EXPECT_EQ(o->node()->ext().colorTransform.aMul, 128);
    EXPECT_EQ(o->get_alpha(), 0.5);
}

TEST_F(DisplayObjectNatives, WithoutANodeTheNativesAnswerEmptyValues)
{
    ClassClosure* cls = toplevel->resolveClassById(kContainerClassId);
    ContainerObject* o = nullptr;
    // With no node parked beforehand, createInstance leaves the object without one, and the
    // constructor that would refuse is not involved.
    run([&] { o = keep(static_cast<ContainerObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()))); });
    ASSERT_NE(o, nullptr);
    // These writes are made outside run and must pass quietly. The reads that follow show that
    // nothing was kept: x is 0, not 5, and writing z did not make the object 3D.
    o->set_x(5);
    o->set_z(5);
    EXPECT_EQ(o->get_x(), 0);
    EXPECT_EQ(o->get_scaleX(), 0);
    EXPECT_FALSE(o->get_visible());
    EXPECT_EQ(o->get_name(), nullptr);
    EXPECT_EQ(o->get_blendMode(), nullptr);
    EXPECT_EQ(o->get_scrollRect(), nullptr);
    EXPECT_EQ(o->get_filters(), nullptr);
    EXPECT_EQ(o->getBounds(nullptr), nullptr);
    EXPECT_EQ(o->get_numChildren(), 0);
    EXPECT_FALSE(o->is3D());
}

// ---- Render settings

TEST_F(DisplayObjectNatives, BlendModesAreTheNamedOnesAndOpaqueReadsNull)
{
    // Names must match exactly: a capital letter or a trailing space raises 2008 and leaves the
    // mode at normal. "opaque" is accepted without an error, yet the getter then answers null.
    const struct {
        const char* name;
        int32_t error;
        const char* reads;
    } cases[] = {
        {"opaque", 0, "null"}, {"multiply", 0, "multiply"}, {"hardlight", 0, "hardlight"},
        {"Normal", 2008, "normal"}, {"screen ", 2008, "normal"},
    };
    for (const auto& c : cases) {
        DisplayObject* o = displayObject();
        const Thrown thrown = run([&] { o->set_blendMode(core->newStringFromUtf8CString(c.name)); });
        EXPECT_EQ(thrown.id, c.error) << c.name;
        EXPECT_EQ(text(o->get_blendMode()), c.reads) << c.name;
    }
    // A null name is caught before the name lookup, so it raises 2007 and not the 2008 of an
    // unknown name.
    DisplayObject* o = displayObject();
    const Thrown null = run([&] { o->set_blendMode(nullptr); });
    EXPECT_EQ(null.id, 2007);
    EXPECT_EQ(null.message, "Error #2007: Parameter blendMode must be non-null.");
}

// A blend shader needs a Shader with data; it is kept, and the blend mode
// stays as it was (no shader program runs on this system).
TEST_F(DisplayObjectNatives, ABlendShaderNeedsItsDataAndLeavesTheBlendModeAlone)
{
    // args is taken by value because the class is inserted at its front as the receiver. The count
    // passed on is one less than the vector's size, so an empty list becomes a call with 0
    // arguments.
    auto construct = [&](uint32_t classId, std::vector<Atom> args) {
        ClassClosure* cls = toplevel->resolveClassById(static_cast<int32_t>(classId));
        args.insert(args.begin(), cls->toAtom());
        Atom made = kUndefinedAtom;
        const Thrown thrown = run([&] { made = cls->construct(static_cast<int32_t>(args.size() - 1), args.data()); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return keep(atomToObject(made));
    };
    auto* noData = dynamic_cast<ShaderObject*>(construct(aot::api::Shader::kClassIndex, {}));
    auto* withData = dynamic_cast<ShaderObject*>(construct(aot::api::Shader::kClassIndex, {}));
    ByteArrayObject* bytes = keep(static_cast<ByteArrayClass*>(toplevel->byteArrayClass())->newByteArray());
    auto* data = dynamic_cast<ShaderDataObject*>(construct(aot::api::ShaderData::kClassIndex, {bytes->toAtom()}));
    ASSERT_TRUE(noData && withData && data);
    withData->set_data(data);
    ASSERT_EQ(noData->get_data(), nullptr);

    // An empty message marks the row that must succeed. The expected id and the expected stored
    // shader are both worked out from it below.
    const struct {
        ShaderObject* shader;
        const char* message;
    } cases[] = {
        {nullptr, "Error #2007: Parameter blendShader must be non-null."},
        {noData, "Error #2007: Parameter data must be non-null."},
        {withData, ""},
    };
    for (const auto& c : cases) {
        DisplayObject* o = displayObject();
        // A mode other than the default is set first, so a blend mode reset by the shader write
        // would be noticed.
        run([&] { o->set_blendMode(core->newStringFromUtf8CString("multiply")); });
        const Thrown thrown = run([&] { o->set_blendShader(c.shader); });
        EXPECT_EQ(thrown.message, c.message);
        EXPECT_EQ(thrown.raised ? thrown.id : 0, *c.message ? 2007 : 0);
        // A shader without data must be refused before it is stored, so blendShader still answers
        // null after the error.
        EXPECT_EQ(o->blendShader(), *c.message ? nullptr : c.shader);
        EXPECT_EQ(text(o->get_blendMode()), "multiply") << c.message;
    }
}

TEST_F(DisplayObjectNatives, OpaqueBackgroundKeepsTheLowTwentyFourBits)
{
    DisplayObject* o = displayObject();
    EXPECT_EQ(o->get_opaqueBackground(), kNullObjectAtom);
    // Only the low 24 bits survive: 0x12345678 loses its top byte and reads 0x345678, and -1, with
    // all its bits set, reads 0xFFFFFF.
    const struct {
        Atom value;
        double reads;
    } cases[] = {
        {core->doubleToAtom(double{0x12345678}), double{0x345678}},
        {core->intToAtom(0xFF), 255},
        {core->doubleToAtom(-1), double{0xFFFFFF}},
    };
    for (const auto& c : cases) {
        o->set_opaqueBackground(c.value);
        // Both sides are compared as numbers, so the test does not depend on whether the getter
        // returns an int or a double atom.
        EXPECT_EQ(core->atomToNumber(o->get_opaqueBackground()), c.reads);
    }
    // Null is the cleared state and differs from black, which would read as the number 0.
    o->set_opaqueBackground(kNullObjectAtom);
    EXPECT_EQ(o->get_opaqueBackground(), kNullObjectAtom);
}

TEST_F(DisplayObjectNatives, ScrollRectIsRoundedToWholePixels)
{
    // The edges are rounded, not the sizes, and halves go to the even number. With x 0.4 and width
    // 10.4 the edges 0.4 and 10.8 become 0 and 11, so the width is 11. With y 3.5 and height 1 the
    // edges 3.5 and 4.5 both become 4, so the height is 0.
    const struct {
        double x, y, w, h;
        double rx, ry, rw, rh;
    } cases[] = {
        {0.4, 0.6, 10.4, 10.4, 0, 1, 11, 10},
        {2.5, 3.5, 1, 1, 2, 4, 2, 0},
        {-1.6, 0, 3.2, 0.4, -2, 0, 4, 0},
    };
    for (const auto& c : cases) {
        DisplayObject* o = displayObject();
        run([&] { o->set_scrollRect(rectangle(c.x, c.y, c.w, c.h)); });
        RectangleObject* r = nullptr;
        run([&] { r = o->get_scrollRect(); });
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->slots.x, c.rx);
        EXPECT_EQ(r->slots.y, c.ry);
        EXPECT_EQ(r->slots.width, c.rw);
        EXPECT_EQ(r->slots.height, c.rh);
        run([&] { o->set_scrollRect(nullptr); });
        EXPECT_EQ(o->get_scrollRect(), nullptr);
    }
}

TEST_F(DisplayObjectNatives, FiltersAreANewArrayOnEveryReadAndOnlyFiltersAreAccepted)
{
    DisplayObject* o = displayObject();
    ArrayObject* first = nullptr;
    ArrayObject* second = nullptr;
    run([&] {
        first = o->get_filters();
        second = o->get_filters();
    });
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getLength(), 0u);
    auto* arrays = static_cast<ArrayClass*>(toplevel->arrayClass.value());
    ArrayObject* notFilters = keep(arrays->newArray(0));
    const Atom one = core->intToAtom(1);
    // One number in the Array is enough to be refused. As no filter came before it, the list stays
    // empty and cacheAsBitmap remains false.
    notFilters->push(&one, 1);
    const Thrown thrown = run([&] { o->set_filters(notFilters); });
    EXPECT_EQ(thrown.id, 2005);
    EXPECT_FALSE(o->get_cacheAsBitmap());
    run([&] { o->set_filters(keep(arrays->newArray(0))); });
    EXPECT_FALSE(o->get_cacheAsBitmap());
    // The switch can also be set on its own, without filters, and then reads true.
    o->set_cacheAsBitmap(true);
    EXPECT_TRUE(o->get_cacheAsBitmap());
}

TEST_F(DisplayObjectNatives, Scale9GridIsStoredInRoundedTwips)
{
    DisplayObject* o = displayObject();
    EXPECT_EQ(o->get_scale9Grid(), nullptr);
    run([&] { o->set_scale9Grid(rectangle(1.03, 2, 10.5, 4.01)); });
    // The edges are rounded to the nearest twip: left 1.03 * 20 = 20.6 gives 21, right 11.53 * 20
    // = 230.6 gives 231, and bottom 6.01 * 20 = 120.2 gives 120.
    const SRECT& g = o->node()->ext().scale9Grid;
    EXPECT_EQ(g.xmin, 21);
    EXPECT_EQ(g.xmax, 231);
    EXPECT_EQ(g.ymin, 40);
    EXPECT_EQ(g.ymax, 120);
    RectangleObject* r = nullptr;
    run([&] { r = o->get_scale9Grid(); });
    ASSERT_NE(r, nullptr);
    // The getter answers in whole pixels, so the written rectangle does not come back as it was:
    // 21 twips read as x 1, and the 210 twips between the edges read as width 10.
    EXPECT_EQ(r->slots.x, 1);
    EXPECT_EQ(r->slots.width, 10);
    run([&] { o->set_scale9Grid(nullptr); });
    EXPECT_EQ(o->get_scale9Grid(), nullptr);
}

// ---- Geometry

TEST_F(DisplayObjectNatives, PointConversionTruncatesToWholeTwips)
{
    // The point is cut to whole twips before the origin is applied. 0.06 is 1.2 twips and becomes
    // 1, so from an origin of 10 it lands at 201 twips, or 10.05. The other way, 10.06 becomes 201
    // twips, less 200 leaves 1, or 0.05.
    const struct {
        double originX, px, py;
        bool toLocal;
        double x, y;
    } cases[] = {
        {0, 0.06, 0, false, 0.05, 0},
        {10, 0.06, -0.06, false, 10.05, -0.05},
        {10, 10.06, 1, true, 0.05, 1},
    };
    for (const auto& c : cases) {
        DisplayObject* o = displayObject(stageRoot());
        o->set_x(c.originX);
        PointObject* p = nullptr;
        run([&] { p = c.toLocal ? o->globalToLocal(point(c.px, c.py)) : o->localToGlobal(point(c.px, c.py)); });
        ASSERT_NE(p, nullptr);
        EXPECT_DOUBLE_EQ(p->slots.x, c.x);
        EXPECT_DOUBLE_EQ(p->slots.y, c.y);
    }
    DisplayObject* o = displayObject();
    EXPECT_EQ(run([&] { o->localToGlobal(nullptr); }).id, 2007);
}

TEST_F(DisplayObjectNatives, BoundsOfAnEmptyObjectAreTheZeroRectangle)
{
    DisplayObject* o = displayObject();
    RectangleObject* r = nullptr;
    // A null target space is accepted, and an object with nothing drawn gives a rectangle of
    // zeros; null is the answer only when there is no node.
    run([&] { r = o->getBounds(nullptr); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->slots.x, 0);
    EXPECT_EQ(r->slots.y, 0);
    EXPECT_EQ(r->slots.width, 0);
    EXPECT_EQ(r->slots.height, 0);
    // The first argument decides whether the last one is needed: with true a null there is fine
    // and the answer is a plain false, with false the null raises 2007.
    EXPECT_FALSE(o->_hitTest(true, 0, 0, false, nullptr));
    EXPECT_EQ(run([&] { o->_hitTest(false, 0, 0, false, nullptr); }).id, 2007);
}

}  // namespace display_object_natives_test
}  // namespace tolvane

namespace tolvane {
namespace display_object_natives_test {

TEST_F(DisplayObjectNatives, TheDisplayListReachesTheObjectsPartThroughThePlayer)
{
    InteractiveObject* o = interactive();
    DisplayObject* area = displayObject();
    o->set_doubleClickEnabled(true);
    // The player's accessors must give the same flags, node and hit area as the object itself,
    // because the display list reaches the object through them.
    EXPECT_EQ(player->displayObjectFlags(o), o->flags());
    EXPECT_TRUE(player->displayObjectFlags(o) & DisplayObject::kDoubleClickEnabled);
    EXPECT_EQ(player->displayObjectNode(o), o->node());
    EXPECT_EQ(player->spriteHitArea(o), nullptr);
    o->setHitArea(area);
    EXPECT_EQ(player->spriteHitArea(o), area);
    // A plain dispatcher has no display part.
    EventDispatcherObject* plain = dispatcher(kEventDispatcherClassId);
    // An event dispatcher that is no display object is a valid argument and gets neutral answers,
    // 0 and null.
    EXPECT_EQ(player->displayObjectFlags(plain), 0u);
    EXPECT_EQ(player->displayObjectNode(plain), nullptr);

    // Linking moves both sides; clearing drops only the object's side.
    SObject* other = placedNode(nullptr);
    // setNodeLink writes the object's node and the node's script object together, so one call is
    // enough to link them.
    player->setNodeLink(o, other);
    EXPECT_EQ(o->node(), other);
    EXPECT_EQ(other->getScriptObject(), o);
    player->clearNodeLink(o);
    EXPECT_EQ(o->node(), nullptr);
    EXPECT_EQ(other->getScriptObject(), o);
    // clearNodeLink left the node pointing at the object, so the test removes that side by hand.
    other->setScriptObject(nullptr);

    auto* arrays = static_cast<ArrayClass*>(toplevel->arrayClass.value());
    ArrayObject* list = keep(arrays->newArray(0));
    // Storing at index 2 of an empty Array stretches it to length 3, with the element at that
    // exact index and not appended at 0.
    player->storeInScriptArray(o, list, 2, area);
    EXPECT_EQ(list->getLength(), 3u);
    EXPECT_EQ(list->getUintProperty(2), area->toAtom());
}

}  // namespace display_object_natives_test
}  // namespace tolvane

namespace tolvane {
namespace display_object_natives_test {

TEST_F(DisplayObjectNatives, CacheAsBitmapMatrixKeepsWholeTwipsOfTheTranslation)
{
    DisplayObject* o = displayObject();
    EXPECT_EQ(o->get_cacheAsBitmapMatrix(), nullptr);
    ClassClosure* cls = toplevel->resolveClassById(PlayerToplevel::kMatrixClassId);
    // The translation is cut to twips: 10.06 gives 201 and reads 10.05, and -3.33 is -66.6, gives
    // -66 and reads -3.3. NaN and infinity become 0, while 1e12 stops at INT32_MAX twips, read
    // back as that number divided by 20.
    const struct {
        double a, d, tx, ty;
        double ra, rd, rtx, rty;
    } cases[] = {
        {2, 0.5, 10.06, -3.33, 2, 0.5, 10.05, -3.3},
        {kNaN, 1, kInfinity, 1e12, 0, 1, 0, INT32_MAX / 20.0},
    };
    for (const auto& c : cases) {
        MatrixObject* given = nullptr;
        MatrixObject* read = nullptr;
        run([&] {
            // The six numbers are a, b, c, d, tx and ty in that order; b and c are 0, so the
            // matrix only scales and moves.
            given = keep(static_cast<MatrixObject*>(toplevel->constructWithSignature(cls, "nnnnnn", c.a, 0.0, 0.0, c.d,
                                                                                     c.tx, c.ty)));
            o->set_cacheAsBitmapMatrix(given);
            read = o->get_cacheAsBitmapMatrix();
        });
        ASSERT_NE(read, nullptr);
        // The getter builds a new Matrix from the stored values, so it must not hand back the
        // object that was written.
        EXPECT_NE(read, given);
        // The scale terms are compared with a tolerance because they may lose precision in
        // storage, while the translation has to match its whole twips.
        EXPECT_NEAR(read->slots.a, c.ra, 1e-4);
        EXPECT_NEAR(read->slots.d, c.rd, 1e-4);
        EXPECT_DOUBLE_EQ(read->slots.tx, c.rtx);
        EXPECT_DOUBLE_EQ(read->slots.ty, c.rty);
    }
    // Writing null removes the stored matrix, and the getter is back to the null it gave at the
    // start.
    run([&] { o->set_cacheAsBitmapMatrix(nullptr); });
    EXPECT_EQ(o->get_cacheAsBitmapMatrix(), nullptr);
}

}  // namespace display_object_natives_test
}  // namespace tolvane
