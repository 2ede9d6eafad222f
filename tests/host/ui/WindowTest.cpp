// Windows: the root controller's view over the application frame for the
// orientation, the rotation a device turn starts when the controller
// agrees (its callbacks, order and duration on the clock), the device's
// notifications, and keys and text to the first responder up its chain.
#include "host/runloop/NotificationCenter.h"
#include "host/ui/Device.h"
#include "host/ui/Orientation.h"
#include "host/ui/Screen.h"
#include "host/ui/ViewController.h"
#include "host/ui/Window.h"
#include "tests/host/ui/UiTestFixture.h"

#include <string>
#include <vector>

namespace host {
namespace {

// Tolerance for centres, transforms and frames, which pass through the sine and cosine of the turn
// and so may miss the round number slightly. Bounds are not turned and are compared exactly.
constexpr float kWindowNear = 1e-3f;

// Logs each rotation callback as a line of text, so that one vector comparison checks the
// callbacks, their arguments and their order together.
class TurningController : public ViewController {
public:
    // The question is logged before the answer is given, so a refusal also leaves an entry in
    // asked. The answer is read from allowed on each call, which lets a test change it between
    // turns.
    bool shouldAutorotateToInterfaceOrientation(int32_t orientation) override {
        asked.push_back(orientation);
        return allowed;
    }
    // std::to_string prints a double with six decimals, so a duration of 0.3 is logged as
    // "0.300000".
    void willRotateToInterfaceOrientation(int32_t orientation, double duration) override {
        calls.push_back("will " + std::to_string(orientation) + " " + std::to_string(duration));
    }
    // Also logs the status bar orientation at the moment of the call. "animate 3 at 3" therefore
    // proves that the status bar had already changed when the animation step ran.
    void willAnimateRotationToInterfaceOrientation(int32_t orientation, double) override {
        calls.push_back("animate " + std::to_string(orientation) + " at " +
                        std::to_string(Application::shared()->statusBarOrientation()));
    }
    // The argument is the orientation left behind, not the new one. didAt is overwritten by each
    // rotation, so it holds the end of the latest one.
    void didRotateFromInterfaceOrientation(int32_t from) override {
        calls.push_back("did from " + std::to_string(from));
        didAt = Clock::now();
    }
    std::vector<int32_t> asked;
    std::vector<std::string> calls;
    bool allowed = true;
    uint64_t didAt = 0;
};

// A view that logs key downs and text and keeps both to itself. It does not override keyUp, so key
// releases travel on up the responder chain.
class TypingView : public View {
public:
    using View::View;
    bool canBecomeFirstResponder() const override { return acceptsFirstResponder; }
    bool canResignFirstResponder() const override { return resigns; }
    void keyDown(const KeyEvent& key) override { typed.push_back("down " + key.name + " " + key.characters); }
    bool insertText(const std::string& text) override {
        typed.push_back("text " + text);
        return true;
    }
    bool acceptsFirstResponder = true;
    bool resigns = true;
    std::vector<std::string> typed;
};

// Sits above the typing views in the chain and logs the key releases they leave unhandled.
class KeyController : public ViewController {
public:
    void keyUp(const KeyEvent& key) override { ups.push_back(key.name); }
    std::vector<std::string> ups;
};

using HostWindow = HostUiTest;

TEST_F(HostWindow, TheRootViewFillsTheApplicationFrameTurnedForTheOrientation) {
    Application& application = *Application::shared();
    // Bounds are in the view's own turned coordinates, while the centre is in the window's
    // portrait ones. For landscape left the 300 high view lies across x from 20 to 320, which puts
    // its centre at x 170.
    struct Case {
        int32_t orientation;
        bool statusBarHidden;
        Rect bounds;
        Point center;
        // A half turn has sine 0 as well, so the upside down row expects the same value as
        // portrait.
        float b;  // sine of the view's turn
    };
    const Case cases[] = {
        {kInterfaceOrientationPortrait, false, Rect(0, 0, 320, 460), {160, 250}, 0},
        {kInterfaceOrientationLandscapeRight, false, Rect(0, 0, 480, 300), {150, 240}, 1},
        {kInterfaceOrientationLandscapeLeft, false, Rect(0, 0, 480, 300), {170, 240}, -1},
        {kInterfaceOrientationPortraitUpsideDown, true, Rect(0, 0, 320, 480), {160, 240}, 0},
        {kInterfaceOrientationLandscapeRight, true, Rect(0, 0, 480, 320), {160, 240}, 1},
    };
    for (const Case& c : cases) {
        // The status bar is set before the window gets its root controller, because the root view
        // is laid out from this state when it is installed.
        application.setStatusBarHidden(c.statusBarHidden);
        application.setStatusBarOrientation(c.orientation);
        auto window = std::make_shared<Window>(Screen::main().bounds());
        auto controller = std::make_shared<ViewController>();
        window->setRootViewController(controller);
        const std::shared_ptr<View>& root = controller->view();
        EXPECT_EQ(window.get(), root->superview().get()) << c.orientation;
        // The controller was created after the orientation was set and was never told of it, yet
        // it must report it.
        EXPECT_EQ(c.orientation, controller->interfaceOrientation());
        EXPECT_EQ(c.bounds, root->bounds()) << c.orientation;
        EXPECT_NEAR(c.center.x, root->center().x, kWindowNear) << c.orientation;
        EXPECT_NEAR(c.center.y, root->center().y, kWindowNear) << c.orientation;
        EXPECT_NEAR(c.b, root->transform().b, kWindowNear) << c.orientation;
        // The view's frame is the application frame, whatever the turn.
        const Rect frame = root->frame();
        const Rect expected = Screen::main().applicationFrame();
        // With the view turned a quarter, its bounds height runs along the window's x axis. In the
        // landscape left row the origin is 170 - 300 / 2 = 20.
        EXPECT_NEAR(expected.origin.x, frame.origin.x, kWindowNear) << c.orientation;
        EXPECT_NEAR(expected.size.height, frame.size.height, kWindowNear) << c.orientation;
    }
    // A launch image view inserted at 0 stays under the root view; a new
    // root controller takes the old one's view out.
    auto window = std::make_shared<Window>(Screen::main().bounds());
    auto first = std::make_shared<ViewController>();
    window->setRootViewController(first);
    auto image = std::make_shared<View>();
    // The root view was already at index 0, so this insertion moves it up to index 1.
    window->insertSubview(image, 0);
    EXPECT_EQ(image.get(), window->subviews()[0].get());
    EXPECT_EQ(first->view().get(), window->subviews()[1].get());
    auto second = std::make_shared<ViewController>();
    window->setRootViewController(second);
    EXPECT_EQ(nullptr, first->view()->superview());
    // The image view is still in the window, so the new root view has to land above it.
    EXPECT_EQ(second->view().get(), window->subviews().back().get());
}

TEST_F(HostWindow, ADeviceTurnRotatesTheInterfaceWhenTheControllerAgrees) {
    Application& application = *Application::shared();
    application.launch();
    auto window = std::make_shared<Window>(Screen::main().bounds());
    auto controller = std::make_shared<TurningController>();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    int notifications = 0;
    // The observer is limited to the current device as sender. The lambda holds a reference to the
    // local counter, so it must be removed before the test returns.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        kDeviceOrientationDidChangeNotification, &Device::current(), [&notifications](const Notification&) {
            ++notifications;
        });
    Device& device = Device::current();
    // Device and interface landscape are named from opposite sides: a device turned to landscape
    // left gives interface landscape right, logged as 3.
    device.setOrientation(kDeviceOrientationLandscapeLeft);
    EXPECT_EQ(0, notifications);  // nobody asked for them
    // Clock time moves with runFor, so this is still the instant at which the rotation began.
    const uint64_t start = Clock::now();
    ASSERT_EQ((std::vector<int32_t>{kInterfaceOrientationLandscapeRight}), controller->asked);
    // Both callbacks have already run inside setOrientation, before the run loop gets a turn.
    ASSERT_EQ((std::vector<std::string>{"will 3 0.300000", "animate 3 at 3"}), controller->calls);
    // The new orientation and bounds are in place from the start of the rotation; only its end is
    // still pending.
    EXPECT_TRUE(window->isRotating());
    EXPECT_EQ(kInterfaceOrientationLandscapeRight, controller->interfaceOrientation());
    EXPECT_EQ((Rect(0, 0, 480, 300)), controller->view()->bounds());
    // A turn while rotating waits for the end of the rotation.
    device.beginGeneratingDeviceOrientationNotifications();
    device.setOrientation(kDeviceOrientationLandscapeRight);
    EXPECT_EQ(1, notifications);
    // The notification goes out at once, but the controller is not asked about the second turn
    // until the first has ended.
    EXPECT_EQ(1u, controller->asked.size());
    // Stops 0.01 s short of the end, so the log must still hold just the first two calls.
    runFor(0.29);
    EXPECT_EQ(2u, controller->calls.size());
    runFor(0.02);
    // The quarter turn ended after 0.3 s; the half turn it then started
    // (landscape right to landscape left) takes twice that.
    ASSERT_GE(controller->calls.size(), 5u);
    EXPECT_EQ("did from 1", controller->calls[2]);
    // runFor has gone on to 0.31 s, but the callback must see the exact time it was due, 0.3 s
    // after the start.
    EXPECT_EQ(start + 300'000'000, controller->didAt);
    EXPECT_EQ("will 4 0.600000", controller->calls[3]);
    runFor(0.6);
    EXPECT_EQ("did from 3", controller->calls.back());
    // The second rotation starts when the first ends, at 0.3 s and not at 0.31 s, so it finishes
    // at 0.3 + 0.6 = 0.9 s.
    EXPECT_EQ(start + 900'000'000, controller->didAt);
    EXPECT_EQ(kInterfaceOrientationLandscapeLeft, application.statusBarOrientation());
    // A controller that refuses keeps the interface; face up never turns it.
    controller->allowed = false;
    controller->calls.clear();
    device.setOrientation(kDeviceOrientationPortrait);
    device.setOrientation(kDeviceOrientationFaceUp);
    // 9 is not a device orientation. It is ignored: the device stays face up and no notification
    // is posted.
    device.setOrientation(9);
    EXPECT_EQ(kDeviceOrientationFaceUp, device.orientation());
    EXPECT_TRUE(controller->calls.empty());
    EXPECT_EQ(kInterfaceOrientationLandscapeLeft, controller->interfaceOrientation());
    device.endGeneratingDeviceOrientationNotifications();
    device.setOrientation(kDeviceOrientationPortrait);
    // The three are landscape right, portrait and face up. The first turn came before
    // notifications were requested and the last portrait after they were ended, so neither counts.
    EXPECT_EQ(3, notifications);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(HostWindow, KeysAndTextGoToTheFirstResponderAndUpItsChain) {
    auto window = std::make_shared<Window>(Screen::main().bounds());
    auto controller = std::make_shared<KeyController>();
    window->setRootViewController(controller);
    auto field = std::make_shared<TypingView>(Rect(0, 0, 10, 10));
    auto other = std::make_shared<TypingView>(Rect(0, 0, 10, 10));
    controller->view()->addSubview(field);
    controller->view()->addSubview(other);
    auto outside = std::make_shared<TypingView>();
    EXPECT_FALSE(outside->becomeFirstResponder());  // in no window
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    // The name stays "a" while shift turns the characters into "A", hence "down a A" in the log.
    // The last argument is true for a press and false for a release.
    window->sendKey(keyEventNamed("a", kKeyModifierShift), true);
    window->sendKey(keyEventNamed("a", kKeyModifierShift), false);
    EXPECT_TRUE(window->sendText("héllo"));
    EXPECT_EQ((std::vector<std::string>{"down a A", "text héllo"}), field->typed);
    // The release passed through the field, which has no keyUp of its own, and reached the
    // controller.
    EXPECT_EQ((std::vector<std::string>{"a"}), controller->ups);
    // A responder that will not resign keeps the place.
    field->resigns = false;
    // Taking over needs the current holder to resign first, so the refusal comes from field even
    // though other is willing.
    EXPECT_FALSE(other->becomeFirstResponder());
    EXPECT_FALSE(field->resignFirstResponder());
    field->resigns = true;
    EXPECT_TRUE(other->becomeFirstResponder());
    EXPECT_FALSE(field->isFirstResponder());
    // Willingness is checked when a view becomes first responder; withdrawing it later does not
    // take the place away.
    other->acceptsFirstResponder = false;
    EXPECT_TRUE(other->isFirstResponder());
    // Without a first responder keys go to the window and up to the application.
    ASSERT_TRUE(other->resignFirstResponder());
    EXPECT_EQ(nullptr, window->firstResponder());
    // Nothing on the way up takes the text, and the caller learns this from the false result.
    EXPECT_FALSE(window->sendText("lost"));
    // A first responder that goes away leaves no dangling reference.
    ASSERT_TRUE(field->becomeFirstResponder());
    // The view has to leave its superview before the local pointer is dropped, otherwise the
    // hierarchy would still keep it alive.
    field->removeFromSuperview();
    field.reset();
    EXPECT_EQ(nullptr, window->firstResponder());
}

}  // namespace
}  // namespace host
