/*
 * Creates the controller's view on first demand and keeps both ends of their link. The controller
 * owns the view, while the view holds a plain pointer back, set by setView. The rotation methods
 * are defaults for what Window asks and announces around a turn.
 */
#include "host/ui/ViewController.h"

#include "host/ui/Orientation.h"
#include "host/ui/Screen.h"
#include "host/ui/View.h"
#include "host/ui/Window.h"

namespace host {

ViewController::ViewController() : m_interfaceOrientation(kInterfaceOrientationPortrait) {}

// The view may outlive this controller or already belong to another, so the back pointer is
// cleared only while it still names this object.
ViewController::~ViewController() {
    if (m_view && m_view->m_viewController == this) {
        m_view->m_viewController = nullptr;
    }
}

// A loadView override must install its view through setView: calling view() there, with m_view
// still null, would enter loadView again without end.
const std::shared_ptr<View>& ViewController::view() {
    if (!m_view) {
        loadView();
        if (!m_view) {
            // A loadView that made nothing gets the plain view.
            ViewController::loadView();
        }
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (m_view && m_view->m_viewController == this) {
        m_view->m_viewController = nullptr;
    }
    m_view = std::move(view);
    if (m_view) {
        m_view->m_viewController = this;
    }
}

void ViewController::loadView() { setView(std::make_shared<View>(Screen::main().applicationFrame())); }

bool ViewController::shouldAutorotateToInterfaceOrientation(int32_t orientation) {
    return orientation == kInterfaceOrientationPortrait;
}

void ViewController::willRotateToInterfaceOrientation(int32_t, double) {}

void ViewController::willAnimateRotationToInterfaceOrientation(int32_t, double) {}

void ViewController::didRotateFromInterfaceOrientation(int32_t) {}

Responder* ViewController::nextResponder() const {
    if (!m_view) {
        return nullptr;
    }
    const std::shared_ptr<View> parent = m_view->superview();
    return parent.get();
}

Window* ViewController::responderWindow() const { return m_view ? m_view->window() : nullptr; }

}  // namespace host
