// The native side of MouseEvent: the event record with the local position in
// pixels (LocalPointEventObject), and the class object holding the 17 type
// constants. Each ends with its generated slot structure, so the header lives
// with the compiled class library, which sees the generated headers.
#pragma once

#include "library/api/events/LocalPointEventObject.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

namespace tolvane {

class MouseEventObject : public LocalPointEventObject {
public:
    MouseEventObject(VTable* vtable, ScriptObject* delegate) : LocalPointEventObject(vtable, delegate) {}

    // The class's ActionScript slots, last (the generated layout).
    aot::api::MouseEventObjectSlots slots;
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
