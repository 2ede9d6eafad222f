// What DatagramSocket and ServerSocket share: neither kind of socket exists on
// this device, so every operation refuses with the error of an invalid socket
// before it looks at any argument.
#pragma once

#include "library/api/events/EventPattern.h"

#include "vm/core/Toplevel.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane::aot::api {

inline constexpr int32_t kInvalidSocketError = 2002;

// IOError 2002, "Operation attempted on invalid socket.", with no arguments.
[[noreturn]] inline void refuseUnsupportedSocket(MethodEnv* env)
{
    ErrorClass::throwError(env->toplevel()->ioErrorClass(), kInvalidSocketError);
}

// The body of every refused operation: the receiver test, then the error.
template <class Self>
[[noreturn]] void refuseSocketOperation(Self* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refuseUnsupportedSocket(env);
}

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

}  // namespace tolvane::aot::api
