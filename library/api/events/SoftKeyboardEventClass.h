// The native side of SoftKeyboardEvent: a plain event record with the class's
// slots, and the class object holding the 3 type constants.
#pragma once

#include "api/events/EventObject.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

namespace tolvane {

class SoftKeyboardEventObject final : public EventObject {
public:
    SoftKeyboardEventObject(VTable* vtable, ScriptObject* delegate) : EventObject(vtable, delegate) {}

    aot::api::SoftKeyboardEventObjectSlots slots;
};

class SoftKeyboardEventClass final : public ClassClosure {
public:
    explicit SoftKeyboardEventClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<SoftKeyboardEventObject>(ivtable, prototype);
    }

    aot::api::SoftKeyboardEventClassSlots slots;
};

}  // namespace tolvane
