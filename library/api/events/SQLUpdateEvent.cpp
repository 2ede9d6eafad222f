// The compiled methods of SQLUpdateEvent: a row of a table was updated, inserted or
// deleted. It prints as Event; the kind slot is never read or written.
#include "library/api/events/EventPattern.h"
#include "library/api/events/PeripheryEventIds.h"

namespace tolvane::aot::api {

Atom SQLUpdateEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::String* table, double rowID,
          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::_table, atomOf(env, table));
    storeSlot(self, slot::_rowID, atomOf(env, rowID));
    return kUndefinedAtom;
}

::tolvane::EventObject* SQLUpdateEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return constructEventOfClass(env, kSQLUpdateEventClassId, readEventBasics(env, self),
                                 {getProperty(env, self->toAtom(), nameOf(env, "table")), getProperty(env, self->toAtom(), nameOf(env, "rowID"))});
}

::tolvane::String* SQLUpdateEvent::get_table(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_table);
}

double SQLUpdateEvent::get_rowID(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::_rowID);
}

}  // namespace tolvane::aot::api
