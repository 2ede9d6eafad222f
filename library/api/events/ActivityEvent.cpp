// The compiled methods of ActivityEvent: whether a camera or microphone
// starts or stops being active.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

// Keeps one value of its own, the activating flag, in a slot beside the base event state. The
// constructor runs the base event constructor and then stores the flag as an atom, and the
// accessors work on that slot directly. clone and toString read the flag as a property by name
// instead, so a getter overridden in a subclass decides what is copied and printed.
Atom ActivityEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, bool activating,
                          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_activating, atomOf(env, activating));
    return kUndefinedAtom;
}

::tolvane::EventObject* ActivityEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The class id is fixed, so a subclass that inherits this method gets a plain ActivityEvent
    // back.
    return constructEventOfClass(env, kActivityEventClassId, readEventBasics(env, self),
                                 {getProperty(env, self->toAtom(), nameOf(env, "activating"))});
}

::tolvane::String* ActivityEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "ActivityEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "activating"});
}

bool ActivityEvent::get_activating(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return booleanSlot(env, self, slot::m_activating);
}

void ActivityEvent::set_activating(::tolvane::EventObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_activating, atomOf(env, value));
}

}  // namespace tolvane::aot::api
