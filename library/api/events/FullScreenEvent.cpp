// The compiled methods of FullScreenEvent: ActivityEvent's constructor (so
// activating stays false), then the full-screen flag; clone in two steps (the
// copy is built without the flag, which is then stored into its slot) and
// toString.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

Atom FullScreenEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                            bool fullScreen, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ActivityEvent::iinit(self, type, bubbles, cancelable, false, apiDirectEnv(ActivityEvent::kIinit));
    storeSlot(self, slot::m_fullScreen, atomOf(env, fullScreen));
    return kUndefinedAtom;
}

::tolvane::EventObject* FullScreenEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::EventObject* copy = constructEventOfClass(env, kFullScreenEventClassId, readEventBasics(env, self));
    if (copy)
        storeSlot(copy, slot::m_fullScreen, propertyOf(env, self, "fullScreen"));
    return copy;
}

::tolvane::String* FullScreenEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "FullScreenEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "fullScreen"});
}

ZINTH_EVENT_SLOT_GETTER(FullScreenEvent, ::tolvane::EventObject, bool, fullScreen, m_fullScreen)

}  // namespace tolvane::aot::api
