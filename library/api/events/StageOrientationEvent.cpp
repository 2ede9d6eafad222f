// The compiled methods of StageOrientationEvent: the stage's orientation is about to
// change or has changed.
#include "library/api/events/EventPattern.h"
#include "library/api/events/PeripheryEventIds.h"

namespace tolvane::aot::api {

// Holds a pair of orientation strings, one for before and one for after the change. The
// constructor runs the base event part and then writes both slots, and the getters return them; no
// method here changes them afterwards. Cloning reads the slots directly and feeds them to a new
// construction, so a copy carries the same pair.
Atom StageOrientationEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::String* beforeOrientation, ::tolvane::String* afterOrientation,
          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    // The strings become atoms through atomOf, which takes the environment, where the other events
    // here use referenceAtom for their arguments.
    storeSlot(self, slot::m_beforeOrientation, atomOf(env, beforeOrientation));
    storeSlot(self, slot::m_afterOrientation, atomOf(env, afterOrientation));
    return kUndefinedAtom;
}

::tolvane::EventObject* StageOrientationEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Before precedes after, as in iinit. Both are strings, so a swap would still compile and
    // would silently reverse the change in every copy.
    return constructEventOfClass(env, kStageOrientationEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::m_beforeOrientation), slotValue(self, slot::m_afterOrientation)});
}

::tolvane::String* StageOrientationEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "StageOrientationEvent",
                                 {"type", "bubbles", "cancelable", "beforeOrientation", "afterOrientation"});
}

::tolvane::String* StageOrientationEvent::get_beforeOrientation(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::m_beforeOrientation);
}

::tolvane::String* StageOrientationEvent::get_afterOrientation(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::m_afterOrientation);
}

}  // namespace tolvane::aot::api
