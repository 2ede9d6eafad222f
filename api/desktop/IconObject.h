// The native side of the application icons' base class Icon: an event
// dispatcher with one counted reference that a platform icon could fill
// (nothing in this system stores anything in it) and the compiled class's
// slot (_bitmaps, the Array of images) in the generated slot structure.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

namespace tolvane {

class IconObject : public EventDispatcherObject {
public:
    IconObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

    // The platform's reference (always empty here).
    ScriptObject* platformReference() const { return m_platformReference.value(); }

private:
    Krgc::WriteBarrierRC<ScriptObject*> m_platformReference;

public:
    aot::api::IconObjectSlots slots;
};

class IconClass final : public ClassClosure {
public:
    explicit IconClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<IconObject>(ivtable, prototype);
    }
};

// The abstract interactive icons' base (the dock, tray and window icons):
// no field of its own. The runtime alone makes such icons, and this system
// never does.
class InteractiveIconObject : public IconObject {
public:
    InteractiveIconObject(VTable* vtable, ScriptObject* delegate) : IconObject(vtable, delegate) {}
};

class InteractiveIconClass final : public ClassClosure {
public:
    explicit InteractiveIconClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<InteractiveIconObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
