// The compiled constructor of UncaughtErrorEvents: a plain dispatcher, on
// which a movie's uncaught errors are reported.
#include "library/api/events/EventPattern.h"

#include "api/events/EventDispatcherObject.h"

namespace tolvane::aot::api {

Atom UncaughtErrorEvents::iinit(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
