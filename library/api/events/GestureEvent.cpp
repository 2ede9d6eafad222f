// The compiled methods of GestureEvent: the constructor over the phase, the
// native local position and the five modifier slots, the stage position (NaN
// while either local coordinate is NaN), clone, toString and the slot
// accessors. TransformGestureEvent and PressAndTapGestureEvent run this
// constructor first.
#include "library/api/events/EventPattern.h"
#include "library/api/events/GestureEventClass.h"


namespace tolvane::aot::api {

// Builds, copies and prints gesture events whose state lives in two places: the phase and the
// modifier keys in slots, the local position in the native record behind the localX and localY
// properties. The constructor and clone therefore go through those properties for the position and
// through the slots for the rest. The stage position is not stored but computed from the local
// point on each read.
Atom GestureEvent::iinit(::tolvane::GestureEventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                         ::tolvane::String* phase, double localX, double localY, bool ctrlKey, bool altKey,
                         bool shiftKey, bool commandKey, bool controlKey, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_phase, referenceAtom(phase));
    // Set by name, so the setter runs, including one a subclass overrides. At this point the phase
    // is already stored but the modifier slots are not, so such a setter must not rely on them.
    initProperty(env, self, "localX", atomOf(env, localX));
    initProperty(env, self, "localY", atomOf(env, localY));
    storeSlot(self, slot::m_ctrlKey, atomOf(env, ctrlKey));
    storeSlot(self, slot::m_altKey, atomOf(env, altKey));
    storeSlot(self, slot::m_shiftKey, atomOf(env, shiftKey));
    storeSlot(self, slot::m_commandKey, atomOf(env, commandKey));
    storeSlot(self, slot::m_controlKey, atomOf(env, controlKey));
    return kUndefinedAtom;
}

::tolvane::EventObject* GestureEvent::clone(::tolvane::GestureEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The class id is fixed, so a subclass that inherits this clone gets a plain GestureEvent
    // back. The order follows the constructor: phase, position, then the five modifiers.
    return constructEventOfClass(env, kGestureEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::m_phase), propertyOf(env, self, "localX"),
                                  propertyOf(env, self, "localY"), slotValue(self, slot::m_ctrlKey),
                                  slotValue(self, slot::m_altKey), slotValue(self, slot::m_shiftKey),
                                  slotValue(self, slot::m_commandKey), slotValue(self, slot::m_controlKey)});
}

::tolvane::String* GestureEvent::toString(::tolvane::GestureEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "GestureEvent",
                                 {"type", "bubbles", "cancelable", "phase", "localX", "localY", "stageX", "stageY",
                                  "ctrlKey", "altKey", "shiftKey", "commandKey", "controlKey"});
}

// Defines getters only. Both test both coordinates: with localX 10 and localY NaN, stageX is NaN
// as well as stageY.
ZINTH_EVENT_STAGE_COORDINATES(GestureEvent, ::tolvane::GestureEventObject)

ZINTH_EVENT_SLOT_PROPERTY(GestureEvent, ::tolvane::GestureEventObject, String*, phase, m_phase)
ZINTH_EVENT_SLOT_PROPERTY(GestureEvent, ::tolvane::GestureEventObject, bool, ctrlKey, m_ctrlKey)
ZINTH_EVENT_SLOT_PROPERTY(GestureEvent, ::tolvane::GestureEventObject, bool, altKey, m_altKey)
ZINTH_EVENT_SLOT_PROPERTY(GestureEvent, ::tolvane::GestureEventObject, bool, shiftKey, m_shiftKey)
ZINTH_EVENT_SLOT_PROPERTY(GestureEvent, ::tolvane::GestureEventObject, bool, commandKey, m_commandKey)
ZINTH_EVENT_SLOT_PROPERTY(GestureEvent, ::tolvane::GestureEventObject, bool, controlKey, m_controlKey)

}  // namespace tolvane::aot::api
