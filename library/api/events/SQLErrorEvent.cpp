// The compiled methods of SQLErrorEvent: the SQLError of a failed database
// operation, whose message and id become the event's text and error id.
#include "library/api/events/EventPattern.h"
#include "library/api/events/TextEventClass.h"

#include "vm/values/errors/ErrorObject.h"

namespace tolvane::aot::api {

// Turns an error object into an error event and copies, prints and exposes that event. The
// constructor reads the message and id off the error, passes them to ErrorEvent as text and error
// id, and then keeps the error itself in a slot. Clone passes on just the error, so the copy's
// constructor derives text and id from it again.
Atom SQLErrorEvent::iinit(::tolvane::TextEventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                          ::tolvane::ErrorObject* error, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::String* text = coreOf(env)->kEmptyString;
    int32_t id = 0;
    // A null error is accepted: the event then has the core's empty string as text and 0 as id.
    if (error) {
        const Atom message = getProperty(env, error->toAtom(), nameOf(env, "message"));
        // A null or undefined message becomes a null text, so stringOf never gets to turn either
        // into a string.
        text = atomIsNull(message) || isUndefinedAtom(message) ? nullptr : stringOf(env, message);
        id = intOf(env, getProperty(env, error->toAtom(), nameOf(env, "errorID")));
    }
    ErrorEvent::iinit(self, type, bubbles, cancelable, text, id, apiDirectEnv(ErrorEvent::kIinit));
    storeSlot(self, slot::_error, referenceAtom(error));
    return kUndefinedAtom;
}

::tolvane::ErrorObject* SQLErrorEvent::get_error(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return objectSlot<::tolvane::ErrorObject>(self, slot::_error);
}

::tolvane::EventObject* SQLErrorEvent::clone(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return constructEventOfClass(env, kSQLErrorEventClassId, readEventBasics(env, self),
                                 {getProperty(env, self->toAtom(), nameOf(env, "error"))});
}

::tolvane::String* SQLErrorEvent::toString(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "SQLErrorEvent", {"type", "bubbles", "cancelable", "error"});
}

}  // namespace tolvane::aot::api
