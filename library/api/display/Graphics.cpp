// The compiled convenience methods of Graphics: circles and ellipses are
// rounded rectangles whose corners are the whole shape.
#include "api.ids.h"
#include "library/core/CoreBodies.h"

#include "vm/compiled/CompiledExceptions.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/MethodEnv.h"

namespace tolvane::aot::api {

// Reached only for an instance the runtime made: script construction stops
// at the class (ArgumentError 2012).
Atom Graphics::iinit(::tolvane::GraphicsObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

void Graphics::drawCircle(::tolvane::GraphicsObject* self, double x, double y, double radius, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const double diameter = 2 * radius;
    self->drawRoundRect(x - radius, y - radius, diameter, diameter, diameter, diameter);
}

void Graphics::drawEllipse(::tolvane::GraphicsObject* self, double x, double y, double width, double height,
                           MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    self->drawRoundRect(x, y, width, height, width, height);
}

}  // namespace tolvane::aot::api
