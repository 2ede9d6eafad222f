// Matrix inversion.
#pragma once

#include "player/foundation/geometry/MATRIX.h"

// Writes the inverse of m, in m's form, into out (a different record) and
// returns true; for a singular m writes the identity in the player's form
// and returns false.
bool matrixInvert(const MATRIX* m, MATRIX* out, const IContentVersion* player);
