// The compiled side of Capabilities: its constructor only runs Object's (the
// class object refuses new before any constructor runs).
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

Atom Capabilities::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

}  // namespace tolvane::aot::api
