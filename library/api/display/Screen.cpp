// The compiled constructor of Screen: EventDispatcher's, then the refusal
// of construction by content (ArgumentError 2012 naming the class); the
// Screen natives construct their snapshots natively.
#include "library/api/events/EventPattern.h"

#include "api/desktop/ScreenObject.h"
#include "player/core/script/PlayerAvmCore.h"

namespace tolvane::aot::api {

Atom Screen::iinit(::tolvane::ScreenObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    PlayerAvmCore::of(coreOf(env))->checkNativeConstruction(env->toplevel(), self->traits());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
