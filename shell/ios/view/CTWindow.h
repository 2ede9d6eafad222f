// The device's one window: the application's full-screen window, as the
// player's platform window.
//
// Attaching it (when the initial window opens) shows the stage: the stage
// view of the application delegate's controller gets the player, the player
// gets a view client over that stage view, and the controller becomes the
// window's root controller. The window answers its geometry with the fixed
// values of a phone screen and closes in two steps: close marks it closing
// and hands the rest to its idle closer on the next run-loop turn (at once
// while the system ends the application), which finishes the close inside
// the runtime.
//
// Main thread only.
#pragma once

#include "api/desktop/DesktopHost.h"
#include "api/desktop/DesktopWindow.h"

#include <cstdint>
#include <memory>
#include <utility>

class CTPlayer;
class CTWindow;

namespace host {
class Window;
}

namespace tolvane {
class ScriptObject;
}

// Performs the deferred close of a window; forgets the window when the
// window goes first.
class WindowIdleClose {
public:
    explicit WindowIdleClose(CTWindow* window) : m_window(window) {}
    void setWindow(CTWindow* window) { m_window = window; }
    CTWindow* window() const { return m_window; }
    // Destroys an aborted player instead; otherwise, inside the runtime,
    // sends a non-cancelable "closing" to the window object and finishes the
    // close.
    void close();

private:
    CTWindow* m_window;
};

class CTWindow final : public tolvane::DesktopWindow {
public:
    // The size every window reports: a phone screen in points.
    static constexpr double kWidth = 320.0;
    static constexpr double kHeight = 480.0;

    // Made on the player's collector.
    static CTWindow* create(CTPlayer* player, Krgc::RCObject* creator, CloseCallback closeCallback);
    CTWindow(CTPlayer* player, Krgc::RCObject* creator, CloseCallback closeCallback);
    ~CTWindow() override;

    CTPlayer* ctPlayer() const;
    const std::shared_ptr<host::Window>& uiWindow() const { return m_uiWindow; }
    const std::shared_ptr<WindowIdleClose>& idleCloser() const { return m_idleCloser; }
    bool isClosing() const { return m_closing; }

    // ---- Window operations
    void close();
    void activate() override;
    bool isActive() const;
    const char* title() const { return "NULL"; }
    void setTitle(const std::string&) override {}
    SRECT bounds() const { return SRECT{0, 0, 0, 0}; }
    void getBounds(SRECT* bounds) override { *bounds = this->bounds(); }
    void setBounds(const SRECT*) override {}
    std::pair<double, double> size() const { return {kWidth, kHeight}; }
    void orderToFront();
    bool isClosed() const override { return m_closed; }
    void moveListenersChanged(bool) override {}
    // The other window's size, truncated.
    std::pair<int32_t, int32_t> convertPoint(const CTWindow& window) const;
    // {0, width, 0, height} of the main screen's application frame.
    SRECT screenBounds() const;
    // Binds the stage view, the view client and the application window (see
    // above).
    void attach();
    SRECT adjustBounds(const SRECT& rect) const { return rect; }
    // A new, empty Vector.<NativeWindow> (the device's window owns none);
    // null without a window object. Inside the runtime.
    tolvane::ScriptObject* ownedWindows() const;
    void activationChanged(bool active);
    // The player loads the URL as its root movie.
    bool loadURL(const char* url);
    void setActivationNoticesSuppressed(bool suppressed) { m_activationNoticesSuppressed = suppressed; }
    // True unless a listener cancelled the cancelable "closing".
    bool confirmClose();
    // Closed; "close" to the window object; the close callback; a full
    // collection.
    void finishClose();
    void windowActivated();
    void windowDeactivated();

protected:
    // The options are in place: the window attaches.
    void setUp() override { attach(); }

private:
    std::shared_ptr<host::Window> m_uiWindow;
    bool m_closed = false;
    bool m_closing = false;
    std::shared_ptr<WindowIdleClose> m_idleCloser;
    bool m_activationNoticesSuppressed = false;
};

// The desktop host of the device: the initial window's platform window is a
// CTWindow whose close tells the application runtime.
class CTDesktopHost final : public tolvane::DesktopHost {
public:
    tolvane::DesktopWindow* createPlatformWindow(CorePlayer* player, DisplayList* list,
                                                 tolvane::WindowObject* owner) override;
    void startNetworkDetector(CorePlayer*) override {}
};
