// Powers of ten for the number conversions: the doubles that hold 10^0 to
// 10^22 exactly, and 128-bit approximations of 10^q over the whole range that
// decimal texts of doubles need.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

namespace tolvane {

// 10^22 is the largest power of ten that a double holds exactly.
inline constexpr int32_t kMaxExactPowerOfTen = 22;

inline constexpr double kExactPowersOfTen[kMaxExactPowerOfTen + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

// 10^q = (hi * 2^64 + lo + epsilon) * 2^binaryExponent with the top bit of hi
// set and 0 <= epsilon < 1: the 128 bits are 10^q truncated, and exact
// (epsilon = 0) for 0 <= q <= kMaxExactPower128.
struct PowerOfTen128 {
    uint64_t hi;
    uint64_t lo;
    int32_t binaryExponent;
};

// The range covers parsing (a 19-digit significand times 10^q, from below half
// the smallest subnormal to above the largest double) and printing (a double
// scaled to 17 or 18 integer digits).
inline constexpr int32_t kMinPower128 = -342;
inline constexpr int32_t kMaxPower128 = 340;
// 5^55 < 2^128 < 5^56.
inline constexpr int32_t kMaxExactPower128 = 55;

inline constexpr int32_t kPowerCount128 = kMaxPower128 - kMinPower128 + 1;

extern const std::array<PowerOfTen128, kPowerCount128> kPowersOfTen128;

inline const PowerOfTen128& powerOfTen128(int32_t q)
{
    assert(q >= kMinPower128 && q <= kMaxPower128);
    return kPowersOfTen128[q - kMinPower128];
}

}  // namespace tolvane
