// Splitting a matrix into scales, rotation and skew.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/MATRIX.h"

// scales receive the lengths of the two column vectors (a, b) and (c, d) in
// 16.16; rotation the angle of (a, b) in 16.16 degrees; skew (when given) 1
// when m is not, within 1/16, the scale followed by the rotation. The skew
// test of content version 8 or earlier compares in fixed form only.
void matrixDecompose(const MATRIX* m, int32_t scales[2], int32_t* rotation, uint8_t* skew, int version);
