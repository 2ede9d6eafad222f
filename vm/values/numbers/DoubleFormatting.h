// The one formatter behind ToString of a Number and the fixed, precision and
// exponential forms of Number, int and uint.
#pragma once

#include "vm/values/numbers/NumberText.h"

#include <cstdint>

namespace tolvane {

// The modes of formatDouble (Number's DTOSTR_FIXED, DTOSTR_PRECISION and
// DTOSTR_EXPONENTIAL hold 1, 2 and 3).
enum DoubleFormatMode : int32_t {
    // The shortest text that reads back as the same double; the precision is
    // the most significant digits in exponential form (ToString passes 15).
    kFormatShortest = 0,
    // Fixed point with precision digits after the point (0..20).
    kFormatFixed = 1,
    // precision significant digits (1..21).
    kFormatPrecision = 2,
    // Exponential with precision digits after the point (0..20).
    kFormatExponential = 3,
};

inline constexpr int32_t kMaxFixedDigits = 20;
inline constexpr int32_t kMaxPrecisionDigits = 21;
// The smallest subnormal is 0.494...e-323: the leading-zero form writes 323
// zeros after the point before its first digit.
inline constexpr int32_t kMaxLeadingZeros = 323;
// The longest text: a sign, "0.", the leading zeros and 21 digits. (The fixed
// form of the largest double, 309 integer digits with a carry, a point and 20
// digits, is shorter.)
inline constexpr int32_t kFormatDoubleCapacity = 1 + 2 + kMaxLeadingZeros + kMaxPrecisionDigits;
static_assert(kFormatDoubleCapacity >= 1 + 1 + 309 + 1 + kMaxFixedDigits);

using DoubleText = NumberText<kFormatDoubleCapacity>;

// The precision ranges are checked by the callers (see above).
DoubleText formatDouble(double value, int32_t mode, int32_t precision);

}  // namespace tolvane
