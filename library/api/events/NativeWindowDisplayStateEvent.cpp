// The compiled methods of NativeWindowDisplayStateEvent: a window's display state is
// about to change or has changed (it bubbles by default).
#include "library/api/events/EventPattern.h"
#include "library/api/events/PeripheryEventIds.h"

namespace tolvane::aot::api {

// Builds, copies, prints and exposes an event that carries two strings, the display states before
// and after a change. The base event constructor runs first, then the two states go into slots
// that this file writes nowhere else. The getters read those slots back as strings, and clone
// passes the same slot values to a new event.
Atom NativeWindowDisplayStateEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::String* beforeDisplayState, ::tolvane::String* afterDisplayState,
          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    // Strings are turned into atoms with atomOf, which also takes env; the matching read is
    // stringSlot in the getters.
    storeSlot(self, slot::m_beforeDisplayState, atomOf(env, beforeDisplayState));
    storeSlot(self, slot::m_afterDisplayState, atomOf(env, afterDisplayState));
    return kUndefinedAtom;
}

::tolvane::EventObject* NativeWindowDisplayStateEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Both values are strings, so their order here has to follow iinit by hand: before, then
    // after. A swap would not be caught by the compiler.
    return constructEventOfClass(env, kNativeWindowDisplayStateEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::m_beforeDisplayState), slotValue(self, slot::m_afterDisplayState)});
}

::tolvane::String* NativeWindowDisplayStateEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "NativeWindowDisplayStateEvent",
                                 {"type", "bubbles", "cancelable", "beforeDisplayState", "afterDisplayState"});
}

::tolvane::String* NativeWindowDisplayStateEvent::get_beforeDisplayState(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The state comes back as stored; nothing in this class checks it against a list of known
    // states.
    return stringSlot(self, slot::m_beforeDisplayState);
}

::tolvane::String* NativeWindowDisplayStateEvent::get_afterDisplayState(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::m_afterDisplayState);
}

}  // namespace tolvane::aot::api
