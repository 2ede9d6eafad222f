// The native side of KeyboardEvent: the event record with the character code
// and four modifier flags in native fields, and the class object holding the
// 2 type constants; each ends with its generated slot structure.
#pragma once

#include "api/events/EventObject.h"
#include "library/api/events/RedrawAfterEvent.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <cstdint>

namespace tolvane {

class KeyboardEventObject final : public EventObject {
public:
    KeyboardEventObject(VTable* vtable, ScriptObject* delegate) : EventObject(vtable, delegate) {}

    // ---- Natives: the fields, unchanged in both directions.
    uint32_t get_charCode() const { return charCode; }
    void set_charCode(uint32_t value) { charCode = value; }
    bool get_ctrlKey() const { return ctrlKey; }
    void set_ctrlKey(bool value) { ctrlKey = value; }
    bool get_altKey() const { return altKey; }
    void set_altKey(bool value) { altKey = value; }
    bool get_shiftKey() const { return shiftKey; }
    void set_shiftKey(bool value) { shiftKey = value; }
    bool get_commandKey() const { return commandKey; }
    void set_commandKey(bool value) { commandKey = value; }
    void updateAfterEvent() { requestRedrawAfterEvent(this); }

    uint32_t charCode = 0;
    bool ctrlKey = false;
    bool altKey = false;
    bool shiftKey = false;
    bool commandKey = false;
    aot::api::KeyboardEventObjectSlots slots;
};

class KeyboardEventClass final : public ClassClosure {
public:
    explicit KeyboardEventClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<KeyboardEventObject>(ivtable, prototype);
    }

    aot::api::KeyboardEventClassSlots slots;
};

}  // namespace tolvane
