// The compiled methods of LocationChangeEvent: the location of a web view is about
// to change or has changed.
#include "library/api/events/EventPattern.h"
#include "library/api/events/PeripheryEventIds.h"

namespace tolvane::aot::api {

// Keeps one string, the location, in a slot that the constructor fills and that scripts can
// replace later. The clone passes on the slot's value at the time of cloning, and toString looks
// the location up by property name, so both reflect a replacement made after construction.
Atom LocationChangeEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::String* location,
          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_location, atomOf(env, location));
    return kUndefinedAtom;
}

::tolvane::EventObject* LocationChangeEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The location is the single argument after the basics, matching the constructor's one extra
    // parameter.
    return constructEventOfClass(env, kLocationChangeEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::m_location)});
}

::tolvane::String* LocationChangeEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "LocationChangeEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "location"});
}

::tolvane::String* LocationChangeEvent::get_location(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::m_location);
}

// Overwrites the same slot the constructor filled. Clones made earlier have a slot of their own
// and keep the old location; the type and the other basics stay as they were.
void LocationChangeEvent::set_location(::tolvane::EventObject* self, ::tolvane::String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_location, atomOf(env, value));
}

}  // namespace tolvane::aot::api
