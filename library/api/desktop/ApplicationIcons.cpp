// The compiled constructors of the dock and system-tray icons: only
// InteractiveIcon's constructor, which refuses construction by content
// (only the runtime makes these icons, and this host never does).
#include "library/api/events/EventPattern.h"

#include "api/desktop/ApplicationIconObjects.h"

namespace tolvane::aot::api {

Atom DockIcon::iinit(::tolvane::DockIconObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    InteractiveIcon::iinit(self, apiDirectEnv(InteractiveIcon::kIinit));
    return kUndefinedAtom;
}

Atom SystemTrayIcon::iinit(::tolvane::SystemTrayIconObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    InteractiveIcon::iinit(self, apiDirectEnv(InteractiveIcon::kIinit));
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
