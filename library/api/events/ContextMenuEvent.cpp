// The compiled methods of ContextMenuEvent: the constructor over the mouse
// target and the menu's owner (the inaccessibility flag is set only by its
// setter), clone, toString and the slot accessors.
#include "library/api/events/EventPattern.h"

#include "api/display/InteractiveObject.h"

namespace tolvane::aot::api {

// Ties two display objects, the mouse target and the menu's owner, to an event. The constructor
// runs the base event constructor and then stores both references in slots, which clone reads back
// directly, while toString reads the properties by name. The accessors at the end are produced by
// a macro over the same slots.
Atom ContextMenuEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                             ::tolvane::InteractiveObject* mouseTarget,
                             ::tolvane::InteractiveObject* contextMenuOwner, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_mouseTarget, referenceAtom(mouseTarget));
    storeSlot(self, slot::m_contextMenuOwner, referenceAtom(contextMenuOwner));
    return kUndefinedAtom;
}

::tolvane::EventObject* ContextMenuEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Only the two constructor values travel to the copy, mouse target first as iinit expects;
    // isMouseTargetInaccessible is not an argument, so the copy has it as a newly constructed
    // event does.
    return constructEventOfClass(env, kContextMenuEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::m_mouseTarget), slotValue(self, slot::m_contextMenuOwner)});
}

::tolvane::String* ContextMenuEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "ContextMenuEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "mouseTarget", "contextMenuOwner"});
}

// The macro takes the class, receiver type, value type, property name and backing slot. The value
// type has to agree with what iinit stores in the slot: an object reference for the first two.
ZINTH_EVENT_SLOT_PROPERTY(ContextMenuEvent, ::tolvane::EventObject, ::tolvane::InteractiveObject*, mouseTarget,
                          m_mouseTarget)
ZINTH_EVENT_SLOT_PROPERTY(ContextMenuEvent, ::tolvane::EventObject, ::tolvane::InteractiveObject*,
                          contextMenuOwner, m_contextMenuOwner)
ZINTH_EVENT_SLOT_PROPERTY(ContextMenuEvent, ::tolvane::EventObject, bool, isMouseTargetInaccessible,
                          m_isMouseTargetInaccessible)

}  // namespace tolvane::aot::api
