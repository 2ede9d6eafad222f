// Determinant and inversion of 4x4 matrices.
#pragma once

#include "player/foundation/geometry/Matrix3DData.h"

// The determinant by cofactor expansion along the fourth row (zero entries
// skipped), in single precision.
float matrix3DDeterminant(const Matrix3DData* m);

// Inverts m in place by Gauss-Jordan elimination with partial pivoting;
// returns false and leaves m unchanged when a pivot is 0.
bool matrix3DInvert(Matrix3DData* m);
