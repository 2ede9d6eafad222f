// The compiled methods of IOErrorEvent: an error event of a failed input or output operation.
#include "library/api/events/EventPattern.h"
#include "library/api/events/TextEventClass.h"

namespace tolvane::aot::api {

// Builds, copies and prints an error event that adds no state of its own: the constructor hands
// its arguments on to ErrorEvent, which stores the text and id. The clone therefore reads both
// back by property name, and toString prints them by the same names.
Atom IOErrorEvent::iinit(::tolvane::TextEventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::String* text,
                  int32_t id, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ErrorEvent::iinit(self, type, bubbles, cancelable, text, id, apiDirectEnv(ErrorEvent::kIinit));
    return kUndefinedAtom;
}

::tolvane::EventObject* IOErrorEvent::clone(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom receiver = self->toAtom();
    // The id travels under the property name "errorID". Text and id follow the basics in the order
    // the constructor takes them, so the two lists must change together.
    return constructEventOfClass(env, kIOErrorEventClassId, readEventBasics(env, self),
                                 {getProperty(env, receiver, nameOf(env, "text")),
                                  getProperty(env, receiver, nameOf(env, "errorID"))});
}

::tolvane::String* IOErrorEvent::toString(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "IOErrorEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "text", "errorID"});
}

}  // namespace tolvane::aot::api
