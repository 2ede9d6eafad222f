/*
 * Gives a touch's place in any view's coordinates from its stored points, and picks an event's
 * touches by view.
 */
#include "host/ui/Touch.h"

#include "host/base/Clock.h"
#include "host/ui/View.h"
#include "host/ui/Window.h"

namespace host {

double Touch::timestamp() const { return nanosecondsToSeconds(static_cast<Nanoseconds>(m_timestamp)); }

Point Touch::convertToView(Point windowPoint, const View* view) const {
    if (!view) {
        return windowPoint;
    }
    // Should the window be gone, the null makes the view take the point as window coordinates
    // already.
    const std::shared_ptr<Window> window = m_window.lock();
    return view->convertPointFromView(windowPoint, window.get());
}

Point Touch::locationInView(const View* view) const { return convertToView(m_location, view); }

Point Touch::previousLocationInView(const View* view) const { return convertToView(m_previousLocation, view); }

double Event::timestamp() const { return nanosecondsToSeconds(static_cast<Nanoseconds>(m_timestamp)); }

TouchSet Event::touchesForView(const View* view) const {
    TouchSet result;
    for (const std::shared_ptr<Touch>& touch : m_touches) {
        // A null view picks the touches that have no living view.
        if (touch->view().get() == view) {
            result.push_back(touch);
        }
    }
    return result;
}

}  // namespace host
