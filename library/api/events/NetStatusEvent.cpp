// The compiled methods of NetStatusEvent: the info object of a status report, held as given.
#include "library/api/events/EventPattern.h"

#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::api {

// Builds, copies, prints and exposes an event that carries one untyped value, info. The value
// travels as an Atom all the way: the constructor and setter store it unconverted, the getter
// returns the slot as it is, and clone hands the slot's atom to a new event.
Atom NetStatusEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                  Atom info, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_info, info);
    return kUndefinedAtom;
}

::tolvane::EventObject* NetStatusEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The slot is read at the time of the call, so a copy made after set_info carries the newer
    // value.
    return constructEventOfClass(env, kNetStatusEventClassId, readEventBasics(env, self), {slotValue(self, slot::m_info)});
}

::tolvane::String* NetStatusEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "NetStatusEvent", {"type", "bubbles", "cancelable", "eventPhase", "info"});
}

Atom NetStatusEvent::get_info(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return slotValue(self, slot::m_info);
}

// Replaces the whole value; unlike the numeric setters of other events it needs no atomOf, since
// the parameter is already an Atom.
void NetStatusEvent::set_info(::tolvane::EventObject* self, Atom value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_info, value);
}

}  // namespace tolvane::aot::api
