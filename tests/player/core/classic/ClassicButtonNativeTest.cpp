// The classic Button natives (class 105) on the fixture movie's button: the
// edge cases of the tab index, the depth and the scale-nine grid by
// version, the constructor's accessor, and the shared display properties.
#include "player/core/classic/ClassicClipNatives.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "tests/player/core/classic/ClassicClipMovie.h"

#include <functional>

namespace {

// Declared ahead because ButtonCase names the fixture in its callback's signature, while the
// fixture in turn needs the complete ButtonCase as its parameter type.
class ButtonNativeTest;

// One row of the table: the label becomes the test's name, version is the movie version that the
// fixture reports, and check is the body to run. check may be null only where the test does not
// call it, as in the Version8 suite.
struct ButtonCase {
    const char* label;
    int version;
    std::function<void(ButtonNativeTest&)> check;
};

// The checks are static members, so a row can hold them as plain functions while they still reach
// the protected members through t.
class ButtonNativeTest : public ClassicClipMovieTest, public ::testing::WithParamInterface<ButtonCase> {
public:
    static void tabIndexUnsetAndNull(ButtonNativeTest& t);
    static void tabIndexTruncates(ButtonNativeTest& t);
    static void depthAboveTheOffset(ButtonNativeTest& t);
    static void gridDividesTowardZero(ButtonNativeTest& t);
    static void gridNeedsVersion8(ButtonNativeTest& t);

protected:
    int version() const override { return GetParam().version; }
    void SetUp() override
    {
        // A fatal assertion in the base SetUp only leaves that function. This wrapper stops here
        // too, so the button is not looked up in a movie that failed to load.
        ASSERT_NO_FATAL_FAILURE(ClassicClipMovieTest::SetUp());
        node = named("btn");
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->character->m_type, SCharacter::kButton);
        button = objectOf(node);
        ASSERT_NE(button, nullptr);
        // The Button class's construction gives the object its kind.
        button->setKind(kClassicButtonKind);
        defineRectangleClass();
    }
    // Calls one class 105 method on the fixture's button. The getter and setter pairs used below
    // are 1 and 2 for the tab index, 4 and 5 for the grid, 8 and 9 for a boolean, and 10 and 11
    // for the blend mode; 3 reads the depth.
    ScriptAtom call(int32_t index, std::vector<ScriptAtom> args = {})
    {
        return native(105, index, button, std::move(args));
    }

    // node is the button on the display list and button is its script object. The checks act
    // through one and often verify on the other.
    SObject* node = nullptr;
    ScriptObject* button = nullptr;
};

TEST_P(ButtonNativeTest, Row)
{
    GetParam().check(*this);
}

void ButtonNativeTest::tabIndexUnsetAndNull(ButtonNativeTest& t)
{
    EXPECT_TRUE(t.call(1).isUndefined());
    t.call(2, {t.i(4)});
    EXPECT_EQ(t.number(t.call(1)), 4);
    // Null clears the index: the node stores -1, and the getter reports that as undefined instead
    // of a number.
    t.call(2, {ScriptAtom::null()});
    EXPECT_EQ(t.node->ext().tabIndex, -1);
    EXPECT_TRUE(t.call(1).isUndefined());
}

void ButtonNativeTest::tabIndexTruncates(ButtonNativeTest& t)
{
    t.call(2, {t.num(2.9)});
    EXPECT_EQ(t.node->ext().tabIndex, 2);
}

void ButtonNativeTest::depthAboveTheOffset(ButtonNativeTest& t)
{
    // Scripts see the stored depth less the offset. The button is stored at 2, which gives a
    // negative result; after the move to 16385 the result is 1, so the offset is 16384.
    EXPECT_EQ(t.number(t.call(3)), 2 - kScriptDepthOffset);
    DisplayList::swapDepths(t.rootNode(), 2, t.rootNode(), 16385);
    ASSERT_EQ(t.node->depth, 16385);
    EXPECT_EQ(t.number(t.call(3)), 1);
}

void ButtonNativeTest::gridDividesTowardZero(ButtonNativeTest& t)
{
    EXPECT_TRUE(t.call(4).isUndefined()) << "no grid";
    // The grid is stored in twentieths of a pixel. 10 / 20 and 15 / 20 both drop to 0, where
    // rounding would make the width 1.
    t.node->setScale9Grid(SRECT{10, 25, 10, 25});
    const ScriptAtom r = t.call(4);
    ASSERT_TRUE(r.isObject());
    for (const char* name : {"x", "y", "width", "height"})
        EXPECT_EQ(t.number(t.get(r.objectValue(), name)), 0) << name;
    ScriptObject* rect = t.newObject();
    t.set(rect, "x", t.i(2));
    t.set(rect, "y", t.i(3));
    t.set(rect, "width", t.i(10));
    t.set(rect, "height", t.i(12));
    EXPECT_EQ(t.call(5, {ScriptAtom::object(rect)}).typeCode(), ScriptAtom::kTypeBoolean);
    // Left edge 2 * 20 = 40, right edge (2 + 10) * 20 = 240.
    EXPECT_EQ(t.node->ext().scale9Grid.xmin, 40);
    EXPECT_EQ(t.node->ext().scale9Grid.xmax, 240);
    EXPECT_EQ(t.call(5, {}), ScriptAtom::boolean(false)) << "no rectangle: an empty grid";
    EXPECT_EQ(t.node->ext().scale9Grid.xmin, kRectEmptyCoordinate);
}

// Runs as version 7, where getter and setter both answer undefined. The grid is set on the node
// directly, to show that the refused setter leaves it alone.
void ButtonNativeTest::gridNeedsVersion8(ButtonNativeTest& t)
{
    t.node->setScale9Grid(SRECT{10, 25, 10, 25});
    EXPECT_TRUE(t.call(4).isUndefined());
    EXPECT_TRUE(t.call(5, {ScriptAtom::object(t.newObject())}).isUndefined());
    EXPECT_EQ(t.node->ext().scale9Grid.xmin, 10) << "unchanged";
    // The other indexes still act.
    t.call(2, {t.i(6)});
    EXPECT_EQ(t.node->ext().tabIndex, 6);
}

// GoogleTest accepts only letters, digits and underscores in these names, so a new label must not
// contain spaces.
INSTANTIATE_TEST_SUITE_P(Edges, ButtonNativeTest,
                         ::testing::Values(ButtonCase{"TabIndexUnsetAndNull", 8, ButtonNativeTest::tabIndexUnsetAndNull},
                                           ButtonCase{"TabIndexTruncates", 8, ButtonNativeTest::tabIndexTruncates},
                                           ButtonCase{"DepthAboveTheOffset", 8, ButtonNativeTest::depthAboveTheOffset},
                                           ButtonCase{"GridDividesTowardZero", 8, ButtonNativeTest::gridDividesTowardZero},
                                           ButtonCase{"GridNeedsVersion8", 7, ButtonNativeTest::gridNeedsVersion8}),
                         [](const ::testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.label); });

// A suite of its own, because a TEST_P added to ButtonNativeTest would run once for every row of
// Edges.
class ButtonVersion8Test : public ButtonNativeTest {};

TEST_P(ButtonVersion8Test, ConstructorKindAndSharedProperties)
{
    // The constructor gives its object the kind and its prototype the
    // tabIndex accessor (once).
    const ScriptAtom made = construct(asConstructor(105, 0), {});
    ASSERT_TRUE(made.isObject());
    EXPECT_EQ(made.objectValue()->kind(), kClassicButtonKind);
    ScriptObject* proto = made.objectValue()->getProto();
    ASSERT_NE(proto, nullptr);
    EXPECT_NE(proto->findVariableByCString("tabIndex"), nullptr);

    EXPECT_EQ(call(8), ScriptAtom::boolean(false));
    call(9, {ScriptAtom::boolean(true)});
    EXPECT_EQ(call(8), ScriptAtom::boolean(true));
    EXPECT_EQ(text(call(10)), "normal");
    call(11, {str("screen")});
    EXPECT_EQ(text(call(10)), "screen");
    call(11, {i(0)});
    EXPECT_EQ(text(call(10)), "screen") << "0 is no mode to set";
    // The setter has just ignored 0, so the mode is put on the node directly to reach the unnamed
    // case.
    node->setBlendMode(0);
    EXPECT_TRUE(call(10).isUndefined()) << "mode 0 has no name";

    // Another kind, or an unknown index: nothing.
    button->setKind(0);
    EXPECT_TRUE(call(3).isUndefined());
    // The kind is restored first, so that the undefined below comes from the index 12 and not from
    // the wrong kind.
    button->setKind(kClassicButtonKind);
    EXPECT_TRUE(call(12).isUndefined());
}

INSTANTIATE_TEST_SUITE_P(Version8, ButtonVersion8Test,
                         ::testing::Values(ButtonCase{"v8", 8, nullptr}),
                         [](const ::testing::TestParamInfo<ButtonCase>&) { return std::string("v8"); });

}  // namespace
