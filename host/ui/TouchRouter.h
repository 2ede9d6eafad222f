// Fingers of a front end, delivered as touches.
//
// A finger lands at a point of the screen (points); the shown windows are
// hit-tested from the top and the first view hit becomes the touch's view
// for the finger's whole life. Fingers that land, move or lift in one call
// are delivered together: one callback per view with that view's touches,
// the event holding every finger down. A view that does not take multiple
// touches gets only the first finger of a sequence; later fingers on it are
// followed but not delivered. A finger that lands outside every view is
// followed and never delivered.
//
// The front end's finger numbers are any 32-bit values; at most
// `maximumFingers` are down at once (the device's limit). Points must be
// finite.
#pragma once

#include "host/cg/Geometry.h"
#include "host/ui/Touch.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

class Window;

class TouchRouter {
public:
    static constexpr size_t kDefaultMaximumFingers = 11;

    struct Finger {
        int32_t finger;
        Point point;
    };

    explicit TouchRouter(size_t maximumFingers = kDefaultMaximumFingers);

    // Each answers false, with the reason in *problem and nothing delivered,
    // when a finger of the call cannot do it (down already or twice in the
    // call, not down, one too many, a point that is not finite).
    bool down(const std::vector<Finger>& fingers, uint64_t timestamp, std::string* problem = nullptr);
    bool move(const std::vector<Finger>& fingers, uint64_t timestamp, std::string* problem = nullptr);
    bool up(const std::vector<Finger>& fingers, uint64_t timestamp, std::string* problem = nullptr);
    // Ends every finger as cancelled.
    void cancelAll(uint64_t timestamp);

    size_t fingersDown() const { return m_active.size(); }
    bool isDown(int32_t finger) const;
    // The touch of a finger that is down, else null.
    std::shared_ptr<Touch> touchOf(int32_t finger) const;

private:
    struct Active {
        std::shared_ptr<Touch> touch;
        bool delivered;
    };

    enum class Change { Down, Move, Up, Cancel };

    // A window's map from screen points, made once for the fingers of a call.
    class WindowPlace {
    public:
        Point inWindow(const Window& window, Point screenPoint);

    private:
        const Window* m_window = nullptr;
        uint64_t m_generation = 0;
        AffineTransform m_fromScreen;
    };

    bool check(Change change, const std::vector<Finger>& fingers, std::string* problem) const;
    // Takes the touches out of `changed`.
    void deliver(Change change, std::vector<Active>& changed);
    void refreshEvent(uint64_t timestamp);
    Active* find(int32_t finger);

    // A list of the router's own, taken for one call and given back after
    // it (a call made from inside a view's callback finds it taken and
    // makes its own), so that a call allocates no lists of its own.
    template <class List>
    class Borrowed {
    public:
        explicit Borrowed(List& spare) : m_spare(spare), m_list(std::move(spare)) { m_list.clear(); }
        ~Borrowed()
        {
            m_list.clear();
            m_spare = std::move(m_list);
        }
        Borrowed(const Borrowed&) = delete;
        Borrowed& operator=(const Borrowed&) = delete;
        List& operator*() { return m_list; }
        List* operator->() { return &m_list; }

    private:
        List& m_spare;
        List m_list;
    };

    size_t m_maximumFingers;
    std::vector<Active> m_active;
    Event m_event;
    // Whether the event's touches are the fingers down (a move changes no
    // finger's presence, so its event keeps them).
    bool m_eventTouchesCurrent = false;
    std::vector<Active> m_spareChanged;
    TouchSet m_spareTouches;
};

}  // namespace host
