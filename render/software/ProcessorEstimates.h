// The single-precision estimates of the vector unit's reciprocal and
// reciprocal square root instructions (VRECPE.F32 and VRSQRTE.F32), computed
// bit for bit as the processor architecture defines them.
//
// The focal gradient painter uses the two estimates, unrefined, in place of
// a square root; its pixels depend on their exact bits. Both work under the
// vector unit's standard settings: denormal inputs are flushed to zero and
// every NaN result is the default NaN (0x7FC00000).
//
//   input              reciprocal estimate       reciprocal sqrt estimate
//   NaN                default NaN               default NaN
//   +-0 (or denormal)  +-infinity                +-infinity
//   +-infinity         +-0                       +0 (negative: default NaN)
//   |x| >= 2^126       +-0                       (normal rule)
//   negative           (normal rule, signed)     default NaN
//
// Otherwise the estimate is 256..511 / 256 scaled by a power of two: the
// operand's fraction picks one of 256 steps (512 for the square root, by the
// exponent's parity) and the reciprocal (root) of the step's midpoint is
// rounded to 1/256.
#pragma once

#include <cstdint>

float estimateReciprocal(float x);
float estimateReciprocalSqrt(float x);

// The bit patterns, for tests and for callers that keep raw words.
uint32_t estimateReciprocalBits(uint32_t operand);
uint32_t estimateReciprocalSqrtBits(uint32_t operand);
