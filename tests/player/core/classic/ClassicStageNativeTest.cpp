// The classic Stage natives (class 666) on the root movie's view: the edge
// cases of scale mode, alignment, the source rectangle and the full-screen
// size by orientation, and the menu, display-state, size and compositing
// answers.
#include "player/core/classic/ClassicClipNatives.h"
#include "player/display/list/DisplayList.h"
#include "tests/player/core/classic/ClassicClipMovie.h"
#include "tests/support/coreplayer/SizedStageView.h"

namespace {

// A device screen of a size, in an orientation class.
class OrientedView : public coreplayer_test::SizedStageView {
public:
    // Reads the members at call time, so a test can turn or resize the screen between two calls.
    void screenPixelSize(int32_t* w, int32_t* h) const override
    {
        *w = screenWidth;
        *h = screenHeight;
    }
    int32_t orientationClass() const override { return orientation; }

    // Taller than wide by default, so a swap of the two sides is visible in the results.
    int32_t screenWidth = 768;
    int32_t screenHeight = 1024;
    int32_t orientation = 0;
};

class StageNativeTest : public ClassicClipMovieTest {
protected:
    void SetUp() override
    {
        // Without a stage there is nothing to test, so a fatal failure in the base ends the set-up
        // here.
        ASSERT_NO_FATAL_FAILURE(ClassicClipMovieTest::SetUp());
        view.width = 400;
        view.height = 300;
        player->setStageViewClient(&view);
    }
    void TearDown() override
    {
        // The player belongs to the base class and outlives the view, which is destroyed with this
        // class's members, so it must not keep the pointer.
        player->setStageViewClient(nullptr);
        ClassicClipMovieTest::TearDown();
    }
    // The Stage natives are called without a receiver; they work on the player's own stage.
    ScriptAtom stage(int32_t index, std::vector<ScriptAtom> args = {}) { return native(666, index, nullptr, std::move(args)); }
    ScriptObject* rect(std::initializer_list<std::pair<const char*, double>> members)
    {
        // Only the named members are set, so a test can leave one out.
        ScriptObject* r = newObject();
        for (const auto& [name, value] : members)
            set(r, name, num(value));
        return r;
    }
    // One word holds both the scale mode and the alignment, so tests mask out the mode bits.
    uint32_t settings() const { return list->stageSettings; }

    OrientedView view;
};

TEST_F(StageNativeTest, ScaleModeNamesIgnoreCase)
{
    // Reading back gives the fixed spelling, not the one passed in. An unknown name selects mode
    // 0; "stretch" follows a row that left mode 1, so the 0 is really written and not left over.
    const struct {
        const char* name;
        uint32_t mode;
        const char* readBack;
    } cases[] = {{"NOSCALE", 3, "noScale"}, {"exactfit", 2, "exactFit"}, {"noBorder", 1, "noBorder"},
                 {"stretch", 0, "showAll"}, {"showAll", 0, "showAll"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stage(2, {str(c.name)});
        EXPECT_EQ(settings() & DisplayList::kScaleModeMask, c.mode);
        EXPECT_EQ(text(stage(1)), c.readBack);
    }
    // Sets the three lowest bits, a mode value that none of the names above stores.
    list->stageSettings |= 7;
    EXPECT_EQ(text(stage(1)), "") << "a stored mode without a name";
}

TEST_F(StageNativeTest, AlignmentLettersReadInLTRBOrder)
{
    stage(4, {str("tl")});
    EXPECT_EQ(text(stage(3)), "LT");
    // A new value replaces the old letters instead of adding to them: L and T are gone, and "bR"
    // reads back as "RB" by the fixed order.
    stage(4, {str("bRx?")});
    EXPECT_EQ(text(stage(3)), "RB") << "other characters are ignored";
    // A mode other than 0 is set first, since clearing the alignment could otherwise wipe the mode
    // bits unnoticed.
    stage(2, {str("noScale")});
    stage(4, {str("")});
    EXPECT_EQ(text(stage(3)), "");
    EXPECT_EQ(settings() & DisplayList::kScaleModeMask, 3u) << "the mode bits stay";
}

TEST_F(StageNativeTest, UnchangedAlignmentLeavesTheLayout)
{
    stage(4, {str("T")});
    // A layout would compute the stage matrix again over this mark.
    MATRIX marked = list->stageMatrix;
    // A translation that no layout of this stage would give, so it survives only if no layout
    // runs.
    marked.tx = 123456;
    list->stageMatrix = marked;
    stage(4, {str("t")});
    EXPECT_EQ(list->stageMatrix.tx, 123456) << "the same bits: no layout";
    // Adding L changes the stored bits, which shows that the mark does vanish when a layout runs.
    stage(4, {str("TL")});
    EXPECT_NE(list->stageMatrix.tx, 123456) << "a change lays the stage out";
}

TEST_F(StageNativeTest, FullScreenSourceRectangle)
{
    EXPECT_TRUE(stage(100).isNull()) << "none set";
    // Position and size go in, edges come out: 10 + 300 = 310 and 20 + 200 = 220.
    stage(101, {ScriptAtom::object(rect({{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}}))});
    const ScriptAtom r = stage(100);
    ASSERT_TRUE(r.isObject());
    EXPECT_EQ(number(get(r.objectValue(), "xMin")), 10);
    EXPECT_EQ(number(get(r.objectValue(), "xMax")), 310);
    EXPECT_EQ(number(get(r.objectValue(), "yMin")), 20);
    EXPECT_EQ(number(get(r.objectValue(), "yMax")), 220);
    // Without a height the rectangle is refused whole.
    stage(101, {ScriptAtom::object(rect({{"x", 1}, {"y", 2}, {"width", 3}}))});
    // The earlier rectangle is still there, with xmin 10 and not the new 1: the members are not
    // taken over one by one.
    EXPECT_EQ(player->m_fullScreenSourceRect.xmin, 10);
    EXPECT_EQ(player->m_fullScreenSourceRect.ymax, 220);
    // Inverted: empty; not an object: cleared.
    stage(101, {ScriptAtom::object(rect({{"x", 50}, {"y", 2}, {"width", -10}, {"height", 3}}))});
    // 50 - 10 puts the right edge at 40, left of the left edge, and an empty rectangle reads as
    // null.
    EXPECT_TRUE(stage(100).isNull());
    // A valid rectangle goes in first, so that the null after the number 5 comes from clearing it.
    stage(101, {ScriptAtom::object(rect({{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}))});
    stage(101, {i(5)});
    EXPECT_TRUE(stage(100).isNull());
    // Not while full screen, nor without a window.
    view.fullScreen = true;
    // The rectangle is empty at this point, so null afterwards means that the setter stored
    // nothing.
    stage(101, {ScriptAtom::object(rect({{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}))});
    EXPECT_TRUE(stage(100).isNull());
    // Full screen is switched off again so that the absent view client is the only reason left for
    // the refusal.
    view.fullScreen = false;
    player->setStageViewClient(nullptr);
    stage(101, {ScriptAtom::object(rect({{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}))});
    EXPECT_TRUE(stage(100).isNull());
}

TEST_F(StageNativeTest, FullScreenSizeByOrientation)
{
    // The same 768 by 1024 screen in each row. Class 1 takes the larger side as the height, class
    // 2 takes it as the width.
    const struct {
        int32_t orientation;
        double height;
        double width;
    } cases[] = {{0, 1024, 768}, {1, 1024, 768}, {2, 768, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        view.orientation = c.orientation;
        EXPECT_EQ(number(stage(102)), c.height);
        EXPECT_EQ(number(stage(104)), c.width);
    }
    // The screen now lies on its side, so class 1 has to swap the sides; in the table above it
    // gave the same result as class 0.
    view.screenWidth = 1024;
    view.screenHeight = 768;
    view.orientation = 1;
    EXPECT_EQ(number(stage(102)), 1024) << "portrait: the larger side is the height";
    // A class outside 0 to 2 has no answer.
    view.orientation = 3;
    EXPECT_TRUE(stage(102).isUndefined());
}

TEST_F(StageNativeTest, MenuDisplayStateSizeAndCompositing)
{
    EXPECT_EQ(stage(9), ScriptAtom::boolean(true));
    stage(10, {ScriptAtom::boolean(false)});
    EXPECT_EQ(stage(9), ScriptAtom::boolean(false));
    EXPECT_EQ(list->showDefaultContextMenu, 0);

    EXPECT_EQ(text(stage(11)), "normal");
    // The permission is checked at the moment of the request, so the same call works once it is
    // given.
    player->m_fullScreenAllowed = false;
    stage(12, {str("fullscreen")});
    EXPECT_FALSE(view.fullScreen) << "full screen not allowed";
    player->m_fullScreenAllowed = true;
    stage(12, {str("FULLSCREEN")});
    EXPECT_TRUE(view.fullScreen);
    EXPECT_EQ(text(stage(11)), "fullScreen");
    // An unknown display state leaves the current one alone, unlike an unknown scale mode, which
    // selects "showAll".
    stage(12, {str("other")});
    EXPECT_TRUE(view.fullScreen);
    stage(12, {str("Normal")});
    EXPECT_FALSE(view.fullScreen);

    // The sizes are compared with the display list's own fields, so the test does not depend on
    // the dimensions of the fixture.
    EXPECT_EQ(number(stage(5)), list->stageWidthPixels);
    EXPECT_EQ(number(stage(7)), list->stageHeightPixels);
    EXPECT_EQ(stage(106), ScriptAtom::boolean(false)) << "a software canvas";
    // Called without arguments, these indexes have no result, even those right beside a getter,
    // such as 6 and 8 around 7.
    for (int32_t index : {0, 6, 8, 13, 103, 105, 107})
        EXPECT_TRUE(stage(index).isUndefined()) << index;
}

}  // namespace
