// 16.16 fixed-point arithmetic: the product and quotient that all
// fixed-point geometry is built on.
#pragma once

#include <cstdint>

#include "player/foundation/numeric/FixedRatio.h"
#include "player/foundation/numeric/WrappingArithmetic.h"

constexpr int kFixedFracBits = 16;
constexpr int32_t kFixedOne = int32_t{1} << kFixedFracBits;

// p x q where one operand is 16.16: the 64-bit product rounded to nearest
// (halves toward +infinity) and truncated to 32 bits. The result has the
// units of the other operand.
constexpr int32_t fixedMul(int32_t p, int32_t q) {
    return truncateToInt32((static_cast<int64_t>(p) * q + 0x8000) >> kFixedFracBits);
}

// n / d in 16.16, rounded to nearest (halves away from zero) and saturated
// to the 32-bit range; d = 0 gives 0.
constexpr int32_t fixedDiv(int32_t n, int32_t d) {
    return fixedRatio(n, d, kFixedFracBits);
}
