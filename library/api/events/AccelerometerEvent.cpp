// The compiled methods of AccelerometerEvent: a reading of the acceleration sensor (the timestamp comes first among the parameters, last among the slots).
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

// Keeps a sensor reading in four event slots, each holding a boxed number. The constructor lets
// the base event take type, bubbles and cancelable, then fills the slots; the getters and setters
// work on those same slots, so a later change shows up in both clone and toString. Slots are
// addressed by name, which is why their order may differ from that of the parameters, but clone
// has to hand the values over in parameter order.
Atom AccelerometerEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, double timestamp, double accelerationX, double accelerationY, double accelerationZ,
                  MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_timestamp, atomOf(env, timestamp));
    storeSlot(self, slot::m_accelerationX, atomOf(env, accelerationX));
    storeSlot(self, slot::m_accelerationY, atomOf(env, accelerationY));
    storeSlot(self, slot::m_accelerationZ, atomOf(env, accelerationZ));
    return kUndefinedAtom;
}

::tolvane::EventObject* AccelerometerEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Builds a new event from the current slot values, not from the original arguments. The list
    // must follow the constructor's order after the three basics: with timestamp 5 and
    // accelerations 0.1, 0.2, 0.3 it is 5, 0.1, 0.2, 0.3. Since all are atoms, a swapped pair
    // would still compile and give a wrong copy.
    return constructEventOfClass(env, kAccelerometerEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::m_timestamp), slotValue(self, slot::m_accelerationX), slotValue(self, slot::m_accelerationY), slotValue(self, slot::m_accelerationZ)});
}

::tolvane::String* AccelerometerEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The names are the public property names, not the slot names, listed in the constructor's
    // parameter order.
    return formatEventProperties(self, env, "AccelerometerEvent",
                                 {"type", "bubbles", "cancelable", "timestamp", "accelerationX", "accelerationY", "accelerationZ"});
}

double AccelerometerEvent::get_accelerationX(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::m_accelerationX);
}

void AccelerometerEvent::set_accelerationX(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Boxes the number and replaces the slot without any range check, so NaN or infinity is stored
    // as it comes.
    storeSlot(self, slot::m_accelerationX, atomOf(env, value));
}

double AccelerometerEvent::get_accelerationY(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::m_accelerationY);
}

void AccelerometerEvent::set_accelerationY(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_accelerationY, atomOf(env, value));
}

double AccelerometerEvent::get_accelerationZ(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::m_accelerationZ);
}

void AccelerometerEvent::set_accelerationZ(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_accelerationZ, atomOf(env, value));
}

double AccelerometerEvent::get_timestamp(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::m_timestamp);
}

void AccelerometerEvent::set_timestamp(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Changes this event only; clones made earlier keep the time they were built with.
    storeSlot(self, slot::m_timestamp, atomOf(env, value));
}

}  // namespace tolvane::aot::api
