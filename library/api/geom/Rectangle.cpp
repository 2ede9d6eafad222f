// The compiled methods of Rectangle (the constructor and the class
// initialiser are generated). A rectangle covers x <= px < x + width and
// y <= py < y + height; it is empty when its width or height is zero or
// negative (a NaN size is not empty). Arithmetic in IEEE doubles in the order
// written.
#include "library/api/geom/GeometryBodies.h"

namespace tolvane::aot::api {

using geom::mathMax;
using geom::mathMin;
using geom::requireObject;

namespace {

bool isEmptyRect(const RectangleObjectSlots& r)
{
    // Both comparisons are false for NaN, so width 5 with height NaN is not empty, but width 0
    // with height NaN is. Rewriting this as !(width > 0) would change the results of isEmpty,
    // intersection, intersects and union_.
    return r.width <= 0 || r.height <= 0;
}

::tolvane::RectangleObject* newRectangle(MethodEnv* env, uint32_t lazyName, uint32_t multiname, double x, double y,
                                         double width, double height)
{
    return geom::newByName<::tolvane::RectangleObject>(env, lazyName, multiname, x, y, width, height);
}

void setEmptyRect(RectangleObjectSlots& r)
{
    // The position is cleared too, so empty results of intersection compare equal wherever the
    // inputs lay.
    r.x = 0;
    r.y = 0;
    r.width = 0;
    r.height = 0;
}

void inflateBy(RectangleObjectSlots& r, double dx, double dy)
{
    // The edge moves out by dx and the size grows by twice that, which keeps the centre in place.
    // x = 10, width = 20 and dx = 5 give x = 5 and width = 30, so the right edge goes from 30 to
    // 35. Nothing is clamped: dx = -15 gives x = 25 and width = -10, which counts as empty.
    r.x = r.x - dx;
    r.width = r.width + (dx + dx);
    r.y = r.y - dy;
    r.height = r.height + (dy + dy);
}

}  // namespace

double Rectangle::get_left(::tolvane::RectangleObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    return self->slots.x;
}

void Rectangle::set_left(::tolvane::RectangleObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    // The right edge stays where it was.
    self->slots.width = self->slots.width + (self->slots.x - value);
    // Stored last, because the width above needs the old x. With x = 10 and width = 20, setting
    // left to 15 gives width 15 and a right edge still at 30. Setting it to 40 gives width -10,
    // kept as it is.
    self->slots.x = value;
}

double Rectangle::get_right(::tolvane::RectangleObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    // The right edge is derived on each read and not stored, so whatever changes x or width moves
    // it. It is the first x outside the rectangle.
    return self->slots.x + self->slots.width;
}

void Rectangle::set_right(::tolvane::RectangleObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    // Here x stays and the width takes the whole change. A value left of x gives a negative width;
    // the edges are not swapped.
    self->slots.width = value - self->slots.x;
}

double Rectangle::get_top(::tolvane::RectangleObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    return self->slots.y;
}

void Rectangle::set_top(::tolvane::RectangleObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    // The height must be worked out before y is overwritten, so that the bottom edge stays. With y
    // = 10 and height = 20, setting top to 4 gives height 26 and a bottom edge still at 30.
    self->slots.height = self->slots.height + (self->slots.y - value);
    self->slots.y = value;
}

double Rectangle::get_bottom(::tolvane::RectangleObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    return self->slots.y + self->slots.height;
}

void Rectangle::set_bottom(::tolvane::RectangleObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    // With y = 8, setting bottom to 5 stores height -3, which makes the rectangle empty but leaves
    // y alone.
    self->slots.height = value - self->slots.y;
}

::tolvane::PointObject* Rectangle::get_topLeft(::tolvane::RectangleObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    // The point is built from copies of the two numbers. Changing it later does not move the
    // rectangle; that takes a call of set_topLeft.
    return geom::newByName<::tolvane::PointObject>(env, lazy::get_topLeft_0, multiname::get_topLeft_0, self->slots.x,
                                                   self->slots.y);
}

void Rectangle::set_topLeft(::tolvane::RectangleObject* self, ::tolvane::PointObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(value, env);
    auto& r = self->slots;
    // Both sizes are computed while r.x and r.y still hold the old corner, so the opposite corner
    // stays. (0, 0, 10, 10) with a new corner of (2, 3) becomes (2, 3, 8, 7), which still ends at
    // (10, 10).
    r.width = r.width + (r.x - value->slots.x);
    r.height = r.height + (r.y - value->slots.y);
    r.x = value->slots.x;
    r.y = value->slots.y;
}

::tolvane::PointObject* Rectangle::get_bottomRight(::tolvane::RectangleObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    // The two getters, in this order, so a subclass's overrides are used.
    const double right = numberOf(env, getProperty(env, self->toAtom(), nameOf(env, "right")));
    const double bottom = numberOf(env, getProperty(env, self->toAtom(), nameOf(env, "bottom")));
    return geom::newByName<::tolvane::PointObject>(env, lazy::get_bottomRight_0, multiname::get_bottomRight_0, right,
                                                   bottom);
}

void Rectangle::set_bottomRight(::tolvane::RectangleObject* self, ::tolvane::PointObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(value, env);
    // Unlike set_topLeft this leaves the position alone and writes the size only. With the corner
    // at (5, 5), a value of (8, 4) gives width 3 and height -1.
    self->slots.width = value->slots.x - self->slots.x;
    self->slots.height = value->slots.y - self->slots.y;
}

::tolvane::PointObject* Rectangle::get_size(::tolvane::RectangleObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    // The point carries the width in x and the height in y, the layout that set_size reads back.
    return geom::newByName<::tolvane::PointObject>(env, lazy::get_size_0, multiname::get_size_0, self->slots.width,
                                                   self->slots.height);
}

void Rectangle::set_size(::tolvane::RectangleObject* self, ::tolvane::PointObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(value, env);
    // The numbers are stored unchecked: negative and NaN sizes are kept, and the position is
    // unaffected.
    self->slots.width = value->slots.x;
    self->slots.height = value->slots.y;
}

::tolvane::RectangleObject* Rectangle::clone(::tolvane::RectangleObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    const auto& r = self->slots;
    // All four numbers are passed on as they are, so an empty rectangle keeps its position and any
    // negative size. The class to build is found by name and does not depend on the class of self.
    return newRectangle(env, lazy::clone_0, multiname::clone_0, r.x, r.y, r.width, r.height);
}

bool Rectangle::isEmpty(::tolvane::RectangleObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    return isEmptyRect(self->slots);
}

void Rectangle::setEmpty(::tolvane::RectangleObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    setEmptyRect(self->slots);
}

void Rectangle::inflate(::tolvane::RectangleObject* self, double dx, double dy, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    inflateBy(self->slots, dx, dy);
}

void Rectangle::inflatePoint(::tolvane::RectangleObject* self, ::tolvane::PointObject* point, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(point, env);
    // The point serves as a pair of amounts and not as a position: (1, 2) widens the rectangle by
    // 2 and heightens it by 4.
    inflateBy(self->slots, point->slots.x, point->slots.y);
}

void Rectangle::offset_(::tolvane::RectangleObject* self, double dx, double dy, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    // The size is untouched, so the derived right and bottom edges move by the same amounts.
    self->slots.x = self->slots.x + dx;
    self->slots.y = self->slots.y + dy;
}

void Rectangle::offsetPoint(::tolvane::RectangleObject* self, ::tolvane::PointObject* point, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(point, env);
    self->slots.x = self->slots.x + point->slots.x;
    self->slots.y = self->slots.y + point->slots.y;
}

namespace {

// The left and top edges are inside, the right and bottom ones outside; any
// NaN makes it false.
bool containsXY(const RectangleObjectSlots& r, double px, double py)
{
    // Of two rectangles spanning 0 to 10 and 10 to 20, x = 10 belongs to the second only. A zero
    // or negative size needs no test of its own: no px can be at least r.x and also below r.x +
    // r.width.
    return r.x <= px && r.x + r.width > px && r.y <= py && r.y + r.height > py;
}

}  // namespace

bool Rectangle::contains(::tolvane::RectangleObject* self, double x, double y, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    return containsXY(self->slots, x, y);
}

bool Rectangle::containsPoint(::tolvane::RectangleObject* self, ::tolvane::PointObject* point, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    // A null point raises here and does not simply count as outside.
    requireObject(point, env);
    return containsXY(self->slots, point->slots.x, point->slots.y);
}

bool Rectangle::containsRect(::tolvane::RectangleObject* self, ::tolvane::RectangleObject* rect, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(rect, env);
    // The far edges may coincide, so a rectangle with a positive, finite size contains itself.
    // Within (0, 0, 10, 10) a zero-size rectangle at (5, 5) is contained, but one at (0, 0) fails
    // because its right edge, 0, is not greater than 0. An empty receiver contains nothing, and
    // any NaN makes the answer false.
    const auto& a = self->slots;
    const auto& r = rect->slots;
    const double right = a.x + a.width;
    const double bottom = a.y + a.height;
    const double rRight = r.x + r.width;
    const double rBottom = r.y + r.height;
    // No emptiness test: a zero-size rectangle on the left or top edge is
    // not contained (its right edge is not beyond x).
    return r.x >= a.x && r.x < right && r.y >= a.y && r.y < bottom && rRight > a.x && rRight <= right &&
           rBottom > a.y && rBottom <= bottom;
}

::tolvane::RectangleObject* Rectangle::intersection(::tolvane::RectangleObject* self,
                                                    ::tolvane::RectangleObject* toIntersect, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    ::tolvane::RectangleObject* result = newRectangle(env, lazy::intersection_0, multiname::intersection_0, 0, 0, 0, 0);
    // An empty receiver does not look at the argument: a null one raises
    // nothing here.
    if (isEmptyRect(self->slots)) {
        setEmptyRect(result->slots);
        return result;
    }
    // The null check has to stay below the test of the receiver, or an empty receiver with a null
    // argument would raise instead of giving an empty result.
    requireObject(toIntersect, env);
    if (isEmptyRect(toIntersect->slots)) {
        setEmptyRect(result->slots);
        return result;
    }
    const auto& a = self->slots;
    const auto& r = toIntersect->slots;
    auto& out = result->slots;
    // The near edges are the larger of the two and the far edges the smaller. (0, 0, 10, 10) and
    // (6, 4, 10, 10) give x = 6, y = 4, width = 10 - 6 = 4 and height = 10 - 4 = 6.
    out.x = mathMax(a.x, r.x);
    out.y = mathMax(a.y, r.y);
    // This subtracts the out.x stored above, so the position must be written first. For spans 0 to
    // 10 and 20 to 30 it gives 10 - 20 = -10, and the test below then clears the position as well.
    out.width = mathMin(a.x + a.width, r.x + r.width) - out.x;
    out.height = mathMin(a.y + a.height, r.y + r.height) - out.y;
    // A NaN size stays as it is.
    if (out.width <= 0 || out.height <= 0)
        setEmptyRect(out);
    return result;
}

bool Rectangle::intersects(::tolvane::RectangleObject* self, ::tolvane::RectangleObject* toIntersect, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    // The order matches intersection: an empty receiver answers false before the argument is
    // checked for null.
    if (isEmptyRect(self->slots))
        return false;
    requireObject(toIntersect, env);
    if (isEmptyRect(toIntersect->slots))
        return false;
    const auto& a = self->slots;
    const auto& r = toIntersect->slots;
    // Rectangles that only touch do not intersect; a NaN overlap does.
    const double w = mathMin(a.x + a.width, r.x + r.width) - mathMax(a.x, r.x);
    // For spans 0 to 10 and 10 to 20 the overlap is 10 - 10 = 0, so the answer is false and the
    // height is not looked at.
    if (w <= 0)
        return false;
    const double h = mathMin(a.y + a.height, r.y + r.height) - mathMax(a.y, r.y);
    // Written as a negation so that a NaN height gives true; h > 0 would give false.
    return !(h <= 0);
}

::tolvane::RectangleObject* Rectangle::union_(::tolvane::RectangleObject* self, ::tolvane::RectangleObject* toUnion,
                                              MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    // The receiver's emptiness is evaluated first, then a null argument
    // always raises.
    const bool selfEmpty = isEmptyRect(self->slots);
    requireObject(toUnion, env);
    const auto& a = self->slots;
    const auto& r = toUnion->slots;
    // The argument is copied without a test of its own, so when both are empty the result has the
    // numbers of toUnion.
    if (selfEmpty)
        return newRectangle(env, lazy::union__0, multiname::union__0, r.x, r.y, r.width, r.height);
    // An empty rectangle is left out so that its position cannot stretch the result. The copy is a
    // new object, and changing it does not touch the receiver.
    if (isEmptyRect(r))
        return newRectangle(env, lazy::union__0, multiname::union__0, a.x, a.y, a.width, a.height);
    // The result is the smallest rectangle around both, including any gap between them: (0, 0, 2,
    // 2) and (5, 5, 1, 1) give (0, 0, 6, 6).
    const double x = mathMin(a.x, r.x);
    const double y = mathMin(a.y, r.y);
    const double width = mathMax(a.x + a.width, r.x + r.width) - x;
    const double height = mathMax(a.y + a.height, r.y + r.height) - y;
    return newRectangle(env, lazy::union__0, multiname::union__0, x, y, width, height);
}

bool Rectangle::equals(::tolvane::RectangleObject* self, ::tolvane::RectangleObject* toCompare, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    requireObject(toCompare, env);
    const auto& a = self->slots;
    const auto& r = toCompare->slots;
    // The stored numbers are compared, not the area covered, so two empty rectangles at different
    // positions differ. A NaN in any field makes the answer false.
    return a.x == r.x && a.y == r.y && a.width == r.width && a.height == r.height;
}

::tolvane::String* Rectangle::toString(::tolvane::RectangleObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireObject(self, env);
    const auto& r = self->slots;
    // The size is printed and not the far edges: (1, 2, 3, 4) reads (x=1, y=2, w=3, h=4).
    return geom::labelledNumbers(env, {{"(x=", r.x}, {", y=", r.y}, {", w=", r.width}, {", h=", r.height}}, ")");
}

}  // namespace tolvane::aot::api
