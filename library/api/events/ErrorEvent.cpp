// The compiled methods of ErrorEvent: the text of TextEvent and an error id.
#include "library/api/events/EventPattern.h"
#include "library/api/events/TextEventClass.h"

namespace tolvane::aot::api {

// Adds an integer id to the text that TextEvent manages. The constructor runs TextEvent's
// constructor first, then stores the id; AsyncErrorEvent in turn runs this constructor with the id
// taken from its error, or 0 without one.
Atom ErrorEvent::iinit(::tolvane::TextEventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::String* text,
                       int32_t id, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The direct call needs TextEvent's own method environment, since env belongs to this method.
    TextEvent::iinit(self, type, bubbles, cancelable, text, apiDirectEnv(TextEvent::kIinit));
    storeSlot(self, slot::m_errorID, atomOf(env, id));
    return kUndefinedAtom;
}

::tolvane::EventObject* ErrorEvent::clone(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The text is read as a property but the id from its slot, so a subclass can change the copied
    // text through its getter, but not the copied id.
    return constructEventOfClass(env, kErrorEventClassId, readEventBasics(env, self),
                                 {getProperty(env, self->toAtom(), nameOf(env, "text")), slotValue(self, slot::m_errorID)});
}

::tolvane::String* ErrorEvent::toString(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "ErrorEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "text", "errorID"});
}

int32_t ErrorEvent::get_errorID(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return intSlot(env, self, slot::m_errorID);
}

}  // namespace tolvane::aot::api
