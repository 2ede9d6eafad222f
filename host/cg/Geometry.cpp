/*
 * Implements the rectangle, affine and 3D transform arithmetic used for layout and drawing.
 * Rectangles may carry negative sizes, so the functions read edges through minX to maxY or
 * standardise first. An infinite origin marks the null rectangle, which is tested for before any
 * arithmetic and serves as the "no result" answer. Transforms treat points as row vectors: in a
 * concatenation the first argument acts first, and the translate, scale and rotate helpers put
 * their step in front of the given transform.
 */
#include "host/cg/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>

namespace host {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

}  // namespace

// A negative width means the rectangle extends left of its origin: x 10 with width -4 spans 6 to
// 10.
float Rect::minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
float Rect::maxX() const { return size.width < 0 ? origin.x : origin.x + size.width; }
// Needs no sign test: x 10 with width -4 gives 8, the middle of 6 to 10.
float Rect::midX() const { return origin.x + size.width * 0.5f; }
float Rect::minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
float Rect::maxY() const { return size.height < 0 ? origin.y : origin.y + size.height; }
float Rect::midY() const { return origin.y + size.height * 0.5f; }
float Rect::width() const { return std::fabs(size.width); }
float Rect::height() const { return std::fabs(size.height); }

Rect rectNull() { return Rect(kInfinity, kInfinity, 0, 0); }

// One infinite coordinate of either sign is enough to count as null.
bool rectIsNull(const Rect& rect) { return std::isinf(rect.origin.x) || std::isinf(rect.origin.y); }

// A negative size is not empty, as it still covers an area.
bool rectIsEmpty(const Rect& rect) {
    return rectIsNull(rect) || rect.size.width == 0 || rect.size.height == 0 || std::isnan(rect.size.width) ||
           std::isnan(rect.size.height);
}

Rect rectStandardize(const Rect& rect) {
    if (rectIsNull(rect)) {
        return rectNull();
    }
    return Rect(rect.minX(), rect.minY(), rect.width(), rect.height());
}

// The minimum edges belong to the rectangle and the maximum edges do not, so a point on the border
// of two adjoining rectangles is in one of them.
bool rectContainsPoint(const Rect& rect, Point point) {
    if (rectIsNull(rect)) {
        return false;
    }
    return point.x >= rect.minX() && point.x < rect.maxX() && point.y >= rect.minY() && point.y < rect.maxY();
}

// Unlike the point test, shared maximum edges count, so a rectangle contains itself.
bool rectContainsRect(const Rect& outer, const Rect& inner) {
    if (rectIsNull(outer) || rectIsNull(inner)) {
        return false;
    }
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}

Rect rectIntersection(const Rect& a, const Rect& b) {
    if (rectIsNull(a) || rectIsNull(b)) {
        return rectNull();
    }
    const float x1 = std::max(a.minX(), b.minX());
    const float x2 = std::min(a.maxX(), b.maxX());
    const float y1 = std::max(a.minY(), b.minY());
    const float y2 = std::min(a.maxY(), b.maxY());
    // Touching is not overlapping: spans 0 to 10 and 10 to 20 give x1 = x2 = 10 and a null result.
    // rectIntersectsRect inherits this.
    if (!(x1 < x2) || !(y1 < y2)) {
        return rectNull();
    }
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

bool rectIntersectsRect(const Rect& a, const Rect& b) { return !rectIsNull(rectIntersection(a, b)); }

// Null is the neutral element, so a running union can start from rectNull(). A zero-size rectangle
// that is not null still stretches the result to its position.
Rect rectUnion(const Rect& a, const Rect& b) {
    if (rectIsNull(a)) {
        return rectStandardize(b);
    }
    if (rectIsNull(b)) {
        return rectStandardize(a);
    }
    const float x1 = std::min(a.minX(), b.minX());
    const float x2 = std::max(a.maxX(), b.maxX());
    const float y1 = std::min(a.minY(), b.minY());
    const float y2 = std::max(a.maxY(), b.maxY());
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

// The result is standardised even for a zero offset: x 10 with width -4 moved by 1 becomes x 7
// with width 4.
Rect rectOffset(const Rect& rect, float dx, float dy) {
    if (rectIsNull(rect)) {
        return rect;
    }
    const Rect r = rectStandardize(rect);
    return Rect(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
}

Rect rectInset(const Rect& rect, float dx, float dy) {
    if (rectIsNull(rect)) {
        return rect;
    }
    const Rect r = rectStandardize(rect);
    const float width = r.size.width - 2 * dx;
    const float height = r.size.height - 2 * dy;
    // Insetting a width of 10 by 5 leaves a zero-width rectangle, by 6 gives -2 and so null.
    // Negative insets grow the rectangle.
    if (width < 0 || height < 0) {
        return rectNull();
    }
    return Rect(r.origin.x + dx, r.origin.y + dy, width, height);
}

AffineTransform affineTransformMakeTranslation(float tx, float ty) { return {1, 0, 0, 1, tx, ty}; }

AffineTransform affineTransformMakeScale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }

AffineTransform affineTransformMakeRotation(float angle) {
    // A quarter turn (what the interface's orientations use) is exact: the
    // float nearest pi/2 has a cosine of about -4e-8, which would move a
    // whole-pixel point turned and turned back to just below its pixel.
    const double quarters = static_cast<double>(angle) / (std::numbers::pi / 2);
    const double nearest = std::round(quarters);
    // The tolerance takes in the float rounding of multiples of pi/2, and the second bound keeps
    // the integer cast below in range. NaN and infinity fail the test and go on to sin and cos.
    if (std::fabs(quarters - nearest) < 1e-6 && std::fabs(nearest) < 1e6) {
        static constexpr float kSin[4] = {0, 1, 0, -1};
        static constexpr float kCos[4] = {1, 0, -1, 0};
        // The remainder of a negative number is negative in C++, so 4 is added before the second
        // modulo: a turn of -1 quarter gives -1, then 3, which selects sine -1 and cosine 0.
        const auto k = static_cast<size_t>(((static_cast<int64_t>(nearest) % 4) + 4) % 4);
        return {kCos[k], kSin[k], -kSin[k], kCos[k], 0, 0};
    }
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    return {c, s, -s, c, 0, 0};
}

// The order changes the result: moving by 10 and then scaling by 2 gives tx 20, while scaling
// first gives tx 10.
AffineTransform affineTransformConcat(const AffineTransform& t1, const AffineTransform& t2) {
    return {
        t1.a * t2.a + t1.b * t2.c,
        t1.a * t2.b + t1.b * t2.d,
        t1.c * t2.a + t1.d * t2.c,
        t1.c * t2.b + t1.d * t2.d,
        t1.tx * t2.a + t1.ty * t2.c + t2.tx,
        t1.tx * t2.b + t1.ty * t2.d + t2.ty,
    };
}

AffineTransform affineTransformTranslate(const AffineTransform& t, float tx, float ty) {
    return affineTransformConcat(affineTransformMakeTranslation(tx, ty), t);
}

AffineTransform affineTransformScale(const AffineTransform& t, float sx, float sy) {
    return affineTransformConcat(affineTransformMakeScale(sx, sy), t);
}

AffineTransform affineTransformRotate(const AffineTransform& t, float angle) {
    return affineTransformConcat(affineTransformMakeRotation(angle), t);
}

// A transform that cannot be inverted comes back unchanged, with no other sign of failure, so a
// caller that cares must test the determinant itself.
AffineTransform affineTransformInvert(const AffineTransform& t) {
    const float determinant = t.a * t.d - t.b * t.c;
    if (determinant == 0 || !std::isfinite(determinant)) {
        return t;
    }
    const float a = t.d / determinant;
    const float b = -t.b / determinant;
    const float c = -t.c / determinant;
    const float d = t.a / determinant;
    // The offset is undone after the linear part, so it passes through the inverse too: scale 2
    // with tx 10 inverts to scale 0.5 with tx -5, taking 30 back to 10.
    return {a, b, c, d, -(t.tx * a + t.ty * c), -(t.tx * b + t.ty * d)};
}

// Compares exactly; a product that is off by float rounding is not the identity.
bool affineTransformIsIdentity(const AffineTransform& t) { return t == kAffineTransformIdentity; }

bool affineTransformEqualToTransform(const AffineTransform& t1, const AffineTransform& t2) { return t1 == t2; }

Point pointApplyAffineTransform(Point point, const AffineTransform& t) {
    return {t.a * point.x + t.c * point.y + t.tx, t.b * point.x + t.d * point.y + t.ty};
}

// Translation does not apply to a size, and the result can be negative: a quarter turn takes 320
// by 480 to -480 by 320.
Size sizeApplyAffineTransform(Size size, const AffineTransform& t) {
    return {t.a * size.width + t.c * size.height, t.b * size.width + t.d * size.height};
}

// Returns the upright box around the four moved corners. For rotations other than quarter turns it
// is larger than the shape, so applying the inverse does not restore the original rectangle.
Rect rectApplyAffineTransform(const Rect& rect, const AffineTransform& t) {
    if (rectIsNull(rect)) {
        return rect;
    }
    const Rect r = rectStandardize(rect);
    const Point corners[4] = {
        pointApplyAffineTransform({r.minX(), r.minY()}, t),
        pointApplyAffineTransform({r.maxX(), r.minY()}, t),
        pointApplyAffineTransform({r.minX(), r.maxY()}, t),
        pointApplyAffineTransform({r.maxX(), r.maxY()}, t),
    };
    float x1 = corners[0].x, x2 = corners[0].x, y1 = corners[0].y, y2 = corners[0].y;
    for (const Point& p : corners) {
        x1 = std::min(x1, p.x);
        x2 = std::max(x2, p.x);
        y1 = std::min(y1, p.y);
        y2 = std::max(y2, p.y);
    }
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

// Sets only the scale terms; the other elements, m44 included, keep the defaults of Transform3D.
Transform3D transform3DMakeScale(float sx, float sy, float sz) {
    Transform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

Transform3D transform3DMakeTranslation(float tx, float ty, float tz) {
    Transform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

// The axis may have any length, since it is normalised first; a zero or non-finite length yields
// the identity. About z alone the upper-left terms match the affine rotation's, but quarter turns
// are not snapped to exact values here.
Transform3D transform3DMakeRotation(float angle, float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0 || !std::isfinite(length)) {
        return kTransform3DIdentity;
    }
    x /= length;
    y /= length;
    z /= length;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float k = 1 - c;
    Transform3D t;
    t.m11 = x * x * k + c;
    t.m12 = x * y * k + z * s;
    t.m13 = x * z * k - y * s;
    t.m21 = y * x * k - z * s;
    t.m22 = y * y * k + c;
    t.m23 = y * z * k + x * s;
    t.m31 = z * x * k + y * s;
    t.m32 = z * y * k - x * s;
    t.m33 = z * z * k + c;
    return t;
}

Transform3D transform3DConcat(const Transform3D& a, const Transform3D& b) {
    // Walks each matrix as 16 consecutive floats, so Transform3D must declare its members row by
    // row from m11 with nothing in between.
    const float* p = &a.m11;
    const float* q = &b.m11;
    // The product is built in its own matrix, so passing the same transform for both arguments
    // works.
    Transform3D r;
    float* out = &r.m11;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += p[row * 4 + k] * q[k * 4 + column];
            }
            out[row * 4 + column] = sum;
        }
    }
    return r;
}

Transform3D transform3DScale(const Transform3D& t, float sx, float sy, float sz) {
    return transform3DConcat(transform3DMakeScale(sx, sy, sz), t);
}

Transform3D transform3DTranslate(const Transform3D& t, float tx, float ty, float tz) {
    return transform3DConcat(transform3DMakeTranslation(tx, ty, tz), t);
}

Transform3D transform3DRotate(const Transform3D& t, float angle, float x, float y, float z) {
    return transform3DConcat(transform3DMakeRotation(angle, x, y, z), t);
}

bool transform3DIsIdentity(const Transform3D& t) { return t == kTransform3DIdentity; }

// Call this before transform3DGetAffineTransform, which drops depth and perspective terms without
// notice. Any z scale or z offset also makes the answer false.
bool transform3DIsAffine(const Transform3D& t) {
    return t.m13 == 0 && t.m14 == 0 && t.m23 == 0 && t.m24 == 0 && t.m31 == 0 && t.m32 == 0 && t.m33 == 1 &&
           t.m34 == 0 && t.m43 == 0 && t.m44 == 1;
}

AffineTransform transform3DGetAffineTransform(const Transform3D& t) {
    return {t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
}

// Puts the six values back where transform3DGetAffineTransform reads them, so an affine transform
// survives the round trip exactly.
Transform3D transform3DMakeAffineTransform(const AffineTransform& t) {
    Transform3D r;
    r.m11 = t.a;
    r.m12 = t.b;
    r.m21 = t.c;
    r.m22 = t.d;
    r.m41 = t.tx;
    r.m42 = t.ty;
    return r;
}

// 90 degrees gives about 1.5708, which affineTransformMakeRotation recognises as an exact quarter
// turn even after narrowing to float.
double radiansForDegrees(double degrees) { return degrees * 3.141592653589793 / 180; }

}  // namespace host
