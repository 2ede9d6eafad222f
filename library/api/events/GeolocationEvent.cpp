// The compiled methods of GeolocationEvent: a position fix, eight Numbers.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

// Holds a position fix as eight independent Number slots on top of Event's fields. The constructor
// runs Event's constructor and then stores each number as given, and the accessors work on the
// same slots one at a time. No value is checked against a range or against the others, so whoever
// creates or changes the event answers for a consistent fix. clone reads the slots as they are at
// that moment, so the copy has the latest values and is independent of later changes.
Atom GeolocationEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, double latitude, double longitude, double altitude, double horizontalAccuracy, double verticalAccuracy, double speed, double heading, double timestamp,
                  MethodEnv* env)
{
    CompiledFrame frame(env);
    // Must come before the base constructor and the stores, which all use self.
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_latitude, atomOf(env, latitude));
    storeSlot(self, slot::m_longitude, atomOf(env, longitude));
    storeSlot(self, slot::m_altitude, atomOf(env, altitude));
    storeSlot(self, slot::m_horizontalAccuracy, atomOf(env, horizontalAccuracy));
    storeSlot(self, slot::m_verticalAccuracy, atomOf(env, verticalAccuracy));
    storeSlot(self, slot::m_speed, atomOf(env, speed));
    storeSlot(self, slot::m_heading, atomOf(env, heading));
    storeSlot(self, slot::m_timestamp, atomOf(env, timestamp));
    return kUndefinedAtom;
}

::tolvane::EventObject* GeolocationEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The numbers are matched to the constructor's parameters by position alone. All are plain
    // atoms, so swapping two of them, such as speed and heading, would still compile and give a
    // wrong copy. A new field has to be added here, in the constructor and in toString.
    return constructEventOfClass(env, kGeolocationEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::m_latitude), slotValue(self, slot::m_longitude), slotValue(self, slot::m_altitude), slotValue(self, slot::m_horizontalAccuracy), slotValue(self, slot::m_verticalAccuracy), slotValue(self, slot::m_speed), slotValue(self, slot::m_heading), slotValue(self, slot::m_timestamp)});
}

::tolvane::String* GeolocationEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The names are printed in this order; eventPhase is not in the list, unlike in FocusEvent.
    return formatEventProperties(self, env, "GeolocationEvent",
                                 {"type", "bubbles", "cancelable", "latitude", "longitude", "altitude", "horizontalAccuracy", "verticalAccuracy", "speed", "heading", "timestamp"});
}

double GeolocationEvent::get_latitude(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::m_latitude);
}

void GeolocationEvent::set_latitude(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Touches this slot only: after setting latitude to 10 on a fix at 50, 8 the event reads 10,
    // 8.
    storeSlot(self, slot::m_latitude, atomOf(env, value));
}

double GeolocationEvent::get_longitude(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Read straight from the slot, as clone does, so an override of this getter in a subclass does
    // not change what clone copies.
    return numberSlot(env, self, slot::m_longitude);
}

void GeolocationEvent::set_longitude(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_longitude, atomOf(env, value));
}

double GeolocationEvent::get_altitude(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::m_altitude);
}

void GeolocationEvent::set_altitude(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The sign is kept: -20 is stored and read back as -20.
    storeSlot(self, slot::m_altitude, atomOf(env, value));
}

double GeolocationEvent::get_horizontalAccuracy(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Kept apart from the vertical accuracy; setting one never updates the other.
    return numberSlot(env, self, slot::m_horizontalAccuracy);
}

void GeolocationEvent::set_horizontalAccuracy(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_horizontalAccuracy, atomOf(env, value));
}

double GeolocationEvent::get_verticalAccuracy(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::m_verticalAccuracy);
}

void GeolocationEvent::set_verticalAccuracy(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_verticalAccuracy, atomOf(env, value));
}

double GeolocationEvent::get_speed(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::m_speed);
}

void GeolocationEvent::set_speed(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // NaN is stored like any other Number and reads back as NaN, so a caller that compares speeds
    // has to test for it.
    storeSlot(self, slot::m_speed, atomOf(env, value));
}

double GeolocationEvent::get_heading(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::m_heading);
}

void GeolocationEvent::set_heading(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // No wrapping to a circle takes place: 450 stays 450 and -90 stays -90.
    storeSlot(self, slot::m_heading, atomOf(env, value));
}

double GeolocationEvent::get_timestamp(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Has to be read as a Number: 3000000000 comes back unchanged here, whereas intSlot would wrap
    // it to -1294967296.
    return numberSlot(env, self, slot::m_timestamp);
}

void GeolocationEvent::set_timestamp(::tolvane::EventObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_timestamp, atomOf(env, value));
}

}  // namespace tolvane::aot::api
