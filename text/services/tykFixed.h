#pragma once
// Fixed-point arithmetic shared by the whole library: 16.16 for font
// coordinates, 11 fractional bits for composition lengths. Products and
// dividends are 64-bit; rounding adds one half and takes the floor, so halves
// round toward positive infinity; results saturate to the 32-bit range.
// Defined here, inline, because the charstring run, the hinting and the
// rasteriser call them per point: an out-of-line call costs more than the
// arithmetic.

#include <cstdint>

namespace tyk {

namespace fixeddetail {

inline std::int32_t mulShift(std::int32_t a, std::int32_t b, int shift)
{
    // Rounded first, then saturated: a product just below 2^(31 + shift)
    // that rounds up to 2^31 saturates rather than wrapping to the most
    // negative value. An arithmetic shift is the floor, also for negative
    // sums; the product of two 32-bit values leaves room for the half.
    const std::int64_t rounded = (std::int64_t(a) * b + (std::int64_t(1) << (shift - 1))) >> shift;
    const std::int64_t high = rounded > INT32_MAX ? INT32_MAX : rounded;
    return std::int32_t(high < INT32_MIN ? INT32_MIN : high);
}

// Rounds dividend / divisor to nearest, halves toward positive infinity, on
// magnitudes; saturates when the result's magnitude reaches 2^31.
inline std::int32_t roundedQuotient(std::int64_t dividend, std::int64_t divisor)
{
    const bool negative = (dividend < 0) != (divisor < 0) && dividend != 0;
    const std::uint64_t n = dividend < 0 ? std::uint64_t(-dividend) : std::uint64_t(dividend);
    const std::uint64_t d = divisor < 0 ? std::uint64_t(-divisor) : std::uint64_t(divisor);
    const std::uint64_t q = (n + (negative ? (d - 1) / 2 : d / 2)) / d;
    if (q >= (std::uint64_t(1) << 31))
        return negative ? INT32_MIN : INT32_MAX;
    return negative ? -std::int32_t(q) : std::int32_t(q);
}

inline std::int32_t divShift(std::int32_t a, std::int32_t b, int shift)
{
    if (b == 0)
        return a < 0 ? INT32_MIN : INT32_MAX;
    return roundedQuotient(std::int64_t(a) * (std::int64_t(1) << shift), b);
}

} // namespace fixeddetail

inline std::int32_t tykFixedMul16(std::int32_t a, std::int32_t b) { return fixeddetail::mulShift(a, b, 16); }
inline std::int32_t tykFixedDiv16(std::int32_t a, std::int32_t b) { return fixeddetail::divShift(a, b, 16); }
inline std::int32_t tykFixedMul11(std::int32_t a, std::int32_t b) { return fixeddetail::mulShift(a, b, 11); }
inline std::int32_t tykFixedDiv11(std::int32_t a, std::int32_t b) { return fixeddetail::divShift(a, b, 11); }
// A 2.30 fraction times a 16.16 value, as 16.16.
inline std::int32_t tykFixedMul30(std::int32_t fraction, std::int32_t value)
{
    return fixeddetail::mulShift(fraction, value, 30);
}

inline std::int32_t tykFixedMulDiv(std::int32_t a, std::int32_t b, std::int32_t c)
{
    const std::int64_t product = std::int64_t(a) * b;
    if (c == 0)
        return product < 0 ? INT32_MIN : INT32_MAX;
    if (c == 0x400000) {
        // Dividing by 2^22: the same rounding as the general path, by a shift.
        const std::int64_t q = (product + (std::int64_t(1) << 21)) >> 22;
        if (q > INT32_MAX)
            return INT32_MAX;
        if (q <= INT32_MIN)
            return INT32_MIN;
        return std::int32_t(q);
    }
    return fixeddetail::roundedQuotient(product, c);
}

} // namespace tyk
