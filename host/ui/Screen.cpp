/*
 * Computes the screen's rectangles afresh on each call from the current device profile and the
 * application's status bar, so the shared Screen holds no state that could grow stale.
 */
#include "host/ui/Screen.h"

#include "host/base/DeviceProfile.h"
#include "host/ui/Application.h"

namespace host {

const Screen& Screen::main() {
    static const Screen screen;
    return screen;
}

Rect Screen::bounds() const {
    const DeviceProfile profile = DeviceProfile::current();
    return Rect(0, 0, profile.screenWidth, profile.screenHeight);
}

Rect Screen::applicationFrame() const {
    const Rect screen = bounds();
    const std::shared_ptr<Application> application = Application::shared();
    if (application->isStatusBarHidden()) {
        return screen;
    }
    // The status bar takes a strip along one edge; the rest is the frame.
    const Rect bar = application->statusBarFrame();
    // A bar as wide as the screen lies along the top or bottom: on 320 by 480, a top bar 20 high
    // leaves (0, 20, 320, 460).
    if (bar.size.width >= screen.size.width) {
        const float top = bar.minY() <= screen.minY() ? bar.maxY() : screen.minY();
        return Rect(screen.minX(), top, screen.width(), screen.height() - bar.height());
    }
    const float left = bar.minX() <= screen.minX() ? bar.maxX() : screen.minX();
    return Rect(left, screen.minY(), screen.width() - bar.width(), screen.height());
}

float Screen::scale() const { return DeviceProfile::current().scale; }

}  // namespace host
