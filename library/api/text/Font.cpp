// The compiled initialisers of Font: its work is native, the constructor only
// runs Object's and the class initialiser has nothing to store.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

Atom Font::iinit(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

Atom Font::cinit(placeholder::FontClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
