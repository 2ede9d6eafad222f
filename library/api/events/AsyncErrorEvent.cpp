// The compiled methods of AsyncErrorEvent: the Error of an asynchronous call,
// whose id becomes the event's error id.
#include "library/api/events/EventPattern.h"
#include "library/api/events/TextEventClass.h"

#include "vm/values/errors/ErrorObject.h"

namespace tolvane::aot::api {

namespace {

// The error's errorID read through its getter, 0 without an error.
int32_t errorIdOf(MethodEnv* env, ::tolvane::ErrorObject* error)
{
    return error ? intOf(env, getProperty(env, error->toAtom(), nameOf(env, "errorID"))) : 0;
}

}  // namespace

Atom AsyncErrorEvent::iinit(::tolvane::TextEventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                            ::tolvane::String* text, ::tolvane::ErrorObject* error, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The error is stored before the base constructor runs.
    storeSlot(self, slot::error, referenceAtom(error));
    ErrorEvent::iinit(self, type, bubbles, cancelable, text, errorIdOf(env, error), apiDirectEnv(ErrorEvent::kIinit));
    return kUndefinedAtom;
}

::tolvane::EventObject* AsyncErrorEvent::clone(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return constructEventOfClass(env, kAsyncErrorEventClassId, readEventBasics(env, self),
                                 {getProperty(env, self->toAtom(), nameOf(env, "text")), slotValue(self, slot::error)});
}

::tolvane::String* AsyncErrorEvent::toString(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "AsyncErrorEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "text", "error", "errorID"});
}

}  // namespace tolvane::aot::api
