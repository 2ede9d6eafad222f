// The compiled methods of Vector3D (the constructor is generated): a 3D point
// or direction; w takes part only where a member says so. Arithmetic in IEEE
// doubles in the order written.
#include "library/api/geom/GeometryBodies.h"

namespace tolvane::aot::api {

using geom::requireObject;

namespace {

double lengthOf(const Vector3DObjectSlots& v)
{
    // The grouping fixes the rounding and is the same as in get_lengthSquared; keep the two alike.
    const double s = (v.x * v.x + v.y * v.y) + v.z * v.z;
    // A NaN sum needs the isnan test: NaN > 0 is false, so without it the length of a NaN vector
    // would come out as 0.
    return s > 0 || std::isnan(s) ? std::sqrt(s) : 0.0;
}

double lengthProperty(MethodEnv* env, ::tolvane::Vector3DObject* v)
{
    // distance and normalize come through here, so an overriding length getter takes effect in
    // them. angleBetween calls lengthOf on the slots and does not see such a getter.
    return numberOf(env, getProperty(env, v->toAtom(), nameOf(env, "length")));
}

::tolvane::Vector3DObject* newVector(MethodEnv* env, uint32_t lazyName, uint32_t multiname, double x, double y,
                                     double z, double w)
{
    return geom::newByName<::tolvane::Vector3DObject>(env, lazyName, multiname, x, y, z, w);
}

// |a - b| < tolerance, strictly; a NaN difference fails.
bool near(double a, double b, double tolerance)
{
    double d = a - b;
    if (d < 0)
        d = 0 - d;
    // A tolerance of 0 fails even for equal values, since 0 < 0 is false. Two equal infinities
    // fail as well, because their difference is NaN.
    return d < tolerance;
}

}  // namespace

// The three axes, in this order; the constants fix the references, not the
// values: the vectors stay mutable and shared.
Atom Vector3D::cinit(::tolvane::Vector3DClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    const double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (uint32_t i = 0; i < 3; ++i) {
        // The class object itself is the constructor called, and the fourth number is w.
        const Atom axis = construct(env, self->toAtom(), axes[i][0], axes[i][1], axes[i][2], 0.0);
        // The loop index is also the slot number, so the rows of axes must stay in the order of
        // the class's slots: slot 0 gets (1, 0, 0), slot 1 (0, 1, 0) and slot 2 (0, 0, 1).
        self->storeSlotFromAtom(i, axis);
    }
    return kUndefinedAtom;
}

double Vector3D::angleBetween(::tolvane::Vector3DClass*, ::tolvane::Vector3DObject* a, ::tolvane::Vector3DObject* b,
                              MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(a, env);
    requireObject(b, env);
    const auto& p = a->slots;
    const auto& q = b->slots;
    // w is left out. (1, 0, 0) and (0, 2, 0) give a dot product of 0, then 0 / (1 * 2) = 0, and
    // acos makes that pi / 2 in radians.
    const double dot = (p.x * q.x + p.y * q.y) + p.z * q.z;
    // No clamping: a quotient just above 1, or a zero vector, gives NaN.
    return std::acos(dot / (lengthOf(p) * lengthOf(q)));
}

double Vector3D::distance(::tolvane::Vector3DClass*, ::tolvane::Vector3DObject* pt1, ::tolvane::Vector3DObject* pt2,
                          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(pt1, env);
    requireObject(pt2, env);
    const auto& p = pt1->slots;
    const auto& q = pt2->slots;
    ::tolvane::Vector3DObject* difference =
        newVector(env, lazy::distance_0, multiname::distance_0, p.x - q.x, p.y - q.y, p.z - q.z, 0.0);
    // (1, 2, 3) and (1, 5, 7) differ by (0, -3, -4), which gives 5. The w values of the two points
    // play no part.
    return lengthProperty(env, difference);
}

::tolvane::Vector3DObject* Vector3D::clone(::tolvane::Vector3DObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    const auto& v = self->slots;
    // w is carried over here, whereas add and subtract set it to 0 and crossProduct to 1.
    return newVector(env, lazy::clone_0, multiname::clone_0, v.x, v.y, v.z, v.w);
}

double Vector3D::dotProduct(::tolvane::Vector3DObject* self, ::tolvane::Vector3DObject* a, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(a, env);
    const auto& v = self->slots;
    // (1, 2, 3) and (4, 5, 6) give (4 + 10) + 18 = 32; w is ignored.
    return (v.x * a->slots.x + v.y * a->slots.y) + v.z * a->slots.z;
}

::tolvane::Vector3DObject* Vector3D::crossProduct(::tolvane::Vector3DObject* self, ::tolvane::Vector3DObject* a,
                                                  MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(a, env);
    // The operand order matters: (1, 0, 0) crossed with (0, 1, 0) gives (0, 0, 1), and swapping
    // them gives z = -1.
    const auto& v = self->slots;
    const auto& u = a->slots;
    // w of the result is 1.
    return newVector(env, lazy::crossProduct_0, multiname::crossProduct_0, v.y * u.z - v.z * u.y,
                     v.z * u.x - v.x * u.z, v.x * u.y - v.y * u.x, 1.0);
}

double Vector3D::get_length(::tolvane::Vector3DObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    return lengthOf(self->slots);
}

double Vector3D::get_lengthSquared(::tolvane::Vector3DObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    const auto& v = self->slots;
    // This reads the slots and not the length property, so overriding length does not change it.
    return (v.x * v.x + v.y * v.y) + v.z * v.z;
}

double Vector3D::normalize(::tolvane::Vector3DObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    // Read through the property; the components are multiplied by the
    // reciprocal, not divided by the length.
    const double len = lengthProperty(env, self);
    // For (0, 3, 4) the length is 5 and f = 0.2, which makes y 0.6000000000000001, where 3 / 5
    // would give 0.6. A zero length gives f = 0 and avoids 1 / 0, while a NaN length passes the
    // test and spreads to all three components.
    const double f = len != 0 ? 1 / len : 0.0;
    auto& v = self->slots;
    v.x = v.x * f;
    v.y = v.y * f;
    v.z = v.z * f;
    // This is the length from before the scaling. w has not been changed.
    return len;
}

void Vector3D::scaleBy(::tolvane::Vector3DObject* self, double s, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    auto& v = self->slots;
    // w keeps its value, so scaling a vector does not scale what project later divides by.
    v.x = v.x * s;
    v.y = v.y * s;
    v.z = v.z * s;
}

void Vector3D::incrementBy(::tolvane::Vector3DObject* self, ::tolvane::Vector3DObject* a, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(a, env);
    auto& v = self->slots;
    // Each component depends only on its own counterpart, so passing the vector itself works and
    // doubles it.
    v.x = v.x + a->slots.x;
    v.y = v.y + a->slots.y;
    v.z = v.z + a->slots.z;
}

void Vector3D::decrementBy(::tolvane::Vector3DObject* self, ::tolvane::Vector3DObject* a, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(a, env);
    auto& v = self->slots;
    v.x = v.x - a->slots.x;
    v.y = v.y - a->slots.y;
    v.z = v.z - a->slots.z;
}

::tolvane::Vector3DObject* Vector3D::add(::tolvane::Vector3DObject* self, ::tolvane::Vector3DObject* a, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(a, env);
    const auto& v = self->slots;
    const auto& u = a->slots;
    // w is set to 0 whatever the operands hold; it is not summed.
    return newVector(env, lazy::add_0, multiname::add_0, v.x + u.x, v.y + u.y, v.z + u.z, 0.0);
}

::tolvane::Vector3DObject* Vector3D::subtract(::tolvane::Vector3DObject* self, ::tolvane::Vector3DObject* a,
                                              MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(a, env);
    const auto& v = self->slots;
    const auto& u = a->slots;
    return newVector(env, lazy::subtract_0, multiname::subtract_0, v.x - u.x, v.y - u.y, v.z - u.z, 0.0);
}

void Vector3D::negate(::tolvane::Vector3DObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    auto& v = self->slots;
    // A component of 0 becomes -0, which equals still treats as 0. w keeps its sign.
    v.x = -v.x;
    v.y = -v.y;
    v.z = -v.z;
}

bool Vector3D::equals(::tolvane::Vector3DObject* self, ::tolvane::Vector3DObject* toCompare, bool allFour,
                      MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(toCompare, env);
    const auto& v = self->slots;
    const auto& u = toCompare->slots;
    // With allFour false, vectors that differ only in w are equal. A NaN in a compared component
    // gives false.
    return v.x == u.x && v.y == u.y && v.z == u.z && (!allFour || v.w == u.w);
}

bool Vector3D::nearEquals(::tolvane::Vector3DObject* self, ::tolvane::Vector3DObject* toCompare, double tolerance,
                          bool allFour, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(toCompare, env);
    const auto& v = self->slots;
    const auto& u = toCompare->slots;
    // Each axis is tested by itself, not the distance between the vectors. With tolerance 1,
    // differences of 0.9 on all three axes pass, although the distance is about 1.56.
    if (!near(v.x, u.x, tolerance) || !near(v.y, u.y, tolerance) || !near(v.z, u.z, tolerance))
        return false;
    return !allFour || near(v.w, u.w, tolerance);
}

void Vector3D::project(::tolvane::Vector3DObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    auto& v = self->slots;
    // (2, 4, 6) with w = 2 becomes (1, 2, 3). w stays 2, so a second call divides again. With w =
    // 0 the factor is infinite, and a component of 0 turns into NaN.
    const double f = 1 / v.w;
    v.x = v.x * f;
    v.y = v.y * f;
    v.z = v.z * f;
}

::tolvane::String* Vector3D::toString(::tolvane::Vector3DObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    const auto& v = self->slots;
    // w is not printed.
    return geom::labelledNumbers(env, {{"Vector3D(", v.x}, {", ", v.y}, {", ", v.z}}, ")");
}

}  // namespace tolvane::aot::api
