// The compiled methods of ScriptTimeoutError, the error the script timeout
// raises, and of IllegalOperationError, which the display natives raise: each
// constructor is Error's on the same receiver, and each class initialiser
// names the class's prototype.
#include "api.ids.h"
#include "library/api/errors/ErrorClasses.h"
#include "library/core/CoreBodies.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/MethodEnv.h"

namespace tolvane::aot::api {

Atom ScriptTimeoutError::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    nameErrorPrototype(self, "ScriptTimeoutError", env);
    return kUndefinedAtom;
}

Atom ScriptTimeoutError::iinit(ErrorObject* self, String* message, int32_t id, MethodEnv* env)
{
    CompiledFrame frame(env);
    runApiErrorConstructor(self, message, id, env);
    return kUndefinedAtom;
}

Atom IllegalOperationError::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    nameErrorPrototype(self, "IllegalOperationError", env);
    return kUndefinedAtom;
}

Atom IllegalOperationError::iinit(ErrorObject* self, String* message, int32_t id, MethodEnv* env)
{
    CompiledFrame frame(env);
    runApiErrorConstructor(self, message, id, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
