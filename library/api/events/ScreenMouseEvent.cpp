// The compiled methods of ScreenMouseEvent: MouseEvent's constructor with a
// local position of 0 and the modifiers, then the screen position; clone,
// toString and the two getters.
#include "library/api/events/EventPattern.h"
#include "library/api/events/MouseEventClass.h"

namespace tolvane::aot::api {

// Builds, copies and prints a mouse event that is placed by screen coordinates. The constructor
// fills in fixed values for the MouseEvent parameters it has no counterpart for, then stores the
// screen position in two slots of its own. Clone reads everything by property name, and the screen
// getters come from a macro.
Atom ScreenMouseEvent::iinit(::tolvane::MouseEventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                             double screenX, double screenY, bool ctrlKey, bool altKey, bool shiftKey, bool buttonDown,
                             bool commandKey, bool controlKey, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // MouseEvent takes more parameters than this event, so the 0 after buttonDown and the one
    // after controlKey are needed to keep the modifiers in their places. The call gets
    // MouseEvent's own environment.
    MouseEvent::iinit(self, type, bubbles, cancelable, 0, 0, nullptr, ctrlKey, altKey, shiftKey, buttonDown, 0,
                      commandKey, controlKey, 0, apiDirectEnv(MouseEvent::kIinit));
    storeSlot(self, slot::m_screenX, atomOf(env, screenX));
    storeSlot(self, slot::m_screenY, atomOf(env, screenY));
    return kUndefinedAtom;
}

::tolvane::EventObject* ScreenMouseEvent::clone(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The list follows this class's iinit, not MouseEvent's: buttonDown is directly followed by
    // commandKey here.
    return constructEventOfClass(
        env, kScreenMouseEventClassId, readEventBasics(env, self),
        {propertyOf(env, self, "screenX"), propertyOf(env, self, "screenY"), propertyOf(env, self, "ctrlKey"),
         propertyOf(env, self, "altKey"), propertyOf(env, self, "shiftKey"), propertyOf(env, self, "buttonDown"),
         propertyOf(env, self, "commandKey"), propertyOf(env, self, "controlKey")});
}

::tolvane::String* ScreenMouseEvent::toString(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "ScreenMouseEvent",
                                 {"type", "bubbles", "cancelable", "screenX", "screenY", "ctrlKey", "altKey",
                                  "shiftKey", "buttonDown", "commandKey", "controlKey"});
}

// Defines the getter of property screenX over slot m_screenX; the double is its result type.
ZINTH_EVENT_SLOT_GETTER(ScreenMouseEvent, ::tolvane::MouseEventObject, double, screenX, m_screenX)
ZINTH_EVENT_SLOT_GETTER(ScreenMouseEvent, ::tolvane::MouseEventObject, double, screenY, m_screenY)

}  // namespace tolvane::aot::api
