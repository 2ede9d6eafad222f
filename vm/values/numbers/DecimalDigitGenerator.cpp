/*
 * Produces decimal digits by long division on big integers. The constructor sets up r / s equal to
 * the value, with mPlus / s and mMinus / s as half the distances to its neighbours, and scales by
 * a power of ten so that the first division yields the first digit. Each nextDigit call keeps the
 * remainder in r and finishes once the digits so far lie within a margin. The calls consume this
 * state, so digits can be read just once and in order.
 */
#include "vm/values/numbers/DecimalDigitGenerator.h"
#include "vm/values/numbers/SpecialDoubles.h"

#include "vm/gc/SystemAlloc.h"

#include <cassert>
#include <cmath>
#include <new>

namespace tolvane {
namespace {

constexpr uint64_t kBoundaryMantissa = uint64_t{1} << (kDoubleDigits - 1);
constexpr double kLog10Of2 = 0.3010299956639812;
// The double fields are used only while r, s, mPlus and mMinus times ten stay
// exact in a double.
constexpr int32_t kFastEstimateBits = 49;

bool fitsFastEstimate(const DigitGeneratorState& state)
{
    return state.r.bitLength() <= kFastEstimateBits && state.s.bitLength() <= kFastEstimateBits
        && state.mPlus.bitLength() <= kFastEstimateBits && state.mMinus.bitLength() <= kFastEstimateBits;
}

void multiplyByPowerOfTen(BigInteger& value, int32_t exponent)
{
    if (exponent == 0)
        return;
    BigInteger power;
    power.setFromPowerOfTen(exponent);
    BigInteger::multiply(value, power, value);
}

}  // namespace

DecimalDigitGenerator::DecimalDigitGenerator(double value, bool exactDigits, int32_t minPrecision)
    : m_value(value)
    , m_minPrecision(minPrecision)
{
    assert(value >= 0 && std::isfinite(value));
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);
    m_mantissa = static_cast<uint64_t>(std::ldexp(fraction, kDoubleDigits));
    m_binaryExponent = exponent - kDoubleDigits;
    m_mantissaBits = m_mantissa ? kDoubleDigits : 1;
    m_lowOk = m_highOk = exactDigits || (m_mantissa & 1) == 0;

    // A power of two has its lower neighbour at half the distance.
    const bool boundary = m_mantissa == kBoundaryMantissa;
    const int32_t b = m_binaryExponent;
    DigitGeneratorState& state = m_state;
    // This flag says whether a sum equal to s counts as reaching it, and must match the test for
    // high in nextDigit; it is not the power-of-two case held in the local boundary.
    state.boundary = m_highOk;
    state.r.setFromUint64(m_mantissa);
    // The factor 2, or 4 at a power of two, keeps the half distances whole. For 1.0, b is -52, r
    // and s are both 2^54, mPlus is 2 and mMinus is 1.
    if (b >= 0) {
        BigInteger::lshift(state.r, b + (boundary ? 2 : 1), state.r);
        state.s.setFromUint64(boundary ? 4 : 2);
        state.mMinus.setFromUint64(1);
        BigInteger::lshift(state.mMinus, b, state.mMinus);
        BigInteger::lshift(state.mMinus, boundary ? 1 : 0, state.mPlus);
    } else {
        BigInteger::lshift(state.r, boundary ? 2 : 1, state.r);
        state.s.setFromUint64(1);
        BigInteger::lshift(state.s, (boundary ? 2 : 1) - b, state.s);
        state.mMinus.setFromUint64(1);
        state.mPlus.setFromUint64(boundary ? 2 : 1);
    }
    if (exactDigits) {
        multiplyByPowerOfTen(state.r, minPrecision);
        multiplyByPowerOfTen(state.s, minPrecision);
    }

    // Takes the logarithm of the highest power of two not above the value, so k may be one too
    // small, which fixupDigitExponent settles. For 15 that power is 8, 3 * 0.30103 rounds up to 1,
    // r / s is 1.5 and k becomes 2. Subtracting 1e-10 keeps a rounding error from lifting a whole
    // result.
    const int32_t k = static_cast<int32_t>(std::ceil((b + m_mantissaBits - 1) * kLog10Of2 - 1e-10));
    if (k < 0) {
        multiplyByPowerOfTen(state.r, -k);
        multiplyByPowerOfTen(state.mPlus, -k);
        multiplyByPowerOfTen(state.mMinus, -k);
    } else {
        multiplyByPowerOfTen(state.s, k);
    }

    state.fastEstimate = fitsFastEstimate(state);
    if (state.fastEstimate) {
        state.rDouble = state.r.toDouble();
        state.sDouble = state.s.toDouble();
        state.mPlusDouble = state.mPlus.toDouble();
        state.mMinusDouble = state.mMinus.toDouble();
    }
    m_decimalExponent = fixupDigitExponent(state, k);
    if (state.fastEstimate) {
        // Carry the exact doubles back to the big integers that make the digits.
        state.r.setFromDouble(state.rDouble);
        state.mPlus.setFromDouble(state.mPlusDouble);
        state.mMinus.setFromDouble(state.mMinusDouble);
        state.fastEstimate = false;
    }
}

int32_t DecimalDigitGenerator::nextDigit()
{
    if (m_finished)
        return 0;
    DigitGeneratorState& state = m_state;
    const uint32_t quotient = BigInteger::quickDivMod(state.r, state.s, state.r);
    const int32_t digit = quotient >= 10 ? 0 : static_cast<int32_t>(quotient);

    // low means that the digits can end here as they are, high that they can end with the last one
    // raised by one.
    const int32_t lowOrder = BigInteger::compare(state.r, state.mMinus);
    const bool low = m_lowOk ? lowOrder <= 0 : lowOrder < 0;
    BigInteger sum;
    BigInteger::addOrSubtract(state.r, state.mPlus, true, sum);
    const int32_t highOrder = BigInteger::compare(sum, state.s);
    const bool high = m_highOk ? highOrder >= 0 : highOrder > 0;

    // Scaling the numerators while s stays fixed brings the next digit into the quotient and keeps
    // the margins in proportion.
    if (!low && !high) {
        state.r.multiplyAdd(10, 0);
        state.mPlus.multiplyAdd(10, 0);
        state.mMinus.multiplyAdd(10, 0);
        return digit;
    }
    m_finished = true;
    if (!high)
        return digit;
    // The raised digit is at most 9: had a 9 been followed by high, r + mPlus would already have
    // passed the same test one step earlier.
    if (!low)
        return digit + 1;
    // Both neighbours read back: the nearer one, ties up.
    BigInteger twice;
    BigInteger::lshift(state.r, 1, twice);
    return BigInteger::compare(twice, state.s) >= 0 ? digit + 1 : digit;
}

void DecimalDigitGeneratorDeleter::operator()(DecimalDigitGenerator* generator) const
{
    // The object was built by placement new in raw memory, so destruction and release are separate
    // steps, in this order.
    generator->~DecimalDigitGenerator();
    freeIfNonNull(generator);
}

DecimalDigitGeneratorPtr makeDecimalDigitGenerator(double value, bool exactDigits, int32_t minPrecision)
{
    void* memory = allocOrAbort(sizeof(DecimalDigitGenerator));
    return DecimalDigitGeneratorPtr(new (memory) DecimalDigitGenerator(value, exactDigits, minPrecision));
}

}  // namespace tolvane
