// Classic clips as an SWF 8 movie's script moves them (no classic
// interpreter runs: the test makes the calls its byte code would, through
// "ASnative"), drawn by the player's own rasteriser: the exported square is
// attached at depth 5 and duplicated, the two swap depths, the copy is
// dragged inside a constraint while the pointer moves through the view's
// input, one clip masks another, the timeline clip gets a scroll rectangle
// and a box an opaque background; bounds and shape hit tests are read, the
// copy is removed, and the stage, set to "noScale" and "TL", follows a
// resize of the view.
#include "player/core/classic/ClassicClipNatives.h"
#include "tests/player/core/classic/ClassicClipMovie.h"
#include "tests/support/coreplayer/MovieCanvas.h"
#include "tests/support/coreplayer/SizedStageView.h"

namespace {

constexpr int32_t kClip = 900;
constexpr int32_t kStage = 666;
constexpr int32_t kStageWidth = 400;
constexpr int32_t kStageHeight = 300;
// The classic property indexes of _x and _y.
constexpr int kPropertyX = 0;
constexpr int kPropertyY = 1;

class ClassicClipRealUseTest : public ClassicClipMovieTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClassicClipMovieTest::SetUp());
        view.width = kStageWidth;
        view.height = kStageHeight;
        player->setStageViewClient(&view);
        ASSERT_TRUE(canvas.attach(player.get(), globals, kStageWidth, kStageHeight));
        redraw();
        background = pixel(395, 5);
    }
    void TearDown() override
    {
        canvas.detach();
        player->setStageViewClient(nullptr);
        ClassicClipMovieTest::TearDown();
    }
    bool usesMemoryStage() const override { return false; }

    void redraw()
    {
        canvas.list->invalidateAll();
        canvas.list->updateScreen();
    }
    uint32_t pixel(int32_t x, int32_t y) { return canvas.canvas()->pixel32(x, y) & 0xFFFFFF; }
    // ASnative(900, index) called on the clip named by a path from the root.
    ScriptAtom clip(const char* path, int32_t index, std::vector<ScriptAtom> args = {})
    {
        ScriptThread* timeline = player->resolveTargetPath(movie, path, nullptr);
        return native(kClip, index, objectOf(timeline ? timeline->rootNode() : nullptr), std::move(args));
    }
    ScriptAtom onRoot(int32_t index, std::vector<ScriptAtom> args) { return native(kClip, index, root, std::move(args)); }
    void moveTo(const char* path, double x, double y)
    {
        ScriptThread* timeline = player->resolveTargetPath(movie, path, nullptr);
        ASSERT_NE(timeline, nullptr) << path;
        player->setTimelineProperty(timeline, kPropertyX, x);
        player->setTimelineProperty(timeline, kPropertyY, y);
    }
    double boundsMember(ScriptAtom bounds, const char* name) { return number(get(bounds.objectValue(), name)); }

    coreplayer_test::MovieCanvas canvas;
    coreplayer_test::SizedStageView view;
    uint32_t background = 0;
};

TEST_F(ClassicClipRealUseTest, ClipsAttachedMovedMaskedScrolledAndRemoved)
{
    const uint32_t red = pixel(110, 60);
    ASSERT_NE(red, background) << "the timeline square at (100, 50) is drawn";

    // Attach at depth 5, duplicate at 6, and swap.
    const ScriptAtom s1 = onRoot(0, {str("square"), str("s1"), i(5)});
    ASSERT_EQ(s1.typeCode(), ScriptAtom::kTypeHandle);
    moveTo("s1", 20, 0);
    const ScriptAtom s2 = clip("s1", 18, {str("s2"), i(6)});
    ASSERT_EQ(s2.typeCode(), ScriptAtom::kTypeHandle);
    moveTo("s2", 200, 100);
    clip("s1", 1, {i(6)});
    EXPECT_EQ(number(clip("s1", 10)), 6);
    EXPECT_EQ(number(clip("s2", 10)), 5);
    EXPECT_EQ(number(onRoot(22, {})), 7);

    // The copy follows the pointer inside the rectangle (150, 80)-(250, 120).
    clip("s2", 20, {ScriptAtom::boolean(false), i(250), i(80), i(150), i(120)});
    player->mouseMove(canvas.list->asView(), 210, 110, true);
    player->mouseMove(canvas.list->asView(), 390, 290, true);
    const ScriptThread* dragged = player->resolveTargetPath(movie, "s2", nullptr);
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(dragged->rootNode()->matrix.tx, 250 * 20) << "held at the right edge";
    EXPECT_EQ(dragged->rootNode()->matrix.ty, 120 * 20) << "held at the bottom edge";
    native(kClip, 21, nullptr, {});
    player->mouseMove(canvas.list->asView(), 10, 10, true);
    EXPECT_EQ(dragged->rootNode()->matrix.tx, 250 * 20) << "the drag ended";

    // The box masks s1 (20..60 x 0..30): its empty top-right quarter hides
    // s1's right half.
    ASSERT_EQ(onRoot(0, {str("corner"), str("m"), i(8)}).typeCode(), ScriptAtom::kTypeHandle);
    EXPECT_EQ(clip("s1", 11, {str("m")}), ScriptAtom::boolean(true));
    // The timeline square shows its columns 10..30 through a scroll
    // rectangle, and a second box gets a blue opaque background.
    ScriptObject* scroll = newObject();
    set(scroll, "x", i(10));
    set(scroll, "y", i(0));
    set(scroll, "width", i(20));
    set(scroll, "height", i(30));
    clip("a", 406, {ScriptAtom::object(scroll)});
    ASSERT_EQ(onRoot(0, {str("corner"), str("c2"), i(9)}).typeCode(), ScriptAtom::kTypeHandle);
    moveTo("c2", 300, 200);
    clip("c2", 404, {i(0x0000FF)});
    redraw();

    EXPECT_EQ(pixel(30, 10), red) << "s1 inside the mask";
    EXPECT_EQ(pixel(50, 10), background) << "s1 outside the mask";
    EXPECT_EQ(pixel(105, 60), red) << "the scrolled square";
    EXPECT_EQ(pixel(125, 60), background) << "clipped by the scroll rectangle";
    EXPECT_EQ(pixel(310, 210), red) << "the box's square";
    EXPECT_EQ(pixel(360, 210), 0x0000FFu) << "the opaque background in the box's empty quarter";
    EXPECT_EQ(pixel(255, 125), red) << "the dragged copy";

    const ScriptAtom bounds = clip("c2", 5, {str("_root")});
    ASSERT_TRUE(bounds.isObject());
    EXPECT_EQ(boundsMember(bounds, "xMin"), 300);
    EXPECT_EQ(boundsMember(bounds, "xMax"), 380);
    EXPECT_EQ(boundsMember(bounds, "yMax"), 260);
    EXPECT_EQ(clip("c2", 4, {i(360), i(210)}), ScriptAtom::boolean(true));
    EXPECT_EQ(clip("c2", 4, {i(360), i(210), ScriptAtom::boolean(true)}), ScriptAtom::boolean(false));
    EXPECT_EQ(clip("c2", 4, {i(310), i(210), ScriptAtom::boolean(true)}), ScriptAtom::boolean(true));

    // The copy goes; its pixels with it.
    clip("s2", 19);
    EXPECT_EQ(player->resolveTargetPath(movie, "s2", nullptr), nullptr);
    redraw();
    EXPECT_EQ(pixel(255, 125), background);
    EXPECT_EQ(pixel(30, 10), red) << "the rest stays";
}

TEST_F(ClassicClipRealUseTest, NoScaleTopLeftStageFollowsAResize)
{
    native(kStage, 2, nullptr, {str("noScale")});
    native(kStage, 4, nullptr, {str("TL")});
    EXPECT_EQ(text(native(kStage, 1, nullptr, {})), "noScale");
    EXPECT_EQ(text(native(kStage, 3, nullptr, {})), "LT");
    view.width = 800;
    view.height = 600;
    player->layoutView(canvas.list, 1);
    EXPECT_EQ(number(native(kStage, 5, nullptr, {})), 800);
    EXPECT_EQ(number(native(kStage, 7, nullptr, {})), 600);
    EXPECT_EQ(canvas.list->stageMatrix.tx, 0) << "top-left";
    EXPECT_EQ(canvas.list->stageMatrix.ty, 0);
    redraw();
    EXPECT_EQ(pixel(110, 60), pixel(105, 55)) << "unscaled: the square still covers (100, 50)-(140, 80)";
    EXPECT_NE(pixel(110, 60), background);
    EXPECT_EQ(pixel(145, 60), background);
}

}  // namespace
