// The native side of MouseEvent: the event record with the local position in
// pixels, the stage position computed from the target's transform and the
// redraw request; and the class object holding the 17 type constants. Each
// ends with its generated slot structure, so the header lives with the
// compiled class library, which sees the generated headers.
#pragma once

#include "api/events/EventObject.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <cstdint>

namespace tolvane {

class MouseEventObject : public EventObject {
public:
    // InteractiveObject, the class a target must be an instance of to have a
    // stage position.
    static constexpr int32_t kInteractiveObjectClassId = 406;

    MouseEventObject(VTable* vtable, ScriptObject* delegate) : EventObject(vtable, delegate) {}

    // ---- Natives
    double get_localX() const { return localX; }
    void set_localX(double value) { localX = value; }
    double get_localY() const { return localY; }
    void set_localY(double value) { localY = value; }
    // Asks the player to redraw right after the current dispatch.
    void updateAfterEvent();
    // The local position on the stage, in pixels quantised to whole twips;
    // 0 without an interactive target.
    double getStageX();
    double getStageY();

    // The local position converted to twips, truncated toward zero and
    // saturated at the limits of a 32-bit integer.
    static int32_t toTwips(double pixels);

    double localX = 0;
    double localY = 0;
    // The class's ActionScript slots, last (the generated layout).
    aot::api::MouseEventObjectSlots slots;

private:
    // The stage point in twips of the local position, false without an
    // interactive target.
    bool stagePoint(int32_t* x, int32_t* y);
};

class MouseEventClass final : public ClassClosure {
public:
    explicit MouseEventClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<MouseEventObject>(ivtable, prototype);
    }

    aot::api::MouseEventClassSlots slots;
};

}  // namespace tolvane
