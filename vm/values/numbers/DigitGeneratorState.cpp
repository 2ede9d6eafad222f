/*
 * Settles an exponent estimate that may be one too small. If the value plus its upper margin
 * reaches s, k grows by one; otherwise the numerators are multiplied by ten, so that either way
 * the next division gives the first digit.
 */
#include "vm/values/numbers/DigitGeneratorState.h"

namespace tolvane {

int32_t fixupDigitExponent(DigitGeneratorState& state, int32_t k)
{
    if (state.fastEstimate) {
        const double sum = state.rDouble + state.mPlusDouble;
        if (state.boundary ? sum >= state.sDouble : sum > state.sDouble)
            return k + 1;
        state.rDouble *= 10.0;
        state.mPlusDouble *= 10.0;
        state.mMinusDouble *= 10.0;
        return k;
    }
    BigInteger sum;
    BigInteger::addOrSubtract(state.r, state.mPlus, true, sum);
    const int32_t order = BigInteger::compare(sum, state.s);
    if (state.boundary ? order >= 0 : order > 0)
        return k + 1;
    state.r.multiplyAdd(10, 0);
    state.mPlus.multiplyAdd(10, 0);
    state.mMinus.multiplyAdd(10, 0);
    return k;
}

}  // namespace tolvane
