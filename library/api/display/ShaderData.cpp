// ShaderData, compiled side: the constructor hands the bytes to the native
// check (TypeError 2007 naming "byteCode" for null).
#include "library/api/display/ShaderBodies.h"

#include "api/display/ShaderDataObject.h"

namespace tolvane::aot::api {

Atom ShaderData::iinit(::tolvane::ShaderDataObject* self, ::tolvane::ByteArrayObject* byteCode, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->_setByteCode(byteCode);
    return kUndefinedAtom;
}

Atom ShaderData::cinit(::tolvane::ShaderDataClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
