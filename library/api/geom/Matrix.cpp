// The compiled methods of Matrix (the constructor and the class initialiser
// are generated). Every line is evaluated in IEEE doubles exactly in the
// order written, and new values are stored only after all of them are
// computed: content compares and prints matrices to the last bit.
#include "library/api/geom/GeometryBodies.h"

namespace tolvane::aot::api {

using geom::requireObject;

namespace {

void setValues(MatrixObjectSlots& m, double a, double b, double c, double d, double tx, double ty)
{
    m.a = a;
    m.b = b;
    m.c = c;
    m.d = d;
    m.tx = tx;
    m.ty = ty;
}

// this becomes this followed by m (m's values read before any store, so a
// matrix concatenated with itself uses its old values on both sides).
void concatValues(MatrixObjectSlots& t, const MatrixObjectSlots& mSlots)
{
    const MatrixObjectSlots m = mSlots;
    const MatrixObjectSlots o = t;
    // NaN is not equal to 0: a NaN skew takes the general path.
    if (o.b == 0 && o.c == 0 && m.b == 0 && m.c == 0) {
        setValues(t, o.a * m.a, 0, 0, o.d * m.d, o.tx * m.a + m.tx, o.ty * m.d + m.ty);
        return;
    }
    // The "+ 0" turns a negative-zero skew into positive zero.
    const double a = o.a * m.a + o.b * m.c;
    const double b = (o.a * m.b + o.b * m.d) + 0.0;
    const double c = (o.c * m.a + o.d * m.c) + 0.0;
    const double d = o.d * m.d + o.c * m.b;
    const double tx = (o.tx * m.a + m.tx) + o.ty * m.c;
    const double ty = (o.ty * m.d + m.ty) + o.tx * m.b;
    setValues(t, a, b, c, d, tx, ty);
}

void concatWith(MatrixObjectSlots& t, double a, double b, double c, double d)
{
    const MatrixObjectSlots m{a, b, c, d, 0, 0};
    concatValues(t, m);
}

void rotateValues(MatrixObjectSlots& t, double angle)
{
    // Sine first, then cosine, from the system's maths library.
    const double s = std::sin(angle);
    const double k = std::cos(angle);
    concatWith(t, k, s, -s, k);
}

void createBoxValues(MatrixObjectSlots& t, double scaleX, double scaleY, double rotation, double tx, double ty)
{
    setValues(t, 1, 0, 0, 1, 0, 0);
    rotateValues(t, rotation);
    concatWith(t, scaleX, 0, 0, scaleY);
    t.tx = tx;
    t.ty = ty;
}

}  // namespace

::tolvane::MatrixObject* Matrix::clone(::tolvane::MatrixObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    const auto& m = self->slots;
    return geom::newByName<::tolvane::MatrixObject>(env, lazy::clone_0, multiname::clone_0, m.a, m.b, m.c, m.d, m.tx,
                                                    m.ty);
}

void Matrix::concat(::tolvane::MatrixObject* self, ::tolvane::MatrixObject* m, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(m, env);
    concatValues(self->slots, m->slots);
}

void Matrix::invert(::tolvane::MatrixObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    auto& t = self->slots;
    if (t.b == 0 && t.c == 0) {
        // No singularity test here: a zero scale gives an infinite one.
        const double a = 1 / t.a;
        const double d = 1 / t.d;
        setValues(t, a, 0, 0, d, -(a * t.tx), -(d * t.ty));
        return;
    }
    const double det = t.a * t.d - t.b * t.c;
    if (det == 0) {
        setValues(t, 1, 0, 0, 1, 0, 0);
        return;
    }
    // NaN is not equal to 0: a NaN determinant inverts on.
    const double r = 1 / det;
    const double a = t.d * r;
    const double b = -(t.b * r);
    const double c = -(t.c * r);
    const double d = t.a * r;
    const double x = a * t.tx + c * t.ty;
    const double y = d * t.ty + b * t.tx;
    setValues(t, a, b, c, d, -x, -y);
}

void Matrix::identity(::tolvane::MatrixObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    setValues(self->slots, 1, 0, 0, 1, 0, 0);
}

void Matrix::createBox(::tolvane::MatrixObject* self, double scaleX, double scaleY, double rotation, double tx,
                       double ty, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    createBoxValues(self->slots, scaleX, scaleY, rotation, tx, ty);
}

void Matrix::createGradientBox(::tolvane::MatrixObject* self, double width, double height, double rotation, double tx,
                               double ty, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    // A gradient square spans 1638.4 pixels (32768 twips / 20) at scale 1.
    constexpr double kGradientSpan = 1638.4;
    createBoxValues(self->slots, width / kGradientSpan, height / kGradientSpan, rotation, width / 2 + tx,
                    height / 2 + ty);
}

void Matrix::rotate(::tolvane::MatrixObject* self, double angle, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    rotateValues(self->slots, angle);
}

void Matrix::translate(::tolvane::MatrixObject* self, double dx, double dy, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    self->slots.tx = self->slots.tx + dx;
    self->slots.ty = self->slots.ty + dy;
}

void Matrix::scale(::tolvane::MatrixObject* self, double sx, double sy, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    concatWith(self->slots, sx, 0, 0, sy);
}

::tolvane::PointObject* Matrix::deltaTransformPoint(::tolvane::MatrixObject* self, ::tolvane::PointObject* point,
                                                    MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(point, env);
    const double x = self->slots.a * point->slots.x + self->slots.c * point->slots.y;
    const double y = self->slots.d * point->slots.y + self->slots.b * point->slots.x;
    return geom::newByName<::tolvane::PointObject>(env, lazy::deltaTransformPoint_0,
                                                   multiname::deltaTransformPoint_0, x, y);
}

::tolvane::PointObject* Matrix::transformPoint(::tolvane::MatrixObject* self, ::tolvane::PointObject* point,
                                               MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(point, env);
    // The translation is added last.
    const double x = (self->slots.a * point->slots.x + self->slots.c * point->slots.y) + self->slots.tx;
    const double y = (self->slots.d * point->slots.y + self->slots.b * point->slots.x) + self->slots.ty;
    return geom::newByName<::tolvane::PointObject>(env, lazy::transformPoint_0, multiname::transformPoint_0, x, y);
}

::tolvane::String* Matrix::toString(::tolvane::MatrixObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    const auto& m = self->slots;
    return geom::labelledNumbers(
        env, {{"(a=", m.a}, {", b=", m.b}, {", c=", m.c}, {", d=", m.d}, {", tx=", m.tx}, {", ty=", m.ty}}, ")");
}

}  // namespace tolvane::aot::api
