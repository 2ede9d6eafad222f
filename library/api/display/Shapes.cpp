// The compiled members of Shape, MorphShape and StaticText: constructors that
// run DisplayObject's (the natives' own construction checks run when the
// instance is made), and empty class initialisers.
#include "library/api/events/EventPattern.h"

#include "api/display/ShapeObject.h"

namespace tolvane::aot::api {

Atom Shape::iinit(::tolvane::ShapeObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    DisplayObject::iinit(self, apiDirectEnv(DisplayObject::kIinit));
    return kUndefinedAtom;
}

Atom Shape::cinit(::tolvane::ShapeClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom MorphShape::iinit(::tolvane::MorphShapeObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    DisplayObject::iinit(self, apiDirectEnv(DisplayObject::kIinit));
    return kUndefinedAtom;
}

Atom MorphShape::cinit(::tolvane::MorphShapeClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom StaticText::iinit(::tolvane::StaticTextObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    DisplayObject::iinit(self, apiDirectEnv(DisplayObject::kIinit));
    return kUndefinedAtom;
}

Atom StaticText::cinit(::tolvane::StaticTextClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
