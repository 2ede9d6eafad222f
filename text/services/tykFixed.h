#pragma once
// Fixed-point arithmetic shared by the whole library: 16.16 for font
// coordinates, 11 fractional bits for composition lengths. Products and
// dividends are 64-bit; rounding adds one half and takes the floor, so halves
// round toward positive infinity; results saturate to the 32-bit range.

#include <cstdint>

namespace tyk {

std::int32_t tykFixedMul16(std::int32_t a, std::int32_t b);
std::int32_t tykFixedDiv16(std::int32_t a, std::int32_t b);
std::int32_t tykFixedMul11(std::int32_t a, std::int32_t b);
std::int32_t tykFixedDiv11(std::int32_t a, std::int32_t b);
// A 2.30 fraction times a 16.16 value, as 16.16.
std::int32_t tykFixedMul30(std::int32_t fraction, std::int32_t value);
std::int32_t tykFixedMulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

} // namespace tyk
