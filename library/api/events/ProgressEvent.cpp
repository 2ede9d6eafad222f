// The compiled methods of ProgressEvent: bytes loaded and in total, held in
// two Number slots.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

// Builds, copies, prints and exposes an event that carries two byte counts, loaded and total. The
// base event constructor runs first, then the counts are stored as atoms. The accessors convert
// between those atoms and doubles, while clone moves the atoms unconverted into a new event.
Atom ProgressEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                          double bytesLoaded, double bytesTotal, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_bytesLoaded, atomOf(env, bytesLoaded));
    storeSlot(self, slot::m_bytesTotal, atomOf(env, bytesTotal));
    return kUndefinedAtom;
}

::tolvane::EventObject* ProgressEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The copy takes the counts as they stand now: an event built with 0 and 500, then given
    // set_bytesLoaded(250), clones as 250 and 500. Later changes to the original's counts don't
    // reach the copy.
    return constructEventOfClass(env, kProgressEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::m_bytesLoaded), slotValue(self, slot::m_bytesTotal)});
}

::tolvane::String* ProgressEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "ProgressEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "bytesLoaded", "bytesTotal"});
}

double ProgressEvent::get_bytesLoaded(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::m_bytesLoaded);
}

// The value is not compared with bytesTotal, so code that derives a fraction from the two has to
// handle a total of 0 itself.
void ProgressEvent::set_bytesLoaded(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_bytesLoaded, atomOf(env, value));
}

double ProgressEvent::get_bytesTotal(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::m_bytesTotal);
}

// Changes the total alone; the loaded count keeps its value even if it is now the larger one.
void ProgressEvent::set_bytesTotal(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_bytesTotal, atomOf(env, value));
}

}  // namespace tolvane::aot::api
