// The class object of Event: it holds the class's 48 type constants (the
// generated slot structure, its last member) and makes EventObject records
// for Event and for every compiled event class below it. Included by the
// compiled class library and its tests, which see the generated headers.
#pragma once

#include "api/events/EventObject.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

namespace tolvane {

class EventClass final : public ClassClosure {
public:
    explicit EventClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<EventObject>(ivtable, prototype);
    }

    aot::api::EventClassSlots slots;
};

}  // namespace tolvane
