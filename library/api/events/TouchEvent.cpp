// The compiled methods of TouchEvent: the constructor over the native local
// position and the twelve slots (the Y size before the X size), the stage
// position (NaN while either local coordinate is NaN), clone, toString and the
// slot accessors.
#include "library/api/events/EventPattern.h"
#include "library/api/events/TouchEventClass.h"

#include "api/display/InteractiveObject.h"


namespace tolvane::aot::api {

// Event's constructor runs first, then this class's values go in; touchPointID and the rest arrive
// already typed, so they are only boxed as atoms here. isRelatedObjectInaccessible is no parameter
// and is not stored here, so it is changed through its accessor below.
Atom TouchEvent::iinit(::tolvane::TouchEventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                       int32_t touchPointID, bool isPrimaryTouchPoint, double localX, double localY, double sizeX,
                       double sizeY, double pressure, ::tolvane::InteractiveObject* relatedObject, bool ctrlKey,
                       bool altKey, bool shiftKey, bool commandKey, bool controlKey, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    storeSlot(self, slot::m_touchPointID, atomOf(env, touchPointID));
    storeSlot(self, slot::m_isPrimaryTouchPoint, atomOf(env, isPrimaryTouchPoint));
    // The local position is kept in the native record that TouchEventObject extends, not in a
    // generated slot, so both coordinates are set by property name. clone reads them back the same
    // way.
    initProperty(env, self, "localX", atomOf(env, localX));
    initProperty(env, self, "localY", atomOf(env, localY));
    storeSlot(self, slot::m_sizeX, atomOf(env, sizeX));
    storeSlot(self, slot::m_sizeY, atomOf(env, sizeY));
    storeSlot(self, slot::m_pressure, atomOf(env, pressure));
    // The object pointer is turned into an atom by referenceAtom, while the numbers and booleans
    // around it go through atomOf, which takes env.
    storeSlot(self, slot::m_relatedObject, referenceAtom(relatedObject));
    storeSlot(self, slot::m_ctrlKey, atomOf(env, ctrlKey));
    storeSlot(self, slot::m_altKey, atomOf(env, altKey));
    storeSlot(self, slot::m_shiftKey, atomOf(env, shiftKey));
    storeSlot(self, slot::m_commandKey, atomOf(env, commandKey));
    storeSlot(self, slot::m_controlKey, atomOf(env, controlKey));
    return kUndefinedAtom;
}

::tolvane::EventObject* TouchEvent::clone(::tolvane::TouchEventObject* self, MethodEnv* env)
{
    // The copy is made by constructing the class again, so the value list must keep the order of
    // iinit's parameters after cancelable: touchPointID first, controlKey last, with localX and
    // localY in third and fourth place. The values are read now, so anything set since
    // construction is carried over. The stage position is left out, as iinit has no parameter for
    // it.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // isRelatedObjectInaccessible is not passed on: the copy's is false.
    return constructEventOfClass(
        env, kTouchEventClassId, readEventBasics(env, self),
        {slotValue(self, slot::m_touchPointID), slotValue(self, slot::m_isPrimaryTouchPoint),
         propertyOf(env, self, "localX"), propertyOf(env, self, "localY"), slotValue(self, slot::m_sizeX),
         slotValue(self, slot::m_sizeY), slotValue(self, slot::m_pressure), slotValue(self, slot::m_relatedObject),
         slotValue(self, slot::m_ctrlKey), slotValue(self, slot::m_altKey), slotValue(self, slot::m_shiftKey),
         slotValue(self, slot::m_commandKey), slotValue(self, slot::m_controlKey)});
}

::tolvane::String* TouchEvent::toString(::tolvane::TouchEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The names are given in the order in which they are to be printed. The list is wider than
    // clone's: eventPhase, stageX and stageY are no constructor values but are shown.
    // isRelatedObjectInaccessible is in neither list.
    return formatEventProperties(self, env, "TouchEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "touchPointID", "isPrimaryTouchPoint",
                                  "localX", "localY", "stageX", "stageY", "sizeX", "sizeY", "pressure",
                                  "relatedObject", "ctrlKey", "altKey", "shiftKey", "commandKey", "controlKey"});
}

// The stage position has no slot and no store in iinit. The macro takes the record type because
// the local position it starts from belongs to that record.
ZINTH_EVENT_STAGE_COORDINATES(TouchEvent, ::tolvane::TouchEventObject)

ZINTH_EVENT_SLOT_PROPERTY(TouchEvent, ::tolvane::TouchEventObject, int32_t, touchPointID, m_touchPointID)
ZINTH_EVENT_SLOT_PROPERTY(TouchEvent, ::tolvane::TouchEventObject, bool, isPrimaryTouchPoint, m_isPrimaryTouchPoint)
ZINTH_EVENT_SLOT_PROPERTY(TouchEvent, ::tolvane::TouchEventObject, double, sizeX, m_sizeX)
ZINTH_EVENT_SLOT_PROPERTY(TouchEvent, ::tolvane::TouchEventObject, double, sizeY, m_sizeY)
ZINTH_EVENT_SLOT_PROPERTY(TouchEvent, ::tolvane::TouchEventObject, double, pressure, m_pressure)
ZINTH_EVENT_SLOT_PROPERTY(TouchEvent, ::tolvane::TouchEventObject, ::tolvane::InteractiveObject*, relatedObject,
                          m_relatedObject)
ZINTH_EVENT_SLOT_PROPERTY(TouchEvent, ::tolvane::TouchEventObject, bool, ctrlKey, m_ctrlKey)
ZINTH_EVENT_SLOT_PROPERTY(TouchEvent, ::tolvane::TouchEventObject, bool, altKey, m_altKey)
ZINTH_EVENT_SLOT_PROPERTY(TouchEvent, ::tolvane::TouchEventObject, bool, shiftKey, m_shiftKey)
ZINTH_EVENT_SLOT_PROPERTY(TouchEvent, ::tolvane::TouchEventObject, bool, isRelatedObjectInaccessible,
                          m_isRelatedObjectInaccessible)
ZINTH_EVENT_SLOT_PROPERTY(TouchEvent, ::tolvane::TouchEventObject, bool, commandKey, m_commandKey)
ZINTH_EVENT_SLOT_PROPERTY(TouchEvent, ::tolvane::TouchEventObject, bool, controlKey, m_controlKey)

}  // namespace tolvane::aot::api
