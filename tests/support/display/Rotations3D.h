// Row-vector 3D transforms of display nodes for the projection tests: a
// rotation about the X or Y axis by degrees, then a translation (pixels),
// as a node's own matrix in twips.
#pragma once

#include "player/foundation/geometry/Matrix3DData.h"

#include <cmath>

namespace rotations3d {

inline Matrix3DData rotated(int axis, double degrees, double x, double y, double z)
{
    const double a = degrees * 3.14159265358979323846 / 180.0;
    const float c = static_cast<float>(std::cos(a));
    const float s = static_cast<float>(std::sin(a));
    Matrix3DData m{};
    matrix3DSetDiagonal(&m, 1.0f);
    if (axis == 0) {
        m.m[matrix3DIndex(1, 1)] = c;
        m.m[matrix3DIndex(2, 1)] = s;
        m.m[matrix3DIndex(1, 2)] = -s;
        m.m[matrix3DIndex(2, 2)] = c;
    } else {
        m.m[matrix3DIndex(0, 0)] = c;
        m.m[matrix3DIndex(2, 0)] = -s;
        m.m[matrix3DIndex(0, 2)] = s;
        m.m[matrix3DIndex(2, 2)] = c;
    }
    m.m[12] = static_cast<float>(x * 20);
    m.m[13] = static_cast<float>(y * 20);
    m.m[14] = static_cast<float>(z * 20);
    return m;
}

inline Matrix3DData rotatedAboutX(double degrees, double x, double y, double z)
{
    return rotated(0, degrees, x, y, z);
}

inline Matrix3DData rotatedAboutY(double degrees, double x, double y, double z)
{
    return rotated(1, degrees, x, y, z);
}

}  // namespace rotations3d
