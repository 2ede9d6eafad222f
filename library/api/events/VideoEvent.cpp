// The compiled methods of VideoEvent: the render status of a video object, read-only; the class
// keeps Event's clone and toString.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

Atom VideoEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::String* status,
                  MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_status, referenceAtom(status));
    return kUndefinedAtom;
}

::tolvane::String* VideoEvent::get_status(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::m_status);
}

}  // namespace tolvane::aot::api
