// The native side of PressAndTapGestureEvent: GestureEvent's record followed
// by the tap point in pixels of the target, with its stage position; and the
// class object holding the type constant.
#pragma once

#include "library/api/events/GestureEventClass.h"

namespace tolvane {

class PressAndTapGestureEventObject final : public GestureEventObject {
public:
    PressAndTapGestureEventObject(VTable* vtable, ScriptObject* delegate) : GestureEventObject(vtable, delegate) {}

    // ---- Natives
    double get_tapLocalX() const { return tapLocalX; }
    void set_tapLocalX(double value) { tapLocalX = value; }
    double get_tapLocalY() const { return tapLocalY; }
    void set_tapLocalY(double value) { tapLocalY = value; }
    // The tap point on the stage, as getStageX/getStageY do for the local
    // position.
    double getTapStageX() { return stageCoordinate(tapLocalX, tapLocalY, false); }
    double getTapStageY() { return stageCoordinate(tapLocalX, tapLocalY, true); }

    double tapLocalX = 0;
    double tapLocalY = 0;
};

class PressAndTapGestureEventClass final : public ClassClosure {
public:
    explicit PressAndTapGestureEventClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<PressAndTapGestureEventObject>(ivtable, prototype);
    }

    aot::api::PressAndTapGestureEventClassSlots slots;
};

}  // namespace tolvane
