// Shader, compiled side: the constructor and the write-only byteCode, which
// makes a new ShaderData of the bytes every time it is set.
#include "library/api/display/ShaderBodies.h"

#include "api/display/ShaderDataObject.h"
#include "api/display/ShaderObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/values/bytes/ByteArrayObject.h"

namespace tolvane::aot::api {

Atom Shader::iinit(::tolvane::ShaderObject* self, ::tolvane::ByteArrayObject* code, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    // Without code the native initial data (null) stays.
    if (code)
        set_byteCode(self, code, env);
    return kUndefinedAtom;
}

void Shader::set_byteCode(::tolvane::ShaderObject* self, ::tolvane::ByteArrayObject* code, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ClassClosure* dataClass = PlayerToplevel::of(env->toplevel())->resolveClassById(kShaderDataClassId);
    if (!dataClass)
        throwNullReceiverError(env->toplevel());
    // The constructor refuses null bytes (TypeError 2007) before data changes.
    Atom argv[] = {dataClass->toAtom(), code ? code->toAtom() : kNullObjectAtom};
    const Atom made = dataClass->construct(1, argv);
    self->set_data(static_cast<::tolvane::ShaderDataObject*>(atomToObject(made)));
}

Atom Shader::cinit(::tolvane::ShaderClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
