/*
 * Turns finger changes from the front end into touch callbacks. Landing, moving and lifting run
 * the same course: check refuses a bad call before any state changes, the touches in m_active are
 * updated, refreshEvent fills the shared event, and deliver groups the changed touches by view and
 * calls each view once. Cancelling skips the check and takes every finger. The Touch objects are
 * shared by m_active, the event and the sets given to views, so their phases must be final before
 * deliver runs.
 */
#include "host/ui/TouchRouter.h"

#include "host/ui/Application.h"
#include "host/ui/View.h"
#include "host/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace host {

namespace {

bool finitePoint(Point point) { return std::isfinite(point.x) && std::isfinite(point.y); }

}  // namespace

TouchRouter::TouchRouter(size_t maximumFingers) : m_maximumFingers(maximumFingers) {}

bool TouchRouter::isDown(int32_t finger) const {
    return std::any_of(m_active.begin(), m_active.end(),
                       [finger](const Active& active) { return active.touch->finger() == finger; });
}

std::shared_ptr<Touch> TouchRouter::touchOf(int32_t finger) const {
    for (const Active& active : m_active) {
        if (active.touch->finger() == finger) {
            return active.touch;
        }
    }
    return nullptr;
}

TouchRouter::Active* TouchRouter::find(int32_t finger) {
    for (Active& active : m_active) {
        if (active.touch->finger() == finger) {
            return &active;
        }
    }
    return nullptr;
}

// Looks at the whole call before the caller changes any state, so one bad finger refuses all of
// them. The first problem found is the one reported; a null problem just drops the text.
bool TouchRouter::check(Change change, const std::vector<Finger>& fingers, std::string* problem) const {
    const auto fail = [problem](std::string reason) {
        if (problem) {
            *problem = std::move(reason);
        }
        return false;
    };
    if (fingers.empty()) {
        return fail("no finger");
    }
    // A call names a handful of fingers: the earlier ones are searched, and
    // only a long list (a front end's fault) pays for a set.
    constexpr size_t kSearchedFingers = 16;
    std::set<int32_t> seen;
    for (size_t i = 0; i < fingers.size(); ++i) {
        const Finger& finger = fingers[i];
        const bool twice = fingers.size() <= kSearchedFingers
                               ? std::any_of(fingers.begin(), fingers.begin() + static_cast<std::ptrdiff_t>(i),
                                             [&](const Finger& earlier) { return earlier.finger == finger.finger; })
                               : !seen.insert(finger.finger).second;
        if (twice) {
            return fail("finger " + std::to_string(finger.finger) + " given twice");
        }
        if (!finitePoint(finger.point)) {
            return fail("finger " + std::to_string(finger.finger) + " at a point that is not finite");
        }
        const bool down = isDown(finger.finger);
        if (change == Change::Down && down) {
            return fail("finger " + std::to_string(finger.finger) + " is down already");
        }
        if (change != Change::Down && !down) {
            return fail("finger " + std::to_string(finger.finger) + " is not down");
        }
    }
    // Counted for the call as a whole: with a limit of 11 and 10 fingers down, two more make 12
    // and neither lands.
    if (change == Change::Down && m_active.size() + fingers.size() > m_maximumFingers) {
        return fail("more than " + std::to_string(m_maximumFingers) + " fingers down");
    }
    return true;
}

// The time is set on each call, but the list is rebuilt only after the fingers down have changed.
// Phases need no copying, because the event shares the Touch objects.
void TouchRouter::refreshEvent(uint64_t timestamp) {
    m_event.m_timestamp = timestamp;
    if (m_eventTouchesCurrent) {
        return;
    }
    m_event.m_touches.clear();
    for (const Active& active : m_active) {
        m_event.m_touches.push_back(active.touch);
    }
    m_eventTouchesCurrent = true;
}

void TouchRouter::deliver(Change change, std::vector<Active>& changed) {
    // One callback per view, in the order the views first appear. The
    // changed list is the caller's own: its touches move into the sets. The
    // first view (mostly the only one) needs no list of groups.
    std::shared_ptr<View> firstView;
    Borrowed<TouchSet> firstTouches(m_spareTouches);
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> laterGroups;
    for (Active& active : changed) {
        if (!active.delivered) {
            continue;
        }
        std::shared_ptr<View> view = active.touch->view();
        // A touch holds its view weakly, so a view destroyed since the landing simply gets no
        // callback.
        if (!view) {
            continue;
        }
        if (!firstView) {
            firstView = std::move(view);
            firstTouches->reserve(changed.size());
            firstTouches->push_back(std::move(active.touch));
            continue;
        }
        if (view == firstView) {
            firstTouches->push_back(std::move(active.touch));
            continue;
        }
        auto group =
            std::find_if(laterGroups.begin(), laterGroups.end(), [&](const auto& g) { return g.first == view; });
        if (group == laterGroups.end()) {
            laterGroups.emplace_back(std::move(view), TouchSet{});
            group = laterGroups.end() - 1;
        }
        group->second.push_back(std::move(active.touch));
    }
    if (!firstView) {
        return;
    }
    const auto call = [&](View& view, const TouchSet& touches) {
        switch (change) {
        case Change::Down: view.touchesBegan(touches, m_event); break;
        case Change::Move: view.touchesMoved(touches, m_event); break;
        case Change::Up: view.touchesEnded(touches, m_event); break;
        case Change::Cancel: view.touchesCancelled(touches, m_event); break;
        }
    };
    // The groups hold strong references to their views, so a callback that removes a view does not
    // destroy one still waiting for its turn.
    call(*firstView, *firstTouches);
    for (const auto& [view, touches] : laterGroups) {
        call(*view, touches);
    }
}

Point TouchRouter::WindowPlace::inWindow(const Window& window, Point screenPoint) {
    // One window's inverse is kept at a time. It is made anew for another window, or when the
    // geometry generation has moved on, since a hit test between two fingers may run code that
    // changes the layout.
    if (m_window != &window || m_generation != geometryGeneration()) {
        m_window = &window;
        m_generation = geometryGeneration();
        // The layer maps window points to the screen, so the inverse is needed: a window shifted
        // down by 20 takes screen (5, 50) to (5, 30).
        m_fromScreen = affineTransformInvert(window.layer()->transformToSuperlayer());
    }
    return pointApplyAffineTransform(screenPoint, m_fromScreen);
}

bool TouchRouter::down(const std::vector<Finger>& fingers, uint64_t timestamp, std::string* problem) {
    if (!check(Change::Down, fingers, problem)) {
        return false;
    }
    for (Active& active : m_active) {
        active.touch->m_phase = TouchPhase::Stationary;
    }
    const std::vector<std::shared_ptr<Window>> windows = Application::shared()->windows();
    Borrowed<std::vector<Active>> landed(m_spareChanged);
    landed->reserve(fingers.size());
    m_active.reserve(m_active.size() + fingers.size());
    m_eventTouchesCurrent = false;
    WindowPlace place;
    for (const Finger& finger : fingers) {
        auto touch = std::make_shared<Touch>();
        touch->m_finger = finger.finger;
        touch->m_phase = TouchPhase::Began;
        touch->m_timestamp = timestamp;
        bool delivered = false;
        // The last window of the list is on top, so the search runs backwards and ends at the
        // first window with a hit.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            Window& window = **it;
            const Point inWindow = place.inWindow(window, finger.point);
            std::shared_ptr<View> hit = window.hitTest(inWindow, &m_event);
            if (!hit) {
                continue;
            }
            touch->m_location = inWindow;
            touch->m_previousLocation = inWindow;
            touch->m_window = *it;
            // A single-touch view takes the first finger of a sequence only.
            const bool taken = !hit->isMultipleTouchEnabled() &&
                               std::any_of(m_active.begin(), m_active.end(), [&](const Active& other) {
                                   return other.delivered && other.touch->view() == hit;
                               });
            // m_active grows within this loop, so two fingers landing together on a single-touch
            // view count in turn: the first is delivered, the second only followed, with its
            // window set but its view left null.
            delivered = !taken;
            if (delivered) {
                touch->m_view = hit;
            }
            break;
        }
        // No window was hit: the touch keeps the screen point, as move and up do for a touch
        // without a window.
        if (touch->m_window.expired()) {
            touch->m_location = finger.point;
            touch->m_previousLocation = finger.point;
        }
        // Two entries share one touch, because deliver empties the list it is given while m_active
        // must keep its own.
        landed->push_back(Active{touch, delivered});
        m_active.push_back(Active{std::move(touch), delivered});
    }
    refreshEvent(timestamp);
    deliver(Change::Down, *landed);
    return true;
}

bool TouchRouter::move(const std::vector<Finger>& fingers, uint64_t timestamp, std::string* problem) {
    if (!check(Change::Move, fingers, problem)) {
        return false;
    }
    for (Active& active : m_active) {
        active.touch->m_phase = TouchPhase::Stationary;
    }
    Borrowed<std::vector<Active>> changed(m_spareChanged);
    changed->reserve(fingers.size());
    WindowPlace place;
    for (const Finger& finger : fingers) {
        // check has proved that the finger is down, so find cannot return null here.
        Active* active = find(finger.finger);
        Touch& touch = *active->touch;
        const std::shared_ptr<Window> window = touch.window();
        const Point inWindow = window ? place.inWindow(*window, finger.point) : finger.point;
        touch.m_previousLocation = touch.m_location;
        // A finger reported at its old place becomes stationary, yet it still goes into the
        // changed list, so touchesMoved can carry touches that did not move.
        touch.m_phase = inWindow == touch.m_location ? TouchPhase::Stationary : TouchPhase::Moved;
        touch.m_location = inWindow;
        touch.m_timestamp = timestamp;
        changed->push_back(*active);
    }
    refreshEvent(timestamp);
    deliver(Change::Move, *changed);
    return true;
}

bool TouchRouter::up(const std::vector<Finger>& fingers, uint64_t timestamp, std::string* problem) {
    if (!check(Change::Up, fingers, problem)) {
        return false;
    }
    for (Active& active : m_active) {
        active.touch->m_phase = TouchPhase::Stationary;
    }
    Borrowed<std::vector<Active>> ended(m_spareChanged);
    ended->reserve(fingers.size());
    WindowPlace place;
    for (const Finger& finger : fingers) {
        Active* active = find(finger.finger);
        Touch& touch = *active->touch;
        const std::shared_ptr<Window> window = touch.window();
        touch.m_previousLocation = touch.m_location;
        touch.m_location = window ? place.inWindow(*window, finger.point) : finger.point;
        touch.m_phase = TouchPhase::Ended;
        touch.m_timestamp = timestamp;
        ended->push_back(*active);
    }
    // Filled while the lifted fingers are still in m_active, so the event lists them with phase
    // Ended.
    refreshEvent(timestamp);
    // The lifted fingers leave before the views hear of it, so that a view
    // that asks finds only the fingers still down.
    for (const Active& gone : *ended) {
        // The entry is sure to exist, since ended was copied from m_active above; those copies
        // keep the touches alive after the erase.
        m_active.erase(std::find_if(m_active.begin(), m_active.end(),
                                    [&](const Active& active) { return active.touch == gone.touch; }));
    }
    // The event still names the lifted fingers for this delivery; clearing the flag makes the next
    // refresh drop them.
    m_eventTouchesCurrent = false;
    deliver(Change::Up, *ended);
    return true;
}

void TouchRouter::cancelAll(uint64_t timestamp) {
    if (m_active.empty()) {
        return;
    }
    // Emptied before any callback, so a view that asks finds no finger down. The event is then
    // filled by hand from the moved list, because refreshEvent would read the empty m_active.
    std::vector<Active> cancelled = std::move(m_active);
    m_active.clear();
    m_eventTouchesCurrent = false;
    for (Active& active : cancelled) {
        active.touch->m_phase = TouchPhase::Cancelled;
        active.touch->m_timestamp = timestamp;
    }
    m_event.m_timestamp = timestamp;
    m_event.m_touches.clear();
    for (const Active& active : cancelled) {
        m_event.m_touches.push_back(active.touch);
    }
    deliver(Change::Cancel, cancelled);
}

}  // namespace host
