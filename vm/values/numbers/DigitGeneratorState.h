// The scaled quantities of shortest-digit generation (the free-format method
// of Burger and Dybvig): the value is r / s in the current digit position, and
// mPlus / s and mMinus / s are the distances to the upper and lower rounding
// boundaries. They are kept as big integers, and also as doubles while every
// one of them fits a double exactly (the fast estimate).
#pragma once

#include "vm/values/numbers/BigInteger.h"

namespace tolvane {

struct DigitGeneratorState {
    // r, s, mPlus and mMinus are exact in the double fields, which are then
    // the ones in use.
    bool fastEstimate = false;
    // A number exactly on the upper rounding boundary reads back as the value.
    bool boundary = false;
    double rDouble = 0;
    double sDouble = 0;
    double mPlusDouble = 0;
    double mMinusDouble = 0;
    BigInteger r;
    BigInteger s;
    BigInteger mPlus;
    BigInteger mMinus;
};

// Corrects the estimate k of the exponent of the first digit: when r + mPlus
// reaches s (or passes it, without the boundary flag) the estimate was one too
// low and k + 1 comes back with the state unchanged; otherwise r, mPlus and
// mMinus move one decimal place (times 10) and k comes back.
int32_t fixupDigitExponent(DigitGeneratorState& state, int32_t k);

}  // namespace tolvane
