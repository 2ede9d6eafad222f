// The compiled methods of NativeWindowBoundsEvent: a window is moving or resizing, or
// has; the clone shares the two Rectangles.
#include "library/api/events/EventPattern.h"
#include "api/geom/GeometryClasses.h"
#include "library/api/events/PeripheryEventIds.h"

namespace tolvane::aot::api {

// Builds, copies, prints and exposes an event that carries two rectangles, one for before and one
// for after a change. The constructor runs the base event constructor and then fills both slots.
// This file has no setters, so its other methods just read what the constructor stored: the
// getters as typed objects, clone as raw atoms for a new event.
Atom NativeWindowBoundsEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::RectangleObject* beforeBounds, ::tolvane::RectangleObject* afterBounds,
          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_beforeBounds, referenceAtom(beforeBounds));
    storeSlot(self, slot::m_afterBounds, referenceAtom(afterBounds));
    return kUndefinedAtom;
}

::tolvane::EventObject* NativeWindowBoundsEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The braced values follow type, bubbles and cancelable in iinit's parameter order; both are
    // rectangles, so swapping them would compile and silently reverse before and after.
    return constructEventOfClass(env, kNativeWindowBoundsEventClassId, readEventBasics(env, self),
                                 {slotValue(self, slot::m_beforeBounds), slotValue(self, slot::m_afterBounds)});
}

::tolvane::String* NativeWindowBoundsEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Names are passed here, not values, so each must be a property name of the event, not a slot
    // name such as m_beforeBounds.
    return formatEventProperties(self, env, "NativeWindowBoundsEvent",
                                 {"type", "bubbles", "cancelable", "beforeBounds", "afterBounds"});
}

::tolvane::RectangleObject* NativeWindowBoundsEvent::get_beforeBounds(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return objectSlot<RectangleObject>(self, slot::m_beforeBounds);
}

::tolvane::RectangleObject* NativeWindowBoundsEvent::get_afterBounds(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return objectSlot<RectangleObject>(self, slot::m_afterBounds);
}

}  // namespace tolvane::aot::api
