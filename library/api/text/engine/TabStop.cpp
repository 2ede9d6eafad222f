// The compiled constructor of TabStop: alignment, position and token through
// their setters, in that order.
#include "library/api/text/engine/EngineBodies.h"

#include "api/text/engine/TabStopObject.h"

namespace tolvane::aot::api {

Atom TabStop::iinit(::tolvane::TabStopObject* self, ::tolvane::String* alignment, double position,
                    ::tolvane::String* decimalAlignmentToken, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    initProperty(env, self, "alignment", referenceAtom(alignment));
    initProperty(env, self, "position", atomOf(env, position));
    initProperty(env, self, "decimalAlignmentToken", referenceAtom(decimalAlignmentToken));
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
