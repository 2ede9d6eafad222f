/*
 * Folds a parent's colour transform into a child's, channel by channel, and derives the flags anew
 * from the results.
 */
#include "player/display/geometry/ColorTransformCombine.h"

#include <cstdint>

namespace {

// Multiplied in 32 bits, then shifted: 128 with 128 gives 16384 >> 8 = 64.
int16_t combinedMultiplier(int16_t parentMul, int16_t childMul)
{
    return static_cast<int16_t>((int32_t{parentMul} * childMul) >> 8);
}

int16_t combinedAddend(int16_t parentAdd, int16_t parentMul, int16_t childAdd)
{
    return static_cast<int16_t>(parentAdd + ((int32_t{childAdd} * parentMul) >> 8));
}

}  // namespace

ColorTransform colorTransformCombine(const ColorTransform& p, const ColorTransform& c)
{
    if (p.flags == 0)
        return c;
    // The child's flags are not consulted, so even an identity child must hold unit multipliers.
    ColorTransform out{};
    out.aMul = combinedMultiplier(p.aMul, c.aMul);
    out.rMul = combinedMultiplier(p.rMul, c.rMul);
    out.gMul = combinedMultiplier(p.gMul, c.gMul);
    out.bMul = combinedMultiplier(p.bMul, c.bMul);
    out.aAdd = combinedAddend(p.aAdd, p.aMul, c.aAdd);
    out.rAdd = combinedAddend(p.rAdd, p.rMul, c.rAdd);
    out.gAdd = combinedAddend(p.gAdd, p.gMul, c.gAdd);
    out.bAdd = combinedAddend(p.bAdd, p.bMul, c.bAdd);
    const int16_t unit = kColorTransformUnitMultiplier;
    // Tested on the results: 128 with 512 cancels out to 256.
    if (out.aMul != unit || out.rMul != unit || out.gMul != unit || out.bMul != unit)
        out.flags |= kColorTransformHasMultipliers;
    if (out.aAdd || out.rAdd || out.gAdd || out.bAdd)
        out.flags |= kColorTransformHasAddends;
    return out;
}
