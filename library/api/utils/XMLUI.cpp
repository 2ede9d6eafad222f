// The compiled side of XMLUI: an empty class initialiser and a constructor
// that only runs Object's (the class object refuses new first).
#include "library/api/events/EventPattern.h"

#include "api/utils/XMLUIClass.h"

namespace tolvane::aot::api {

Atom XMLUI::cinit(::tolvane::XMLUIClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom XMLUI::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

}  // namespace tolvane::aot::api
