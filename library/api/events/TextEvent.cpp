// The compiled methods of TextEvent: the text slot, and the native data
// block a clone copies from its source.
#include "library/api/events/EventPattern.h"
#include "library/api/events/TextEventClass.h"

namespace tolvane::aot::api {

// Carries a text string in a slot, beside a native data block that the constructor never receives.
// Construction and the accessors deal with the text alone. Cloning therefore takes two steps:
// build a new event from the base fields and the text, then copy the block across.
Atom TextEvent::iinit(::tolvane::TextEventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::String* text,
                      MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_text, referenceAtom(text));
    return kUndefinedAtom;
}

::tolvane::EventObject* TextEvent::clone(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventObject* copy =
        constructEventOfClass(env, kTextEventClassId, readEventBasics(env, self), {slotValue(self, slot::m_text)});
    // The cast gives null when copy is null or not a text event, and the step is then skipped.
    // Otherwise the clone gets a block of its own with the last word set to 0: words 1 2 3 4 5 6
    // arrive as 1 2 3 4 5 0.
    if (auto* text = dynamic_cast<::tolvane::TextEventObject*>(copy))
        text->copyNativeData(self);
    return copy;
}

::tolvane::String* TextEvent::toString(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "TextEvent", {"type", "bubbles", "cancelable", "eventPhase", "text"});
}

::tolvane::String* TextEvent::get_text(::tolvane::TextEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::m_text);
}

void TextEvent::set_text(::tolvane::TextEventObject* self, ::tolvane::String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_text, referenceAtom(value));
}

}  // namespace tolvane::aot::api
