// One finger on the stage view, from the moment it lands to its lift.
//
// The record keeps the finger's first place in the view and the view's
// transform at that moment, so that a finger stays steady while the view is
// being moved (the soft-keyboard panning of its controller moves the view
// under the finger). It also fills the touch-point record the player gets,
// and answers the distances the gesture recogniser measures.
//
// Identifiers come from one process-wide 32-bit counter that starts at 0 and
// wraps unsigned, so they keep increasing across touch sequences.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "host/cg/Geometry.h"
#include "host/ui/Touch.h"

#include <cstdint>
#include <memory>

class CTStageView;

class CTTouchInfo {
public:
    // initWithTouch:inView:
    CTTouchInfo(std::shared_ptr<host::Touch> touch, CTStageView* view);

    const std::shared_ptr<host::Touch>& touch() const { return m_touch; }
    int32_t identifier() const { return m_id; }
    bool isMouse() const { return m_isMouse; }
    void setMouse(bool mouse) { m_isMouse = mouse; }
    bool isTransformGestureInput() const { return m_isTransformGestureInput; }
    void setTransformGestureInput(bool input) { m_isTransformGestureInput = input; }

    host::Point initialPoint() const { return m_initialPoint; }
    // The finger's place in the view's coordinates (the touch's own reading,
    // which walks the view's ancestors and takes its window). A callback
    // reads a finger's place several times (its mouse event, its record, the
    // gesture's measures): the last reading is kept until the finger moves,
    // another view is asked or any geometry changes.
    host::Point locationInView(const host::View* view) const;
    // The finger's place in the view, corrected for a change of the view's
    // transform since the finger began.
    host::Point currentPointInView(const CTStageView* view) const;
    host::Point currentPoint() const;
    // Fills and answers the record handed to the player: the stage point,
    // unit contact and pressure, the identifier, the mouse flag and the phase
    // bits (3 began, 1 moved, 0 stationary, 4 ended or cancelled). A finger
    // whose stage point cannot be had (the content has no size yet) reports
    // the origin.
    const tolvane::TouchEventData& currentTouchEventData();
    // The same for a place of the finger in the view read already in this
    // callback (finding it walks the view's ancestors; one read serves the
    // mouse and the record).
    const tolvane::TouchEventData& currentTouchEventDataAt(host::Point locationInView);

    // Distances in view points.
    double distanceToPoint(host::Point point) const;
    double initialDistanceToTouchWithInfo(const CTTouchInfo& other) const;
    double distanceToTouchWithInfo(const CTTouchInfo& other) const;
    double motionDistance() const;

    // The phase bits of a touch phase.
    static uint8_t stageForPhase(host::TouchPhase phase);
    // The identifier the next record takes (tests read it to know where the
    // counter stands).
    static uint32_t nextIdentifier();

private:
    host::Point m_initialPoint;
    host::AffineTransform m_initialViewTransform;
    CTStageView* m_view;
    std::shared_ptr<host::Touch> m_touch;
    int32_t m_id;
    tolvane::TouchEventData m_data;
    bool m_isTransformGestureInput = false;
    bool m_isMouse = false;
    struct KeptPlace {
        bool made = false;
        const host::View* view = nullptr;
        uint64_t generation = 0;
        host::Point inWindow;
        host::Point place;
    };
    mutable KeptPlace m_keptPlace;
};
