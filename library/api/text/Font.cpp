// The compiled initialisers of Font: its work is native, the constructor only
// runs Object's and the class initialiser has nothing to store.
#include "library/api/events/EventPattern.h"

#include "api/display/FontObject.h"

namespace tolvane::aot::api {

Atom Font::iinit(::tolvane::FontObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

Atom Font::cinit(::tolvane::FontClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
