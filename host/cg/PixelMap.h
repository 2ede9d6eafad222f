// A plane map in double precision, x' = a·x + c·y + e and y' = b·x + d·y + f,
// for code that maps pixel centres: the 32-bit geometry is turned into one
// of these once, so that a long row of pixels adds no float rounding.
#pragma once

#include "host/cg/Geometry.h"

#include <algorithm>
#include <cmath>

namespace host {

struct PixelMap {
    double a, b, c, d, e, f;
};

inline PixelMap pixelMapOf(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }

// `first`, then `second`.
inline PixelMap pixelMapThen(const PixelMap& first, const PixelMap& second) {
    return {first.a * second.a + first.b * second.c, first.a * second.b + first.b * second.d,
            first.c * second.a + first.d * second.c, first.c * second.b + first.d * second.d,
            first.e * second.a + first.f * second.c + second.e, first.e * second.b + first.f * second.d + second.f};
}

// False, with *out untouched, for a map that flattens the plane.
inline bool pixelMapInvert(const PixelMap& m, PixelMap* out) {
    const double determinant = m.a * m.d - m.b * m.c;
    if (determinant == 0 || !std::isfinite(determinant)) {
        return false;
    }
    const double a = m.d / determinant, b = -m.b / determinant, c = -m.c / determinant, d = m.a / determinant;
    *out = {a, b, c, d, -(m.e * a + m.f * c), -(m.e * b + m.f * d)};
    return true;
}

// The bounding box of the rectangle [left, right] × [top, bottom] under the
// map; false when a corner lands outside the finite numbers.
struct PixelBounds {
    double minX, minY, maxX, maxY;
};
inline bool pixelMapBounds(const PixelMap& m, double left, double top, double right, double bottom,
                           PixelBounds* out) {
    PixelBounds box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const double x : {left, right}) {
        for (const double y : {top, bottom}) {
            const double mx = m.a * x + m.c * y + m.e;
            const double my = m.b * x + m.d * y + m.f;
            box.minX = std::min(box.minX, mx);
            box.maxX = std::max(box.maxX, mx);
            box.minY = std::min(box.minY, my);
            box.maxY = std::max(box.maxY, my);
        }
    }
    if (!(std::isfinite(box.minX) && std::isfinite(box.maxX) && std::isfinite(box.minY) && std::isfinite(box.maxY))) {
        return false;
    }
    *out = box;
    return true;
}

}  // namespace host
