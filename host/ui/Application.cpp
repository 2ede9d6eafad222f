/*
 * Runs the program's life as a small state machine of a launched flag, a terminated flag and a
 * state of active, inactive or background. Each life-cycle step checks these, changes them first,
 * then calls the delegate and last posts the notification, so both see the new state. The same
 * object keeps the status bar settings, read from the main bundle at launch, and the list of
 * windows that have been shown. Device turns are passed on to the key window.
 */
#include "host/ui/Application.h"

#include "host/base/DeviceProfile.h"
#include "host/found/Bundle.h"
#include "host/runloop/NotificationCenter.h"
#include "host/ui/Orientation.h"
#include "host/ui/Screen.h"
#include "host/ui/Window.h"

#include <algorithm>

namespace host {

namespace {

void postNotification(const char* name, const Application* application) {
    NotificationCenter::defaultCenter().post(name, application);
}

// The interface orientation an Info.plist names, or 0.
int32_t orientationNamed(const std::string& name) {
    if (name == "UIInterfaceOrientationPortrait") {
        return kInterfaceOrientationPortrait;
    }
    if (name == "UIInterfaceOrientationPortraitUpsideDown") {
        return kInterfaceOrientationPortraitUpsideDown;
    }
    if (name == "UIInterfaceOrientationLandscapeRight") {
        return kInterfaceOrientationLandscapeRight;
    }
    if (name == "UIInterfaceOrientationLandscapeLeft") {
        return kInterfaceOrientationLandscapeLeft;
    }
    return 0;
}

}  // namespace

Application::Application() = default;

std::shared_ptr<Application> Application::shared() {
    // Made once and never destroyed: windows and views may ask for it until
    // the process ends.
    static std::shared_ptr<Application>* const application =
        new std::shared_ptr<Application>(std::make_shared<Application>());
    return *application;
}

void Application::setStatusBarHidden(bool hidden, bool) { m_statusBarHidden = hidden; }

void Application::setStatusBarOrientation(int32_t orientation, bool) {
    // Setting the present orientation again posts nothing, so observers hear real changes only.
    if (!isInterfaceOrientation(orientation) || orientation == m_statusBarOrientation) {
        return;
    }
    m_statusBarOrientation = orientation;
    postNotification(kApplicationDidChangeStatusBarOrientationNotification, this);
}

Rect Application::statusBarFrame() const {
    if (m_statusBarHidden) {
        return Rect();
    }
    const Rect screen = Screen::main().bounds();
    // The height is the bar's thickness, whichever edge it lies on. On a 320 by 480 screen with
    // height 20, landscape right gives x 300, y 0, width 20, height 480, and upside down gives y
    // 460.
    const float height = DeviceProfile::current().statusBarHeight;
    const float w = screen.width();
    const float h = screen.height();
    // Along the edge that is the top of the interface.
    switch (m_statusBarOrientation) {
    case kInterfaceOrientationPortraitUpsideDown: return Rect(0, h - height, w, height);
    case kInterfaceOrientationLandscapeRight: return Rect(w - height, 0, height, h);
    case kInterfaceOrientationLandscapeLeft: return Rect(0, 0, height, h);
    default: return Rect(0, 0, w, height);
    }
}

bool Application::openURL(const std::string& url) { return m_urlOpener && m_urlOpener->openUrl(url, {}); }

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> shown;
    for (const std::shared_ptr<Window>& window : m_windows) {
        // Hidden windows stay in m_windows and are left out of this copy, so a window shown again
        // returns to its old place.
        if (!window->isHidden()) {
            shown.push_back(window);
        }
    }
    // The sort must be stable to keep the showing order within a level: A, B, C at levels 0, 1, 0
    // come out as A, C, B.
    std::stable_sort(shown.begin(), shown.end(), [](const std::shared_ptr<Window>& a, const std::shared_ptr<Window>& b) {
        return a->windowLevel() < b->windowLevel();
    });
    return shown;
}

void Application::windowBecameVisible(const std::shared_ptr<Window>& window) {
    // A window is listed once, however often it is shown; showing it again does not raise it among
    // its equals.
    if (std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end()) {
        m_windows.push_back(window);
    }
}

// Held weakly: being key does not keep a window alive, and keyWindow answers null once the window
// is gone.
void Application::windowBecameKey(const std::shared_ptr<Window>& window) { m_keyWindow = window; }

void Application::readLaunchSettings() {
    const std::shared_ptr<Bundle> bundle = Bundle::main();
    if (!bundle) {
        return;
    }
    // A missing key leaves the present setting as it is.
    if (const PropertyValue* hidden = bundle->infoValue("UIStatusBarHidden")) {
        m_statusBarHidden = hidden->boolValue();
    }
    if (const PropertyValue* orientation = bundle->infoValue("UIInterfaceOrientation")) {
        if (const std::string* name = orientation->asString()) {
            // 0 means an unknown name, which leaves the orientation unchanged.
            if (const int32_t code = orientationNamed(*name)) {
                m_statusBarOrientation = code;
            }
        }
    }
}

void Application::launch(const LaunchOptions& options) {
    // The flag stays set after terminate, so a second launch does nothing until reset clears it.
    if (m_launched) {
        return;
    }
    m_launched = true;
    m_terminated = false;
    m_state = ApplicationState::Inactive;
    // Read before the delegate is called, so the program sees the bundle's settings and its own
    // changes win over them.
    readLaunchSettings();
    if (m_delegate) {
        m_delegate->didFinishLaunchingWithOptions(*this, options);
    }
    postNotification(kApplicationDidFinishLaunchingNotification, this);
    // Does nothing when the delegate or an observer has already terminated the application or
    // moved it out of the inactive state.
    becomeActive();
}

void Application::becomeActive() {
    if (!m_launched || m_terminated || m_state != ApplicationState::Inactive) {
        return;
    }
    m_state = ApplicationState::Active;
    if (m_delegate) {
        m_delegate->applicationDidBecomeActive(*this);
    }
    postNotification(kApplicationDidBecomeActiveNotification, this);
}

void Application::resignActive() {
    // No launched check is needed: becomeActive, which requires a launch, is the one place that
    // sets Active.
    if (m_terminated || m_state != ApplicationState::Active) {
        return;
    }
    m_state = ApplicationState::Inactive;
    if (m_delegate) {
        m_delegate->applicationWillResignActive(*this);
    }
    postNotification(kApplicationWillResignActiveNotification, this);
}

void Application::enterBackground() {
    if (!m_launched || m_terminated || m_state == ApplicationState::Background) {
        return;
    }
    // From Active the program hears will-resign before did-enter-background. From Inactive this
    // call returns at once and just the background step follows.
    resignActive();
    m_state = ApplicationState::Background;
    if (m_delegate) {
        m_delegate->applicationDidEnterBackground(*this);
    }
    postNotification(kApplicationDidEnterBackgroundNotification, this);
}

void Application::enterForeground() {
    if (m_terminated || m_state != ApplicationState::Background) {
        return;
    }
    // The way back leads through Inactive, the one state becomeActive accepts; the delegate
    // therefore hears will-enter-foreground while still inactive.
    m_state = ApplicationState::Inactive;
    if (m_delegate) {
        m_delegate->applicationWillEnterForeground(*this);
    }
    postNotification(kApplicationWillEnterForegroundNotification, this);
    becomeActive();
}

void Application::receiveMemoryWarning() {
    if (!m_launched || m_terminated) {
        return;
    }
    if (m_delegate) {
        m_delegate->applicationDidReceiveMemoryWarning(*this);
    }
    postNotification(kApplicationDidReceiveMemoryWarningNotification, this);
}

bool Application::deliverOpenURL(const std::string& url) {
    // The delegate is asked only while the program runs; before launch, after termination or
    // without a delegate the answer is false.
    return m_launched && !m_terminated && m_delegate && m_delegate->handleOpenURL(*this, url);
}

bool Application::deliverOpenFiles(const std::vector<std::string>& files) {
    return m_launched && !m_terminated && m_delegate && m_delegate->openFiles(*this, files);
}

void Application::terminate() {
    if (!m_launched || m_terminated) {
        return;
    }
    // Set before the delegate is called, so a terminate from inside it is ignored and the other
    // life-cycle steps stop from here on.
    m_terminated = true;
    if (m_delegate) {
        m_delegate->applicationWillTerminate(*this);
    }
    postNotification(kApplicationWillTerminateNotification, this);
}

void Application::deviceOrientationDidChange(int32_t orientation) {
    // The local shared_ptr keeps the window alive through its rotation, even if it stops being key
    // meanwhile.
    if (const std::shared_ptr<Window> window = keyWindow()) {
        window->autorotateToInterfaceOrientation(orientation);
    }
}

// Silent: no delegate call and no notification. Clearing both flags is what lets the next launch
// run.
void Application::reset() {
    m_delegate = nullptr;
    m_state = ApplicationState::Inactive;
    m_launched = false;
    m_terminated = false;
    m_statusBarHidden = false;
    m_idleTimerDisabled = false;
    m_statusBarOrientation = kInterfaceOrientationPortrait;
    m_urlOpener.reset();
    m_windows.clear();
    m_keyWindow.reset();
}

}  // namespace host
