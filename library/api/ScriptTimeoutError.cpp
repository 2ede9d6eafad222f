// The compiled methods of ScriptTimeoutError, the error the script timeout
// raises, and of IllegalOperationError, which the display natives raise: each
// constructor is Error's on the same receiver.
#include "api.ids.h"
#include "library/core/CoreBodies.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/MethodEnv.h"

namespace tolvane::aot::api {

namespace {

void requireErrorReceiver(const void* self, MethodEnv* env)
{
    if (!self)
        throwNullReceiverError(env->toplevel());
}

void runErrorConstructor(ErrorObject* self, String* message, int32_t id, MethodEnv* env)
{
    requireErrorReceiver(self, env);
    namespace builtin = ::tolvane::aot::builtin;
    builtin::Error::iinit(self, atomOf(env, message), atomOf(env, id), builtin::directCallEnv(builtin::Error::kIinit));
}

}  // namespace

Atom ScriptTimeoutError::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireErrorReceiver(self, env);
    return kUndefinedAtom;
}

Atom ScriptTimeoutError::iinit(ErrorObject* self, String* message, int32_t id, MethodEnv* env)
{
    CompiledFrame frame(env);
    runErrorConstructor(self, message, id, env);
    return kUndefinedAtom;
}

Atom IllegalOperationError::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireErrorReceiver(self, env);
    return kUndefinedAtom;
}

Atom IllegalOperationError::iinit(ErrorObject* self, String* message, int32_t id, MethodEnv* env)
{
    CompiledFrame frame(env);
    runErrorConstructor(self, message, id, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
