// The compiled methods of SoftKeyboardEvent: every constructor argument is
// required; relatedObject is set through its setter, the trigger type stored;
// clone, toString (without the phase) and the accessors.
#include "library/api/events/EventPattern.h"
#include "library/api/events/SoftKeyboardEventClass.h"

#include "api/display/InteractiveObject.h"

namespace tolvane::aot::api {

// Pairs an event with a related display object and a trigger string. After the base event part has
// run, the constructor assigns the object by property name and writes the string to its slot.
// Cloning takes both values back from the slots and constructs a new event from them, so the
// property setter takes part in building the copy too.
Atom SoftKeyboardEvent::iinit(::tolvane::SoftKeyboardEventObject* self, ::tolvane::String* type, bool bubbles,
                              bool cancelable, ::tolvane::InteractiveObject* relatedObject,
                              ::tolvane::String* triggerType, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    initProperty(env, self, "relatedObject", referenceAtom(relatedObject));
    storeSlot(self, slot::m_triggerType, referenceAtom(triggerType));
    return kUndefinedAtom;
}

::tolvane::EventObject* SoftKeyboardEvent::clone(::tolvane::SoftKeyboardEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Related object first, trigger type second, as iinit declares them after the base arguments.
    return constructEventOfClass(env, kSoftKeyboardEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::m_relatedObject), slotValue(self, slot::m_triggerType)});
}

::tolvane::String* SoftKeyboardEvent::toString(::tolvane::SoftKeyboardEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "SoftKeyboardEvent",
                                 {"type", "bubbles", "cancelable", "relatedObject", "triggerType"});
}

// triggerType gets a getter here and no setter, so iinit is the one place in these methods that
// writes its slot. relatedObject must stay writable because iinit assigns it by name.
ZINTH_EVENT_SLOT_GETTER(SoftKeyboardEvent, ::tolvane::SoftKeyboardEventObject, String*, triggerType, m_triggerType)
ZINTH_EVENT_SLOT_PROPERTY(SoftKeyboardEvent, ::tolvane::SoftKeyboardEventObject, ::tolvane::InteractiveObject*,
                          relatedObject, m_relatedObject)

}  // namespace tolvane::aot::api
