// The native side of TimerEvent: the event record with the redraw request,
// and the class object holding the 2 type constants (its generated slot
// structure, last). Included by the compiled class library, which sees the
// generated headers.
#pragma once

#include "api/events/EventObject.h"
#include "library/api/events/RedrawAfterEvent.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

namespace tolvane {

class TimerEventObject final : public EventObject {
public:
    TimerEventObject(VTable* vtable, ScriptObject* delegate) : EventObject(vtable, delegate) {}

    // ---- Natives
    void updateAfterEvent() { requestRedrawAfterEvent(this); }
};

class TimerEventClass final : public ClassClosure {
public:
    explicit TimerEventClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<TimerEventObject>(ivtable, prototype);
    }

    aot::api::TimerEventClassSlots slots;
};

}  // namespace tolvane
