// The native side of TouchEvent: the event record with the touch point's
// local position (LocalPointEventObject) and the class object holding the 8
// type constants; each ends with its generated slot structure.
#pragma once

#include "library/api/events/LocalPointEventObject.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

namespace tolvane {

class TouchEventObject final : public LocalPointEventObject {
public:
    TouchEventObject(VTable* vtable, ScriptObject* delegate) : LocalPointEventObject(vtable, delegate) {}

    aot::api::TouchEventObjectSlots slots;
};

class TouchEventClass final : public ClassClosure {
public:
    explicit TouchEventClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<TouchEventObject>(ivtable, prototype);
    }

    aot::api::TouchEventClassSlots slots;
};

}  // namespace tolvane
