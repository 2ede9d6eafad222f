// Touches and the touch event.
//
// A Touch stands for one finger from the moment it lands to the moment it
// lifts (or is cancelled): the same object is handed to every callback of
// that finger, so a responder may keep it and compare it by identity. It
// carries its phase, the time of its last change, and its place, which is
// read in any view's coordinates. Timestamps are 64-bit nanoseconds of the
// host clock, handed out as seconds in a double where the platform gives
// seconds.
//
// An Event is what goes with every touch callback: all the touches down at
// that moment, each in its current phase.
#pragma once

#include "host/cg/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace host {

class View;
class Window;

enum class TouchPhase : int32_t {
    Began = 0,
    Moved = 1,
    Stationary = 2,
    Ended = 3,
    Cancelled = 4,
};

class Touch {
public:
    TouchPhase phase() const { return m_phase; }
    // Seconds of the host clock at the touch's last change.
    double timestamp() const;
    uint64_t timestampNanoseconds() const { return m_timestamp; }
    uint32_t tapCount() const { return m_tapCount; }
    // The view the finger landed in (through the window's hit test) and its
    // window; null when it landed outside every view, or once they are gone.
    std::shared_ptr<View> view() const { return m_view.lock(); }
    std::shared_ptr<Window> window() const { return m_window.lock(); }
    // The place in a view's coordinates; null: the window's coordinates.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    // The number the front end gave the finger.
    int32_t finger() const { return m_finger; }

private:
    friend class TouchRouter;
    Point convertToView(Point windowPoint, const View* view) const;

    TouchPhase m_phase = TouchPhase::Began;
    uint64_t m_timestamp = 0;
    uint32_t m_tapCount = 1;
    int32_t m_finger = 0;
    Point m_location;
    Point m_previousLocation;
    std::weak_ptr<View> m_view;
    std::weak_ptr<Window> m_window;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

class Event {
public:
    // Seconds of the host clock at the event.
    double timestamp() const;
    uint64_t timestampNanoseconds() const { return m_timestamp; }
    const TouchSet& allTouches() const { return m_touches; }
    // The touches whose view is `view`.
    TouchSet touchesForView(const View* view) const;

private:
    friend class TouchRouter;
    uint64_t m_timestamp = 0;
    TouchSet m_touches;
};

}  // namespace host
