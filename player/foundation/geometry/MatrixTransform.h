// Mapping points, vectors, rectangles and lengths through a MATRIX.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/FloatPoint.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"

// The integer point mapped by m (the float form rounds to nearest even).
void matrixTransformPoint(const MATRIX* m, const SPOINT* p, SPOINT* out);
// A float point mapped by a float-form m, unrounded.
void matrixTransformPointFloat(const MATRIX* m, const FloatPoint* p, FloatPoint* out);
// As matrixTransformPoint without the translation.
void matrixDeltaTransformPoint(const MATRIX* m, const SPOINT* v, SPOINT* out);

// The corners (xmin, ymin), (xmax, ymin) and (xmin, ymax) mapped by m.
void matrixTransformRectCorners(const MATRIX* m, const SRECT* r, SPOINT* out1, SPOINT* out2, SPOINT* out3);
// The bounding box of the mapped rectangle; empty stays empty.
void matrixTransformRect(const MATRIX* m, const SRECT* r, SRECT* out);

// A length mapped by m: the mapped diagonal (len, len) scaled back to one
// axis; a positive length never maps to less than 1.
int32_t matrixScaleLength(const MATRIX* m, int32_t len);
