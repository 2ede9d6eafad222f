/*
 * Roots a view tree, tracks the first responder that input goes to, and carries its root
 * controller through interface rotations. Installing a controller and rotating both end in
 * layoutRootView, which derives the root view's transform, bounds and centre from the application
 * frame. A rotation starts in autorotateToInterfaceOrientation and ends in a timer callback, with
 * m_rotating barring a second one in between. Showing the window and rotating it use
 * shared_from_this, so the window must already be owned by a shared_ptr.
 */
#include "host/ui/Window.h"

#include "host/runloop/Timer.h"
#include "host/ui/Application.h"
#include "host/ui/Device.h"
#include "host/ui/Orientation.h"
#include "host/ui/Screen.h"
#include "host/ui/ViewController.h"

#include <cstdlib>

namespace host {

Window::Window(const Rect& frame) : View(frame) {
    // A window is its own window, so conversions end here. The geometry count moves on so that
    // maps cached before this are made again.
    m_window = this;
    noteGeometryChange();
    setHidden(true);
}

Window::~Window() {
    if (m_rotationTimer) {
        m_rotationTimer->invalidate();
    }
    // Views below may live on elsewhere: none keeps this window.
    std::vector<View*> pending;
    for (const std::shared_ptr<View>& child : subviews()) {
        pending.push_back(child.get());
    }
    while (!pending.empty()) {
        View* at = pending.back();
        pending.pop_back();
        // A view that names another window, such as a nested window, is skipped together with
        // everything below it.
        if (at->m_window != this) {
            continue;
        }
        at->m_window = nullptr;
        noteGeometryChange();
        for (const std::shared_ptr<View>& child : at->subviews()) {
            pending.push_back(child.get());
        }
    }
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    const auto self = std::static_pointer_cast<Window>(shared_from_this());
    Application::shared()->windowBecameVisible(self);
    Application::shared()->windowBecameKey(self);
}

void Window::makeKeyWindow() {
    const auto self = std::static_pointer_cast<Window>(shared_from_this());
    Application::shared()->windowBecameVisible(self);
    Application::shared()->windowBecameKey(self);
}

bool Window::isKeyWindow() const { return Application::shared()->keyWindow().get() == this; }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == m_rootViewController) {
        return;
    }
    // Asking isViewLoaded first keeps view() from loading a view only to remove it. The superview
    // test leaves alone a view that has since moved elsewhere.
    if (m_rootViewController && m_rootViewController->isViewLoaded()) {
        const std::shared_ptr<View>& old = m_rootViewController->view();
        if (old->superview().get() == this) {
            old->removeFromSuperview();
        }
    }
    m_rootViewController = std::move(controller);
    if (!m_rootViewController) {
        return;
    }
    const int32_t orientation = Application::shared()->statusBarOrientation();
    // Set before view() is called, so that loadView and viewDidLoad already see the current
    // orientation.
    m_rootViewController->m_interfaceOrientation = orientation;
    addSubview(m_rootViewController->view());
    layoutRootView(orientation);
}

void Window::layoutRootView(int32_t orientation) {
    if (!m_rootViewController || !m_rootViewController->isViewLoaded()) {
        return;
    }
    const std::shared_ptr<View>& root = m_rootViewController->view();
    // The application frame is in screen coordinates; the window may sit
    // anywhere on the screen.
    const Rect frame = rectApplyAffineTransform(Screen::main().applicationFrame(),
                                                affineTransformInvert(layer()->transformToSuperlayer()));
    const float degrees = static_cast<float>(interfaceRotationDegrees(orientation));
    root->setTransform(affineTransformMakeRotation(static_cast<float>(radiansForDegrees(degrees))));
    // Landscape swaps the sides because the quarter turn swaps them back: a 320 by 460 frame gives
    // bounds of 460 by 320, whose turned box is again 320 by 460.
    const Rect bounds = isLandscapeOrientation(orientation) ? Rect(0, 0, frame.height(), frame.width())
                                                            : Rect(0, 0, frame.width(), frame.height());
    root->setBounds(bounds);
    root->setCenter({frame.midX(), frame.midY()});
}

// Null clears the first responder, though the present one may still refuse. Naming the present one
// again succeeds without asking it.
bool Window::setFirstResponder(Responder* responder) {
    const std::shared_ptr<Responder> present = m_firstResponder.lock();
    if (present.get() == responder) {
        return true;
    }
    if (present && !present->canResignFirstResponder()) {
        return false;
    }
    // Held weakly: once the responder is gone, lock() gives null and input falls back to the
    // window.
    m_firstResponder = responder ? responder->weak_from_this() : std::weak_ptr<Responder>();
    return true;
}

void Window::sendKey(const KeyEvent& key, bool down) {
    // The local shared_ptr keeps the responder alive through the call, even if its handler drops
    // the last other reference.
    const std::shared_ptr<Responder> first = m_firstResponder.lock();
    Responder* target = first ? first.get() : this;
    if (down) {
        target->keyDown(key);
    } else {
        target->keyUp(key);
    }
}

bool Window::sendText(const std::string& text) {
    const std::shared_ptr<Responder> first = m_firstResponder.lock();
    Responder* target = first ? first.get() : this;
    return target->insertText(text);
}

bool Window::sendPaste() {
    const std::shared_ptr<Responder> first = m_firstResponder.lock();
    Responder* target = first ? first.get() : this;
    return target->paste();
}

void Window::autorotateToInterfaceOrientation(int32_t orientation) {
    const std::shared_ptr<ViewController> controller = m_rootViewController;
    // The controller is asked last, once the cheaper tests have passed. The equal-orientation test
    // also ends the retry made when a rotation finishes.
    if (!controller || m_rotating || !isInterfaceOrientation(orientation) ||
        orientation == controller->interfaceOrientation() ||
        !controller->shouldAutorotateToInterfaceOrientation(orientation)) {
        return;
    }
    Application& application = *Application::shared();
    const int32_t from = controller->interfaceOrientation();
    // Only a half turn doubles the time: a difference of 180 makes 0.3 seconds 0.6, while 90 or
    // 270 leaves it at 0.3.
    const int32_t turn = std::abs(interfaceRotationDegrees(orientation) - interfaceRotationDegrees(from));
    const double duration = application.statusBarOrientationAnimationDuration() * (turn == 180 ? 2 : 1);
    // Set before the callbacks, so a rotation requested from inside one returns at once. During
    // will-rotate the controller still reports the old orientation; by will-animate it reports the
    // new one and the layout is done.
    m_rotating = true;
    controller->willRotateToInterfaceOrientation(orientation, duration);
    application.setStatusBarOrientation(orientation, true);
    controller->m_interfaceOrientation = orientation;
    layoutRootView(orientation);
    controller->willAnimateRotationToInterfaceOrientation(orientation, duration);
    const std::weak_ptr<Window> weakSelf = std::static_pointer_cast<Window>(shared_from_this());
    // The weak pointer lets the window go while the timer is pending. The controller is held
    // strongly, so the one told of the start also gets did-rotate, even if the root controller was
    // replaced meanwhile.
    m_rotationTimer = Timer::schedule(secondsToNanoseconds(duration), false, [weakSelf, controller, from](Timer&) {
        const std::shared_ptr<Window> self = weakSelf.lock();
        if (!self) {
            return;
        }
        // Cleared before the retry below, which would otherwise be ignored.
        self->m_rotating = false;
        self->m_rotationTimer.reset();
        controller->didRotateFromInterfaceOrientation(from);
        // The device may have turned again meanwhile.
        self->autorotateToInterfaceOrientation(Device::current().orientation());
    });
}

Responder* Window::nextResponder() const { return Application::shared().get(); }

}  // namespace host
