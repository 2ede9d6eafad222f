/*
 * Implements a one-view application whose state is a single colour flag. Launching builds the
 * window and its controller, the controller supplies the SquareView, and a touch that ends on the
 * square flips the flag and asks for a redraw, which displayLayer() turns into a new image for the
 * layer. Counters and the call list record what happened along the way.
 */
#include "tests/support/hostapp/HostApp.h"

#include "host/cg/BitmapContext.h"
#include "host/ui/Orientation.h"
#include "host/ui/Screen.h"

#include <cmath>

namespace hostapp {

SquareView::SquareView(const host::Rect& frame) : host::View(frame) {
    setMultipleTouchEnabled(false);
    setAutoresizingMask(host::kAutoresizingFlexibleWidth | host::kAutoresizingFlexibleHeight);
    setNeedsDisplay();
}

void SquareView::displayLayer(host::Layer& layer) {
    // Counts requests to draw, including one that ends without an image because no context could
    // be made.
    ++m_displays;
    const host::Size size = bounds().size;
    const float scale = host::Screen::main().scale();
    auto context = host::BitmapContext::createImageContext(size, true, scale);
    if (!context) {
        layer.setContents(nullptr);
        return;
    }
    context->fillRect(host::Rect(0, 0, size.width, size.height), host::Color::fromArgb(kBackgroundColor));
    context->fillRect(kSquare, host::Color::fromArgb(m_red ? kRed : kBlue));
    layer.setContents(context->createImage());
}

void SquareView::touchesEnded(const host::TouchSet& touches, const host::Event&) {
    for (const std::shared_ptr<host::Touch>& touch : touches) {
        // The test uses the view's own coordinates, so (240, 160) hits the square however the
        // interface is turned. Each touch counts by itself: two ending inside it in one call add
        // two taps and restore the colour.
        if (host::rectContainsPoint(kSquare, touch->locationInView(this))) {
            ++m_taps;
            m_red = !m_red;
            setNeedsDisplay();
        }
    }
}

void DemoController::loadView() {
    setView(std::make_shared<SquareView>(host::Rect(0, 0, kStageWidth, kStageHeight)));
}

bool DemoController::shouldAutorotateToInterfaceOrientation(int32_t orientation) {
    return host::isInterfaceOrientation(orientation);
}

void DemoController::didRotateFromInterfaceOrientation(int32_t) { ++m_rotations; }

// The cast is unchecked and relies on loadView() installing a SquareView.
SquareView* DemoController::squareView() { return static_cast<SquareView*>(view().get()); }

void DemoDelegate::applicationDidFinishLaunching(host::Application&) {
    // Recorded before the window is built, so any call arriving during the setup is listed after
    // it.
    m_calls.push_back("launch");
    m_window = std::make_shared<host::Window>(host::Screen::main().bounds());
    m_controller = std::make_shared<DemoController>();
    m_window->setRootViewController(m_controller);
    m_window->makeKeyAndVisible();
}

void DemoDelegate::applicationWillTerminate(host::Application&) {
    m_calls.push_back("terminate");
    ++m_terminations;
}

std::string demoBundlePath() { return ZINTH_HOSTAPP_BUNDLE; }

}  // namespace hostapp
