// The native record shared by the input events that carry a point in their
// target's coordinate space (mouse, touch and gesture events): the local
// position in pixels, the stage position computed through the target's node,
// and the redraw request.
#pragma once

#include "api/events/EventObject.h"
#include "library/api/events/RedrawAfterEvent.h"

#include <cstdint>

namespace tolvane {

// The point (x, y), in pixels of the event's target, on the stage, in twips:
// each coordinate truncated toward zero to whole twips (saturating) and
// transformed by the target's node. False when the event has no target or its
// target is not an InteractiveObject.
bool eventStagePoint(EventObject* event, double x, double y, int32_t* stageX, int32_t* stageY);

class LocalPointEventObject : public EventObject {
public:
    // InteractiveObject, the class a target must be an instance of to have a
    // stage position.
    static constexpr int32_t kInteractiveObjectClassId = 406;

    LocalPointEventObject(VTable* vtable, ScriptObject* delegate) : EventObject(vtable, delegate) {}

    // ---- Natives
    double get_localX() const { return localX; }
    void set_localX(double value) { localX = value; }
    double get_localY() const { return localY; }
    void set_localY(double value) { localY = value; }
    void updateAfterEvent() { requestRedrawAfterEvent(this); }
    // The local position on the stage, in pixels quantised to whole twips;
    // 0 without an interactive target.
    double getStageX() { return stageCoordinate(localX, localY, false); }
    double getStageY() { return stageCoordinate(localX, localY, true); }

    // Pixels to twips, truncated toward zero and saturated at the limits of
    // a 32-bit integer.
    static int32_t toTwips(double pixels);

    double localX = 0;
    double localY = 0;

protected:
    // One coordinate (y when vertical) of a point of the target on the stage,
    // in pixels; 0 without an interactive target.
    double stageCoordinate(double x, double y, bool vertical);
};

}  // namespace tolvane
