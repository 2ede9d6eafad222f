// The compiled constructor of NativeWindowIcon: only InteractiveIcon's
// constructor, which refuses construction by content.
#include "library/api/events/EventPattern.h"

#include "api/desktop/WindowIconObject.h"

namespace tolvane::aot::api {

Atom NativeWindowIcon::iinit(::tolvane::WindowIconObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    InteractiveIcon::iinit(self, apiDirectEnv(InteractiveIcon::kIinit));
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
