// Matrix concatenation: out applies m1 first, then m2.
//
// Two fixed matrices concatenate by one of two rules that differ only in
// rounding: the scalar rule rounds each product, the vector-unit rule (used
// once gNeonEnabled is set) rounds each sum of two products once and
// saturates the translation. When either operand is float the product is
// float. Operands are never converted in place; out may be either operand.
#pragma once

#include "player/foundation/geometry/MATRIX.h"

void matrixConcat(const MATRIX* m1, const MATRIX* m2, MATRIX* out);

// The vector-unit rule (and the float product when either operand is float).
void matrixConcatNeon(const MATRIX* m1, const MATRIX* m2, MATRIX* out);

// The product always in float form; the translation rounds halves up when
// roundHalfUp is set, else to nearest even.
void matrixConcatToFloat(const MATRIX* m1, const MATRIX* m2, MATRIX* out, bool roundHalfUp);
