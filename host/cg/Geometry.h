// Points, sizes, rectangles and affine transforms as the shell's view and
// image code uses them, with the platform's rules.
//
// Coordinates are 32-bit floats: the platform's geometry type on the 32-bit
// processors the shell was written for, and the shell's rounding (rintf of a
// scaled size, truncation of bounds to whole pixels) follows from that width.
// A rectangle may have a negative size; the functions below work on its
// standardized form (origin at the minimum corner) as the platform's do. The
// null rectangle (rectNull) is the "no rectangle" answer of an empty
// intersection: its origin is at infinity.
//
// Transforms map a point (x, y) to (a·x + c·y + tx, b·x + d·y + ty). The
// building operations follow the platform's order: translate(t, ...),
// scale(t, ...) and rotate(t, ...) apply the new step first and then t, and
// concat(t1, t2) applies t1 and then t2.
#pragma once

namespace host {

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    float width = 0;
    float height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    bool operator==(const Rect&) const = default;

    Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : origin{x, y}, size{width, height} {}
    constexpr Rect(Point at, Size extent) : origin(at), size(extent) {}

    float minX() const;
    float maxX() const;
    float midX() const;
    float minY() const;
    float maxY() const;
    float midY() const;
    // The absolute width and height.
    float width() const;
    float height() const;
};

Rect rectNull();
bool rectIsNull(const Rect& rect);
// True for the null rectangle and for a rectangle without area.
bool rectIsEmpty(const Rect& rect);
Rect rectStandardize(const Rect& rect);
// Inside means min <= p < max on both axes.
bool rectContainsPoint(const Rect& rect, Point point);
bool rectContainsRect(const Rect& outer, const Rect& inner);
// The common area; the null rectangle when the two do not overlap (touching
// edges do not overlap).
Rect rectIntersection(const Rect& a, const Rect& b);
bool rectIntersectsRect(const Rect& a, const Rect& b);
// The smallest rectangle holding both; a null rectangle adds nothing.
Rect rectUnion(const Rect& a, const Rect& b);
Rect rectOffset(const Rect& rect, float dx, float dy);
Rect rectInset(const Rect& rect, float dx, float dy);

struct AffineTransform {
    float a = 1;
    float b = 0;
    float c = 0;
    float d = 1;
    float tx = 0;
    float ty = 0;
    bool operator==(const AffineTransform&) const = default;
};

inline constexpr AffineTransform kAffineTransformIdentity{};

AffineTransform affineTransformMakeTranslation(float tx, float ty);
AffineTransform affineTransformMakeScale(float sx, float sy);
// Counter-clockwise in a y-up space (clockwise on a y-down screen), radians.
AffineTransform affineTransformMakeRotation(float angle);
AffineTransform affineTransformTranslate(const AffineTransform& t, float tx, float ty);
AffineTransform affineTransformScale(const AffineTransform& t, float sx, float sy);
AffineTransform affineTransformRotate(const AffineTransform& t, float angle);
// t1 first, then t2.
AffineTransform affineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
// The inverse; a transform that has none (determinant 0) is answered unchanged.
AffineTransform affineTransformInvert(const AffineTransform& t);
bool affineTransformIsIdentity(const AffineTransform& t);
bool affineTransformEqualToTransform(const AffineTransform& t1, const AffineTransform& t2);

Point pointApplyAffineTransform(Point point, const AffineTransform& t);
Size sizeApplyAffineTransform(Size size, const AffineTransform& t);
// The bounding box of the transformed corners; the null rectangle stays null.
Rect rectApplyAffineTransform(const Rect& rect, const AffineTransform& t);

// A 4 × 4 transform of a layer, row vectors: (x, y, z, 1) · m. The affine
// part is m11, m12, m21, m22, m41, m42.
struct Transform3D {
    float m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    float m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    float m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    float m41 = 0, m42 = 0, m43 = 0, m44 = 1;
    bool operator==(const Transform3D&) const = default;
};

inline constexpr Transform3D kTransform3DIdentity{};

Transform3D transform3DMakeScale(float sx, float sy, float sz);
Transform3D transform3DMakeTranslation(float tx, float ty, float tz);
// Rotation by angle (radians) about the axis (x, y, z); the zero axis gives
// the identity.
Transform3D transform3DMakeRotation(float angle, float x, float y, float z);
// The new step first, then t (as for the affine operations).
Transform3D transform3DScale(const Transform3D& t, float sx, float sy, float sz);
Transform3D transform3DTranslate(const Transform3D& t, float tx, float ty, float tz);
Transform3D transform3DRotate(const Transform3D& t, float angle, float x, float y, float z);
// a first, then b.
Transform3D transform3DConcat(const Transform3D& a, const Transform3D& b);
bool transform3DIsIdentity(const Transform3D& t);
// True when the transform only acts in the plane: the z row and column and
// the perspective terms are those of the identity.
bool transform3DIsAffine(const Transform3D& t);
AffineTransform transform3DGetAffineTransform(const Transform3D& t);
Transform3D transform3DMakeAffineTransform(const AffineTransform& t);

// Degrees as radians, as the shell converts them: degrees × π / 180 in double.
double radiansForDegrees(double degrees);

}  // namespace host
