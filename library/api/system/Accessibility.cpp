// The compiled side of zinth.accessibility's Accessibility: an empty class
// initialiser and a constructor that only runs Object's (the class object
// refuses new first); its members are the natives.
#include "library/api/events/EventPattern.h"

#include "api/system/AccessibilityClass.h"

namespace tolvane::aot::api {

Atom Accessibility::cinit(::tolvane::AccessibilityClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom Accessibility::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

}  // namespace tolvane::aot::api
