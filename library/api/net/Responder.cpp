// The compiled side of Responder: the constructor hands both functions to
// the native ctor.
#include "library/api/events/EventPattern.h"

#include "api/net/ResponderObject.h"

namespace tolvane::aot::api {

Atom Responder::iinit(::tolvane::ResponderObject* self, ::tolvane::FunctionObject* result,
                      ::tolvane::FunctionObject* status, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor(result, status);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
