// The compiled methods of OutputProgressEvent: progress of asynchronous writes.
#include "library/api/events/EventPattern.h"
#include "library/api/events/PeripheryEventIds.h"

namespace tolvane::aot::api {

// Builds, copies, prints and exposes an event that carries two byte counts, pending and total.
// Each count is a double at the method boundary and an atom in its slot, so writers convert with
// atomOf and readers with numberSlot. Clone skips that conversion and passes the slot atoms
// straight to a new event.
Atom OutputProgressEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, double bytesPending, double bytesTotal,
          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_bytesPending, atomOf(env, bytesPending));
    storeSlot(self, slot::m_bytesTotal, atomOf(env, bytesTotal));
    return kUndefinedAtom;
}

::tolvane::EventObject* OutputProgressEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Current slot values are copied, not the constructor's. An event built with 300 and 1000,
    // then given set_bytesPending(0), clones as 0 and 1000.
    return constructEventOfClass(env, kOutputProgressEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::m_bytesPending), slotValue(self, slot::m_bytesTotal)});
}

::tolvane::String* OutputProgressEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "OutputProgressEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "bytesPending", "bytesTotal"});
}

// Takes env as well as the slot, because numberSlot turns the stored atom back into a double.
double OutputProgressEvent::get_bytesPending(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::m_bytesPending);
}

// Stores the value as given and leaves bytesTotal alone; nothing here keeps the pending count at
// or below the total.
void OutputProgressEvent::set_bytesPending(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_bytesPending, atomOf(env, value));
}

double OutputProgressEvent::get_bytesTotal(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::m_bytesTotal);
}

// Independent of bytesPending in the same way, so a caller that changes both must make two calls.
void OutputProgressEvent::set_bytesTotal(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_bytesTotal, atomOf(env, value));
}

}  // namespace tolvane::aot::api
