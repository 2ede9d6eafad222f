// The compiled side of Mouse and Multitouch: their constructors, which only run
// Object's (their class objects' custom construction refuses new before any
// constructor runs).
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

Atom Mouse::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

Atom Multitouch::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

}  // namespace tolvane::aot::api
