// The compiled methods of StageVideoEvent: the render status and colour space of a stage video, read-only; the class
// keeps Event's clone and toString.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

Atom StageVideoEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::String* status, ::tolvane::String* colorSpace,
                  MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_status, referenceAtom(status));
    storeSlot(self, slot::m_colorSpace, referenceAtom(colorSpace));
    return kUndefinedAtom;
}

::tolvane::String* StageVideoEvent::get_status(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::m_status);
}

::tolvane::String* StageVideoEvent::get_colorSpace(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::m_colorSpace);
}

}  // namespace tolvane::aot::api
