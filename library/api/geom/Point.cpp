// The compiled methods of Point (the constructor and the class initialiser
// are generated). Arithmetic in IEEE doubles in the order written.
#include "library/api/geom/GeometryBodies.h"

namespace tolvane::aot::api {

using geom::requireObject;

namespace {

::tolvane::PointObject* newPoint(MethodEnv* env, uint32_t lazyName, uint32_t multiname, double x, double y)
{
    // Each caller passes the lazy and multiname entries that carry its own method name, so the two
    // arguments must be changed as a pair.
    return geom::newByName<::tolvane::PointObject>(env, lazyName, multiname, x, y);
}

}  // namespace

::tolvane::PointObject* Point::interpolate(::tolvane::PointClass*, ::tolvane::PointObject* pt1,
                                           ::tolvane::PointObject* pt2, double f, MethodEnv* env)
{
    CompiledFrame frame(env);
    // The checks come before the references below, which dereference both pointers. With two
    // nulls, it is pt1 that raises.
    requireObject(pt1, env);
    requireObject(pt2, env);
    // With pt1 x = 10, pt2 x = 0 and f = 0.25 the result is 0 + (10 - 0) * 0.25 = 2.5. f is not
    // clamped, so f = 2 gives 20, beyond pt1.
    const auto& p = pt1->slots;
    const auto& q = pt2->slots;
    // The weight applies to the first point: f = 0 gives pt2, f = 1 pt1.
    return newPoint(env, lazy::interpolate_0, multiname::interpolate_0, q.x + (p.x - q.x) * f,
                    q.y + (p.y - q.y) * f);
}

double Point::distance(::tolvane::PointClass*, ::tolvane::PointObject* pt1, ::tolvane::PointObject* pt2,
                       MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(pt1, env);
    requireObject(pt2, env);
    ::tolvane::PointObject* difference = newPoint(env, lazy::distance_0, multiname::distance_0,
                                                  pt1->slots.x - pt2->slots.x, pt1->slots.y - pt2->slots.y);
    // The length comes from the property of the new point, so the root is not repeated here. (4,
    // 6) and (1, 2) give a difference of (3, 4) and a distance of 5.
    return numberOf(env, getProperty(env, difference->toAtom(), nameOf(env, "length")));
}

::tolvane::PointObject* Point::polar(::tolvane::PointClass*, double len, double angle, MethodEnv* env)
{
    CompiledFrame frame(env);
    // Sine first, then cosine.
    const double s = std::sin(angle);
    const double k = std::cos(angle);
    // The angle is in radians, as std::sin and std::cos take it. polar(2, pi / 2) gives y = 2 but
    // an x of about 1.2e-16 instead of 0, because pi / 2 is not exact in a double.
    return newPoint(env, lazy::polar_0, multiname::polar_0, k * len, s * len);
}

double Point::get_length(::tolvane::PointObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    const auto& s = self->slots;
    // std::hypot is no drop-in replacement: it can round differently, and it stays finite for x =
    // 1e200, where this square overflows to infinity.
    return std::sqrt(s.x * s.x + s.y * s.y);
}

::tolvane::PointObject* Point::clone(::tolvane::PointObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    return newPoint(env, lazy::clone_0, multiname::clone_0, self->slots.x, self->slots.y);
}

void Point::offset_(::tolvane::PointObject* self, double dx, double dy, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    self->slots.x = self->slots.x + dx;
    self->slots.y = self->slots.y + dy;
}

bool Point::equals(::tolvane::PointObject* self, ::tolvane::PointObject* toCompare, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(toCompare, env);
    // A point with a NaN coordinate is not equal even to itself, while 0 and -0 count as equal.
    return toCompare->slots.x == self->slots.x && toCompare->slots.y == self->slots.y;
}

::tolvane::PointObject* Point::subtract(::tolvane::PointObject* self, ::tolvane::PointObject* v, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(v, env);
    // The argument is taken away from the receiver; both keep their values.
    return newPoint(env, lazy::subtract_0, multiname::subtract_0, self->slots.x - v->slots.x,
                    self->slots.y - v->slots.y);
}

::tolvane::PointObject* Point::add(::tolvane::PointObject* self, ::tolvane::PointObject* v, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(v, env);
    return newPoint(env, lazy::add_0, multiname::add_0, self->slots.x + v->slots.x, self->slots.y + v->slots.y);
}

void Point::normalize(::tolvane::PointObject* self, double thickness, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    // Read through the property: a subclass's length is used.
    const double len = numberOf(env, getProperty(env, self->toAtom(), nameOf(env, "length")));
    // The negated test also catches a NaN length, which len <= 0 would let through. In both cases
    // the point stays as it was.
    if (!(len > 0))
        return;
    // (3, 4) with thickness 10 has length 5, so f = 2 and the point becomes (6, 8). A negative
    // thickness turns the direction round.
    const double f = thickness / len;
    self->slots.x = self->slots.x * f;
    self->slots.y = self->slots.y * f;
}

::tolvane::String* Point::toString(::tolvane::PointObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    return geom::labelledNumbers(env, {{"(x=", self->slots.x}, {", y=", self->slots.y}}, ")");
}

}  // namespace tolvane::aot::api
