// The compiled methods of IMEEvent: TextEvent's constructor with the text,
// then the input-method client; clone (no native text data is copied),
// toString and the client's accessors.
#include "library/api/events/EventPattern.h"
#include "library/api/events/TextEventClass.h"

namespace tolvane::aot::api {

Atom IMEEvent::iinit(::tolvane::TextEventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                     ::tolvane::String* text, ::tolvane::ScriptObject* imeClient, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    TextEvent::iinit(self, type, bubbles, cancelable, text, apiDirectEnv(TextEvent::kIinit));
    storeSlot(self, slot::m_imeClient, referenceAtom(imeClient));
    return kUndefinedAtom;
}

::tolvane::EventObject* IMEEvent::clone(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return constructEventOfClass(env, kIMEEventClassId, readEventBasics(env, self),
                                 {propertyOf(env, self, "text"), propertyOf(env, self, "imeClient")});
}

::tolvane::String* IMEEvent::toString(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "IMEEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "text", "imeClient"});
}

ZINTH_EVENT_SLOT_PROPERTY(IMEEvent, ::tolvane::TextEventObject, ::tolvane::ScriptObject*, imeClient, m_imeClient)

}  // namespace tolvane::aot::api
