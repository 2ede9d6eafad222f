// The application: the delegate's calls in the platform's order with their
// notifications, each step only where it applies, terminate once, the
// launch settings of the bundle, the status bar and the application frame,
// opening URLs through the opener, and the key window.
#include "host/runloop/NotificationCenter.h"
#include "host/ui/Application.h"
#include "host/ui/Orientation.h"
#include "host/ui/Screen.h"
#include "host/ui/Window.h"
#include "tests/host/TempFolder.h"
#include "tests/host/ui/UiTestFixture.h"

#include <fstream>
#include <string>
#include <vector>

namespace host {
namespace {

// Takes the shared application through launch, activity changes, URLs and termination, and checks
// delegate calls, notifications, state, status bar geometry and windows. Two recorders stand at
// its edges: one logs what the application tells its delegate, the other logs the URLs passed to
// the opener and returns a settable answer. The cases work on shared objects such as the
// application, the main bundle and the device profile, so the order of steps inside a case
// matters.
class RecordingDelegate : public ApplicationDelegate {
public:
    bool didFinishLaunchingWithOptions(Application& application, const LaunchOptions& options) override {
        // The count comes first because at() throws on a missing key, and a launch may come
        // without options. The result is left to the base class; the launch step below expects
        // "did finish" right after this entry.
        calls.push_back(options.count("url") ? "launch with " + options.at("url") : "launch");
        return ApplicationDelegate::didFinishLaunchingWithOptions(application, options);
    }
    void applicationDidFinishLaunching(Application&) override { calls.push_back("did finish"); }
    void applicationDidBecomeActive(Application&) override { calls.push_back("active"); }
    void applicationWillResignActive(Application&) override { calls.push_back("resign"); }
    void applicationDidEnterBackground(Application&) override { calls.push_back("background"); }
    void applicationWillEnterForeground(Application&) override { calls.push_back("foreground"); }
    void applicationDidReceiveMemoryWarning(Application&) override { calls.push_back("memory"); }
    bool handleOpenURL(Application&, const std::string& url) override {
        calls.push_back("url " + url);
        return true;
    }
    bool openFiles(Application&, const std::vector<std::string>& files) override {
        calls.push_back("files " + std::to_string(files.size()));
        return true;
    }
    void applicationWillTerminate(Application&) override { calls.push_back("terminate"); }
    std::vector<std::string> calls;
};

class RecordingOpener : public UrlOpener {
public:
    bool openUrl(const std::string& url, const std::string&) override {
        opened.push_back(url);
        return answer;
    }
    std::vector<std::string> opened;
    // Returned by openUrl as it stands at the time of the call, so a case can turn an installed
    // opener into one that refuses.
    bool answer = true;
};

using HostApplication = HostUiTest;

TEST_F(HostApplication, TheDelegateHearsTheLifeInThePlatformsOrder) {
    RecordingDelegate delegate;
    Application& application = *Application::shared();
    application.setDelegate(&delegate);
    std::vector<std::string> notifications;
    // The observer writes into the local vector above, so its token is kept and removed before
    // that vector goes out of scope.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        "", &application, [&notifications](const Notification& n) { notifications.push_back(n.name); });
    struct Step {
        const char* label;
        // A plain function pointer is enough because the lambdas in the table capture nothing and
        // get the application as an argument.
        void (*act)(Application&);
        std::vector<std::string> calls;
        ApplicationState state;
    };
    // The rows run in order on one application, each starting from the state the row before left,
    // so they can't be reordered freely. An empty call list means the request is ignored: a second
    // background, for example, leaves the state at Background and tells the delegate nothing.
    // Terminating keeps the state Active, and later requests no longer change it.
    const Step steps[] = {
        {"resign before launch", [](Application& a) { a.resignActive(); }, {}, ApplicationState::Inactive},
        {"launch", [](Application& a) { a.launch({{"url", "x:y"}}); }, {"launch with x:y", "did finish", "active"},
         ApplicationState::Active},
        {"launch again", [](Application& a) { a.launch(); }, {}, ApplicationState::Active},
        {"foreground while active", [](Application& a) { a.enterForeground(); }, {}, ApplicationState::Active},
        {"background", [](Application& a) { a.enterBackground(); }, {"resign", "background"},
         ApplicationState::Background},
        {"background again", [](Application& a) { a.enterBackground(); }, {}, ApplicationState::Background},
        {"memory warning", [](Application& a) { a.receiveMemoryWarning(); }, {"memory"},
         ApplicationState::Background},
        {"foreground", [](Application& a) { a.enterForeground(); }, {"foreground", "active"},
         ApplicationState::Active},
        {"resign", [](Application& a) { a.resignActive(); }, {"resign"}, ApplicationState::Inactive},
        {"resign again", [](Application& a) { a.resignActive(); }, {}, ApplicationState::Inactive},
        {"active", [](Application& a) { a.becomeActive(); }, {"active"}, ApplicationState::Active},
        {"open URL", [](Application& a) { a.deliverOpenURL("http://example.org/"); }, {"url http://example.org/"},
         ApplicationState::Active},
        {"open files", [](Application& a) { a.deliverOpenFiles({"a", "b"}); }, {"files 2"}, ApplicationState::Active},
        {"terminate", [](Application& a) { a.terminate(); }, {"terminate"}, ApplicationState::Active},
        {"terminate again", [](Application& a) { a.terminate(); }, {}, ApplicationState::Active},
        {"background after the end", [](Application& a) { a.enterBackground(); }, {}, ApplicationState::Active},
        {"memory after the end", [](Application& a) { a.receiveMemoryWarning(); }, {}, ApplicationState::Active},
    };
    for (const Step& step : steps) {
        // Cleared for each row so that a row is compared with its own calls only. The
        // notifications are not cleared; they add up over the whole run and are compared once at
        // the end.
        delegate.calls.clear();
        step.act(application);
        EXPECT_EQ(step.calls, delegate.calls) << step.label;
        EXPECT_EQ(step.state, application.applicationState()) << step.label;
    }
    EXPECT_TRUE(application.hasTerminated());
    NotificationCenter::defaultCenter().removeObserver(token);
    // Ten notifications for the whole table: two from launch, two from background, one from the
    // memory warning, two from foreground, then one each from resign, active and terminate.
    // Opening the URL and the files posts none, nor do the ignored rows.
    const std::vector<std::string> expected = {
        kApplicationDidFinishLaunchingNotification,       kApplicationDidBecomeActiveNotification,
        kApplicationWillResignActiveNotification,         kApplicationDidEnterBackgroundNotification,
        kApplicationDidReceiveMemoryWarningNotification,  kApplicationWillEnterForegroundNotification,
        kApplicationDidBecomeActiveNotification,          kApplicationWillResignActiveNotification,
        kApplicationDidBecomeActiveNotification,          kApplicationWillTerminateNotification,
    };
    EXPECT_EQ(expected, notifications);
    // The list above compares constants with what was posted under them, which would hold for any
    // text. This line pins the actual text of one name.
    EXPECT_EQ("UIApplicationWillTerminateNotification", std::string(kApplicationWillTerminateNotification));
}

TEST_F(HostApplication, LaunchReadsTheStatusBarFromTheBundle) {
    struct Case {
        const char* entries;
        bool hidden;
        int32_t orientation;
    };
    // Portrait is the fallback in three ways: the key is absent, its string is not a known
    // orientation name, or its value is an integer instead of a string.
    const Case cases[] = {
        {"", false, kInterfaceOrientationPortrait},
        {"<key>UIStatusBarHidden</key><true/>", true, kInterfaceOrientationPortrait},
        {"<key>UIStatusBarHidden</key><false/>", false, kInterfaceOrientationPortrait},
        {"<key>UIInterfaceOrientation</key><string>UIInterfaceOrientationLandscapeRight</string>", false,
         kInterfaceOrientationLandscapeRight},
        {"<key>UIInterfaceOrientation</key><string>UIInterfaceOrientationLandscapeLeft</string>", false,
         kInterfaceOrientationLandscapeLeft},
        {"<key>UIInterfaceOrientation</key><string>UIInterfaceOrientationPortraitUpsideDown</string>", false,
         kInterfaceOrientationPortraitUpsideDown},
        {"<key>UIInterfaceOrientation</key><string>Sideways</string>", false, kInterfaceOrientationPortrait},
        {"<key>UIInterfaceOrientation</key><integer>3</integer>", false, kInterfaceOrientationPortrait},
    };
    for (const Case& c : cases) {
        hosttest::TempFolder folder;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the bundle is opened from the folder.
        std::ofstream(folder.file("Info.plist")) << "<plist version=\"1.0\"><dict>" << c.entries << "</dict></plist>";
        Bundle::setMain(Bundle::open(folder.path()));
        // Without the reset only the first round would launch, since an application that has
        // launched ignores a further launch. The bundle is set before it, so that the launch finds
        // this round's entries.
        Application::shared()->reset();
        Application::shared()->launch();
        EXPECT_EQ(c.hidden, Application::shared()->isStatusBarHidden()) << c.entries;
        EXPECT_EQ(c.orientation, Application::shared()->statusBarOrientation()) << c.entries;
    }
}

TEST_F(HostApplication, TheStatusBarTakesTheTopEdgeOfTheInterface) {
    // The built-in phone: 320 × 480 points, a 20-point status bar.
    Application& application = *Application::shared();
    struct Case {
        int32_t orientation;
        Rect bar;
        Rect frame;
    };
    // The rectangles stay in the portrait coordinates of the screen whatever the orientation. In
    // landscape right the bar is therefore a 20-point column at x = 300, and the frame keeps the
    // remaining 320 - 20 = 300 points of width at full height.
    const Case cases[] = {
        {kInterfaceOrientationPortrait, Rect(0, 0, 320, 20), Rect(0, 20, 320, 460)},
        {kInterfaceOrientationPortraitUpsideDown, Rect(0, 460, 320, 20), Rect(0, 0, 320, 460)},
        {kInterfaceOrientationLandscapeRight, Rect(300, 0, 20, 480), Rect(0, 0, 300, 480)},
        {kInterfaceOrientationLandscapeLeft, Rect(0, 0, 20, 480), Rect(20, 0, 300, 480)},
    };
    for (const Case& c : cases) {
        application.setStatusBarOrientation(c.orientation, true);
        EXPECT_EQ(c.bar, application.statusBarFrame()) << c.orientation;
        EXPECT_EQ(c.frame, Screen::main().applicationFrame()) << c.orientation;
    }
    // 7 is not an orientation and is ignored, so the value from the last row of the table stays.
    application.setStatusBarOrientation(7);
    EXPECT_EQ(kInterfaceOrientationLandscapeLeft, application.statusBarOrientation());
    application.setStatusBarHidden(true, true);
    // A hidden bar has an empty frame and gives its 20 points back to the application frame.
    EXPECT_EQ(Rect(), application.statusBarFrame());
    EXPECT_EQ((Rect(0, 0, 320, 480)), Screen::main().applicationFrame());
    // The comparison is exact, so the duration has to be the double 0.3; a float 0.3f widened to
    // double would differ.
    EXPECT_EQ(0.3, application.statusBarOrientationAnimationDuration());
    // The screen comes from the device profile.
    DeviceProfile tablet = DeviceProfile::builtInPhone();
    tablet.screenWidth = 768;
    tablet.screenHeight = 1024;
    tablet.scale = 2;
    // The profile edited above is a local copy; the screen sees it only from here on. Its bounds
    // are in points, so a scale of 2 leaves them at 768 × 1024.
    DeviceProfile::setCurrent(tablet);
    EXPECT_EQ((Rect(0, 0, 768, 1024)), Screen::main().bounds());
    EXPECT_EQ(2.0f, Screen::main().scale());
}

TEST_F(HostApplication, URLsOpenThroughTheInstalledOpener) {
    Application& application = *Application::shared();
    // No opener is installed yet, so the request fails, and it does not appear in the opener's
    // list later.
    EXPECT_FALSE(application.openURL("http://example.org/"));
    auto opener = std::make_shared<RecordingOpener>();
    application.setUrlOpener(opener);
    EXPECT_TRUE(application.openURL("http://example.org/"));
    opener->answer = false;
    EXPECT_FALSE(application.openURL("mailto:a@b.c"));
    // The refused URL is listed too: the opener was asked, and its answer became the result of
    // openURL.
    EXPECT_EQ((std::vector<std::string>{"http://example.org/", "mailto:a@b.c"}), opener->opened);
    application.setIdleTimerDisabled(true);
    EXPECT_TRUE(application.isIdleTimerDisabled());
}

TEST_F(HostApplication, ShownWindowsAndTheKeyWindow) {
    Application& application = *Application::shared();
    auto first = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto second = std::make_shared<Window>(Rect(0, 0, 320, 480));
    // A new window starts hidden and is not listed until it is shown.
    EXPECT_TRUE(first->isHidden());
    EXPECT_TRUE(application.windows().empty());
    first->makeKeyAndVisible();
    EXPECT_TRUE(first->isKeyWindow());
    // Set before showing, this puts the second window below the first although it is shown later.
    // It still becomes the key window, so key status does not follow the stacking order.
    second->setWindowLevel(-1);
    second->makeKeyAndVisible();
    EXPECT_FALSE(first->isKeyWindow());
    EXPECT_TRUE(second->isKeyWindow());
    EXPECT_EQ(second, application.keyWindow());
    // Bottom first: the lower level, then the order shown.
    const auto windows = application.windows();
    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(2u, windows.size());
    EXPECT_EQ(second, windows[0]);
    EXPECT_EQ(first, windows[1]);
    // Hiding takes the window out of the list, yet its next responder is still the application.
    first->setHidden(true);
    EXPECT_EQ(1u, application.windows().size());
    EXPECT_EQ(Application::shared().get(), first->nextResponder());
}

}  // namespace
}  // namespace host
