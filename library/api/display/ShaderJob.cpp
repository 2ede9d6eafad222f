// ShaderJob, compiled side: the constructor stores a non-null shader and a
// true target through their setters, then the width and the height.
#include "library/api/display/ShaderBodies.h"

#include "api/display/ShaderJobObject.h"

namespace tolvane::aot::api {

Atom ShaderJob::iinit(::tolvane::ShaderJobObject* self, ::tolvane::ShaderObject* shader, Atom target, int32_t width,
                      int32_t height, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor(nullptr);
    if (shader)
        self->set_shader(shader);
    // Truthiness: null, undefined, false, 0, NaN and "" leave the target.
    if (coreOf(env)->atomToBoolean(target))
        self->set_target(target);
    self->set_width(width);
    self->set_height(height);
    return kUndefinedAtom;
}

Atom ShaderJob::cinit(::tolvane::ShaderJobClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
