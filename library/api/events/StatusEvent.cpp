// The compiled methods of StatusEvent: a status report as two Strings, code and level.
#include "library/api/events/EventPattern.h"

#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::api {

// Reports a status through two strings that sit in slots on top of the base event. The constructor
// fills them once the base part has run, and the accessors read and replace them later. Cloning
// passes the current slot values to a new construction, so a copy reflects code and level as they
// stand at that moment, not as first constructed.
Atom StatusEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                  ::tolvane::String* code, ::tolvane::String* level, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_code, referenceAtom(code));
    storeSlot(self, slot::m_level, referenceAtom(level));
    return kUndefinedAtom;
}

::tolvane::EventObject* StatusEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Code goes before level to match iinit. Both are strings, so the compiler would not notice if
    // they were exchanged.
    return constructEventOfClass(env, kStatusEventClassId, readEventBasics(env, self), {slotValue(self, slot::m_code), slotValue(self, slot::m_level)});
}

::tolvane::String* StatusEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "StatusEvent", {"type", "bubbles", "cancelable", "eventPhase", "code", "level"});
}

::tolvane::String* StatusEvent::get_code(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::m_code);
}

// Changes this event alone: a clone taken before the call keeps the former code in its own slot.
void StatusEvent::set_code(::tolvane::EventObject* self, ::tolvane::String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_code, referenceAtom(value));
}

::tolvane::String* StatusEvent::get_level(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::m_level);
}

// Independent of set_code; neither setter checks that the two values fit together.
void StatusEvent::set_level(::tolvane::EventObject* self, ::tolvane::String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_level, referenceAtom(value));
}

}  // namespace tolvane::aot::api
