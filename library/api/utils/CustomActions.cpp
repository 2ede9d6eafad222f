// The compiled side of CustomActions: the constructor runs Object's (the
// class refuses construction before it can run); the natives refuse.
#include "library/api/events/EventPattern.h"

#include "api/ui/CustomActionsClass.h"

namespace tolvane::aot::api {

Atom CustomActions::iinit(ScriptObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

}  // namespace tolvane::aot::api
