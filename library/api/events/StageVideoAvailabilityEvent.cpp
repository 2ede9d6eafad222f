// The compiled methods of StageVideoAvailabilityEvent: whether stage video is available, read-only; the class
// keeps Event's clone and toString.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

Atom StageVideoAvailabilityEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::String* availability,
                  MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_availability, referenceAtom(availability));
    return kUndefinedAtom;
}

::tolvane::String* StageVideoAvailabilityEvent::get_availability(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::m_availability);
}

}  // namespace tolvane::aot::api
