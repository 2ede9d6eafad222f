// The native side of TransformGestureEvent: GestureEvent's record followed by
// the slots of the scale, rotation and offset; and the class object holding
// the 4 type constants.
#pragma once

#include "library/api/events/GestureEventClass.h"

namespace tolvane {

class TransformGestureEventObject final : public GestureEventObject {
public:
    TransformGestureEventObject(VTable* vtable, ScriptObject* delegate) : GestureEventObject(vtable, delegate) {}

    // This class's own slots, after GestureEvent's (the generated layout).
    aot::api::TransformGestureEventObjectSlots ownSlots;
};

class TransformGestureEventClass final : public ClassClosure {
public:
    explicit TransformGestureEventClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<TransformGestureEventObject>(ivtable, prototype);
    }

    aot::api::TransformGestureEventClassSlots slots;
};

}  // namespace tolvane
