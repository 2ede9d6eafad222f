// The listeners the compiled network classes put on the objects they drive:
// one of this block's methods bound to the receiver, added without capture,
// with priority 0 and a strong reference.
#pragma once

#include "library/api/events/EventPattern.h"

#include "api/events/EventDispatcherObject.h"
#include "vm/objects/MethodClosure.h"

namespace tolvane::aot::api {

inline void addMethodListener(ScriptObject* self, MethodEnv* env, ::tolvane::EventDispatcherObject* target,
                              const char* type, uint32_t methodIndex)
{
    auto* closures = static_cast<MethodClosureClass*>(env->toplevel()->methodClosureClass.value());
    MethodEnv* listenerEnv = env->abcEnv()->getMethod(methodIndex);
    if (!closures || !listenerEnv || !target)
        throwNullReceiverError(env->toplevel());
    MethodClosure* listener = closures->createBound(listenerEnv, self->toAtom());
    target->addEventListener(coreOf(env)->internConstantCString(type), listener, false, 0, false);
}

}  // namespace tolvane::aot::api
