// NaN and infinity tests on doubles, and the player's rounding helpers.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

constexpr uint64_t kDoubleExponentMask = 0x7FF0000000000000ull;
constexpr uint64_t kDoubleMantissaMask = 0x000FFFFFFFFFFFFFull;

// The double whose bits are 0x7FFFFFFFFFFFFFFF (a quiet NaN).
constexpr double quietNaN() {
    return std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFFull});
}

// The double whose bits are 0x7FF0000000000000.
constexpr double positiveInfinity() {
    return std::bit_cast<double>(kDoubleExponentMask);
}

// True when the exponent bits are all set and the mantissa is not zero.
constexpr bool isNaNDouble(double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    return (bits & kDoubleExponentMask) == kDoubleExponentMask && (bits & kDoubleMantissaMask) != 0;
}

// 1 for +Infinity, -1 for -Infinity, 0 for every other value (NaN included).
constexpr int infinitySign(double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    if ((bits & ~(uint64_t{1} << 63)) != kDoubleExponentMask) {
        return 0;
    }
    return (bits >> 63) ? -1 : 1;
}

// NaN when y is 0, else the floating-point remainder fmod(x, y).
inline double safeFmod(double x, double y) {
    return y == 0.0 ? quietNaN() : std::fmod(x, y);
}

// floor(x + 0.5): halves round toward +infinity.
inline double roundHalfUp(double x) {
    return std::floor(x + 0.5);
}

// Rounds toward zero; -0.5 gives -0.
inline double truncateDouble(double x) {
    return x < 0.0 ? -std::floor(-x) : std::floor(x);
}
