// The compiled methods of NetFilterEvent, whose header and data byte arrays
// are public variables (its constructor stores them, generated); it prints
// under the name NetTransformEvent.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

::tolvane::EventObject* NetFilterEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return constructEventOfClass(env, kNetFilterEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::header), slotValue(self, slot::data)});
}

::tolvane::String* NetFilterEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "NetTransformEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "header", "data"});
}

}  // namespace tolvane::aot::api
