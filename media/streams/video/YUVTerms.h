// The integer terms of the vector conversions: each is (value * multiplier +
// rounding) >> shift, equal to the table's trunc(value * factor * 256 + 128)
// >> 8 of colour type 0 in video range for every value it takes: luma
// (value = Y clamped to 16..235, less 16), red and green from Cr, green and
// blue from Cb (value = chroma - 128 clamped to -112..112).
#pragma once

#include <cstdint>

namespace yuvterms {

struct Term {
    int16_t multiplier;
    int16_t rounding;
    int32_t shift;
};
inline constexpr Term kLuma {9539, 4096, 13};
inline constexpr Term kRedFromCr {6537, 2048, 12};
inline constexpr Term kGreenFromCr {-1665, 1032, 11};
inline constexpr Term kGreenFromCb {-1605, 2048, 12};
inline constexpr Term kBlueFromCb {4131, 1024, 11};

// The 32-bit word of (multiplier, rounding) pairs a multiply-add takes.
constexpr int32_t pairWord(const Term& term)
{
    return static_cast<int32_t>(static_cast<uint16_t>(term.multiplier) |
                                static_cast<uint32_t>(static_cast<uint16_t>(term.rounding)) << 16);
}

}  // namespace yuvterms
