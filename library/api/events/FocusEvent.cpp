// The compiled methods of FocusEvent: the constructor over four of its five
// slots (the inaccessibility flag is set only by its setter), clone, toString
// and the slot accessors.
#include "library/api/events/EventPattern.h"

#include "api/display/InteractiveObject.h"

namespace tolvane::aot::api {

// Builds, copies and prints focus events on top of Event. The constructor runs Event's first and
// then fills four slots from its arguments. The accessors read and write those same slots, so
// clone, which takes the slot values directly, carries over whatever a setter changed last.
Atom FocusEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                       ::tolvane::InteractiveObject* relatedObject, bool shiftKey, uint32_t keyCode,
                       ::tolvane::String* direction, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_relatedObject, referenceAtom(relatedObject));
    storeSlot(self, slot::m_shiftKey, atomOf(env, shiftKey));
    // Stored as unsigned: 4294967295 goes in as that value, is read back as the int -1, and the
    // cast in readSlotAs gives 4294967295 again.
    storeSlot(self, slot::m_keyCode, atomOfUint(env, keyCode));
    storeSlot(self, slot::m_direction, referenceAtom(direction));
    return kUndefinedAtom;
}

::tolvane::EventObject* FocusEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The four values must stand in the constructor's order after the basics. The inaccessibility
    // flag is not among them, so the copy does not take it over.
    return constructEventOfClass(env, kFocusEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::m_relatedObject), slotValue(self, slot::m_shiftKey),
                                  slotValue(self, slot::m_keyCode), slotValue(self, slot::m_direction)});
}

::tolvane::String* FocusEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "FocusEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "relatedObject", "shiftKey", "keyCode",
                                  "direction"});
}

// The Type argument picks the conversion in readSlotAs; for this pointer it is an unchecked
// static_cast, which needs the complete InteractiveObject type.
ZINTH_EVENT_SLOT_PROPERTY(FocusEvent, ::tolvane::EventObject, ::tolvane::InteractiveObject*, relatedObject,
                          m_relatedObject)
ZINTH_EVENT_SLOT_PROPERTY(FocusEvent, ::tolvane::EventObject, bool, shiftKey, m_shiftKey)
ZINTH_EVENT_SLOT_PROPERTY(FocusEvent, ::tolvane::EventObject, uint32_t, keyCode, m_keyCode)
ZINTH_EVENT_SLOT_PROPERTY(FocusEvent, ::tolvane::EventObject, bool, isRelatedObjectInaccessible,
                          m_isRelatedObjectInaccessible)
ZINTH_EVENT_SLOT_PROPERTY(FocusEvent, ::tolvane::EventObject, String*, direction, m_direction)

}  // namespace tolvane::aot::api
