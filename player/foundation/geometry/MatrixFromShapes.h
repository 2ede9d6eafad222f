// Matrices that map one rectangle or triangle onto another.
#pragma once

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"

// The scale-and-translate matrix mapping src onto dst, in the player's form.
// The horizontal translation anchors the xmin edges, the vertical one the
// ymax edges. A source of zero width or height counts as 1.
void matrixFromRectToRect(const SRECT* src, const SRECT* dst, MATRIX* out, const IContentVersion* player);

// The float-form matrix mapping the triangle src onto dst (three points
// each). A degenerate source maps by the destination alone.
void matrixFromTriangles(const SPOINT src[3], const SPOINT dst[3], MATRIX* out);
