// The screen's controller: which orientations UIKit may turn to before and
// after the stage is revealed, shell rotations and their duration, the
// rotation context's geometry, full screen asked for during either kind of
// rotation, the full-screen scale (a source without width scales nothing)
// and the reveal that drops the launch image.
#include "shell/ios/view/CTStandaloneViewController.h"

#include "host/runloop/NotificationCenter.h"
#include "host/ui/Screen.h"
#include "host/ui/Window.h"
#include "player/display/context/DisplayContext.h"
#include "player/display/list/DisplayList.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTShellGlobals.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/view/CTStageView.h"
#include "shell/ios/view/CTViewClient.h"
#include "tests/shell/ios/ViewControllerFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace standalone_controller_test {

// Fixture that builds the globals and a player for each test and leaves the controller and its
// window to makeController, so tests of static geometry or of a bare controller can do without
// them. Trace steps, notification names and their times pile up over the whole test, so a test
// that judges a single rotation has to clear them just before it.
class StandaloneControllerTest : public vctest::ControllerBundleTestOn<tolvane::CollectorTest> {
protected:
    // The base class goes first because createPlayer needs its gc. The device orientation is reset
    // through a static call: it belongs to the class, not to an instance, so a turn made by one
    // test could otherwise reach the next.
    void SetUp() override
    {
        ControllerBundleTestOn::SetUp();
        CTStandaloneViewController::resetDeviceOrientation();
        globals = std::make_unique<CTShellGlobals>();
        player = static_cast<CTPlayer*>(globals->createPlayer(gc));
        ASSERT_NE(player, nullptr);
        // The hook is static and captures this, so it has to be cleared before the fixture dies;
        // TearDown does that.
        CTStandaloneViewController::setTraceHook([this](const std::string& step) { steps.push_back(step); });
        observe(CTStandaloneViewController::kWillRotateNotification);
        observe(CTStandaloneViewController::kDidRotateNotification);
    }
    // Order matters. Queued work is drained while its objects still exist, then the hook and the
    // observers that capture this are dropped, then stage view and player are unlinked in both
    // directions. Window and controller go before the player, and the player before the globals
    // that created it.
    void TearDown() override
    {
        drain();
        CTStandaloneViewController::setTraceHook(nullptr);
        host::NotificationCenter::defaultCenter().removeObserversOf(this);
        // Null in tests that never call makeController or that reset the controller themselves;
        // with no stage linked to the player there is nothing to undo.
        if (controller && controller->isViewLoaded()) {
            player->attachStageView(nullptr);
            controller->standaloneView()->stageView()->setPlayer(nullptr);
        }
        window.reset();
        controller.reset();
        globals->destroyPlayer(player);
        globals.reset();
        ControllerBundleTestOn::TearDown();
    }
    void observe(const char* name)
    {
        // The callback keeps name as a pointer, not a copy, so it must outlive the observer, as
        // the class's constants do. Passing this as the last argument is what lets TearDown remove
        // the observers in one call.
        host::NotificationCenter::defaultCenter().addObserver(
            name, nullptr,
            [this, name](const host::Notification&) {
                // Name and time are pushed together, so noticeTimes[i] belongs to notices[i].
                // Clear both or neither, or the indexes drift apart.
                notices.push_back(name);
                noticeTimes.push_back(host::Clock::now());
            },
            this);
    }
    // A landscape (or portrait) descriptor, the controller as the window's
    // root with the player's stage view inside.
    void makeController(bool landscape = true, bool autoOrients = true, bool pad = false)
    {
        usePhone(20, pad);
        useInfo({{"UIInterfaceOrientation", str(landscape ? "UIInterfaceOrientationLandscapeRight"
                                                          : "UIInterfaceOrientationPortrait")},
                 {"CTAutoOrients", yes(autoOrients)}});
        // 3 goes with LandscapeRight and 1 with Portrait. The same number is given to the status
        // bar and to the delegate before the controller is constructed, so all three start out in
        // agreement.
        const int32_t launch = landscape ? 3 : 1;
        host::Application::shared()->setStatusBarOrientation(launch);
        delegate->storeLaunchOrientation(launch);
        controller = std::make_shared<CTStandaloneViewController>();
        delegate->setController(controller);
        controller->setAutoOrients(autoOrients);
        window = std::make_shared<host::Window>(host::Screen::main().bounds());
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        CTStageView* stage = controller->standaloneView()->stageView();
        // Stage and player are linked in both directions here, and TearDown undoes both links.
        stage->setPlayer(player);
        player->attachStageView(stage);
        ASSERT_NE(controller->playerDefaultView(), nullptr);
    }
    // The first frame, and the turn that reveals the stage.
    void reveal()
    {
        // didLoad marks the load code as ready at once, but the reveal may come later from the run
        // loop, hence the wait below instead of a direct check.
        controller->standaloneView()->stageView()->didLoad();
        ASSERT_TRUE(controller->isStageLoadCodeReady());
        ASSERT_TRUE(runUntil([&] { return controller->isStageLoaded(); }));
    }
    // Both conditions are needed: the controller's flag also covers the shell's own rotations,
    // while the window reports the platform's. Returns false if runUntil gives up first, so
    // callers assert the result.
    bool settle()
    {
        return runUntil([&] { return !controller->isReorienting() && !window->isRotating(); });
    }
    // Asks about 0 to 5, one value beyond the four orientations 1 to 4 at each end. The answers
    // come out in ascending order, so they can be compared with plain sorted lists. After the
    // reveal each permitted question also leaves a trace step.
    std::vector<int32_t> allowed()
    {
        std::vector<int32_t> out;
        for (int32_t o = 0; o <= 5; ++o) {
            if (controller->shouldAutorotateToInterfaceOrientation(o))
                out.push_back(o);
        }
        return out;
    }

    std::unique_ptr<CTShellGlobals> globals;
    // Not owned here: it comes from globals->createPlayer and has to go back through destroyPlayer
    // while globals still lives.
    CTPlayer* player = nullptr;
    std::shared_ptr<CTStandaloneViewController> controller;
    std::shared_ptr<host::Window> window;
    std::vector<std::string> steps;
    std::vector<std::string> notices;
    // Host clock readings in nanoseconds.
    std::vector<uint64_t> noticeTimes;
};

TEST_F(StandaloneControllerTest, BeforeTheRevealTheDescriptorDecides)
{
    struct Row {
        const char* name;
        const char* orientationKey;  // null: none
        bool autoOrients;
        bool pad;
        std::vector<int32_t> allowed;
    };
    // A fixed phone gets just the orientation named, so LandscapeRight gives {3}. Auto-orientation
    // or a tablet adds the opposite side, giving {3, 4} or {1, 2}, but no row with a key crosses
    // between portrait and landscape. Without a key even 0 and 5 pass.
    const Row rows[] = {
        {"no orientation key allows every one", nullptr, false, false, {0, 1, 2, 3, 4, 5}},
        {"phone landscape, fixed", "UIInterfaceOrientationLandscapeRight", false, false, {3}},
        {"phone portrait, fixed", "UIInterfaceOrientationPortrait", false, false, {1}},
        {"phone landscape, turning", "UIInterfaceOrientationLandscapeLeft", true, false, {3, 4}},
        {"phone portrait, turning", "UIInterfaceOrientationPortrait", true, false, {1, 2}},
        {"tablet landscape", "UIInterfaceOrientationLandscapeRight", false, true, {3, 4}},
        {"tablet portrait", "UIInterfaceOrientationPortraitUpsideDown", false, true, {1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        usePhone(20, row.pad);
        if (row.orientationKey)
            useInfo({{"UIInterfaceOrientation", str(row.orientationKey)}});
        else
            useInfo({});
        // Made anew for each row, after the device and the descriptor are in place, so nothing
        // read for an earlier row can linger.
        auto fresh = std::make_shared<CTStandaloneViewController>();
        fresh->setAutoOrients(row.autoOrients);
        // allowed() asks the fixture's member, so the row's controller has to be stored there.
        controller = fresh;
        EXPECT_EQ(allowed(), row.allowed);
    }
    // These controllers never got a player, so TearDown has nothing to unlink for them.
    controller.reset();
}

TEST_F(StandaloneControllerTest, AfterTheRevealTheContentDecides)
{
    makeController(true, false);
    reveal();
    EXPECT_TRUE(controller->isListeningForRotation());
    EXPECT_FALSE(controller->standaloneView()->isHidden());
    // Auto-orientation off: UIKit may not turn at all.
    EXPECT_EQ(allowed(), std::vector<int32_t>{});
    // On, with nobody listening: every orientation but the current one
    // (the content is asked each time).
    controller->setAutoOrients(true);
    // The count below should cover just the next call of allowed(). Of its six questions five pass
    // and are traced, while the current orientation, 3, is refused without that step.
    steps.clear();
    EXPECT_EQ(allowed(), (std::vector<int32_t>{0, 1, 2, 4, 5}));
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "orientationChanging allowed"), 5);
    // Never while a rotation runs.
    controller->setReorienting(true);
    EXPECT_EQ(allowed(), std::vector<int32_t>{});
    // Put back by hand, as no real rotation is running that would end and clear it.
    controller->setReorienting(false);
}

TEST_F(StandaloneControllerTest, AShellOrientationBeforeTheRevealWaitsForIt)
{
    makeController();
    EXPECT_EQ(controller->orientation(), 3);
    EXPECT_EQ(controller->pendingOrientation(), 3);
    // There is one pending slot and each request overwrites the last. 1 must stay at the end of
    // the list: the reveal has to find a target other than the current 3, or no rotation would
    // follow.
    for (int32_t asked : {0, 3, 1}) {
        controller->setOrientation(asked);
        EXPECT_EQ(controller->pendingOrientation(), asked);
        EXPECT_EQ(controller->orientation(), 3);
        EXPECT_FALSE(controller->isReorienting());
    }
    EXPECT_TRUE(notices.empty());
    // The reveal turns the stage to the last one asked.
    reveal();
    // Exactly one entry: the earlier requests for 0 and 3 were replaced, not queued, and the
    // did-rotate notice is still to come because the turn from 3 to 1 has just begun.
    EXPECT_EQ(notices, std::vector<std::string>{CTStandaloneViewController::kWillRotateNotification});
    EXPECT_TRUE(controller->isReorienting());
    ASSERT_TRUE(settle());
    EXPECT_EQ(controller->orientation(), 1);
    EXPECT_EQ(host::Application::shared()->statusBarOrientation(), 1);
    EXPECT_EQ(notices.back(), CTStandaloneViewController::kDidRotateNotification);
}

TEST_F(StandaloneControllerTest, AShellRotationLastsTheStatusBarTurnTwiceForAHalfTurn)
{
    makeController();
    reveal();
    // Read from the host instead of written as a number, so the expected times follow the status
    // bar's own animation.
    const double quarter = host::Application::shared()->statusBarOrientationAnimationDuration();
    // Each row starts where the one before ended: 3 to 4 is a half turn, 4 to 1 a quarter, 1 to 2
    // a half, 2 to 3 a quarter. Reordering the rows changes the turns and so the expected seconds.
    const struct {
        int32_t to;
        double seconds;
    } rows[] = {{4, 2 * quarter}, {1, quarter}, {2, 2 * quarter}, {3, quarter}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.to);
        // Leaves just this turn's pair, so index 0 is the start and index 1 the end.
        notices.clear();
        noticeTimes.clear();
        const int32_t from = controller->orientation();
        controller->setOrientation(row.to);
        // The context exists as soon as setOrientation returns, before the run loop has moved.
        ASSERT_NE(controller->context(), nullptr);
        EXPECT_DOUBLE_EQ(controller->context()->rotationTime(), row.seconds);
        EXPECT_EQ(controller->context()->beforeOrientation(), from);
        EXPECT_EQ(controller->context()->afterOrientation(), row.to);
        // A second request while it runs is only recorded.
        controller->setOrientation(from);
        EXPECT_EQ(controller->pendingOrientation(), from);
        // Asks for the running turn's own target again, so the pending value matches the
        // orientation it ends at. The two notices counted below show that neither extra request
        // started a rotation of its own.
        controller->setOrientation(row.to);
        ASSERT_TRUE(settle());
        EXPECT_EQ(controller->orientation(), row.to);
        ASSERT_EQ(notices.size(), 2u);
        // Nanoseconds to seconds. The tolerance of 0.02 leaves room for the run loop's steps.
        const double took = static_cast<double>(noticeTimes[1] - noticeTimes[0]) / 1e9;
        EXPECT_NEAR(took, row.seconds, 0.02);
    }
}

TEST_F(StandaloneControllerTest, TheRotationContextTurnsBoundsAndStatusBar)
{
    usePhone(20);
    const struct {
        int32_t before, after;
        // Degrees after minus degrees before, not folded: 1 to 4 gives 270 - 0 = 270, although the
        // view itself turns by -90, as the angle column says.
        int32_t delta;
        // A quarter turn swaps the axes of the whole screen and then takes the bar off the new
        // height: 460 + 20 = 480 becomes the width and 320 - 20 = 300 the height. A half turn
        // keeps 320 x 460.
        host::Size bounds;  // of a 320 x 460 view
        float angle;        // degrees
        // Offsets along the turned axes. For 1 to 2, 20 along an axis turned by 180 degrees moves
        // the view up by 20, since the bar changes ends.
        float tx, ty;
    } rows[] = {
        {1, 3, 90, {480, 300}, 90, -10, 10},    {3, 1, -90, {480, 300}, -90, 10, 10},
        {1, 4, 270, {480, 300}, -90, 10, 10},   {4, 1, -270, {480, 300}, 90, -10, 10},
        {1, 2, 180, {320, 460}, 180, 0, 20},    {2, 1, -180, {320, 460}, -180, 0, 20},
        {3, 3, 0, {320, 460}, 0, 0, 0},
    };
    // Each context is given this view's address, so the view is declared outside the loop and
    // outlives them all.
    host::View view(host::Rect{{0, 0}, {320, 460}});
    const host::Rect bar{{0, 0}, {320, 20}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.before) + "->" + std::to_string(row.after));
        // The status bar frames as seen before and after: 20 points tall in
        // the interface's own axes.
        const host::Rect before = host::rectApplyAffineTransform(
            bar, host::affineTransformInvert(CTViewRotationContext::rotationTransformForOrientation(row.before)));
        const host::Rect after = host::rectApplyAffineTransform(
            bar, host::affineTransformInvert(CTViewRotationContext::rotationTransformForOrientation(row.after)));
        CTViewRotationContext context(&view, row.before, row.after, before, after);
        EXPECT_EQ(context.rotationDelta(), row.delta);
        EXPECT_NEAR(context.newBounds().width(), row.bounds.width, 1e-3f);
        EXPECT_NEAR(context.newBounds().height(), row.bounds.height, 1e-3f);
        const float radians = row.angle * 3.14159265f / 180;
        const host::AffineTransform expected =
            host::affineTransformTranslate(host::affineTransformMakeRotation(radians), row.tx, row.ty);
        const host::AffineTransform& t = context.newTransform();
        // Compared with a tolerance because both sides come from float sines and cosines, where a
        // right angle's cosine is not exactly 0.
        EXPECT_NEAR(t.a, expected.a, 1e-4f);
        EXPECT_NEAR(t.b, expected.b, 1e-4f);
        EXPECT_NEAR(t.tx, expected.tx, 1e-3f);
        EXPECT_NEAR(t.ty, expected.ty, 1e-3f);
    }
    // A value outside 1 to 4, such as 7, gives 0. That is also portrait's angle, as the 1 to 3 row
    // shows with its delta of 90.
    EXPECT_EQ(CTViewRotationContext::degreesForInterfaceOrientation(2), 180);
    EXPECT_EQ(CTViewRotationContext::degreesForInterfaceOrientation(3), 90);
    EXPECT_EQ(CTViewRotationContext::degreesForInterfaceOrientation(4), 270);
    EXPECT_EQ(CTViewRotationContext::degreesForInterfaceOrientation(7), 0);
}

TEST_F(StandaloneControllerTest, FullScreenDuringAPlatformRotationAppliesAtItsEnd)
{
    makeController();
    reveal();
    ASSERT_FALSE(controller->isFullScreen());
    // Drops the steps of the set-up and the reveal, because the whole list is compared below.
    steps.clear();
    // UIKit's device and interface enums share their numbers although the names left and right are
    // crossed, so device value 4 ends as interface orientation 4.
    host::Device::current().setOrientation(4);
    ASSERT_TRUE(window->isRotating());
    ASSERT_TRUE(controller->isReorienting());
    controller->setFullScreen(true);
    // Nothing changes yet; the request is just marked as pending until the rotation ends.
    EXPECT_FALSE(controller->isFullScreen());
    EXPECT_TRUE(controller->isFullScreenChangePending());
    ASSERT_TRUE(settle());
    EXPECT_EQ(controller->orientation(), 4);
    EXPECT_TRUE(controller->isFullScreen());
    EXPECT_FALSE(controller->isFullScreenChangePending());
    // The order of one platform rotation, the held bounds (the application
    // frame less the 20-point status bar) applied once.
    const std::vector<std::string> expected{"orientationChanging allowed",
                                            "willRotate",
                                            "bounds 480x300",
                                            "orientationChange",
                                            CTStandaloneViewController::kDidRotateNotification,
                                            "fullScreen 1"};
    // Comparing the whole list catches a repeated step as well as a missing one. Full screen comes
    // after the did-rotate notice, so listeners to that notice still see the old state.
    EXPECT_EQ(steps, expected);
}

TEST_F(StandaloneControllerTest, AShellRequestDuringAPlatformRotationLeavesItsEnd)
{
    makeController();
    reveal();
    // This turn depends on makeController's default of auto-orientation on; with it off the
    // controller refuses every turn once revealed.
    host::Device::current().setOrientation(4);
    ASSERT_TRUE(controller->isReorienting());
    // Recorded only: the platform's rotation still ends where it turned.
    controller->setOrientation(1);
    EXPECT_EQ(controller->pendingOrientation(), 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(controller->orientation(), 4);
    EXPECT_EQ(host::Application::shared()->statusBarOrientation(), 4);
    // The request outlives the rotation without being played: at rest orientation() is 4 while
    // pendingOrientation() still reads 1, so the two values must not be assumed equal.
    EXPECT_EQ(controller->pendingOrientation(), 1);
}

TEST_F(StandaloneControllerTest, FullScreenDuringAShellRotationWaitsForThePlatformsNext)
{
    makeController();
    reveal();
    controller->setOrientation(1);
    ASSERT_TRUE(controller->isReorienting());
    controller->setFullScreen(true);
    EXPECT_TRUE(controller->isFullScreenChangePending());
    ASSERT_TRUE(settle());
    EXPECT_EQ(controller->orientation(), 1);
    // The end of a shell rotation leaves the pending change alone, unlike the end of a platform
    // rotation.
    EXPECT_FALSE(controller->isFullScreen());
    EXPECT_TRUE(controller->isFullScreenChangePending());
    // Outside a rotation it applies at once; the change still pending is
    // applied (as a toggle) at the end of the next platform rotation.
    controller->setFullScreen(true);
    EXPECT_TRUE(controller->isFullScreen());
    host::Device::current().setOrientation(2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(controller->orientation(), 2);
    // Traced: the request during the turn from 3 to 1 stays pending, the second call makes full
    // screen true at once, and the end of the platform's turn from 1 to 2 flips it to false. The
    // pending mark therefore says that a change was asked for, not which value was wanted.
    EXPECT_FALSE(controller->isFullScreen());
    EXPECT_FALSE(controller->isFullScreenChangePending());
}

TEST_F(StandaloneControllerTest, TheFullScreenScaleNeedsASourceWithArea)
{
    makeController();
    reveal();
    DisplayList* list = player->mainDisplayList();
    ASSERT_NE(list, nullptr);
    controller->standaloneView()->stageView()->setContentSize({480, 320});
    // The display context is prepared inside the VM and checked before the rows run, so the source
    // rectangle is the one thing that varies between them.
    runInVM(player, [&] { player->prepareDisplayContext(list->asView(), false); });
    ASSERT_NE(list->displayContext, nullptr);
    host::Application::shared()->setStatusBarHidden(true);
    const struct {
        // Listed as xmin, xmax, ymin, ymax, so {100, 100, 0, 240} is 100 - 100 = 0 wide and 240
        // high.
        SRECT source;
        bool scaled;
    } rows[] = {
        {{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate}, false},
        {{100, 100, 0, 240}, false},  // no width
        {{0, 320, 50, 50}, false},    // no height
        {{0, 320, 0, 240}, true},
    };
    for (const auto& row : rows) {
        player->setFullScreenSourceRect(row.source.xmin, row.source.xmax, row.source.ymin, row.source.ymax);
        for (bool toSource : {true, false}) {
            for (bool portrait : {true, false}) {
                const host::Point s = controller->scaleTransformToFullScreenSourceRect(toSource, portrait);
                // Dividing by a width or height of 0 would give an infinity or a NaN; a source
                // without area has to come back as the neutral scale {1, 1} instead.
                EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
                if (!row.scaled) {
                    EXPECT_EQ(s, (host::Point{1, 1})) << row.source.xmin;
                } else {
                    // Compares the whole point, so a difference on one axis is enough.
                    EXPECT_NE(s, (host::Point{1, 1}));
                }
            }
        }
        // During a rotation in full screen the view's transform takes it.
        CTStandaloneView* view = controller->standaloneView();
        // A transform left by an earlier row would otherwise show up in the identity check.
        view->setTransform(host::kAffineTransformIdentity);
        // Set by hand around the one call, since the view takes the scale just while a rotation is
        // running.
        controller->setReorienting(true);
        view->reallySetBounds(host::Rect{{0, 0}, {480, 320}});
        controller->setReorienting(false);
        const host::AffineTransform t = view->transform();
        EXPECT_TRUE(std::isfinite(t.a) && std::isfinite(t.d));
        if (!row.scaled) {
            EXPECT_TRUE(host::affineTransformIsIdentity(t)) << row.source.xmin;
        }
    }
}

TEST_F(StandaloneControllerTest, TheRevealDropsTheLaunchImageAndTellsTheDelegate)
{
    makeController();
    // The test keeps its own reference, so the image can still be asked for its superview after
    // window and controller have let go of it.
    auto image = std::make_shared<host::View>(host::Rect{{0, 0}, {480, 320}});
    window->insertSubview(image, 0);
    controller->storeImageView(image);
    controller->standaloneView()->setHiddenUntilFirstFrame(true);
    // A rotation running at the first frame holds the reveal back.
    controller->setReorienting(true);
    controller->standaloneView()->stageView()->didLoad();
    EXPECT_TRUE(controller->isStageLoadCodeReady());
    // Gives queued work its chance to run; without this, finding the stage not yet loaded would
    // prove nothing.
    drain();
    EXPECT_FALSE(controller->isStageLoaded());
    // Ends the pretended rotation by calling the end-of-rotation step directly, as no real one
    // will do it. The held reveal goes ahead from here.
    controller->_didReorientFromOrientation(3);
    ASSERT_TRUE(runUntil([&] { return controller->isStageLoaded(); }));
    EXPECT_FALSE(controller->standaloneView()->isHidden());
    EXPECT_EQ(image->superview(), nullptr);
    EXPECT_EQ(controller->imageView(), nullptr);
    // Device turns are followed from now on.
    host::Device::current().setOrientation(4);
    EXPECT_EQ(CTStandaloneViewController::deviceOrientation(), 4);
}

// Random device turns, shell orientations and full-screen requests at
// random moments: nothing breaks, and once everything has settled the
// view's turn, its bounds, the status bar and the controller agree.
TEST_F(StandaloneControllerTest, RandomTurnsSettleInAgreement)
{
    const char* configured = std::getenv("ZINTH_SHELL_ROTATE_FUZZ_ITERATIONS");
    // At least one round: atoi gives 0 for text that is not a number, and max lifts that to 1.
    const int iterations = configured ? std::max(1, std::atoi(configured)) : 300;
    makeController();
    reveal();
    // The fixed seed makes a failure repeatable. Adding or removing a call of random() shifts the
    // whole sequence after it.
    std::mt19937 random(20261218);
    // Direct calls of the platform's and the content's: the trips to the
    // background are the delegate's (none here), so the product's fuzz
    // (RotationContentTest) takes them with the script's lines.
    const double started = testsupport::threadCpuSeconds();
    for (int i = 0; i < iterations; ++i) {
        switch (random() % 4) {
        // 0 to 6, so values that name none of the four interface orientations are sent too.
        case 0: host::Device::current().setOrientation(static_cast<int32_t>(random() % 7)); break;
        // 0 to 4, where 0 is no orientation of its own.
        case 1: controller->setOrientation(static_cast<int32_t>(random() % 5)); break;
        case 2: controller->setFullScreen(random() % 2 == 0); break;
        // On in three cases out of four, so the device turns above keep having an effect.
        default: controller->setAutoOrients(random() % 4 != 0); break;
        }
        // A random part of a rotation passes.
        const double seconds = static_cast<double>(random() % 700) / 1000;
        // The predicate never holds, so the loop runs for the full time, 0 to 699 ms. Some
        // requests therefore land in the middle of a rotation and others after it.
        host::RunLoop::main().runUntil([] { return false; }, host::secondsToNanoseconds(seconds));
    }
    ASSERT_TRUE(settle());
    drain();
    // A very short run may not finish a single rotation, so this check needs a fair number of
    // rounds.
    if (iterations >= 50) {
        EXPECT_GT(std::count(notices.begin(), notices.end(), CTStandaloneViewController::kDidRotateNotification), 0);
    }
    const int32_t o = controller->orientation();
    ASSERT_TRUE(o >= 1 && o <= 4) << o;
    EXPECT_EQ(host::Application::shared()->statusBarOrientation(), o);
    const host::AffineTransform t = controller->standaloneView()->transform();
    const host::AffineTransform turn = CTViewRotationContext::rotationTransformForOrientation(o);
    // All four coefficients must match the pure turn, so a full-screen scale left behind by a
    // rotation would show up here.
    EXPECT_NEAR(t.a, turn.a, 1e-3f);
    EXPECT_NEAR(t.b, turn.b, 1e-3f);
    EXPECT_NEAR(t.c, turn.c, 1e-3f);
    EXPECT_NEAR(t.d, turn.d, 1e-3f);
    const host::Rect b = controller->standaloneView()->bounds();
    // Checks both directions at once: wide exactly when the orientation is 3 or 4. Bounds are in
    // the view's own axes, so a turned view reads as 480 wide.
    EXPECT_EQ(b.width() > b.height(), o == 3 || o == 4) << b.width() << " x " << b.height();
    EXPECT_TRUE(host::rectIsNull(controller->standaloneView()->pendingBounds()));
    EXPECT_EQ(player->ctViewClient()->orientation(), CTViewClient::interfaceOrientationName(o));
    // Measures the thread's processor time, not elapsed time, and widens the limit for sanitizer
    // builds.
    EXPECT_LT(testsupport::threadCpuSeconds() - started, 60.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace standalone_controller_test
