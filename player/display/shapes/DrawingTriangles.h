// The triangles of a drawTriangles record, shared by the software walk and
// the GPU conversion: corners from the indices (or consecutive vertices),
// the culling test, and the texture mapping of a bitmap-filled triangle.
#pragma once

#include "player/foundation/geometry/MATRIX.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace drawing {

// Triangles a record yields: a third of its indices, or without indices a
// third of its vertices.
constexpr size_t triangleCount(size_t indexCount, size_t vertexCount)
{
    return indexCount ? indexCount / 3 : vertexCount / 3;
}

// The three vertex numbers of triangle t; false when one lies outside the
// vertices, which ends the walk.
inline bool triangleCorners(const int32_t* indices, size_t indexCount, size_t vertexCount, size_t t,
                            size_t corner[3])
{
    bool inRange = true;
    for (size_t k = 0; k < 3; ++k) {
        const int64_t v = indexCount ? indices[3 * t + k] : static_cast<int64_t>(3 * t + k);
        inRange = inRange && v >= 0 && static_cast<uint64_t>(v) < vertexCount;
        corner[k] = static_cast<size_t>(v);
    }
    return inRange;
}

// Culling k keeps a triangle when k times the cross product
// (x2 - x1)(y3 - y2) - (y2 - y1)(x3 - x2) is negative; 0 keeps all.
inline bool cullingKeeps(int32_t culling, double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (culling == 0)
        return true;
    const double cross = (x2 - x1) * (y3 - y2) - (y2 - y1) * (x3 - x2);
    return culling * cross < 0;
}

// The matrix that takes the pixels of a width x height bitmap onto a
// triangle: the bitmap point (u * width, v * height) of each corner's
// texture coordinates lands on the corner (x, y), in the corners' space.
// corners and uv hold the three corners' pairs in order. False, and out
// untouched, when the texture coordinates span no area or a term is not
// finite.
inline bool triangleTextureMatrix(const float corners[6], const float uv[6], int32_t width, int32_t height,
                                  MATRIX* out)
{
    const double q0x = double{uv[0]} * width, q0y = double{uv[1]} * height;
    const double e1x = double{uv[2]} * width - q0x, e1y = double{uv[3]} * height - q0y;
    const double e2x = double{uv[4]} * width - q0x, e2y = double{uv[5]} * height - q0y;
    const double det = e1x * e2y - e2x * e1y;
    if (det == 0 || !std::isfinite(det))
        return false;
    const double f1x = double{corners[2]} - corners[0], f1y = double{corners[3]} - corners[1];
    const double f2x = double{corners[4]} - corners[0], f2y = double{corners[5]} - corners[1];
    // The linear part takes the texture's sides (e1, e2) onto the
    // triangle's (f1, f2); the translation takes corner 0 onto its place.
    const double a = (f1x * e2y - f2x * e1y) / det;
    const double c = (f2x * e1x - f1x * e2x) / det;
    const double b = (f1y * e2y - f2y * e1y) / det;
    const double d = (f2y * e1x - f1y * e2x) / det;
    const double tx = corners[0] - (a * q0x + c * q0y);
    const double ty = corners[1] - (b * q0x + d * q0y);
    constexpr double kLimit = 2147483647.0;
    for (double term : {a, b, c, d, tx, ty}) {
        if (!std::isfinite(term) || std::fabs(term) > kLimit)
            return false;
    }
    out->_fp.a = static_cast<float>(a);
    out->_fp.b = static_cast<float>(b);
    out->_fp.c = static_cast<float>(c);
    out->_fp.d = static_cast<float>(d);
    out->tx = static_cast<int32_t>(std::lround(tx));
    out->ty = static_cast<int32_t>(std::lround(ty));
    out->form = kMatrixFormFloat;
    return true;
}

}  // namespace drawing
