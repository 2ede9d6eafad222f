// ShaderParameter, compiled side: the constructor runs Object's only.
#include "library/api/display/ShaderBodies.h"

#include "api/display/ShaderParameterObject.h"

namespace tolvane::aot::api {

// Tests the receiver before anything touches it, then runs Object's constructor; no field is
// filled in here, and the class initialiser does no more than the same test and a return.
Atom ShaderParameter::iinit(::tolvane::ShaderParameterObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

Atom ShaderParameter::cinit(::tolvane::ShaderParameterClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
