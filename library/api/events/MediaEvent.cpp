// The compiled methods of MediaEvent: a media promise is ready or was selected;
// the clone shares the promise.
#include "library/api/events/EventPattern.h"
#include "library/api/events/PeripheryEventIds.h"

#include "api/media/MediaPromiseObjects.h"

namespace tolvane::aot::api {

// Holds a reference to one media promise, stored by the constructor and handed out by a getter
// with no setter beside it. The clone passes the same reference to a new event, so work done on
// the promise through one event shows through the other.
Atom MediaEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::MediaPromiseObject* data,
          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_data, referenceAtom(data));
    return kUndefinedAtom;
}

::tolvane::EventObject* MediaEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return constructEventOfClass(env, kMediaEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::m_data)});
}

::tolvane::String* MediaEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Unlike the other events that print their basics, this list has no eventPhase, so the text
    // goes from cancelable straight to data.
    return formatEventProperties(self, env, "MediaEvent",
                                 {"type", "bubbles", "cancelable", "data"});
}

::tolvane::MediaPromiseObject* MediaEvent::get_data(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return objectSlot<::tolvane::MediaPromiseObject>(self, slot::m_data);
}

}  // namespace tolvane::aot::api
