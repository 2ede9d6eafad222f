// The compiled method of SQLEvent: its clone is an SQLEvent of the same type
// and flags (it prints as Event).
#include "library/api/events/EventPattern.h"
#include "library/api/events/PeripheryEventIds.h"

namespace tolvane::aot::api {

Atom SQLEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    return kUndefinedAtom;
}

::tolvane::EventObject* SQLEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return constructEventOfClass(env, kSQLEventClassId, readEventBasics(env, self));
}

}  // namespace tolvane::aot::api
