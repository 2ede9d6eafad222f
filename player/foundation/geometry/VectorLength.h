// Lengths of integer vectors in fixed point, and rescaling to a length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "player/foundation/geometry/SPOINT.h"

// round(2^20 x sqrt(1 + (i/64)^2)) for i = 0..64, and entry 65 repeating
// entry 64 so that interpolation at a ratio of exactly 1.0 has a neighbour.
constexpr size_t kVectorLengthTableSize = 66;
extern const std::array<int32_t, kVectorLengthTableSize> gVectorLengthTable;

// The length of (x, y) in the vector's own units.
int32_t fixedVectorLength(int32_t x, int32_t y);

inline int32_t fixedVectorLength(const SPOINT* v) {
    return fixedVectorLength(v->x, v->y);
}

// Rescales v in place to the length len.
void vectorSetLength(SPOINT* v, int32_t len);
