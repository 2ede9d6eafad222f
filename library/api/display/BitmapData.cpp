// The compiled members of BitmapData: the constructor, rect, and the vector
// transfers, which clip the caller's rectangle to the bitmap and check the
// vector before the private natives move pixels.
#include "api.ids.h"
#include "library/core/CoreBodies.h"

#include "api/display/BitmapDataObject.h"
#include "api/geom/GeometryClasses.h"
#include "api/toplevel/PlayerToplevel.h"
#include "vm/compiled/CompiledExceptions.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <algorithm>

namespace tolvane::aot::api {

namespace {

constexpr int32_t kBitmapNullArgument = 2007;
constexpr int32_t kBitmapVectorIndexRange = 1125;

struct ClippedArea {
    double x = 0, y = 0, width = 0, height = 0;
};

// The receiver's rect (width, then height, through its method table).
ClippedArea receiverRect(::tolvane::BitmapDataObject* self)
{
    auto* top = ::tolvane::PlayerToplevel::of(self->toplevel());
    ::tolvane::AvmCore* core = self->core();
    ClippedArea r;
    r.width = core->atomToNumber(top->getPublicProperty(self, "width"));
    r.height = core->atomToNumber(top->getPublicProperty(self, "height"));
    return r;
}

// Rectangle's intersection: empty (all 0) when either is empty or they do
// not overlap.
ClippedArea intersection(const ClippedArea& a, const ::tolvane::RectangleObject* rect)
{
    const auto& b = rect->slots;
    ClippedArea r;
    if (!(a.width > 0 && a.height > 0) || !(b.width > 0 && b.height > 0))
        return r;
    const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const double x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (!(x1 > x0) || !(y1 > y0))
        return r;
    return {x0, y0, x1 - x0, y1 - y0};
}

[[noreturn]] void throwNullParameter(::tolvane::Toplevel* toplevel, const char* name)
{
    ::tolvane::ErrorClass::throwError(toplevel->typeErrorClass(), kBitmapNullArgument,
                                      toplevel->core()->newStringFromUtf8CString(name));
}

// The receiver's rect (read first, so a disposed bitmap raises 2015 before
// the arguments are looked at), the null checks of rect and, when given,
// the vector, then the overlap of the two.
ClippedArea clipToReceiver(::tolvane::BitmapDataObject* self, ::tolvane::RectangleObject* rect,
                           ::tolvane::ScriptObject* const* vector, MethodEnv* env)
{
    const ClippedArea own = receiverRect(self);
    if (!rect)
        throwNullParameter(env->toplevel(), "rect");
    if (vector && !*vector)
        throwNullParameter(env->toplevel(), "inputVector");
    return intersection(own, rect);
}

int32_t toInt(double v)
{
    return ::tolvane::doubleToInt32(v);
}

}  // namespace

Atom BitmapData::iinit(::tolvane::BitmapDataObject* self, int32_t width, int32_t height, bool transparent,
                       uint32_t fillColor, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor(width, height, transparent, fillColor);
    return kUndefinedAtom;
}

::tolvane::RectangleObject* BitmapData::get_rect(::tolvane::BitmapDataObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const ClippedArea r = receiverRect(self);
    auto* top = ::tolvane::PlayerToplevel::of(env->toplevel());
    ClassClosure* cls = top->resolveClassById(::tolvane::PlayerToplevel::kRectangleClassId);
    return static_cast<::tolvane::RectangleObject*>(top->constructWithSignature(cls, "nnnn", 0.0, 0.0, r.width, r.height));
}

::tolvane::ScriptObject* BitmapData::getVector(::tolvane::BitmapDataObject* self, ::tolvane::RectangleObject* rect,
                                               MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const ClippedArea clipped = clipToReceiver(self, rect, nullptr, env);
    const double count = static_cast<double>(toInt(clipped.width)) * toInt(clipped.height);
    ::tolvane::UIntVectorObject* vector =
        ::tolvane::UIntVectorClass::of(env->toplevel())->newVector(static_cast<uint32_t>(count));
    self->_getVector(vector, toInt(clipped.x), toInt(clipped.y), toInt(clipped.width), toInt(clipped.height));
    return vector;
}

void BitmapData::setVector(::tolvane::BitmapDataObject* self, ::tolvane::RectangleObject* rect,
                           ::tolvane::ScriptObject* inputVector, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const ClippedArea clipped = clipToReceiver(self, rect, &inputVector, env);
    const double count = static_cast<double>(toInt(clipped.width)) * toInt(clipped.height);
    ::tolvane::AvmCore* core = self->core();
    auto* top = ::tolvane::PlayerToplevel::of(env->toplevel());
    const double length = core->atomToNumber(top->getPublicProperty(inputVector, "length"));
    if (length < count) {
        ::tolvane::ErrorClass::throwError(env->toplevel()->rangeErrorClass(), kBitmapVectorIndexRange,
                                          core->doubleToString(count - 1), core->doubleToString(length));
    }
    self->_setVector(inputVector, toInt(clipped.x), toInt(clipped.y), toInt(clipped.width), toInt(clipped.height));
}

}  // namespace tolvane::aot::api
