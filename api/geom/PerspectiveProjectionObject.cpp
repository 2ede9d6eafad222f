#include "api/geom/PerspectiveProjectionObject.h"

#include "api/geom/GeometryClasses.h"
#include "api/geom/Matrix3DObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "render/software/Viewport3D.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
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
    delete m_viewport;
    m_viewport = nullptr;
}

void PerspectiveProjectionObject::updateViewport()
{
    MATRIX unit;
    matrixSetIdentity(&unit, nullptr);
    m_viewport->computed = false;
    m_viewport->update(kOwnAreaTwips, kOwnAreaTwips, kOwnScale, unit);
}

void PerspectiveProjectionObject::ctor()
{
    m_viewport->setDefault();
    updateViewport();
}

double PerspectiveProjectionObject::get_fieldOfView()
{
    return m_viewport->fieldOfView * 180 / kProjectionPi;
}

void PerspectiveProjectionObject::set_fieldOfView(double degrees)
{
    if (!std::isfinite(degrees) || !(degrees > 0 && degrees < 180))
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kInvalidFieldOfView);
    m_viewport->fieldOfView = degrees * kProjectionPi / 180;
    updateViewport();
}

double PerspectiveProjectionObject::get_focalLength()
{
    return static_cast<double>(m_viewport->focalLength / m_viewport->scale);
}

void PerspectiveProjectionObject::set_focalLength(double value)
{
    if (!(value > 0) || !std::isfinite(value))
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kInvalidFocalLength, core()->doubleToString(value));
    // Half the projection area's width in pixels.
    const double e = m_viewport->halfWidth / static_cast<double>(m_viewport->scale);
    const double length = std::sqrt(value * value + e * e);
    const double angle = 2 * (kProjectionPi / 2 - std::atan2(value / length, e / length));
    set_fieldOfView(angle * 180 / kProjectionPi);
}

PointObject* PerspectiveProjectionObject::get_projectionCenter()
{
    return static_cast<PointObject*>(PlayerToplevel::of(toplevel())->newPoint(
        {static_cast<double>(m_viewport->centerX), static_cast<double>(m_viewport->centerY)}));
}

void PerspectiveProjectionObject::set_projectionCenter(PointObject* p)
{
    if (!p)
        toplevel()->throwNullParameterError("point");
    m_viewport->centerX = static_cast<float>(p->slots.x);
    m_viewport->centerY = static_cast<float>(p->slots.y);
    // A projection of its own maps its centre at its own unit size.
    m_viewport->scaledCenterX = m_viewport->scale * m_viewport->centerX;
    m_viewport->scaledCenterY = m_viewport->scale * m_viewport->centerY;
    updateViewport();
}

Matrix3DObject* PerspectiveProjectionObject::toMatrix3D()
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    auto* made = static_cast<Matrix3DObject*>(
        top->constructWithSignature(top->resolveClassById(kProjectionMatrix3DClassId), ""));
    made->setValues(m_viewport->perspective);
    return made;
}

}  // namespace tolvane
