// The compiled side of zinth.trace.Trace: a constructor that only runs
// Object's (the class initialiser, generated, stores the constants).
#include "library/api/events/EventPattern.h"

#include "api/utils/sampler/TraceClass.h"

namespace tolvane::aot::api {

Atom Trace::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

}  // namespace tolvane::aot::api
