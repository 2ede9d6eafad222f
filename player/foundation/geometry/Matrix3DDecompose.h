// Splitting 4x4 matrices into translation, rotation, shear and scale, and
// the operations built on it: rotation angles, invertible scaling,
// interpolation and pointing a matrix at a position.
#pragma once

#include "player/foundation/geometry/Matrix3DData.h"

// translation = (m[12], m[13], m[14], 0); rotation the orthonormalised
// columns; scale the column lengths. A mirrored matrix gets a negative
// z scale and a proper rotation. False when the upper 3x3 determinant is 0.
bool matrix3DDecompose(const Matrix3DData* m, Vector4Data* translation, Matrix3DData* rotation, float scale[3]);

// The decomposition with the rotation as Euler angles (x, y, z, 0).
bool matrix3DRotationAngles(const Matrix3DData* m, Vector4Data* translation, float angles[4], float scale[3]);

// The decomposition with the shears that the orthonormalisation removed.
bool matrix3DDecomposeShears(const Matrix3DData* m, Vector4Data* translation, Matrix3DData* shearZ,
                             Matrix3DData* shearXY, Matrix3DData* rotation, float scale[3]);

// Whether scaling the columns of m by (sx, sy, sz) keeps it invertible.
bool matrix3DScaleKeepsInvertible(const Matrix3DData* m, float sx, float sy, float sz);

// Multiplies columns 0, 1 and 2 by sx, sy and sz; with check, refuses (false,
// m unchanged) when that would make m singular.
bool matrix3DScaleColumns(Matrix3DData* m, float sx, float sy, float sz, bool check);

// Replaces m1 by the rotation between those of m1 and m2 at t (spherical
// interpolation) with the translation interpolated linearly; scale and shear
// are not carried.
void matrix3DInterpolate(Matrix3DData* m1, const Matrix3DData* m2, float t);

// Turns m, keeping its translation, scale and shear, so that its z axis
// points from `at` toward its position and its y axis follows `up`. Style 0
// uses that orientation as it is; styles 1 to 6 rebuild it from principal
// rotations (1 y then z, 2 x then z, 3 x then y, 4 z, 5 y, 6 x). False (m
// unchanged) when m does not decompose, `at` is m's position, or `up` is
// parallel to the direction.
bool matrix3DPointAt(Matrix3DData* m, const Vector4Data* at, const Vector4Data* up, int style);
