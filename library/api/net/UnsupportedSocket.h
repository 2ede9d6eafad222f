// What DatagramSocket and ServerSocket share: neither kind of socket exists on
// this device, so every operation refuses with the error of an invalid socket
// before it looks at any argument.
#pragma once

#include "library/api/net/FixedAnswers.h"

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

}  // namespace tolvane::aot::api
