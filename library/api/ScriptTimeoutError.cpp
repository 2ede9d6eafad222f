// The compiled methods of ScriptTimeoutError, the error the script timeout
// raises: its constructor is Error's on the same receiver.
#include "api.ids.h"
#include "library/core/CoreBodies.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/MethodEnv.h"

namespace tolvane::aot::api {

Atom ScriptTimeoutError::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

Atom ScriptTimeoutError::iinit(ErrorObject* self, String* message, int32_t id, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    namespace builtin = ::tolvane::aot::builtin;
    builtin::Error::iinit(self, atomOf(env, message), atomOf(env, id), builtin::directCallEnv(builtin::Error::kIinit));
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
