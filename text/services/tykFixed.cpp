/*
 * Multiplies and divides 32-bit fixed-point values through 64-bit intermediates, rounding to
 * nearest with halves toward positive infinity. The products share one add-and-shift routine,
 * while the divisions scale the dividend first and share a quotient worked out on magnitudes. The
 * combined multiply and divide uses that quotient too, except for a divisor of 2^22. No state is
 * kept between calls.
 */
#include "text/services/tykFixed.h"

namespace tyk {

namespace {

constexpr std::int32_t kMax = INT32_MAX;
constexpr std::int32_t kMin = INT32_MIN;

std::int32_t mulShift(std::int32_t a, std::int32_t b, int shift)
{
    std::int64_t product = std::int64_t(a) * b;
    std::int64_t limit = std::int64_t(1) << (31 + shift);
    if (product >= limit)
        return kMax;
    if (product <= -limit)
        return kMin;
    // An arithmetic shift is the floor, also for negative sums.
    return std::int32_t((product + (std::int64_t(1) << (shift - 1))) >> shift);
}

// Rounds dividend / divisor to nearest, halves toward positive infinity, on
// magnitudes; saturates when the result's magnitude reaches 2^31.
std::int32_t roundedQuotient(std::int64_t dividend, std::int64_t divisor)
{
    bool negative = (dividend < 0) != (divisor < 0) && dividend != 0;
    std::uint64_t n = dividend < 0 ? std::uint64_t(-dividend) : std::uint64_t(dividend);
    std::uint64_t d = divisor < 0 ? std::uint64_t(-divisor) : std::uint64_t(divisor);
    // A negative result adds slightly less than half, so that an exact half moves up toward zero:
    // 5 / 2 gives (5 + 1) / 2 = 3, but -5 / 2 gives -((5 + 0) / 2) = -2.
    std::uint64_t q = (n + (negative ? (d - 1) / 2 : d / 2)) / d;
    if (q >= (std::uint64_t(1) << 31))
        return negative ? kMin : kMax;
    return negative ? -std::int32_t(q) : std::int32_t(q);
}

std::int32_t divShift(std::int32_t a, std::int32_t b, int shift)
{
    // A zero divisor yields an end of the range by the sign of a; 0 / 0 gives the maximum.
    if (b == 0)
        return a < 0 ? kMin : kMax;
    return roundedQuotient(std::int64_t(a) * (std::int64_t(1) << shift), b);
}

} // namespace

std::int32_t tykFixedMul16(std::int32_t a, std::int32_t b) { return mulShift(a, b, 16); }
std::int32_t tykFixedMul11(std::int32_t a, std::int32_t b) { return mulShift(a, b, 11); }
std::int32_t tykFixedMul30(std::int32_t fraction, std::int32_t value) { return mulShift(fraction, value, 30); }
std::int32_t tykFixedDiv16(std::int32_t a, std::int32_t b) { return divShift(a, b, 16); }
std::int32_t tykFixedDiv11(std::int32_t a, std::int32_t b) { return divShift(a, b, 11); }

std::int32_t tykFixedMulDiv(std::int32_t a, std::int32_t b, std::int32_t c)
{
    // The full product is kept until the division, so a * b may exceed 32 bits as long as the
    // quotient fits.
    std::int64_t product = std::int64_t(a) * b;
    if (c == 0)
        return product < 0 ? kMin : kMax;
    if (c == 0x400000) {
        // Dividing by 2^22: the same rounding as the general path, by a shift.
        std::int64_t q = (product + (std::int64_t(1) << 21)) >> 22;
        if (q > kMax)
            return kMax;
        if (q <= kMin)
            return kMin;
        return std::int32_t(q);
    }
    return roundedQuotient(product, c);
}

} // namespace tyk
