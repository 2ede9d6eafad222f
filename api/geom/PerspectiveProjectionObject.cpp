/*
 * Exposes a 3D viewport to script in degrees and pixels. The getters and setters work on
 * activeViewport, which is the bound node's projection while it has one and otherwise the object's
 * own. A setter stores its value there, and updateViewport then recomputes what depends on it. A
 * bound node's results are also copied into the own viewport, so the properties keep the last
 * computed values if the node loses its projection.
 */
#include "api/geom/PerspectiveProjectionObject.h"

#include "api/geom/GeometryClasses.h"
#include "api/geom/Matrix3DObject.h"
#include "api/geom/TransformObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "render/software/Viewport3D.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/CodeContext.h"
#include "vm/values/errors/ErrorClass.h"

#include <cmath>

namespace tolvane {

namespace {

constexpr int32_t kProjectionMatrix3DClassId = 170;
constexpr int32_t kInvalidFieldOfView = 2182;
constexpr int32_t kInvalidFocalLength = 2186;
constexpr double kProjectionPi = 3.141592653589793;
// The area a projection of its own is computed for: 500 x 500 pixels at 4
// render units a pixel, through a unit stage matrix.
constexpr int32_t kOwnAreaTwips = 10000;
constexpr int32_t kOwnScale = 4;

}  // namespace

PerspectiveProjectionObject::PerspectiveProjectionObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate), m_viewport(new Viewport3D())
{
    m_viewport->setDefault();
}

PerspectiveProjectionObject::~PerspectiveProjectionObject()
{
    // The reference to the display object is dropped first; the own viewport is then freed here
    // because this object allocated it. A node's projection is not deleted.
    m_displayObject = nullptr;
    delete m_viewport;
    m_viewport = nullptr;
}

void PerspectiveProjectionObject::setDisplayObject(ScriptObject* displayObject)
{
    m_displayObject = displayObject;
    updateViewport();
}

// Looked up on each call, since a node can gain or lose its projection while bound. Callers should
// not keep the pointer.
Viewport3D* PerspectiveProjectionObject::activeViewport() const
{
    TransformNode* node = TransformObject::nodeOf(m_displayObject.value());
    if (Viewport3D* own = node ? node->projection() : nullptr)
        return own;
    return m_viewport;
}

void PerspectiveProjectionObject::updateViewport()
{
    TransformNode* node = TransformObject::nodeOf(m_displayObject.value());
    Viewport3D* target = activeViewport();
    int32_t width = kOwnAreaTwips;
    int32_t height = kOwnAreaTwips;
    int32_t scale = kOwnScale;
    MATRIX renderMatrix;
    matrixSetIdentity(&renderMatrix, nullptr);
    // The default area stays in force for the own viewport; a node's projection is computed for
    // the node's area instead.
    if (node && target != m_viewport)
        node->projectionArea(&width, &height, &scale, &renderMatrix);
    target->computed = false;
    target->update(width, height, scale, renderMatrix);
    if (target != m_viewport) {
        // The node's projection, as computed, is this object's too.
        *m_viewport = *target;
        // node cannot be null here: activeViewport returns something other than m_viewport just
        // when a node supplied it.
        node->setDirty();
    }
}

// Needs a code context with a domain to search in, and gives null without one.
ClassClosure* PerspectiveProjectionClass::of(Toplevel* toplevel)
{
    auto* top = PlayerToplevel::of(toplevel);
    CodeContext* context = top->codeContext();
    if (!context || !context->domainEnv())
        return nullptr;
    return top->getClassByName(context->domainEnv(), top->core()->internConstantCString("zinth.geom.PerspectiveProjection"));
}

void PerspectiveProjectionObject::ctor()
{
    m_viewport->setDefault();
    updateViewport();
}

double PerspectiveProjectionObject::get_fieldOfView()
{
    // The viewport stores the angle in radians.
    return activeViewport()->fieldOfView * 180 / kProjectionPi;
}

void PerspectiveProjectionObject::set_fieldOfView(double degrees)
{
    if (!std::isfinite(degrees) || !(degrees > 0 && degrees < 180))
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kInvalidFieldOfView);
    activeViewport()->fieldOfView = degrees * kProjectionPi / 180;
    updateViewport();
}

double PerspectiveProjectionObject::get_focalLength()
{
    const Viewport3D* v = activeViewport();
    // Dividing by the scale turns render units into pixels.
    return static_cast<double>(v->focalLength / v->scale);
}

void PerspectiveProjectionObject::set_focalLength(double value)
{
    if (!(value > 0) || !std::isfinite(value))
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kInvalidFocalLength, core()->doubleToString(value));
    // Half the projection area's width in pixels.
    const Viewport3D* v = activeViewport();
    // The half width e and the focal length are the legs of a right triangle, and half the field
    // of view is the angle opposite e. With both at 250, atan2 gives 45 degrees and the field of
    // view is 2 * (90 - 45) = 90.
    const double e = v->halfWidth / static_cast<double>(v->scale);
    const double length = std::sqrt(value * value + e * e);
    const double angle = 2 * (kProjectionPi / 2 - std::atan2(value / length, e / length));
    // Converted back to degrees because set_fieldOfView takes them; it also checks the range and
    // updates the viewport.
    set_fieldOfView(angle * 180 / kProjectionPi);
}

PointObject* PerspectiveProjectionObject::get_projectionCenter()
{
    const Viewport3D* v = activeViewport();
    return static_cast<PointObject*>(
        PlayerToplevel::of(toplevel())->newPoint({static_cast<double>(v->centerX), static_cast<double>(v->centerY)}));
}

void PerspectiveProjectionObject::set_projectionCenter(PointObject* p)
{
    if (!p)
        toplevel()->throwNullParameterError("point");
    Viewport3D* v = activeViewport();
    v->centerX = static_cast<float>(p->slots.x);
    v->centerY = static_cast<float>(p->slots.y);
    // The centre at the unit size; a bound node's bounds pass maps it again
    // through the node's matrices before drawing.
    v->scaledCenterX = v->scale * v->centerX;
    v->scaledCenterY = v->scale * v->centerY;
    updateViewport();
}

Matrix3DObject* PerspectiveProjectionObject::toMatrix3D()
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    auto* made = static_cast<Matrix3DObject*>(
        top->constructWithSignature(top->resolveClassById(kProjectionMatrix3DClassId), ""));
    // The matrix gets a copy of the perspective as last computed, so later changes to the
    // projection do not reach it.
    made->setValues(activeViewport()->perspective);
    return made;
}

}  // namespace tolvane
