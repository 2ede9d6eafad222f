// 16.16 fixed-point arithmetic of the distance-field core. Every glyph renders
// to the same pixels on every machine because all geometry runs through these
// integer routines; records keep 32-bit floats and convert at the edges.
#pragma once

#include <cstdint>

namespace pellior {

using Fixed = int32_t;

inline constexpr Fixed kFixedOne = 0x10000;

// Truncates toward zero; a zero exponent field (zero and denormals) gives 0.
// Values beyond the 16.16 range saturate and NaN gives 0, so outside floats
// never reach undefined conversions.
Fixed fxFromFloat(float value);
// Keeps the 24 most significant bits of the magnitude (truncation).
float fxToFloat(Fixed value);

// The product of two 16.16 values rounded toward minus infinity: the
// magnitudes are multiplied, shifted right by 16 and truncated, and a negative
// result that lost bits becomes one unit smaller. An operand of exactly 1.0
// returns the other unchanged. Results beyond 32 bits wrap.
inline Fixed fxMul(Fixed a, Fixed b)
{
    // Flooring the exact 64-bit product is the same as truncating the
    // magnitudes and stepping a lossy negative result down by one unit, and
    // multiplying by exactly 1.0 returns the other operand either way; the
    // arithmetic shift keeps the inner loops free of branches.
    return Fixed(uint32_t(uint64_t((int64_t(a) * int64_t(b)) >> 16)));
}

// Status values of fxDiv.
enum : int32_t {
    kFxDivOk = 0,
    kFxDivTooLarge = 1,
    kFxDivTooSmall = 2,
    kFxDivByZero = 3,
};

// a / b in 16.16, truncated toward zero. On status 1, 2 or 3 the result is 0.
Fixed fxDiv(Fixed a, Fixed b, int32_t* status);

// The unit vector of (u, v); 0 (outputs untouched) for the zero vector.
int32_t fxNormalize(Fixed u, Fixed v, Fixed* nu, Fixed* nv);

// For X with one of its top two bits set: about 2^46 / sqrt(X).
uint32_t fxRecipSqrt(uint32_t x);

// Square roots by input format; every result is 16.16 and rounded down.
// Negative and zero inputs give 0.
Fixed fxSqrt(Fixed value);          // 16.16 input
Fixed fxSqrt8(int32_t value);       // 8 fraction bits of input
// Input with 2 x (k - 30) fraction bits (k = 38: 16.16, k = 34: 8 bits), k in 30..46.
Fixed fxSqrtK(int64_t value, int32_t k);
Fixed fxRecipSqrt16(Fixed value);   // 1 / sqrt of a 16.16 value
Fixed fxRecipSqrt8(int32_t value);  // 1 / sqrt of a value with 8 fraction bits

Fixed fxSin(Fixed angle);
Fixed fxCos(Fixed angle);

// x^g for 16.16 x in [0, 1] and g >= 0.
Fixed fxPow(Fixed x, Fixed g);

// The tables behind the routines (read-only; exposed for their tests).
extern const int32_t kDfLeadingZeros[256];
extern const uint8_t kDfRecipSqrtSeeds[128];
extern const uint8_t kDfRecipSeeds[256];
extern const int32_t kDfSineTable[257];

} // namespace pellior
