// The shortest decimal digits that read back as a double: the digits that the
// digit generator makes without exactDigits, found with 128-bit arithmetic
// and handed to the generator only when that cannot decide.
#pragma once

#include <cstdint>

namespace tolvane {

// The most digits the shortest form of a double (53-bit mantissa) needs.
inline constexpr int32_t kMaxShortestDigits = 17;

// Writes the digits ('0'-'9', the first non-zero, no trailing zeros) of a
// positive finite value into digits (room for kMaxShortestDigits) and returns
// their count; decimalExponent receives k such that value = 0.d1d2... * 10^k.
int32_t shortestDigits(double value, char* digits, int32_t& decimalExponent);

// floor(e * log10(2)) for |e| <= 1100, in integer arithmetic.
constexpr int32_t floorLog10OfPowerOfTwo(int32_t e)
{
    return (e * 315653) >> 20;
}

}  // namespace tolvane
