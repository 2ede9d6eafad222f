// The rounded fixed-point quotient shared by the fixed-point helpers.
#pragma once

#include <cstdint>
#include <limits>

// num / den as a fixed-point number with fracBits fraction bits (0 to 30).
// The quotient is formed with one extra bit, truncated toward zero, then
// halved with rounding to nearest, halves away from zero; the result
// saturates to the signed 32-bit range. A zero denominator gives 0, as the
// divide instruction of the player's original processor does.
// |num| x 2^(fracBits + 1) must fit in 63 bits.
constexpr int32_t fixedRatio(int64_t num, int64_t den, int fracBits) {
    if (den == 0) {
        return 0;
    }
    const int64_t q = (num * (int64_t{1} << (fracBits + 1))) / den;
    const int64_t magnitude = q < 0 ? -q : q;
    const int64_t halved = (magnitude >> 1) + (magnitude & 1);
    const int64_t rounded = q < 0 ? -halved : halved;
    if (rounded > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (rounded < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(rounded);
}
