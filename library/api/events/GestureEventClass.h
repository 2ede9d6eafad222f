// The native side of GestureEvent: the event record with the gesture's local
// position (LocalPointEventObject) and the class object holding its type
// constant; each ends with its generated slot structure. TransformGestureEvent
// and PressAndTapGestureEvent build on the record.
#pragma once

#include "library/api/events/LocalPointEventObject.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

namespace tolvane {

class GestureEventObject : public LocalPointEventObject {
public:
    GestureEventObject(VTable* vtable, ScriptObject* delegate) : LocalPointEventObject(vtable, delegate) {}

    aot::api::GestureEventObjectSlots slots;
};

class GestureEventClass final : public ClassClosure {
public:
    explicit GestureEventClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<GestureEventObject>(ivtable, prototype);
    }

    aot::api::GestureEventClassSlots slots;
};

}  // namespace tolvane
