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

}  // namespace tolvane::aot::api
