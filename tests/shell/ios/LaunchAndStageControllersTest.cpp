// The stage view's controller (sliding the stage up over the soft keyboard)
// and the launch image's controller (one device turn at most, autorotation
// from the descriptor, the image handed over or dropped).
#include "shell/ios/view/CTDefaultImageViewController.h"
#include "shell/ios/view/CTStageViewController.h"

#include "host/ui/ImageView.h"
#include "host/ui/View.h"
#include "shell/ios/view/CTStageView.h"
#include "tests/shell/ios/ViewControllerFixture.h"

#include <algorithm>
#include <vector>

namespace launch_stage_controllers_test {

using vctest::ControllerBundleTest;

// One request to bring a text field into view. Rectangles are origin, then size. A field already
// inside the visible part, or above it, wants no shift; otherwise the shift puts the field's
// centre on the visible part's centre. For the field at 250, 30 high, that is 132 - 265 = -133.
struct ScrollRow {
    const char* name;
    float startTy;      // the stage's translation before the request
    host::Rect field;   // the text field
    host::Rect visible; // what the keyboard leaves visible
    // Negative is up. The shift stops where the stage's bottom edge meets the bottom of the
    // visible part: the field at 400 would need 132 - 415 = -283 but gets 264 - 480 = -216.
    float expectedTy;
};

// The stage is 480 points tall; 264 stay visible above the keyboard.
const ScrollRow kScrollRows[] = {
    {"a visible field moves the stage back", -50, {{0, 100}, {100, 30}}, {{0, 0}, {320, 264}}, 0},
    {"a field at the bottom is centred, no further than the bottom edge", 0, {{0, 400}, {100, 30}},
     {{0, 0}, {320, 264}}, -216},
    {"a field just below the visible part is centred", 0, {{0, 250}, {100, 30}}, {{0, 0}, {320, 264}}, -133},
    {"a field above the visible top needs no shift", -40, {{0, -10}, {100, 30}}, {{0, 0}, {320, 264}}, 0},
    {"a field taller than the visible part is centred over it", 0, {{0, 20}, {100, 300}}, {{0, 0}, {320, 264}},
     -38},
    {"a visible part lower on the stage centres against its own top", 0, {{0, 300}, {100, 20}},
     {{0, 100}, {320, 100}}, -160},
};

// Gives each test a new stage controller whose view is 320 by 480 points.
class StageControllerTest : public ControllerBundleTest {
protected:
    void SetUp() override
    {
        ControllerBundleTest::SetUp();
        controller = std::make_shared<CTStageViewController>();
        // The height matters to the expected shifts, since the limit on sliding up is measured
        // from the stage's bottom edge.
        controller->view()->setBounds(host::Rect{{0, 0}, {320, 480}});
    }
    void TearDown() override
    {
        // The drain runs while the controller still exists, and the base is torn down last.
        drain();
        controller.reset();
        ControllerBundleTest::TearDown();
    }
    // The shift set on the view, not the position on screen: it holds the end value as soon as a
    // slide starts, so it cannot tell whether the slide is over.
    float ty() { return controller->view()->transform().ty; }
    // Waits for the controller's own flag to drop, which happens after the last slide of a chain
    // and not between two of them.
    bool settle()
    {
        return runUntil([&] { return !controller->isTextFieldTransforming(); });
    }

    std::shared_ptr<CTStageViewController> controller;
};

TEST_F(StageControllerTest, LoadingMakesAStageViewForTheController)
{
    CTStageView* stage = controller->stageView();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->controller(), controller.get());
    EXPECT_FALSE(controller->isTextFieldTransforming());
    EXPECT_FALSE(controller->stageWebViewScrolled());
    EXPECT_TRUE(host::affineTransformIsIdentity(controller->pendingTransform()));
}

TEST_F(StageControllerTest, ScrollRowsShiftTheStageAndAnimateOnce)
{
    for (const ScrollRow& row : kScrollRows) {
        SCOPED_TRACE(row.name);
        // Set directly, without a slide, and before the animations are counted, so the one counted
        // below belongs to the request.
        controller->view()->setTransform(host::affineTransformMakeTranslation(0, row.startTy));
        const size_t before = host::View::runningAnimationCount();
        controller->scrollRectIntoView(row.field, row.visible);
        EXPECT_FLOAT_EQ(controller->pendingTransform().ty, row.expectedTy);
        EXPECT_FLOAT_EQ(ty(), row.expectedTy);
        // A slide is expected just where the start and the target differ; a row where they agree
        // would have to leave the flag down and add no animation.
        const bool moved = row.startTy != row.expectedTy;
        EXPECT_EQ(controller->isTextFieldTransforming(), moved);
        EXPECT_EQ(host::View::runningAnimationCount(), before + (moved ? 1 : 0));
        // The rows share one controller. Without this wait the next row's request would meet a
        // running slide and only be noted as pending.
        ASSERT_TRUE(settle());
        EXPECT_FLOAT_EQ(ty(), row.expectedTy);
    }
}

TEST_F(StageControllerTest, ASecondRequestDuringTheSlideIsAppliedWhenItStops)
{
    const host::Rect visible{{0, 0}, {320, 264}};
    // The field's centre is 265 and the visible centre 132, hence the -133 below.
    controller->scrollRectIntoView(host::Rect{{0, 250}, {100, 30}}, visible);
    ASSERT_TRUE(controller->isTextFieldTransforming());
    EXPECT_FLOAT_EQ(ty(), -133);
    // While it slides, the request only changes where it ends.
    controller->scrollRectIntoView(host::Rect{{0, 400}, {100, 30}}, visible);
    EXPECT_FLOAT_EQ(ty(), -133);
    EXPECT_FLOAT_EQ(controller->pendingTransform().ty, -216);
    // The first slide's stop starts the second; its stop ends the chain.
    ASSERT_TRUE(runUntil([&] { return ty() == -216.0f; }));
    // Reaching -216 marks the start of the second slide, not its end, so the flag must still be up
    // here.
    EXPECT_TRUE(controller->isTextFieldTransforming());
    ASSERT_TRUE(settle());
    EXPECT_FLOAT_EQ(ty(), -216);
}

TEST_F(StageControllerTest, TheWebViewScrolledFlagIgnoresRequests)
{
    // While the flag is set a request is dropped altogether: no slide, no shift and nothing left
    // pending.
    controller->setStageWebViewScrolled(true);
    controller->scrollRectIntoView(host::Rect{{0, 400}, {100, 30}}, host::Rect{{0, 0}, {320, 264}});
    EXPECT_FALSE(controller->isTextFieldTransforming());
    EXPECT_FLOAT_EQ(ty(), 0);
    EXPECT_TRUE(host::affineTransformIsIdentity(controller->pendingTransform()));
    controller->setStageWebViewScrolled(false);
    controller->scrollRectIntoView(host::Rect{{0, 400}, {100, 30}}, host::Rect{{0, 0}, {320, 264}});
    // With the flag cleared the same request works: centring asks for 283 points up, and the limit
    // of 480 - 264 allows 216.
    EXPECT_FLOAT_EQ(ty(), -216);
}

class LaunchImageControllerTest : public ControllerBundleTest {
protected:
    void TearDown() override
    {
        // The launch object goes first, while what the base fixture set up is still there.
        launch.reset();
        ControllerBundleTest::TearDown();
    }
    // Replaces the launch object held by the fixture and returns its controller. The descriptor
    // and device state have to be set before the call. A reference from an earlier call must not
    // be used after the next one, because the assignment destroys the former launch object.
    CTDefaultImageViewController& make()
    {
        launch = CTDefaultImageLaunch::make();
        auto& controller = static_cast<CTDefaultImageLaunch&>(*launch).controller();
        // Called for its effect, the result is dropped: the tests count on the view being loaded
        // when they get the controller.
        controller->view();
        return *controller;
    }
    std::unique_ptr<CTLaunchImageController> launch;
};

TEST_F(LaunchImageControllerTest, OnlyOneDeviceTurnOfOneToFourIsFollowed)
{
    useInfo({{"UIInterfaceOrientation", str("UIInterfaceOrientationLandscapeRight")}});
    CTDefaultImageViewController& controller = make();
    // The descriptor's orientation is the launch orientation at once.
    EXPECT_EQ(delegate->orientationAtLaunchEnd(), 3);
    ASSERT_TRUE(controller.isListeningForRotation());
    EXPECT_TRUE(host::Device::current().isGeneratingDeviceOrientationNotifications());
    // Read rather than assumed, so the loop checks that the ignored values leave the status bar
    // wherever it was.
    const int32_t statusBar = host::Application::shared()->statusBarOrientation();
    // Face up, face down and unknown name no interface orientation. They must not use up the one
    // turn either, so the controller keeps listening.
    for (int32_t ignored : {5, 6, 0}) {
        host::Device::current().setOrientation(ignored);
        EXPECT_TRUE(controller.isListeningForRotation()) << ignored;
        EXPECT_EQ(host::Application::shared()->statusBarOrientation(), statusBar) << ignored;
        EXPECT_EQ(delegate->orientationAtLaunchEnd(), 3) << ignored;
    }
    // Differs from the descriptor's 3, so a followed turn can be seen. Following it moves the
    // status bar and the launch orientation, then ends both the listening and the device's
    // notifications.
    host::Device::current().setOrientation(4);
    EXPECT_EQ(host::Application::shared()->statusBarOrientation(), 4);
    EXPECT_EQ(delegate->orientationAtLaunchEnd(), 4);
    EXPECT_FALSE(controller.isListeningForRotation());
    EXPECT_FALSE(host::Device::current().isGeneratingDeviceOrientationNotifications());
    // A second turn is not followed.
    host::Device::current().setOrientation(1);
    EXPECT_EQ(host::Application::shared()->statusBarOrientation(), 4);
    EXPECT_EQ(delegate->orientationAtLaunchEnd(), 4);
}

// One descriptor and device state with the orientations the controller must accept; those of 1 to
// 4 not listed must be refused.
struct AutorotationRow {
    const char* name;
    const char* orientationKey;  // null: no "UIInterfaceOrientation"
    bool pad;
    int32_t device;
    std::vector<int32_t> allowed;  // of 1 to 4
};

// With a landscape key 3 is accepted, and 4 as well while the device is at 4. With a portrait key
// 1 is accepted, and 2 as well while the device is at 2. Without a key all four are.
const AutorotationRow kLaunchAutorotationRows[] = {
    {"no orientation key allows all", nullptr, false, 1, {1, 2, 3, 4}},
    {"landscape allows right", "UIInterfaceOrientationLandscapeRight", false, 1, {3}},
    {"landscape allows left while the device is held left", "UIInterfaceOrientationLandscapeLeft", false, 4, {3, 4}},
    {"portrait allows portrait", "UIInterfaceOrientationPortrait", false, 3, {1}},
    {"portrait allows upside down while the device is", "UIInterfaceOrientationPortrait", false, 2, {1, 2}},
    {"a tablet follows the same rules without auto-orientation", "UIInterfaceOrientationLandscapeRight", true, 4,
     {3, 4}},
};

TEST_F(LaunchImageControllerTest, AutorotationFollowsTheDescriptorUntilTheStageLoads)
{
    for (const AutorotationRow& row : kLaunchAutorotationRows) {
        SCOPED_TRACE(row.name);
        usePhone(0, row.pad);
        // A null key has to become an empty descriptor; leaving the call out would keep the
        // previous row's orientation.
        if (row.orientationKey)
            useInfo({{"UIInterfaceOrientation", str(row.orientationKey)}});
        else
            useInfo({});
        // Turned before the controller is made, so it is the state the controller starts in and
        // not the one turn it would follow.
        host::Device::current().setOrientation(row.device);
        CTDefaultImageViewController& controller = make();
        for (int32_t o = 1; o <= 4; ++o) {
            const bool expected = std::find(row.allowed.begin(), row.allowed.end(), o) != row.allowed.end();
            EXPECT_EQ(controller.shouldAutorotateToInterfaceOrientation(o), expected) << o;
            // Asking is not a plain query: with a key present, a yes also records the orientation.
            // The check therefore has to come before the next value is asked.
            if (expected && row.orientationKey) {
                EXPECT_EQ(controller.orientation(), o);
            }
        }
        // From here on the answer is no for all four, even those the row accepted a moment ago.
        controller.stageLoaded();
        EXPECT_TRUE(controller.hasLaunchCompleted());
        for (int32_t o = 1; o <= 4; ++o)
            EXPECT_FALSE(controller.shouldAutorotateToInterfaceOrientation(o)) << o;
    }
}

TEST_F(LaunchImageControllerTest, TheImageIsHandedOverOnceOrDroppedWhenTheStageLoads)
{
    CTDefaultImageViewController& controller = make();
    auto window = std::make_shared<host::View>(host::Rect{{0, 0}, {320, 480}});
    window->addSubview(controller.view());
    ASSERT_NE(controller.defaultImageView(), nullptr);
    // Detaching takes the image out of its superview and makes the controller forget it. The
    // caller now holds it, and a second call gives null.
    std::shared_ptr<host::View> image = launch->detachImageView();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->superview(), nullptr);
    EXPECT_EQ(controller.defaultImageView(), nullptr);
    EXPECT_EQ(launch->detachImageView(), nullptr);

    // Not handed over: loading the stage takes it out of the window.
    CTDefaultImageViewController& second = make();
    window->addSubview(second.view());
    // A weak pointer, so the test does not itself keep the image alive and the expiry check below
    // means something.
    std::weak_ptr<host::ImageView> held = second.defaultImageView();
    second.stageLoaded();
    EXPECT_EQ(second.defaultImageView(), nullptr);
    ASSERT_FALSE(held.expired());  // the controller's view is still its own
    EXPECT_EQ(held.lock()->superview(), nullptr);
    EXPECT_EQ(second.detachImageView(), nullptr);
}

TEST_F(LaunchImageControllerTest, ATurnFitsTheImageToItsSuperview)
{
    CTDefaultImageViewController& controller = make();
    // A landscape superview, wider than tall. The view is added before the turn because the turn
    // takes its size from the superview.
    auto window = std::make_shared<host::View>(host::Rect{{0, 0}, {480, 320}});
    window->addSubview(controller.view());
    host::Device::current().setOrientation(3);
    const host::Rect frame = controller.view()->frame();
    EXPECT_FLOAT_EQ(frame.width(), 480);
    EXPECT_FLOAT_EQ(frame.height(), 320);
}

}  // namespace launch_stage_controllers_test
