// The compiled methods of MouseEvent: the constructor over the native local
// position and the ten slots, the stage position (NaN while either local
// coordinate is NaN), clone, toString and the slot accessors.
#include "library/api/events/EventPattern.h"
#include "library/api/events/MouseEventClass.h"

#include "api/display/InteractiveObject.h"
#include "api/events/EventDispatcherObject.h"

namespace tolvane::aot::api {

// Fills a mouse event from its constructor arguments, copies it, prints it and serves its values.
// State lives in two places: localX and localY are fields of the native record and are reached by
// property name, while the other constructor values sit in slots that are read and written
// directly. The clone hands all of them back in the constructor's parameter order, so a parameter
// added or moved in one has to be added or moved in the other. Stage coordinates get no slot here;
// their getters derive them from the event.
Atom MouseEvent::iinit(::tolvane::MouseEventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                       double localX, double localY, ::tolvane::InteractiveObject* relatedObject, bool ctrlKey,
                       bool altKey, bool shiftKey, bool buttonDown, int32_t delta, bool commandKey, bool controlKey,
                       int32_t clickCount, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    // The local position through its native setters, by name.
    initProperty(env, self, "localX", atomOf(env, localX));
    initProperty(env, self, "localY", atomOf(env, localY));
    storeSlot(self, slot::m_relatedObject, referenceAtom(relatedObject));
    storeSlot(self, slot::m_ctrlKey, atomOf(env, ctrlKey));
    storeSlot(self, slot::m_altKey, atomOf(env, altKey));
    storeSlot(self, slot::m_shiftKey, atomOf(env, shiftKey));
    storeSlot(self, slot::m_buttonDown, atomOf(env, buttonDown));
    storeSlot(self, slot::m_delta, atomOf(env, delta));
    storeSlot(self, slot::m_commandKey, atomOf(env, commandKey));
    storeSlot(self, slot::m_controlKey, atomOf(env, controlKey));
    storeSlot(self, slot::m_clickCount, atomOf(env, clickCount));
    return kUndefinedAtom;
}

::tolvane::EventObject* MouseEvent::clone(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    // The eleven values after the basics follow the constructor's parameters one for one. The
    // modifiers are not adjacent: ctrlKey, altKey and shiftKey come before buttonDown and delta,
    // commandKey and controlKey after them. Several neighbours are booleans, so a swapped pair
    // would still compile and only show up as a wrong modifier in the copy.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // isRelatedObjectInaccessible is not passed on: the copy's is false.
    return constructEventOfClass(
        env, kMouseEventClassId, readEventBasics(env, self),
        {propertyOf(env, self, "localX"), propertyOf(env, self, "localY"),
         slotValue(self, slot::m_relatedObject), slotValue(self, slot::m_ctrlKey), slotValue(self, slot::m_altKey),
         slotValue(self, slot::m_shiftKey), slotValue(self, slot::m_buttonDown), slotValue(self, slot::m_delta),
         slotValue(self, slot::m_commandKey), slotValue(self, slot::m_controlKey),
         slotValue(self, slot::m_clickCount)});
}

::tolvane::String* MouseEvent::toString(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Values are looked up by these names, so stageX and stageY go through their getters and are
    // worked out while the text is built. isRelatedObjectInaccessible is not in the list and does
    // not appear in the output.
    return formatEventProperties(self, env, "MouseEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "localX", "localY", "stageX", "stageY",
                                  "relatedObject", "ctrlKey", "altKey", "shiftKey", "buttonDown", "delta",
                                  "commandKey", "controlKey", "clickCount"});
}

// The last argument selects the axis, false for x and true for y. Both local coordinates matter
// even for one axis, since a rotated target mixes them: turned by 90 degrees, its stage x depends
// on local y.
double MouseEvent::get_stageX(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return localPointStageCoordinate(env, self, false);
}

// Takes the same path as get_stageX with the vertical axis selected, so the two stay consistent as
// long as the local position and the target do not change between the reads.
double MouseEvent::get_stageY(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return localPointStageCoordinate(env, self, true);
}

::tolvane::InteractiveObject* MouseEvent::get_relatedObject(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return objectSlot<::tolvane::InteractiveObject>(self, slot::m_relatedObject);
}

// Replaces the reference only. The isRelatedObjectInaccessible flag has its own slot and is not
// updated to match the new object.
void MouseEvent::set_relatedObject(::tolvane::MouseEventObject* self, ::tolvane::InteractiveObject* value,
                                   MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_relatedObject, referenceAtom(value));
}

// Signed, so a negative delta comes back as it was stored.
int32_t MouseEvent::get_delta(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return intSlot(env, self, slot::m_delta);
}

// No range is enforced here: the value goes into the slot as given, zero and negatives included.
void MouseEvent::set_delta(::tolvane::MouseEventObject* self, int32_t value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_delta, atomOf(env, value));
}

// Has no setter beside it, so in these methods the constructor is the one writer of the slot.
int32_t MouseEvent::get_clickCount(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return intSlot(env, self, slot::m_clickCount);
}

// Reads a different slot from get_controlKey; the two flags are stored apart and can hold
// different values.
bool MouseEvent::get_ctrlKey(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return booleanSlot(env, self, slot::m_ctrlKey);
}

// Changes m_ctrlKey alone. Code that wants controlKey to agree must set that property as well.
void MouseEvent::set_ctrlKey(::tolvane::MouseEventObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_ctrlKey, atomOf(env, value));
}

bool MouseEvent::get_altKey(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return booleanSlot(env, self, slot::m_altKey);
}

void MouseEvent::set_altKey(::tolvane::MouseEventObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_altKey, atomOf(env, value));
}

bool MouseEvent::get_shiftKey(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return booleanSlot(env, self, slot::m_shiftKey);
}

void MouseEvent::set_shiftKey(::tolvane::MouseEventObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_shiftKey, atomOf(env, value));
}

// A stored flag, not a live query of the mouse: it keeps the constructor's value until something
// sets it.
bool MouseEvent::get_buttonDown(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return booleanSlot(env, self, slot::m_buttonDown);
}

void MouseEvent::set_buttonDown(::tolvane::MouseEventObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_buttonDown, atomOf(env, value));
}

// The constructor does not write this slot, so the flag keeps its initial value until the setter
// below is called.
bool MouseEvent::get_isRelatedObjectInaccessible(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return booleanSlot(env, self, slot::m_isRelatedObjectInaccessible);
}

// The one place in these methods that writes this flag. It leaves the related object in its slot
// untouched.
void MouseEvent::set_isRelatedObjectInaccessible(::tolvane::MouseEventObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_isRelatedObjectInaccessible, atomOf(env, value));
}

bool MouseEvent::get_commandKey(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return booleanSlot(env, self, slot::m_commandKey);
}

void MouseEvent::set_commandKey(::tolvane::MouseEventObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_commandKey, atomOf(env, value));
}

bool MouseEvent::get_controlKey(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return booleanSlot(env, self, slot::m_controlKey);
}

// Stores into m_controlKey without touching m_ctrlKey. NativeDragEvent's constructor sets its
// control modifier under this property's name.
void MouseEvent::set_controlKey(::tolvane::MouseEventObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_controlKey, atomOf(env, value));
}

}  // namespace tolvane::aot::api
