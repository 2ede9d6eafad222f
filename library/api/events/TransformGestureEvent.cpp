// The compiled methods of TransformGestureEvent: GestureEvent's constructor
// with the first eleven values, then the scale, rotation and offset slots;
// clone, toString and the slot accessors.
#include "library/api/events/EventPattern.h"
#include "library/api/events/TransformGestureEventClass.h"

namespace tolvane::aot::api {

// The parameters interleave two classes: phase and the local position of GestureEvent come first,
// then this class's five numbers, then GestureEvent's five key flags. The base call below
// therefore skips over the middle five.
Atom TransformGestureEvent::iinit(::tolvane::TransformGestureEventObject* self, ::tolvane::String* type, bool bubbles,
                                  bool cancelable, ::tolvane::String* phase, double localX, double localY,
                                  double scaleX, double scaleY, double rotation, double offsetX, double offsetY,
                                  bool ctrlKey, bool altKey, bool shiftKey, bool commandKey, bool controlKey,
                                  MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // GestureEvent's compiled constructor is called directly, so it gets the environment of its
    // own method instead of this one's env. It also runs Event's part, which is why
    // runEventConstructor is not called here. The own slots are filled after it returns.
    GestureEvent::iinit(self, type, bubbles, cancelable, phase, localX, localY, ctrlKey, altKey, shiftKey, commandKey,
                        controlKey, apiDirectEnv(GestureEvent::kIinit));
    storeSlot(self, slot::m_scaleX, atomOf(env, scaleX));
    storeSlot(self, slot::m_scaleY, atomOf(env, scaleY));
    storeSlot(self, slot::m_rotation, atomOf(env, rotation));
    storeSlot(self, slot::m_offsetX, atomOf(env, offsetX));
    storeSlot(self, slot::m_offsetY, atomOf(env, offsetY));
    return kUndefinedAtom;
}

::tolvane::EventObject* TransformGestureEvent::clone(::tolvane::TransformGestureEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The list has to match iinit's order after cancelable. GestureEvent's values are read by
    // property name, since their storage belongs to that class; the five values in the middle are
    // read straight from this class's slots.
    return constructEventOfClass(
        env, kTransformGestureEventClassId, readEventBasics(env, self),
        {propertyOf(env, self, "phase"), propertyOf(env, self, "localX"), propertyOf(env, self, "localY"),
         slotValue(self, slot::m_scaleX), slotValue(self, slot::m_scaleY), slotValue(self, slot::m_rotation),
         slotValue(self, slot::m_offsetX), slotValue(self, slot::m_offsetY), propertyOf(env, self, "ctrlKey"),
         propertyOf(env, self, "altKey"), propertyOf(env, self, "shiftKey"), propertyOf(env, self, "commandKey"),
         propertyOf(env, self, "controlKey")});
}

::tolvane::String* TransformGestureEvent::toString(::tolvane::TransformGestureEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The gesture's phase is printed here, where TouchEvent prints eventPhase. The stage position
    // is read by name as well, though it is not a constructor value.
    return formatEventProperties(self, env, "TransformGestureEvent",
                                 {"type", "bubbles", "cancelable", "phase", "localX", "localY", "stageX", "stageY",
                                  "scaleX", "scaleY", "rotation", "offsetX", "offsetY", "ctrlKey", "altKey",
                                  "shiftKey", "commandKey", "controlKey"});
}

// Accessors are made for the five own slots alone; phase, the local position and the key flags are
// used by name in clone and come from GestureEvent.
ZINTH_EVENT_SLOT_PROPERTY(TransformGestureEvent, ::tolvane::TransformGestureEventObject, double, scaleX, m_scaleX)
ZINTH_EVENT_SLOT_PROPERTY(TransformGestureEvent, ::tolvane::TransformGestureEventObject, double, scaleY, m_scaleY)
ZINTH_EVENT_SLOT_PROPERTY(TransformGestureEvent, ::tolvane::TransformGestureEventObject, double, rotation, m_rotation)
ZINTH_EVENT_SLOT_PROPERTY(TransformGestureEvent, ::tolvane::TransformGestureEventObject, double, offsetX, m_offsetX)
ZINTH_EVENT_SLOT_PROPERTY(TransformGestureEvent, ::tolvane::TransformGestureEventObject, double, offsetY, m_offsetY)

}  // namespace tolvane::aot::api
