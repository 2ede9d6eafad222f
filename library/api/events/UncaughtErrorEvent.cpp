// The compiled methods of UncaughtErrorEvent: the value an uncaught error
// threw, reported on a movie's UncaughtErrorEvents.
#include "library/api/events/EventPattern.h"
#include "library/api/events/TextEventClass.h"

namespace tolvane::aot::api {

// The record type is TextEventObject, shared with the ErrorEvent constructor called below, and the
// error may be an atom of any type, not just an Error.
Atom UncaughtErrorEvent::iinit(::tolvane::TextEventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, Atom error,
                               MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The slot holds undefined while ErrorEvent's constructor runs, so a read of error from there
    // gives a defined value. The real value is stored once that constructor has returned.
    storeSlot(self, slot::_error, kUndefinedAtom);
    // No text and no id: ErrorEvent's defaults.
    ErrorEvent::iinit(self, type, bubbles, cancelable, coreOf(env)->kEmptyString, 0, apiDirectEnv(ErrorEvent::kIinit));
    storeSlot(self, slot::_error, error);
    return kUndefinedAtom;
}

Atom UncaughtErrorEvent::get_error(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return slotValue(self, slot::_error);
}

::tolvane::EventObject* UncaughtErrorEvent::clone(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The error is the one value after the basics, as in iinit, so the copy gets its text and id
    // from the same defaults.
    return constructEventOfClass(env, kUncaughtErrorEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::_error)});
}

::tolvane::String* UncaughtErrorEvent::toString(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The error itself is not among the printed names.
    return formatEventProperties(self, env, "UncaughtErrorEvent", {"type", "bubbles", "cancelable", "eventPhase"});
}

}  // namespace tolvane::aot::api
