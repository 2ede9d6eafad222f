// The compiled constructor of PerspectiveProjection: it hands over to the
// private native ctor, which sets up the object's own viewport.
#include "library/api/geom/GeometryBodies.h"
#include "library/core/CoreBodies.h"

namespace tolvane::aot::api {

Atom PerspectiveProjection::iinit(::tolvane::PerspectiveProjectionObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    geom::requireObject(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor();
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
