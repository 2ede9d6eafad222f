// The compiled methods of PressAndTapGestureEvent: GestureEvent's constructor
// with the first eleven values, then the tap point through its native setters;
// the tap point's stage position (NaN while either tap coordinate is NaN),
// clone and toString.
#include "library/api/events/EventPattern.h"
#include "library/api/events/PressAndTapGestureEventClass.h"

#include <limits>

namespace tolvane::aot::api {

namespace {

// Builds, copies and prints a gesture event that has a second point, the tap, and works out where
// that point lies on the stage. The constructor hands the shared values to GestureEvent and sets
// the tap coordinates afterwards by name. Both stage getters go through one helper, which picks
// the axis and answers NaN for an incomplete point. The stage position is computed at each read,
// not stored, so it follows later changes to the tap coordinates.
double tapStageCoordinate(MethodEnv* env, ::tolvane::PressAndTapGestureEventObject* self, bool vertical)
{
    // One missing coordinate spoils both axes: with tapLocalX 10 and tapLocalY NaN, get_tapStageX
    // answers NaN too.
    if (pointIsNaN(env, self, "tapLocalX", "tapLocalY"))
        return std::numeric_limits<double>::quiet_NaN();
    return vertical ? self->getTapStageY() : self->getTapStageX();
}

}  // namespace

Atom PressAndTapGestureEvent::iinit(::tolvane::PressAndTapGestureEventObject* self, ::tolvane::String* type,
                                    bool bubbles, bool cancelable, ::tolvane::String* phase, double localX,
                                    double localY, double tapLocalX, double tapLocalY, bool ctrlKey, bool altKey,
                                    bool shiftKey, bool commandKey, bool controlKey, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The base constructor is a method of its own, so it gets its own environment through
    // apiDirectEnv instead of this method's env. The tap coordinates are left out of the call
    // because GestureEvent has no parameters for them.
    GestureEvent::iinit(self, type, bubbles, cancelable, phase, localX, localY, ctrlKey, altKey, shiftKey, commandKey,
                        controlKey, apiDirectEnv(GestureEvent::kIinit));
    // Until these two lines run, the native fields hold their start value of 0, not NaN.
    initProperty(env, self, "tapLocalX", atomOf(env, tapLocalX));
    initProperty(env, self, "tapLocalY", atomOf(env, tapLocalY));
    return kUndefinedAtom;
}

::tolvane::EventObject* PressAndTapGestureEvent::clone(::tolvane::PressAndTapGestureEventObject* self,
                                                       MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Ten values follow the basics in iinit's order, with the tap point between localY and
    // ctrlKey. Neighbouring values share a type, so a misplaced one would go unnoticed.
    return constructEventOfClass(
        env, kPressAndTapGestureEventClassId, readEventBasics(env, self),
        {propertyOf(env, self, "phase"), propertyOf(env, self, "localX"), propertyOf(env, self, "localY"),
         propertyOf(env, self, "tapLocalX"), propertyOf(env, self, "tapLocalY"), propertyOf(env, self, "ctrlKey"),
         propertyOf(env, self, "altKey"), propertyOf(env, self, "shiftKey"), propertyOf(env, self, "commandKey"),
         propertyOf(env, self, "controlKey")});
}

::tolvane::String* PressAndTapGestureEvent::toString(::tolvane::PressAndTapGestureEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "PressAndTapGestureEvent",
                                 {"type", "bubbles", "cancelable", "phase", "localX", "localY", "tapLocalX",
                                  "tapLocalY", "ctrlKey", "altKey", "shiftKey", "commandKey", "controlKey"});
}

double PressAndTapGestureEvent::get_tapStageX(::tolvane::PressAndTapGestureEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return tapStageCoordinate(env, self, false);
}

double PressAndTapGestureEvent::get_tapStageY(::tolvane::PressAndTapGestureEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return tapStageCoordinate(env, self, true);
}

}  // namespace tolvane::aot::api
