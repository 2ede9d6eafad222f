// The application: the process's one object that stands for the program to
// the system.
//
// It holds the delegate (not owned), the windows shown, the key window, the
// status bar (hidden or not, its orientation, its frame, how long a rotation
// of it takes) and the idle-timer flag, and opens URLs outside the program
// through an installed opener. The front ends drive its life: launch,
// activation, background and foreground, memory warnings, opened URLs and
// files, and termination, each turned into the delegate's call and the
// platform's notification of the same name ("UIApplicationDidBecomeActive
// Notification" and so on) on the default centre.
//
// At launch the main bundle's "UIStatusBarHidden" (boolean) and
// "UIInterfaceOrientation" (an orientation name) set the status bar, as the
// platform reads them before the program runs.
//
// Main thread only.
#pragma once

#include "host/cg/Geometry.h"
#include "host/ui/ApplicationDelegate.h"
#include "host/ui/Responder.h"
#include "host/ui/UrlOpener.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

class Window;

inline constexpr const char* kApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";

enum class ApplicationState : int32_t {
    Active = 0,
    Inactive = 1,
    Background = 2,
};

class Application : public Responder {
public:
    // The status bar's rotation, the platform's figure for a quarter turn.
    static constexpr double kStatusBarRotationSeconds = 0.3;

    static std::shared_ptr<Application> shared();

    ApplicationDelegate* delegate() const { return m_delegate; }
    void setDelegate(ApplicationDelegate* delegate) { m_delegate = delegate; }
    ApplicationState applicationState() const { return m_state; }
    bool isLaunched() const { return m_launched; }
    bool hasTerminated() const { return m_terminated; }

    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden, bool animated = false);
    int32_t statusBarOrientation() const { return m_statusBarOrientation; }
    // Codes other than the four interface orientations are ignored.
    void setStatusBarOrientation(int32_t orientation, bool animated = false);
    // In screen coordinates; the zero rectangle while hidden.
    Rect statusBarFrame() const;
    double statusBarOrientationAnimationDuration() const { return kStatusBarRotationSeconds; }

    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }

    // Opens a URL outside the program through the installed opener; false
    // without one or when it refuses.
    bool openURL(const std::string& url);
    void setUrlOpener(std::shared_ptr<UrlOpener> opener) { m_urlOpener = std::move(opener); }
    const std::shared_ptr<UrlOpener>& urlOpener() const { return m_urlOpener; }

    std::shared_ptr<Window> keyWindow() const { return m_keyWindow.lock(); }
    // The windows shown, bottom first (by level, then in the order shown).
    std::vector<std::shared_ptr<Window>> windows() const;

    // The life of the program, as the front ends drive it. Each step that does
    // not apply to the present state does nothing.
    void launch(const LaunchOptions& options = {});
    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    void receiveMemoryWarning();
    bool deliverOpenURL(const std::string& url);
    bool deliverOpenFiles(const std::vector<std::string>& files);
    // Once: the delegate's will-terminate and its notification.
    void terminate();
    // A turn of the device: rotates the key window's interface when its
    // root controller agrees.
    void deviceOrientationDidChange(int32_t orientation);

    // Back to a program that has not launched: no delegate, windows, opener
    // or state kept (what a front end does when its run ends).
    void reset();

    // Window bookkeeping (Window calls these).
    void windowBecameVisible(const std::shared_ptr<Window>& window);
    void windowBecameKey(const std::shared_ptr<Window>& window);

    Application();

private:
    void readLaunchSettings();

    ApplicationDelegate* m_delegate = nullptr;
    ApplicationState m_state = ApplicationState::Inactive;
    bool m_launched = false;
    bool m_terminated = false;
    bool m_statusBarHidden = false;
    bool m_idleTimerDisabled = false;
    int32_t m_statusBarOrientation = 1;
    std::shared_ptr<UrlOpener> m_urlOpener;
    std::vector<std::shared_ptr<Window>> m_windows;
    std::weak_ptr<Window> m_keyWindow;
};

}  // namespace host
