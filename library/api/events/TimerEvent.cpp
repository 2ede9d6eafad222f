// The compiled methods of TimerEvent: clone and toString (its constructor is
// the generated one, its redraw request native).
#include "library/api/events/EventPattern.h"
#include "library/api/events/TimerEventClass.h"

namespace tolvane::aot::api {

::tolvane::EventObject* TimerEvent::clone(::tolvane::TimerEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return constructEventOfClass(env, kTimerEventClassId, readEventBasics(env, self));
}

::tolvane::String* TimerEvent::toString(::tolvane::TimerEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "TimerEvent", {"type", "bubbles", "cancelable", "eventPhase"});
}

}  // namespace tolvane::aot::api
