// The bodies of the classes this device publishes without a service behind
// them: members that answer one fixed value, and the constructor that only
// sets up the dispatcher part.
#pragma once

#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

// The body of a constructor that only runs the dispatcher's with no target.
inline Atom runDispatcherConstructor(EventDispatcherObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

// The body of a getter that answers one fixed value.
template <class Self, class T>
T answerFixed(Self* self, MethodEnv* env, T value)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return value;
}

// The body of a member that does nothing (a setter that keeps nothing, an
// operation with no service behind it).
template <class Self>
void doNothing(Self* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

// The table of kept properties some of these classes hold in their slot
// stubProperties: a new empty Object installed in the slot, one of its
// properties stored (answering undefined), or one read back as it is.
template <class Self>
void installKeptTable(Self* self, uint32_t tableSlot, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, tableSlot, env->toplevel()->objectClass->newScriptObjectInstance()->toAtom());
}

template <class Self>
Atom storeKept(Self* self, uint32_t tableSlot, ::tolvane::String* name, Atom value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setProperty(env, slotValue(self, tableSlot), name, value);
    return kUndefinedAtom;
}

template <class Self>
Atom readKept(Self* self, uint32_t tableSlot, ::tolvane::String* name, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return getProperty(env, slotValue(self, tableSlot), name);
}

}  // namespace tolvane::aot::api
