// The compiled methods of SyncEvent: the change list of a remote shared object, shared by its clones.
#include "library/api/events/EventPattern.h"

#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::api {

// Attaches a change list array to an event by reference. The constructor stores it after the base
// event part has run, the accessors return or replace it, and cloning passes the same array to a
// new construction.
Atom SyncEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                  ::tolvane::ArrayObject* changeList, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_changeList, referenceAtom(changeList));
    return kUndefinedAtom;
}

::tolvane::EventObject* SyncEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return constructEventOfClass(env, kSyncEventClassId, readEventBasics(env, self), {slotValue(self, slot::m_changeList)});
}

::tolvane::String* SyncEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "SyncEvent", {"type", "bubbles", "cancelable", "eventPhase", "changeList"});
}

::tolvane::ArrayObject* SyncEvent::get_changeList(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // This is the array itself, not a copy, so a caller that edits it alters what the event and
    // its clones report.
    return objectSlot<::tolvane::ArrayObject>(self, slot::m_changeList);
}

// Swaps the array for this event only; clones made before go on holding the previous one.
void SyncEvent::set_changeList(::tolvane::EventObject* self, ::tolvane::ArrayObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_changeList, referenceAtom(value));
}

}  // namespace tolvane::aot::api
