// The scale-9 record a draw may carry: the inner rectangle (in composite
// space), the nine slice matrices, and the matrices to the root and into
// composite space.
#pragma once

#include "player/foundation/geometry/MATRIX.h"

#include <cstdint>

struct GPUScale9Record {
    int32_t xMin = 0;
    int32_t xMax = 0;
    int32_t yMin = 0;
    int32_t yMax = 0;
    MATRIX slices[9] = {};
    MATRIX toRoot{};
    MATRIX composite{};
};
