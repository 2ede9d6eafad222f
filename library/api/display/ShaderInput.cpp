// ShaderInput, compiled side: the constructor runs Object's only.
#include "library/api/display/ShaderBodies.h"

#include "api/display/ShaderInputObject.h"

namespace tolvane::aot::api {

// Tests the receiver before anything touches it, then runs Object's constructor and stores nothing
// of its own; the class initialiser makes the same test and sets up no statics.
Atom ShaderInput::iinit(::tolvane::ShaderInputObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

Atom ShaderInput::cinit(::tolvane::ShaderInputClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
