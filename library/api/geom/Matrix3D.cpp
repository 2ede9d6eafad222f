// The compiled methods of Matrix3D: the constructor, which hands its vector
// to the private native ctor, and clone. Every other member is native.
#include "library/api/geom/GeometryBodies.h"
#include "library/core/CoreBodies.h"

namespace tolvane::aot::api {

Atom Matrix3D::iinit(::tolvane::Matrix3DObject* self, ::tolvane::ScriptObject* v, MethodEnv* env)
{
    CompiledFrame frame(env);
    geom::requireObject(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor(v);
    return kUndefinedAtom;
}

::tolvane::Matrix3DObject* Matrix3D::clone(::tolvane::Matrix3DObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    geom::requireObject(self, env);
    // rawData read through the property, so a subclass's getter is used.
    const Atom raw = getProperty(env, self->toAtom(), nameOf(env, "rawData"));
    ScriptObject* global = lazyGlobal(env, &kAbcInfo, lazy::clone_0);
    const Atom cls = aotGetPropertyOfAtom(env->toplevel(), kAbcInfo.multinameCells[multiname::clone_0], global->toAtom());
    return static_cast<::tolvane::Matrix3DObject*>(atomPointer(construct(env, cls, raw)));
}

}  // namespace tolvane::aot::api
