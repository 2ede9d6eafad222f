// The compiled constructor of Transform: Object's constructor, then the
// private native ctor with the display object (which refuses null). Every
// other member is native.
#include "library/api/geom/GeometryBodies.h"
#include "library/core/CoreBodies.h"

#include "api/display/DisplayObject.h"

namespace tolvane::aot::api {

Atom Transform::iinit(::tolvane::TransformObject* self, ::tolvane::DisplayObject* displayObject,
                      MethodEnv* env)
{
    CompiledFrame frame(env);
    geom::requireObject(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor(displayObject);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
