// A window: the root of a view tree on the screen, in screen coordinates.
//
// A window starts hidden; makeKeyAndVisible shows it and makes it the key
// window, the one keys and text go to (its first responder, else the window
// itself). Its root view controller's view fills the application frame,
// turned for the interface orientation. When the device turns, the window
// asks its root controller whether to follow (the autorotation question)
// and, on yes, runs the rotation: the will-rotate callback, the new status
// bar orientation, the root view laid out for it, the will-animate
// callback, and after the rotation's duration on the host clock the
// did-rotate callback.
#pragma once

#include "host/ui/View.h"

#include <cstdint>
#include <memory>

namespace host {

class Timer;

class Window : public View {
public:
    explicit Window(const Rect& frame = Rect());
    ~Window() override;

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;

    const std::shared_ptr<ViewController>& rootViewController() const { return m_rootViewController; }
    // Installs the controller's view (loading it) on top of the window's
    // subviews, laid out for the status bar's orientation; the previous root
    // view leaves the window.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    float windowLevel() const { return m_windowLevel; }
    void setWindowLevel(float level) { m_windowLevel = level; }

    std::shared_ptr<Responder> firstResponder() const { return m_firstResponder.lock(); }
    // The responder bookkeeping of becomeFirstResponder: false when the
    // present first responder refuses to resign.
    bool setFirstResponder(Responder* responder);

    // Keys and text to the first responder (else the window), up its chain.
    void sendKey(const KeyEvent& key, bool down);
    bool sendText(const std::string& text);
    // The edit menu's Paste to the first responder (else the window).
    bool sendPaste();

    // The rotation to an interface orientation, when the root controller
    // agrees (see above). Ignored while a rotation runs; the device's latest
    // orientation is tried again when it ends.
    void autorotateToInterfaceOrientation(int32_t orientation);
    bool isRotating() const { return m_rotating; }
    // Places the root controller's view over the application frame, turned
    // for the orientation.
    void layoutRootView(int32_t orientation);

    Responder* nextResponder() const override;

private:
    std::shared_ptr<ViewController> m_rootViewController;
    std::weak_ptr<Responder> m_firstResponder;
    float m_windowLevel = 0;
    bool m_rotating = false;
    std::shared_ptr<Timer> m_rotationTimer;
};

}  // namespace host
