#include "render/software/ProcessorEstimates.h"

#include <bit>
#include <cmath>

namespace {

constexpr uint32_t kDefaultNaN = 0x7FC00000u;
constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint32_t kInfinity = 0x7F800000u;
constexpr uint32_t kFractionMask = 0x007FFFFFu;

uint32_t exponentOf(uint32_t bits) {
    return (bits >> 23) & 0xFF;
}

// The architecture's estimate of 1 / a for 0.5 <= a < 1, in 1/256 steps
// (256..511).
uint32_t reciprocalStep(double a) {
    const int q = static_cast<int>(a * 512.0);
    const double r = 1.0 / ((static_cast<double>(q) + 0.5) / 512.0);
    return static_cast<uint32_t>(static_cast<int>(256.0 * r + 0.5));
}

// The estimate of 1 / sqrt(a) for 0.25 <= a < 1, in 1/256 steps: a in 1/512
// steps below 0.5 and in 1/256 steps above.
uint32_t reciprocalSqrtStep(double a) {
    double r;
    if (a < 0.5) {
        const int q0 = static_cast<int>(a * 512.0);
        r = 1.0 / std::sqrt((static_cast<double>(q0) + 0.5) / 512.0);
    } else {
        const int q1 = static_cast<int>(a * 256.0);
        r = 1.0 / std::sqrt((static_cast<double>(q1) + 0.5) / 256.0);
    }
    return static_cast<uint32_t>(static_cast<int>(256.0 * r + 0.5));
}

// The operand's fraction under a double exponent field (0x3FE: [0.5, 1),
// 0x3FD: [0.25, 0.5)).
double scaledFraction(uint32_t bits, uint64_t exponentField) {
    return std::bit_cast<double>(exponentField << 52 | static_cast<uint64_t>(bits & kFractionMask) << 29);
}

// sign, an 8-bit exponent and the step as a fraction of 1.
uint32_t assemble(uint32_t sign, uint32_t exponent, uint32_t step) {
    return sign | exponent << 23 | (step - 256) << 15;
}

}  // namespace

uint32_t estimateReciprocalBits(uint32_t operand)
{
    const uint32_t sign = operand & kSignBit;
    const uint32_t exponent = exponentOf(operand);
    if (exponent == 0xFF)
        return (operand & kFractionMask) ? kDefaultNaN : sign;  // NaN; infinity gives zero
    if (exponent == 0)
        return sign | kInfinity;  // zero, and denormals flushed to zero
    if (exponent >= 253)
        return sign;  // |x| >= 2^126: the result underflows to zero
    const uint32_t step = reciprocalStep(scaledFraction(operand, 0x3FE));
    return assemble(sign, 253 - exponent, step);
}

uint32_t estimateReciprocalSqrtBits(uint32_t operand)
{
    const uint32_t sign = operand & kSignBit;
    const uint32_t exponent = exponentOf(operand);
    if (exponent == 0xFF && (operand & kFractionMask))
        return kDefaultNaN;
    if (exponent == 0)
        return sign | kInfinity;  // zero, and denormals flushed to zero
    if (sign)
        return kDefaultNaN;
    if (exponent == 0xFF)
        return 0;
    // An odd exponent scales the operand into [0.25, 0.5), an even one into
    // [0.5, 1), so that the result's exponent halves exactly.
    const uint64_t field = (exponent & 1) ? 0x3FD : 0x3FE;
    const uint32_t step = reciprocalSqrtStep(scaledFraction(operand, field));
    return assemble(0, (380 - exponent) / 2, step);
}

float estimateReciprocal(float x)
{
    return std::bit_cast<float>(estimateReciprocalBits(std::bit_cast<uint32_t>(x)));
}

float estimateReciprocalSqrt(float x)
{
    return std::bit_cast<float>(estimateReciprocalSqrtBits(std::bit_cast<uint32_t>(x)));
}
