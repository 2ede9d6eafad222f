// The compiled methods of SampleDataEvent: a sound or microphone asks for or delivers
// sample data. The setters answer nothing.
#include "library/api/events/EventPattern.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "library/api/events/PeripheryEventIds.h"

namespace tolvane::aot::api {

// Builds, copies, prints and exposes an event that carries a position and a byte array. The
// constructor runs the base event constructor and then fills both slots, the number through atomOf
// and the array through referenceAtom. The accessors work on the slots directly, while clone reads
// both values by property name before handing them to a new event.
Atom SampleDataEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, double position, ::tolvane::ByteArrayObject* data,
          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_position, atomOf(env, position));
    storeSlot(self, slot::m_data, referenceAtom(data));
    return kUndefinedAtom;
}

::tolvane::EventObject* SampleDataEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Position comes before data, as in iinit; both reach the list as atoms, so the compiler can't
    // tell them apart.
    return constructEventOfClass(env, kSampleDataEventClassId, readEventBasics(env, self),
                                 {getProperty(env, self->toAtom(), nameOf(env, "position")), getProperty(env, self->toAtom(), nameOf(env, "data"))});
}

::tolvane::String* SampleDataEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "SampleDataEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "position", "data"});
}

double SampleDataEvent::get_position(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::m_position);
}

// The result type is Atom, not void, so the method has to end by returning kUndefinedAtom; callers
// get no value from it.
Atom SampleDataEvent::set_position(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_position, atomOf(env, value));
    return kUndefinedAtom;
}

::tolvane::ByteArrayObject* SampleDataEvent::get_data(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Reads back what referenceAtom stored, so the type given to objectSlot must match the one
    // taken by iinit and set_data.
    return objectSlot<ByteArrayObject>(self, slot::m_data);
}

// Swaps the array held by the event and leaves position as it was; the two are never adjusted to
// each other.
Atom SampleDataEvent::set_data(::tolvane::EventObject* self, ::tolvane::ByteArrayObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_data, referenceAtom(value));
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
