// MouseCursorData: the natives of the hot spot, and the compiled constructor,
// which only runs Object's.
#include "library/api/ui/MouseCursorDataClass.h"

#include "library/api/events/EventPattern.h"

#include "api/geom/GeometryClasses.h"

namespace tolvane {

PointObject* MouseCursorDataObject::get_hotSpot()
{
    ScriptObject* made = PlayerToplevel::of(toplevel())->newPoint({hotSpotX, hotSpotY});
    return static_cast<PointObject*>(made);
}

void MouseCursorDataObject::set_hotSpot(PointObject* value)
{
    PlayerToplevel::of(toplevel())->checkNullArgument(value ? value->toAtom() : kNullObjectAtom, "hotSpot");
    hotSpotX = value->slots.x;
    hotSpotY = value->slots.y;
}

}  // namespace tolvane

namespace tolvane::aot::api {

Atom MouseCursorData::iinit(::tolvane::MouseCursorDataObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

}  // namespace tolvane::aot::api
