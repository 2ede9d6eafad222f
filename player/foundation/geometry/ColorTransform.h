// The colour transform record: per-channel multipliers and addends.
//
// Multipliers are 8.8 fixed point (256 is 1.0). Applied to an 8-bit channel
// v: with the multiplier flag, ((v x mul) >> 8) + add; with only the addend
// flag, v + add; the result is clamped to 0..255. A record whose flags are 0
// is the identity and is skipped by its users.
#pragma once

#include <cstdint>

constexpr int32_t kColorTransformHasMultipliers = 1;
constexpr int32_t kColorTransformHasAddends = 2;
constexpr int16_t kColorTransformUnitMultiplier = 256;

struct ColorTransform {
    int32_t flags;
    int16_t aMul;
    int16_t aAdd;
    int16_t rMul;
    int16_t rAdd;
    int16_t gMul;
    int16_t gAdd;
    int16_t bMul;
    int16_t bAdd;

    friend constexpr bool operator==(const ColorTransform&, const ColorTransform&) = default;
};

static_assert(sizeof(ColorTransform) == sizeof(int32_t) + 8 * sizeof(int16_t));
