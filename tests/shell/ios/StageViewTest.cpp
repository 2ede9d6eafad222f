// The stage view, the view client and the device window: layer scaling and
// stage points, the letterboxed full-screen source, the responder chain, the
// orientation names, the drawing rows of the client, the CPU display context
// shown as the stage layer's image, and the window's two-step close.
#include "shell/ios/view/CTStageView.h"

#include "host/base/DeviceProfile.h"
#include "host/runloop/RunLoop.h"
#include "host/ui/Application.h"
#include "host/ui/TouchRouter.h"
#include "host/ui/ViewController.h"
#include "host/ui/Window.h"
#include "player/display/list/DisplayList.h"
#include "shell/ios/CTAppController.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTShellGlobals.h"
#include "shell/ios/CTUtilities.h"
#include "shell/ios/view/CTCoreGraphicsDisplayContext.h"
#include "shell/ios/view/CTResponderChaining.h"
#include "shell/ios/view/CTViewClient.h"
#include "shell/ios/view/CTWindow.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GCRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace stage_view_test {

// The mouse calls the stage view's touches reach.
class StageMousePlayer : public CTPlayer {
public:
    using CTPlayer::CTPlayer;
    using CTPlayer::processMouseEvent;
    // Records the call and does not pass it on to CTPlayer, so a test sees just what the stage
    // view handed over and no movie reacts to it.
    void processMouseEvent(int kind, int32_t x, int32_t y) override { events.emplace_back(kind, x, y); }
    // Each entry is kind, x, y in that order; the tests read x with std::get<1> and y with
    // std::get<2>. The list keeps growing until a test clears it.
    std::vector<std::tuple<int, int32_t, int32_t>> events;
};

// Supplies the recording player in place of the ordinary one. SetUp's unchecked static_cast to
// StageMousePlayer relies on this override.
class StageMouseGlobals : public CTShellGlobals {
public:
    CorePlayer* newPlayer(Krgc::GC* gc) override { return new StageMousePlayer(this, gc); }
};

// The screen's controller as the chain's end: it answers full screen and
// the orientation, and records what it was told.
class AnsweringController final : public host::ViewController, public CTFullScreenResponder,
                                   public CTOrientationResponder {
public:
    void setFullScreen(bool value) override { fullScreen = value; }
    bool isFullScreen() const override { return fullScreen; }
    // Fixed at true because a stage view without a controller answers false; a true can therefore
    // only have come from here.
    bool isReorienting() const override { return true; }
    void setAutoOrients(bool value) override { autoOrientsValue = value; }
    bool autoOrients() const override { return autoOrientsValue; }
    void setOrientation(int32_t code) override { orientations.push_back(code); }
    // Answers 1 until something is set. A view with no controller answers 0, so the two cases can
    // be told apart.
    int32_t orientation() const override { return orientations.empty() ? 1 : orientations.back(); }

    // Public so that a test can switch full screen directly, without sending the request through
    // the chain or the client first.
    bool fullScreen = false;
    bool autoOrientsValue = false;
    // Keeps the whole history, not just the newest code. The tests look at back() after each
    // request, which needs at least one code to have arrived.
    std::vector<int32_t> orientations;
};

// Shared by the three suites below through aliases. The player is made for each test, while the
// stage view exists only once a test calls makeStage. The profile, the application and the app
// descriptor are process-wide, so TearDown has to put them back or the next test would inherit
// them.
class StageViewFixture : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        // The base comes first, since the collector it provides is passed to createPlayer below.
        CollectorTest::SetUp();
        // Saved for every test, even those that never call useScreen, so TearDown can restore it
        // without asking.
        savedProfile = host::DeviceProfile::current();
        CTAppDescriptor::resetShared();
        CTUtilities::resetProcessState();
        globals = std::make_unique<StageMouseGlobals>();
        player = static_cast<StageMousePlayer*>(globals->createPlayer(gc));
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override
    {
        // The player was given a plain pointer by attachStageView, so it is detached while the
        // fixture's shared pointer still keeps the view alive.
        if (stage)
            player->attachStageView(nullptr);
        stage.reset();
        holder.reset();
        // The player goes back to the globals object that created it, so this has to come before
        // globals is released.
        globals->destroyPlayer(player);
        globals.reset();
        // Tests put key windows into the shared application; the reset keeps them from receiving
        // touches or key status in a later test.
        host::Application::shared()->reset();
        host::DeviceProfile::setCurrent(savedProfile);
        CTAppDescriptor::resetShared();
        // Last, mirroring SetUp: the player made with the collector must be gone before the base
        // tears down.
        CollectorTest::TearDown();
    }

    // A landscape screen of the size in points, scale 1, no status bar.
    static void useScreen(float width, float height)
    {
        // Starts from a complete profile and replaces four fields, so whatever else the profile
        // describes stays plausible. With scale 1 a point is one pixel, and without a status bar
        // the full height is available.
        host::DeviceProfile profile = host::DeviceProfile::builtInPhone();
        profile.screenWidth = width;
        profile.screenHeight = height;
        profile.scale = 1;
        profile.statusBarHeight = 0;
        host::DeviceProfile::setCurrent(profile);
    }

    // A stage view of the bounds, inside the answering controller's view.
    void makeStage(float width, float height)
    {
        // May be called repeatedly in one test; each call replaces the previous controller and
        // view. A test that linked the old view to the player must unlink it first.
        holder = std::make_shared<AnsweringController>();
        // The controller's view and the stage view both start at the origin with the same size, so
        // a point in one has the same coordinates in the other.
        holder->setView(std::make_shared<host::View>(host::Rect{{0, 0}, {width, height}}));
        // The stage view gets the controller as a plain pointer, the next link of its responder
        // chain. holder must therefore stay alive as long as the view may forward calls.
        stage = CTStageView::initWithFrame(host::Rect{{0, 0}, {width, height}}, holder.get());
        holder->view()->addSubview(stage);
    }

    host::DeviceProfile savedProfile;
    std::unique_ptr<StageMouseGlobals> globals;
    StageMousePlayer* player = nullptr;
    std::shared_ptr<AnsweringController> holder;
    std::shared_ptr<CTStageView> stage;
};

using StageViewLayoutTest = StageViewFixture;

TEST_F(StageViewLayoutTest, TheStageLayerIsScaledToTheBoundsAndPointsAreDividedBack)
{
    struct Case {
        host::Size content;
        host::Size bounds;
        bool autoScales;
        float sx, sy;
        host::Point touch, stagePoint;
    };
    // The scale is bounds over content, separately for each axis: 960/480 = 2 and 640/320 = 2, so
    // touch (100, 50) becomes (50, 25). The third row stretches without keeping proportions:
    // 320/480 is about 0.667 and 480/320 = 1.5, so the far corner (320, 480) maps to the stage's
    // far corner (480, 320).
    const Case cases[] = {
        {{480, 320}, {960, 640}, true, 2, 2, {100, 50}, {50, 25}},
        {{480, 320}, {480, 320}, true, 1, 1, {100, 50}, {100, 50}},
        {{480, 320}, {320, 480}, true, 320.0f / 480, 1.5f, {320, 480}, {480, 320}},
        // Without autoscaling the layer keeps the stage's size; points still
        // follow the bounds.
        {{480, 320}, {960, 640}, false, 1, 1, {100, 50}, {50, 25}},
    };
    for (const Case& k : cases) {
        makeStage(k.bounds.width, k.bounds.height);
        stage->setAutoScalesContent(k.autoScales);
        stage->setContentSize(k.content);
        const host::Layer& layer = *stage->stageLayer();
        EXPECT_EQ(layer.bounds().size, k.content);
        // The layer sits at the centre of the view whether or not it is scaled; for bounds of 960
        // by 640 that is (480, 320).
        EXPECT_EQ(layer.position(), (host::Point{k.bounds.width / 2, k.bounds.height / 2}));
        EXPECT_FLOAT_EQ(layer.transform().m11, k.sx);
        EXPECT_FLOAT_EQ(layer.transform().m22, k.sy);
        EXPECT_EQ(stage->bounds().size, k.bounds) << "the view keeps its own bounds";
        const std::optional<host::Point> p = stage->_moviePointForTouch(k.touch);
        ASSERT_TRUE(p.has_value());
        // A tolerance is used because a ratio such as 320/480 has no exact float value.
        EXPECT_NEAR(p->x, k.stagePoint.x, 1e-3);
        EXPECT_NEAR(p->y, k.stagePoint.y, 1e-3);
    }
}

TEST_F(StageViewLayoutTest, TouchesBeforeTheStageHasASizeDeliverNothing)
{
    // The content is empty until the root movie's size is known: a tap then
    // must not become a division by zero handed to the player as a pixel.
    struct Case {
        const char* what;
        host::Size content;
        host::Size bounds;
    };
    // The first three rows empty the content, which is the divisor of the scale. The last one
    // empties the bounds, making the scale itself 0/480 = 0, and a touch is divided by that scale.
    const Case cases[] = {
        {"no content yet", {0, 0}, {480, 320}},
        {"no width", {0, 320}, {480, 320}},
        {"no height", {480, 0}, {480, 320}},
        {"a view without bounds", {480, 320}, {0, 0}},
    };
    useScreen(320, 480);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Drops the window of the previous round, so the tap cannot land in a stage view that has
        // already been replaced.
        host::Application::shared()->reset();
        auto window = std::make_shared<host::Window>(host::Rect{{0, 0}, {480, 320}});
        makeStage(k.bounds.width, k.bounds.height);
        window->addSubview(holder->view());
        window->makeKeyAndVisible();
        stage->setPlayer(player);
        stage->setContentSize(k.content);
        EXPECT_FALSE(stage->_moviePointForTouch({10, 10}).has_value());
        // Cleared just before the tap, so events left from setting up the view and its size do not
        // count.
        player->events.clear();
        host::TouchRouter router;
        // The router has to accept both the press and the release; if it refused them, an empty
        // event list would say nothing about the stage view.
        ASSERT_TRUE(router.down({{0, {10, 10}}}, 1));
        ASSERT_TRUE(router.up({{0, {10, 10}}}, 2));
        EXPECT_TRUE(player->events.empty());
        // Unlinks the player before the next makeStage replaces this view.
        stage->setPlayer(nullptr);
    }
    // Once the size is known the same tap is a press and a release.
    host::Application::shared()->reset();
    auto window = std::make_shared<host::Window>(host::Rect{{0, 0}, {480, 320}});
    makeStage(480, 320);
    window->addSubview(holder->view());
    window->makeKeyAndVisible();
    stage->setPlayer(player);
    stage->setContentSize({480, 320});
    // The player is told the size too, in addition to the stage view, which the rounds above never
    // did.
    player->setContentSize(480, 320);
    host::TouchRouter router;
    ASSERT_TRUE(router.down({{0, {10, 12}}}, 1));
    ASSERT_TRUE(router.up({{0, {10, 12}}}, 2));
    // At least two, not exactly two: a press and a release are required, and further mouse events
    // are allowed.
    ASSERT_GE(player->events.size(), 2u);
    // Content and bounds are equal, so the scale is 1 and the touch arrives unchanged. x and y
    // differ (10 and 12) so that swapped coordinates would be noticed.
    EXPECT_EQ(std::get<1>(player->events.front()), 10);
    EXPECT_EQ(std::get<2>(player->events.front()), 12);
    stage->setPlayer(nullptr);
}

TEST_F(StageViewLayoutTest, TheFullScreenSourceIsLetterboxed)
{
    useScreen(480, 320);
    CTAppController delegate;
    // updateFullScreenRect resizes the view of this controller, the one the app delegate knows,
    // and not that of holder. The frame checks below read it.
    auto container = std::make_shared<host::ViewController>();
    delegate.setController(container);
    container->view();
    makeStage(480, 320);
    player->attachStageView(stage.get());
    // Outside full screen, or with an empty or degenerate source, points
    // stay as they are.
    const SRECT sources[] = {{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate},
                             {10, 10, 0, 240},
                             {0, 320, 5, 5}};
    // SRECT lists xmin, xmax, ymin, ymax, so {10, 10, 0, 240} has no width and {0, 320, 5, 5} no
    // height. Either would give a zero divisor if it were used for scaling, hence the check both
    // in and out of full screen.
    for (bool fullScreen : {false, true}) {
        holder->fullScreen = fullScreen;
        for (const SRECT& source : sources) {
            player->m_fullScreenSourceRect = source;
            EXPECT_EQ(stage->convertPointToPlayerPoint({480, 320}), (host::Point{480, 320}));
        }
    }
    player->m_fullScreenSourceRect = SRECT{0, 320, 0, 240};
    // A usable source alone changes nothing; full screen must be on as well.
    holder->fullScreen = false;
    EXPECT_EQ(stage->convertPointToPlayerPoint({480, 320}), (host::Point{480, 320}));
    // Now both conditions hold. The 320 by 240 source fits the 480 by 320 view at min(480/320,
    // 320/240) = 4/3, so the corner (480, 320) is divided down to (360, 240).
    holder->fullScreen = true;
    ASSERT_TRUE(player->isFullScreen());
    ASSERT_NE(player->mainDisplayList(), nullptr);
    // sx = 1.5, sy = 1.333…: the smaller wins.
    EXPECT_EQ(stage->convertPointToPlayerPoint({480, 320}), (host::Point{360, 240}));
    // At the same scale of 4/3 the source covers 426.67 by 320 points. The width becomes the whole
    // number 427, and the remaining 53 points are split evenly, which puts the frame at x = 26.5.
    stage->updateFullScreenRect();
    const host::Rect frame = container->view()->frame();
    EXPECT_FLOAT_EQ(frame.size.width, 427);
    EXPECT_FLOAT_EQ(frame.size.height, 320);
    EXPECT_FLOAT_EQ(frame.origin.x, (480 - 427) * 0.5f);
    EXPECT_FLOAT_EQ(frame.origin.y, 0);
    // The list's own full-screen scale takes the conversion over.
    player->mainDisplayList()->fullScreenScale = 2.0f;
    // Any further division would scale twice, so with a list scale of 2 the corner comes back
    // unchanged although full screen and the source are still set.
    EXPECT_TRUE(CTStageView::_usingGPUFullScreenScaling(player->mainDisplayList()));
    EXPECT_EQ(stage->convertPointToPlayerPoint({480, 320}), (host::Point{480, 320}));
    // Back to 1, so the shared player's list is not left scaled.
    player->mainDisplayList()->fullScreenScale = 1.0f;
    EXPECT_DOUBLE_EQ(CTStageView::_radiansForDegrees(180), 3.141592653589793);
}

TEST_F(StageViewLayoutTest, TheChainAnswersNoWithoutAControllerAndForwardsWithOne)
{
    // With no controller the setters have nobody to reach and are dropped without failing; the
    // getters then give false and 0 whatever was set before.
    auto alone = CTStageView::initWithFrame(host::Rect{{0, 0}, {10, 10}}, nullptr);
    alone->setFullScreen(true);
    alone->setOrientation(3);
    alone->setAutoOrients(true);
    EXPECT_FALSE(alone->isFullScreen());
    EXPECT_EQ(alone->orientation(), 0);
    EXPECT_FALSE(alone->autoOrients());
    EXPECT_FALSE(CTOrientationChaining::isReorienting(*alone));

    // The same calls with a controller: each value read back has travelled up the chain to
    // AnsweringController and been stored there.
    makeStage(10, 10);
    stage->setFullScreen(true);
    stage->setOrientation(3);
    stage->setAutoOrients(true);
    EXPECT_TRUE(stage->isFullScreen());
    EXPECT_EQ(stage->orientation(), 3);
    EXPECT_TRUE(stage->autoOrients());
    EXPECT_TRUE(CTOrientationChaining::isReorienting(*stage));
}

using ViewClientRowsTest = StageViewFixture;

TEST_F(ViewClientRowsTest, OrientationNamesAndCodes)
{
    // Code 0 has a name of its own, while a code outside the list, here 9, falls back to
    // "default".
    const std::pair<int32_t, const char*> interfaceNames[] = {
        {0, "unknown"}, {1, "default"}, {2, "upsideDown"}, {3, "rotatedRight"}, {4, "rotatedLeft"}, {9, "default"}};
    for (const auto& [code, name] : interfaceNames)
        EXPECT_EQ(CTViewClient::interfaceOrientationName(code), name) << code;
    // Codes 3 and 4 carry the opposite names from the interface table: a device turned left shows
    // an interface rotated right. The two functions must not be exchanged.
    const std::pair<int32_t, const char*> deviceNames[] = {
        {0, "unknown"}, {1, "default"}, {2, "upsideDown"}, {3, "rotatedLeft"}, {4, "rotatedRight"}, {5, "default"}};
    for (const auto& [code, name] : deviceNames)
        EXPECT_EQ(CTViewClient::deviceOrientationName(code), name) << code;

    makeStage(480, 320);
    player->attachStageView(stage.get());
    CTViewClient* client = player->ctViewClient();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(player->stageViewClient(), client);
    // Names are turned into codes by the interface table, so "rotatedRight" is 3. A name that is
    // not in it, such as "sideways", still reaches the controller, as 0.
    const std::pair<const char*, int32_t> set[] = {
        {"default", 1}, {"upsideDown", 2}, {"rotatedRight", 3}, {"rotatedLeft", 4}, {"sideways", 0}, {"", 0}};
    for (const auto& [name, code] : set) {
        client->setOrientation(name);
        EXPECT_EQ(holder->orientations.back(), code) << name;
    }
    // An aspect ratio is applied as one concrete orientation: landscape picks 3, and both portrait
    // and any pick 1.
    const std::pair<const char*, int32_t> aspect[] = {{"landscape", 3}, {"portrait", 1}, {"any", 1}};
    for (const auto& [name, code] : aspect) {
        client->setAspectRatio(name);
        EXPECT_EQ(holder->orientations.back(), code) << name;
    }
    // The loop ended with "any", which left 1 in the controller, and 1 reads back as "default".
    EXPECT_EQ(client->orientation(), "default");
    // The supported orientations are one list, made once.
    const std::vector<std::string> first = client->supportedOrientations();
    const std::vector<std::string>* held = client->heldSupportedOrientations();
    EXPECT_EQ(first, (std::vector<std::string>{"default", "rotatedLeft", "rotatedRight", "upsideDown"}));
    EXPECT_EQ(client->supportedOrientations(), first);
    // Equal contents would also hold for a rebuilt list; the same address shows that the second
    // call reused the held one.
    EXPECT_EQ(client->heldSupportedOrientations(), held);
}

TEST_F(ViewClientRowsTest, DrawingRowsAndTheDeviceAnswers)
{
    makeStage(480, 320);
    player->attachStageView(stage.get());
    CTViewClient* client = player->ctViewClient();
    ASSERT_NE(client, nullptr);
    // The first screen update is deferred, no later one.
    EXPECT_TRUE(client->deferRender());
    EXPECT_FALSE(client->deferRender());
    EXPECT_FALSE(client->deferRender());
    EXPECT_FALSE(client->isIMEEnabled());
    EXPECT_FALSE(client->isCursorSupported());
    EXPECT_STREQ(client->getIMEConversionMode(), "UNKNOWN");
    EXPECT_TRUE(client->supportsSoftKeyboard(true));
    EXPECT_TRUE(client->showSoftKeyboard(true));
    EXPECT_TRUE(client->hideSoftKeyboard());
    // Not in full screen: never interactive full screen.
    EXPECT_TRUE(client->isInteractiveFullScreen());
    EXPECT_FALSE(client->isFullScreenInteractive());
    // The client asks the chain each time, so changing the controller's flag is enough to change
    // its answer.
    holder->fullScreen = true;
    EXPECT_TRUE(client->isFullScreenInteractive());
    // The second argument turns interactivity off. Full screen itself stays on, so the false that
    // follows comes from that argument alone.
    client->setFullScreen(true, false);
    EXPECT_FALSE(client->isFullScreenInteractive());
    holder->fullScreen = false;

    // Each record is three 16-bit units with the character first. The count passed below is 2
    // records, not 6 units, and only units 0 and 3 are overwritten.
    uint16_t records[] = {'a', 1, 2, 'b', 3, 4};
    client->maskPasswordCharacters(records, 2);
    EXPECT_EQ(records[0], 0x25CF);
    EXPECT_EQ(records[1], 1);
    EXPECT_EQ(records[3], 0x25CF);
    EXPECT_EQ(records[4], 3);

    // The movie's size is the content size and the display rectangle.
    SRECT rect{};
    client->getDisplayRect(&rect);
    EXPECT_EQ(rect.xmax, 0);
    // One call updates three places checked below: the stage view's content size, the display
    // rectangle and the player's content bounds.
    client->setContentSize(480, 320);
    EXPECT_EQ(stage->contentSize(), (host::Size{480, 320}));
    client->getDisplayRect(&rect);
    EXPECT_EQ(rect.xmax, 480);
    EXPECT_EQ(rect.ymax, 320);
    EXPECT_EQ(player->getContentBounds().xmax, 480);
    // In full screen a source rectangle gives the size.
    holder->fullScreen = true;
    // The left edge is 10 on purpose: the result is the source's size, 330 - 10 = 320, not its
    // right edge.
    player->m_fullScreenSourceRect = SRECT{10, 330, 0, 240};
    client->getDisplayRect(&rect);
    EXPECT_EQ(rect.xmax, 320);
    EXPECT_EQ(rect.ymax, 240);
    holder->fullScreen = false;

    // Hardware candidates and empty sizes make no context.
    EXPECT_EQ(client->createDisplayContext(1, 1, 480, 320, 480, 320), nullptr);
    EXPECT_EQ(client->createDisplayContext(0, 1, 0, 320, 0, 320), nullptr);
    // A refused request must leave no context registered with the stage view.
    EXPECT_EQ(stage->displayContext(), nullptr);
    // The CPU context is kept by the stage view and shown as its layer's image.
    std::unique_ptr<DisplayContext> context(client->createDisplayContext(0, 1, 480, 320, 480, 320));
    ASSERT_NE(context, nullptr);
    auto* cpu = dynamic_cast<CTCoreGraphicsDisplayContext*>(context.get());
    ASSERT_NE(cpu, nullptr);
    // The view refers to the context but does not own it; the unique_ptr in this test does.
    EXPECT_EQ(stage->displayContext(), cpu);
    Canvas* canvas = cpu->renderTarget();
    ASSERT_TRUE(canvas->lock(nullptr));
    // Every pixel is opaque and coloured from its position, so a shifted, flipped or wrongly
    // strided image would show up in the samples below.
    for (int32_t y = 0; y < 320; ++y) {
        // Rows are found with rowBytes, since a row may be longer than its 480 visible pixels.
        auto* row = reinterpret_cast<uint32_t*>(canvas->pixels() + static_cast<size_t>(y) * canvas->rowBytes());
        for (int32_t x = 0; x < 480; ++x)
            row[x] = 0xFF000000u | static_cast<uint32_t>(x << 8 | y);
    }
    canvas->unlock(false);
    EXPECT_TRUE(stage->stageLayer()->needsDisplay());
    cpu->present(0);
    const std::shared_ptr<const host::Image>& shown = stage->stageLayer()->contents();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->width(), 480u);
    ASSERT_EQ(shown->height(), 320u);
    // Alpha is masked off and only the colour compared. For (17, 300) the expected value is 0x1100
    // | 0x12C = 0x112C; the samples include both ends of the first row and points well inside the
    // image.
    for (auto [x, y] : {std::pair{0u, 0u}, std::pair{479u, 0u}, std::pair{17u, 300u}, std::pair{255u, 255u}})
        EXPECT_EQ(shown->pixel(x, y) & 0xFFFFFF, (x << 8 | y) & 0xFFFFFF) << x << "," << y;
    // A destroyed context is forgotten: the layer keeps its last image.
    context.reset();
    // Destroying the context also clears the view's pointer to it, which would otherwise dangle at
    // the next display pass.
    EXPECT_EQ(stage->displayContext(), nullptr);
    stage->stageLayer()->setNeedsDisplay();
    stage->stageLayer()->displayIfNeeded();
    EXPECT_EQ(stage->stageLayer()->contents(), shown);

    // Off-screen canvases come from the factory, refused when they cannot
    // be made.
    std::unique_ptr<Canvas> made(client->createCanvas(100, 10, 8, 0x100));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->hasStorage());
    EXPECT_EQ(client->createCanvas(0, 10, 8, 0x100), nullptr);
}

using DeviceWindowTest = StageViewFixture;

// The close callback is a plain function that receives only the window, so the count has to live
// outside the test. Each round sets it back to 0.
int g_closedWindows = 0;
void countClosedWindow(coreplayer::Window*)
{
    ++g_closedWindows;
}

TEST_F(DeviceWindowTest, ClosingTakesTwoStepsAndHappensOnce)
{
    // Carries the system exit flag that decides below whether close() finishes at once or waits
    // for the run loop.
    CTAppController delegate;
    struct Case {
        const char* what;
        bool systemExit;
    };
    for (const Case& k : {Case{"next turn", false}, Case{"system exit", true}}) {
        SCOPED_TRACE(k.what);
        g_closedWindows = 0;
        delegate.setInSystemInitiatedExitSequence(k.systemExit);
        CTWindow* window = CTWindow::create(player, nullptr, &countClosedWindow);
        // Held as the window object holds it in the product.
        Krgc::GCRoot held(gc, &window, sizeof(window));
        // Paired with decrementRef at the end of the round, so the window stays referenced through
        // the deferred part of its close.
        window->incrementRef();
        // With no title given, the title is the text "NULL" and not a null pointer. The
        // std::string makes this a comparison of characters.
        EXPECT_EQ(std::string(window->title()), "NULL");
        EXPECT_EQ(window->size(), (std::pair<double, double>{320.0, 480.0}));
        EXPECT_EQ(window->convertPoint(*window), (std::pair<int32_t, int32_t>{320, 480}));
        // Taken as a baseline, so work that was already queued is not mistaken for the window's
        // own.
        const size_t queued = host::RunLoop::main().pendingPerformCount();
        // Normally this only marks the window as closing and queues the rest for a later turn:
        // isClosed stays false and the callback has not run. During a system exit both steps
        // happen inside the call, and nothing is queued.
        window->close();
        EXPECT_TRUE(window->isClosing());
        EXPECT_EQ(window->isClosed(), k.systemExit);
        EXPECT_EQ(g_closedWindows, k.systemExit ? 1 : 0);
        // A second close while closing does nothing more.
        window->close();
        EXPECT_EQ(host::RunLoop::main().pendingPerformCount(), queued + (k.systemExit ? 0 : 1));
        // Lets the queued step run. The limit of four turns keeps the test from hanging if work
        // keeps queuing more work.
        for (int i = 0; i < 4 && host::RunLoop::main().pendingPerformCount() > 0; ++i)
            host::RunLoop::main().runOneTurn(0);
        EXPECT_TRUE(window->isClosed());
        EXPECT_EQ(g_closedWindows, 1);
        // Closing a window that is already closed neither queues anything nor calls back again.
        window->close();
        EXPECT_EQ(host::RunLoop::main().pendingPerformCount(), 0u);
        EXPECT_EQ(g_closedWindows, 1);
        window->decrementRef();
    }
}

TEST_F(DeviceWindowTest, AClosingWindowNeitherActivatesNorComesToFront)
{
    CTAppController delegate;
    // Never made key here, so a true from isKeyWindow later could only come from the CTWindow
    // calls.
    auto app = std::make_shared<host::Window>(host::Rect{{0, 0}, {320, 480}});
    delegate.setWindow(app);
    CTWindow* window = CTWindow::create(player, nullptr, nullptr);
    Krgc::GCRoot heldClosing(gc, &window, sizeof(window));
    window->incrementRef();
    window->attach();
    ASSERT_EQ(window->uiWindow(), app);
    EXPECT_FALSE(window->isActive());
    // The close is only queued at this point, so activate and orderToFront meet a window that is
    // closing but not yet closed.
    window->close();
    window->activate();
    window->orderToFront();
    EXPECT_FALSE(window->isActive());
    EXPECT_FALSE(app->isKeyWindow());
    // Runs the queued close while the window is still referenced, and leaves the run loop empty
    // for whatever follows.
    for (int i = 0; i < 4 && host::RunLoop::main().pendingPerformCount() > 0; ++i)
        host::RunLoop::main().runOneTurn(0);
    window->decrementRef();

    // The counterpart: a window on the same app window that is not closing does become active, so
    // the refusal above was due to the close and not to the setup.
    CTWindow* open = CTWindow::create(player, nullptr, nullptr);
    Krgc::GCRoot heldOpen(gc, &open, sizeof(open));
    open->incrementRef();
    open->attach();
    open->activate();
    EXPECT_TRUE(open->isActive());
    open->decrementRef();
}

}  // namespace stage_view_test
