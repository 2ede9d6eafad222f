// The compiled methods of HTTPStatusEvent: the status, the response URL and
// the response headers (an Array of URLRequestHeader, empty when built).
#include "library/api/events/EventPattern.h"

#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::api {

// Carries an HTTP status with a response URL and headers that are filled in after construction.
// The constructor takes the status alone, so clone builds the copy from it and then sets the other
// two through their properties. Headers are held by reference throughout, never copied element by
// element.
Atom HTTPStatusEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                            int32_t status, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_status, atomOf(env, status));
    // A fresh Array for each event, so the headers can be read and added to without a null test
    // until a setter stores null.
    storeSlot(self, slot::m_responseHeaders, static_cast<ArrayClass*>(env->toplevel()->arrayClass.value())->newArray(0)->toAtom());
    return kUndefinedAtom;
}

::tolvane::EventObject* HTTPStatusEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom receiver = self->toAtom();
    // Read by name rather than from the slot, so a subclass's status getter decides what the copy
    // gets.
    const Atom status = getProperty(env, receiver, nameOf(env, "status"));
    EventObject* copy = constructEventOfClass(env, kHTTPStatusEventClassId, readEventBasics(env, self), {status});
    // The stores below need an object, so a null result raises the null receiver error here
    // instead of being returned.
    if (!copy)
        throwNullReceiverError(env->toplevel());
    // The copy shares the receiver's headers Array.
    setProperty(env, copy->toAtom(), nameOf(env, "responseURL"),
                getProperty(env, receiver, nameOf(env, "responseURL")));
    // Replaces the empty Array the copy's constructor made. A header pushed through one event then
    // shows in both, while assigning a new Array to one leaves the other as it was.
    setProperty(env, copy->toAtom(), nameOf(env, "responseHeaders"),
                getProperty(env, receiver, nameOf(env, "responseHeaders")));
    return copy;
}

::tolvane::String* HTTPStatusEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "HTTPStatusEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "status", "responseURL"});
}

int32_t HTTPStatusEvent::get_status(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return intSlot(env, self, slot::m_status);
}

::tolvane::String* HTTPStatusEvent::get_responseURL(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::m_responseUrl);
}

void HTTPStatusEvent::set_responseURL(::tolvane::EventObject* self, ::tolvane::String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A null URL is stored as the null String atom, and the getter gives null again.
    storeSlot(self, slot::m_responseUrl, referenceAtom(value));
}

::tolvane::ArrayObject* HTTPStatusEvent::get_responseHeaders(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return objectSlot<::tolvane::ArrayObject>(self, slot::m_responseHeaders);
}

void HTTPStatusEvent::set_responseHeaders(::tolvane::EventObject* self, ::tolvane::ArrayObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Keeps the caller's Array itself, so later changes to it show in the event.
    storeSlot(self, slot::m_responseHeaders, referenceAtom(value));
}

}  // namespace tolvane::aot::api
