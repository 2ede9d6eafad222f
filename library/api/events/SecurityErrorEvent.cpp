// The compiled methods of SecurityErrorEvent: an error event of a refused security check.
#include "library/api/events/EventPattern.h"
#include "library/api/events/TextEventClass.h"

namespace tolvane::aot::api {

// Builds, copies and prints an error event that adds no state of its own. The constructor passes
// all its values on to ErrorEvent, and clone reads the text and error id back by property name to
// construct the copy.
Atom SecurityErrorEvent::iinit(::tolvane::TextEventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::String* text,
                  int32_t id, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // ErrorEvent's constructor does the whole setup, so there is no separate runEventConstructor
    // call; it runs with its own environment.
    ErrorEvent::iinit(self, type, bubbles, cancelable, text, id, apiDirectEnv(ErrorEvent::kIinit));
    return kUndefinedAtom;
}

::tolvane::EventObject* SecurityErrorEvent::clone(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom receiver = self->toAtom();
    // Text precedes the id, matching iinit's parameters after cancelable.
    return constructEventOfClass(env, kSecurityErrorEventClassId, readEventBasics(env, self),
                                 {getProperty(env, receiver, nameOf(env, "text")),
                                  getProperty(env, receiver, nameOf(env, "errorID"))});
}

::tolvane::String* SecurityErrorEvent::toString(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "SecurityErrorEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "text", "errorID"});
}

}  // namespace tolvane::aot::api
