// Floating-point to 32-bit integer conversions with the ARM semantics.
//
// The player was written for a processor whose conversion instruction
// truncates toward zero, turns NaN into 0 and clamps out-of-range values to
// the nearest 32-bit limit. On x86 the same C++ cast is undefined out of range
// (the hardware gives INT_MIN), so every such conversion goes through here.
#pragma once

#include "vm/values/numbers/SaturatingConversion.h"

#include <cmath>
#include <cstdint>

// Truncates toward zero; NaN gives 0, values beyond the range give the limit
// (the virtual machine's conversion, which has the same rule).
constexpr int32_t saturatingTruncateToInt32(double v) {
    return tolvane::saturatingDoubleToInt32(v);
}

// The unsigned conversion of the same processor: truncates toward zero;
// negative values and NaN give 0, values above 2^32 - 1 give 2^32 - 1.
constexpr uint32_t saturatingTruncateToUint32(double v) {
    return tolvane::saturatingDoubleToUint32(v);
}

// Rounds to the nearest integer, ties to even (the default rounding mode),
// then saturates as above. A float argument converts to double exactly, so
// this serves single-precision values too.
inline int32_t saturatingRoundToInt32(double v) {
    return saturatingTruncateToInt32(std::rint(v));
}
