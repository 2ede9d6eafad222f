// Projecting points through a 3D matrix (and an optional view) to integers.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/Matrix3DData.h"

// (x, y, z, 1) through view.m (m first; the identity when there is no view),
// divided by w' when it is not 0, each coordinate rounded to nearest even.
void project3DPoint(const Matrix3DData* m, const float p[3], int32_t out[3], const Matrix3DData* view);

// The same for the point (x, y, 0, 1), writing x' and y'.
void project2DPoint(const Matrix3DData* m, const int32_t p[2], int32_t out[2], const Matrix3DData* view);
