// The screen controller's view: bounds held back during a rotation and
// applied once, the size handed to the player (truncated), the full-screen
// scale during a rotation, the native movie player's view, the background
// colour copied to the window, and the stage's size and centring.
#include "shell/ios/view/CTStandaloneView.h"

#include "player/display/list/DisplayList.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTShellGlobals.h"
#include "shell/ios/view/CTStageView.h"
#include "shell/ios/view/CTStageViewController.h"
#include "tests/shell/ios/ViewControllerFixture.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <memory>
#include <vector>

namespace standalone_view_test {

// The controller as the view sees it, with the full-screen scale recorded.
class FakeOwner final : public CTStandaloneViewOwner {
public:
    // These answers are plain fields that a test sets directly, so a combination of states can be
    // tried without running a rotation or a reveal.
    bool isReorienting() const override { return reorienting; }
    bool isFullScreen() const override { return fullScreen; }
    int32_t orientation() const override { return orientationValue; }
    bool isStageLoaded() const override { return stageLoaded; }
    bool isStageLoadCodeReady() const override { return loadCodeReady; }
    // Records each question before answering, so a test can tell a scale that was never asked for
    // from one that was asked for and had no effect.
    host::Point scaleTransformToFullScreenSourceRect(bool toSource, bool portraitFlag) override
    {
        scaleQuestions.push_back({toSource, portraitFlag});
        return scale;
    }

    bool reorienting = false;
    bool fullScreen = false;
    int32_t orientationValue = 1;
    bool stageLoaded = false;
    bool loadCodeReady = false;
    // The two factors differ from each other and from 1, so swapped axes or a missing scale show
    // up, and both are exact in binary.
    host::Point scale{2, 0.5f};
    std::vector<std::pair<bool, bool>> scaleQuestions;
};

// Fixture that puts the view into a plain host::View, which plays the part of the window and
// receives the background colour. The view talks to the fake owner and to a real player with a
// display list, so a test changes the owner's fields or the bounds and reads the effect from the
// view, the player or the parent.
class StandaloneViewTest : public vctest::ControllerBundleTestOn<tolvane::CollectorTest> {
protected:
    void SetUp() override
    {
        ControllerBundleTestOn::SetUp();
        globals = std::make_unique<CTShellGlobals>();
        player = static_cast<CTPlayer*>(globals->createPlayer(gc));
        ASSERT_NE(player, nullptr);
        window = std::make_shared<host::View>(host::Rect{{0, 0}, {320, 480}});
        view = CTStandaloneView::initWithFrame(host::Rect{{0, 0}, {320, 480}}, &owner);
        window->addSubview(view);
        view->stageView()->setPlayer(player);
        player->attachStageView(view->stageView());
        // The colour tests write through this list, so its absence has to stop the test here.
        ASSERT_NE(player->mainDisplayList(), nullptr);
    }
    // Both links between stage and player are cut first, then the views are released, then the
    // player is handed back to the globals that created it.
    void TearDown() override
    {
        player->attachStageView(nullptr);
        view->stageView()->setPlayer(nullptr);
        view.reset();
        window.reset();
        globals->destroyPlayer(player);
        globals.reset();
        ControllerBundleTestOn::TearDown();
    }
    // Plants a size such as 1 x 1 that no bounds in the tests would produce. If it is still there
    // afterwards, the view handed nothing to the player.
    void markPlayerSize(int32_t w, int32_t h) { player->setContentSize(w, h); }
    std::pair<int32_t, int32_t> playerSize() const { return {player->contentWidth(), player->contentHeight()}; }

    // The view gets this object's address. Declared first, it is destroyed last, after the view.
    FakeOwner owner;
    std::unique_ptr<CTShellGlobals> globals;
    CTPlayer* player = nullptr;
    std::shared_ptr<host::View> window;
    std::shared_ptr<CTStandaloneView> view;
};

TEST_F(StandaloneViewTest, TheViewHoldsItsStageView)
{
    CTStageView* stage = view->stageView();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->superview().get(), view.get());
    EXPECT_EQ(stage->delegate(), view.get());
    EXPECT_FALSE(stage->autoScalesContent());
    EXPECT_EQ(stage->controller(), static_cast<host::ViewController*>(view->stageViewController().get()));
    // 18 is UIKit's flexible width (2) plus flexible height (16), so both views follow their
    // parent's size.
    EXPECT_EQ(view->autoresizingMask(), 18u);
    EXPECT_EQ(stage->autoresizingMask(), 18u);
    EXPECT_TRUE(view->isMultipleTouchEnabled());
    EXPECT_EQ(view->backgroundColor(), host::Color::rgba(0.2f, 0.2f, 0.2f, 1));
    EXPECT_TRUE(view->canBecomeFirstResponder());
    EXPECT_FALSE(view->touchMayHover(host::Touch()));
    EXPECT_TRUE(host::rectIsNull(view->pendingBounds()));
}

TEST_F(StandaloneViewTest, BoundsDuringARotationAreAppliedOnceWithTheLastValue)
{
    for (bool throughDidReorient : {false, true}) {
        SCOPED_TRACE(throughDidReorient ? "didReorient" : "popBounds");
        // Each pass ends at 480 x 320, so the second one has to be set back before it begins.
        view->reallySetBounds(host::Rect{{0, 0}, {320, 480}});
        owner.reorienting = true;
        // There is one slot for held bounds: 400 x 300 is replaced by 480 x 320 and never reaches
        // the view or the player.
        view->setBounds(host::Rect{{0, 0}, {400, 300}});
        view->setBounds(host::Rect{{0, 0}, {480, 320}});
        EXPECT_FLOAT_EQ(view->bounds().width(), 320);
        EXPECT_EQ(playerSize(), (std::pair<int32_t, int32_t>{320, 480}));
        owner.reorienting = false;
        // With the marker in place, the 480 x 320 read below can come from nothing but this pop.
        markPlayerSize(1, 1);
        throughDidReorient ? view->didReorient() : view->popBounds();
        EXPECT_FLOAT_EQ(view->bounds().width(), 480);
        EXPECT_FLOAT_EQ(view->bounds().height(), 320);
        EXPECT_EQ(playerSize(), (std::pair<int32_t, int32_t>{480, 320}));
        // A null rectangle is the sign that nothing is held.
        EXPECT_TRUE(host::rectIsNull(view->pendingBounds()));
        // Nothing held: neither does anything.
        markPlayerSize(7, 7);
        view->popBounds();
        view->didReorient();
        EXPECT_EQ(playerSize(), (std::pair<int32_t, int32_t>{7, 7}));
        EXPECT_FLOAT_EQ(view->bounds().width(), 480);
    }
}

TEST_F(StandaloneViewTest, PushHoldsTheCurrentBoundsForThePop)
{
    view->reallySetBounds(host::Rect{{0, 0}, {320, 480}});
    // Outside a rotation the new bounds apply at once and the old ones go into the slot: 320 wide
    // becomes 480 with 320 held, and the pop brings 320 back.
    view->pushBounds(host::Rect{{0, 0}, {480, 320}});
    EXPECT_FLOAT_EQ(view->bounds().width(), 480);
    EXPECT_FLOAT_EQ(view->pendingBounds().width(), 320);
    view->popBounds();
    EXPECT_FLOAT_EQ(view->bounds().width(), 320);
    EXPECT_EQ(playerSize(), (std::pair<int32_t, int32_t>{320, 480}));
}

TEST_F(StandaloneViewTest, FractionalBoundsReachThePlayerTruncated)
{
    // 479.99 gives 479 and 0.9 gives 0, which rules out rounding to the nearest integer.
    const struct {
        host::Size bounds;
        std::pair<int32_t, int32_t> expected;
    } rows[] = {{{1024.7f, 768.2f}, {1024, 768}}, {{479.99f, 320.5f}, {479, 320}}, {{0.9f, 0.1f}, {0, 0}}};
    for (const auto& row : rows) {
        view->setBounds(host::Rect{{0, 0}, row.bounds});
        EXPECT_EQ(playerSize(), row.expected) << row.bounds.width;
    }
}

TEST_F(StandaloneViewTest, OnlyAFullScreenRotationScalesTheView)
{
    struct Row {
        const char* name;
        bool reorienting;
        bool fullScreen;
        int32_t orientation;
        // True just when the row is both reorienting and in full screen.
        bool scaled;
        bool portraitFlag;  // the flag is true for landscape orientations
    };
    const Row rows[] = {
        {"status bar shown during a rotation", true, false, 3, false, false},
        {"full screen outside a rotation", false, true, 3, false, false},
        {"full screen in a landscape rotation", true, true, 3, true, true},
        {"full screen in a landscape-left rotation", true, true, 4, true, true},
        {"full screen in a portrait rotation", true, true, 1, true, false},
        {"full screen in an upside-down rotation", true, true, 2, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A scaled row leaves 2 and 0.5 in the transform, which would spoil the next row's check.
        view->setTransform(host::kAffineTransformIdentity);
        owner.scaleQuestions.clear();
        owner.reorienting = row.reorienting;
        owner.fullScreen = row.fullScreen;
        owner.orientationValue = row.orientation;
        view->reallySetBounds(host::Rect{{0, 0}, {480, 320}});
        const host::AffineTransform t = view->transform();
        if (!row.scaled) {
            EXPECT_TRUE(host::affineTransformIsIdentity(t));
            EXPECT_TRUE(owner.scaleQuestions.empty());
            continue;
        }
        EXPECT_FLOAT_EQ(t.a, 2);
        EXPECT_FLOAT_EQ(t.d, 0.5f);
        // One question for one change of bounds, with toSource true. The second flag follows the
        // orientation: true for 3 and 4, false for 1 and 2.
        ASSERT_EQ(owner.scaleQuestions.size(), 1u);
        EXPECT_TRUE(owner.scaleQuestions[0].first);
        EXPECT_EQ(owner.scaleQuestions[0].second, row.portraitFlag);
    }
    owner.reorienting = false;
}

TEST_F(StandaloneViewTest, ANativeMoviePlayerViewIsFoundOnlyBesideAnotherAndCoversTheScreen)
{
    EXPECT_EQ(view->findNativeMoviePlayerTopLevelView(), nullptr);
    // A single plain subview is not one.
    auto lone = CTStandaloneView::initWithFrame(host::Rect{{0, 0}, {320, 480}}, &owner);
    // Without its stage view the plain subview is the sole child, which is the case to be refused.
    lone->stageView()->removeFromSuperview();
    lone->addSubview(std::make_shared<host::View>());
    EXPECT_EQ(lone->findNativeMoviePlayerTopLevelView(), nullptr);
    // A subclass of a view is not one either.
    view->addSubview(CTStageView::initWithFrame(host::Rect{{0, 0}, {1, 1}}, nullptr));
    EXPECT_EQ(view->findNativeMoviePlayerTopLevelView(), nullptr);
    auto movie = std::make_shared<host::View>(host::Rect{{5, 5}, {10, 10}});
    // A mask set on purpose, so the check below can show that resizing the view to cover the
    // screen leaves it as it was.
    movie->setAutoresizingMask(host::kAutoresizingFlexibleTopMargin);
    view->addSubview(movie);
    EXPECT_EQ(view->findNativeMoviePlayerTopLevelView(), movie);
    // Wide bounds: the screen turned (320 x 480 points) is 480 x 320, at the
    // bottom of the bounds.
    view->reallySetBounds(host::Rect{{0, 0}, {480, 400}});
    // The height left over goes above the movie: 400 - 320 = 80.
    EXPECT_EQ(movie->frame(), (host::Rect{{0, 80}, {480, 320}}));
    EXPECT_EQ(movie->autoresizingMask(), host::kAutoresizingFlexibleTopMargin);
    view->reallySetBounds(host::Rect{{0, 0}, {320, 500}});
    // Tall bounds take the screen unturned, 320 x 480, so the top edge is at 500 - 480 = 20.
    EXPECT_EQ(movie->frame(), (host::Rect{{0, 20}, {320, 480}}));
}

TEST_F(StandaloneViewTest, TheBackgroundWordReachesTheWindowWithItsAlpha)
{
    // The top byte is alpha, followed by red, green and blue: 0x00FF8000 gives red 1, green
    // 128/255, blue 0 and alpha 0. The alpha is taken as it stands, even when it is 0.
    const struct {
        uint32_t word;
        host::Color colour;
    } rows[] = {
        {0x00FF8000u, host::Color::rgba(1, 128.0f / 255, 0, 0)},
        {0xFF336699u, host::Color::rgba(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1)},
        {0x80000000u, host::Color::rgba(0, 0, 0, 128.0f / 255)},
    };
    for (const auto& row : rows) {
        player->mainDisplayList()->backgroundColor = row.word;
        // willReorient copies the colour to the superview; the last case calls syncBackgroundColor
        // directly for the same effect.
        view->willReorient();
        EXPECT_EQ(window->backgroundColor(), row.colour) << std::hex << row.word;
    }
    player->mainDisplayList()->backgroundColor = 0x00000000u;
    view->syncBackgroundColor();
    EXPECT_TRUE(window->backgroundColor().isClear());
}

TEST_F(StandaloneViewTest, WithoutADisplayListTheBackgroundStays)
{
    auto alone = std::make_shared<host::View>();
    auto other = CTStandaloneView::initWithFrame(host::Rect{{0, 0}, {320, 480}}, &owner);
    alone->addSubview(other);
    // A grey set beforehand, so a colour written by mistake would be visible.
    alone->setBackgroundColor(host::Color::rgba(0.5f, 0.5f, 0.5f, 1));
    // Its stage view has no player and no runtime runs.
    other->syncBackgroundColor();
    EXPECT_EQ(alone->backgroundColor(), host::Color::rgba(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(other->contentPlayer(), nullptr);
}

TEST_F(StandaloneViewTest, TheLayoutRedrawsAtOnceOnlyWhileTurningOrBeforeTheReveal)
{
    // The rows follow reorienting || (loadCodeReady && !stageLoaded). With the stage loaded,
    // {false, true, true} gives false, while {true, true, true} still gives true because of the
    // rotation.
    const struct {
        bool reorienting, loadCodeReady, stageLoaded, immediate;
    } rows[] = {
        {false, false, false, false}, {true, false, false, true}, {false, true, false, true},
        {false, true, true, false},   {true, true, true, true},
    };
    for (const auto& row : rows) {
        owner.reorienting = row.reorienting;
        owner.loadCodeReady = row.loadCodeReady;
        owner.stageLoaded = row.stageLoaded;
        EXPECT_EQ(view->wantsImmediateRedraw(), row.immediate)
            << row.reorienting << row.loadCodeReady << row.stageLoaded;
    }
    owner.reorienting = false;
}

TEST_F(StandaloneViewTest, TheStageIsSizedForTheScreenAndCentredWhenTurned)
{
    CTStageView* stage = view->stageView();
    stage->setContentSize({480, 320});
    // Portrait: 320 x 480 points fit 480 x 320 content at 2/3.
    host::Size best = view->_bestStageSizeForStageViewFrame(host::Rect());
    EXPECT_FLOAT_EQ(best.width, 320);
    EXPECT_NEAR(best.height, 213.333f, 1e-3f);
    stage->setFrame(host::Rect{{7, 9}, {300, 200}});
    // In portrait the stage goes to the origin and is not centred: the 20 points left over beside
    // a width of 300 stay on the right.
    view->_centerStageView();
    EXPECT_EQ(stage->frame(), (host::Rect{{0, 0}, {300, 200}}));
    // Turns the screen size used below to 480 x 320, so the content fits at scale 1.
    CTUtilities::interfaceDidRotateToOrientation(3);
    best = view->_bestStageSizeForStageViewFrame(host::Rect());
    EXPECT_FLOAT_EQ(best.width, 480);
    EXPECT_FLOAT_EQ(best.height, 320);
    view->_centerStageView();
    // Centred horizontally alone: (480 - 300) / 2 = 90, while y stays 0 although 120 points are
    // free.
    EXPECT_EQ(stage->frame(), (host::Rect{{90, 0}, {300, 200}}));
    stage->setFrame(host::Rect{{0, 0}, {480, 320}});
    view->_centerStageView();
    // A stage as wide as the screen leaves (480 - 480) / 2 = 0.
    EXPECT_FLOAT_EQ(stage->frame().origin.x, 0);
}

}  // namespace standalone_view_test
