// The compiled constructor of TextRenderer: the class is all static natives
// (api/text/TextRendererClass.h); an instance only runs Object's
// constructor. The class initialiser is generated (its constants).
#include "library/api/events/EventPattern.h"

#include "api/text/TextRendererClass.h"

namespace tolvane::aot::api {

Atom TextRenderer::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
