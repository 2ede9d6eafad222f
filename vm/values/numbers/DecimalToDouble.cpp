#include "vm/values/numbers/DecimalToDouble.h"

#include "vm/values/numbers/BigInteger.h"
#include "vm/values/numbers/PowersOfTen.h"
#include "vm/values/numbers/SpecialDoubles.h"

#include <bit>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <limits>

namespace tolvane {
namespace {

using u128 = unsigned __int128;

constexpr int32_t kMantissaBits = 52;  // stored bits; 53 with the hidden bit
constexpr int32_t kExponentBias = 1023;
constexpr int32_t kMaxBiasedExponent = 2047;
constexpr int32_t kSubnormalExponent = 1 - kExponentBias - kMantissaBits;  // -1074
constexpr uint64_t kHiddenBit = uint64_t{1} << kMantissaBits;

// A value below 10^-324 lies under half the smallest subnormal (2.47e-324);
// one of 10^309 or more lies above the largest double.
constexpr int64_t kLeastMagnitude = -323;
constexpr int64_t kGreatestMagnitude = 310;

// 2^53: the largest integer below which every integer is a double.
constexpr uint64_t kExactIntegerLimit = uint64_t{1} << 53;

struct Product192 {
    uint64_t hi;
    uint64_t mid;
    uint64_t lo;
};

Product192 multiply64x128(uint64_t a, uint64_t bHi, uint64_t bLo)
{
    const u128 low = u128{a} * bLo;
    const u128 high = u128{a} * bHi;
    const u128 middle = (low >> 64) + static_cast<uint64_t>(high);
    return Product192{static_cast<uint64_t>((high >> 64) + (middle >> 64)), static_cast<uint64_t>(middle),
                      static_cast<uint64_t>(low)};
}

struct Rounded {
    double value;  // the answer when certain; otherwise within a few units in the last place
    bool certain;
};

// w * 10^q rounded from a 128-bit power of ten. The product is exact when the
// power is; otherwise the true value lies less than one unit of the product's
// lowest word above it, and only a tail that close to a halfway point leaves
// the rounding open.
Rounded roundProduct(uint64_t w, int32_t q)
{
    assert(w != 0);
    const PowerOfTen128& power = powerOfTen128(q);
    const int32_t leadingZeros = std::countl_zero(w);
    const Product192 product = multiply64x128(w << leadingZeros, power.hi, power.lo);
    // The product lies in [2^190, 2^192): its top word starts at bit 63 or 62.
    const int32_t shift = 10 + static_cast<int32_t>(product.hi >> 63);
    uint64_t mantissa = product.hi >> shift;
    const int32_t lsbExponent = shift + 128 + power.binaryExponent - leadingZeros;
    int32_t biased = lsbExponent + kMantissaBits + kExponentBias;
    const double approximation = std::ldexp(static_cast<double>(mantissa), lsbExponent);
    if (biased <= 0)
        return {approximation, false};  // subnormal: left to the exact path

    const uint64_t tail = product.hi & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    bool roundUp;
    if (q >= 0 && q <= kMaxExactPower128) {
        roundUp = tail > half || (tail == half && ((product.mid | product.lo) != 0 || (mantissa & 1)));
    } else {
        if ((tail == half && product.mid == 0) || (tail == half - 1 && product.mid == UINT64_MAX))
            return {approximation, false};
        roundUp = tail >= half;
    }
    if (roundUp && ++mantissa == kHiddenBit << 1) {
        mantissa >>= 1;
        ++biased;
    }
    if (biased >= kMaxBiasedExponent)
        return {kInfinity, true};
    return {std::bit_cast<double>((uint64_t(biased) << kMantissaBits) | (mantissa & (kHiddenBit - 1))), true};
}

// Sign of digits * 10^exponent - n * 2^k.
int32_t compareWithScaled(const BigInteger& digits, int64_t exponent, uint64_t n, int32_t k)
{
    BigInteger left = digits;
    BigInteger right(n);
    // digits * 5^e * 2^e against n * 2^k; a negative e moves 5^-e to the right.
    if (exponent >= 0)
        left.multiplyByPowerOfFive(static_cast<int32_t>(exponent));
    else
        right.multiplyByPowerOfFive(static_cast<int32_t>(-exponent));
    const int64_t shift = exponent - k;
    if (shift > 0)
        BigInteger::lshift(left, static_cast<int32_t>(shift), left);
    else if (shift < 0)
        BigInteger::lshift(right, static_cast<int32_t>(-shift), right);
    return BigInteger::compare(left, right);
}

// Sign of the value against the point halfway between b and the next double up.
int32_t compareWithMidpointAbove(const BigInteger& digits, int64_t exponent, double b)
{
    const uint64_t bits = std::bit_cast<uint64_t>(b);
    const int32_t biased = static_cast<int32_t>(bits >> kMantissaBits);
    uint64_t mantissa = bits & (kHiddenBit - 1);
    int32_t binaryExponent = kSubnormalExponent;
    if (biased) {
        mantissa |= kHiddenBit;
        binaryExponent = biased - kExponentBias - kMantissaBits;
    }
    return compareWithScaled(digits, exponent, 2 * mantissa + 1, binaryExponent - 1);
}

double nextUp(double b)
{
    return std::bit_cast<double>(std::bit_cast<uint64_t>(b) + 1);
}

double nextDown(double b)
{
    return std::bit_cast<double>(std::bit_cast<uint64_t>(b) - 1);
}

bool hasEvenMantissa(double b)
{
    return (std::bit_cast<uint64_t>(b) & 1) == 0;
}

// Exact rounding by comparison with the midpoints around an approximation that
// is a few units in the last place off at most.
double roundExactly(const DecimalSignificand& significand, double approximation)
{
    BigInteger digits;
    int32_t index = 0;
    // Nine digits at a time: 10^9 fits one word.
    constexpr int32_t kChunk = 9;
    for (; index + kChunk <= significand.count(); index += kChunk) {
        uint32_t chunk = 0;
        for (int32_t i = 0; i < kChunk; ++i)
            chunk = chunk * 10 + significand.digit(index + i);
        digits.multiplyAdd(1000000000u, chunk);
    }
    for (; index < significand.count(); ++index)
        digits.multiplyAdd(10, significand.digit(index));
    int64_t exponent = significand.exponent();
    if (significand.truncated()) {
        // Any digit after the kept ones stands for the whole non-zero tail.
        digits.multiplyAdd(10, 1);
        --exponent;
    }

    double b = std::isinf(approximation) ? DBL_MAX : approximation;
    for (;;) {
        const int32_t above = compareWithMidpointAbove(digits, exponent, b);
        if (above > 0) {
            if (b == DBL_MAX)
                return kInfinity;
            b = nextUp(b);
            continue;
        }
        if (above == 0)
            return hasEvenMantissa(b) ? b : nextUp(b);
        if (b == 0)
            return 0;
        const double below = nextDown(b);
        const int32_t belowMid = compareWithMidpointAbove(digits, exponent, below);
        if (belowMid < 0) {
            b = below;
            continue;
        }
        if (belowMid == 0)
            return hasEvenMantissa(below) ? below : b;
        return b;
    }
}

}  // namespace

double decimalToDouble(const DecimalSignificand& significand)
{
    const int32_t count = significand.count();
    if (count == 0)
        return 0;
    const int64_t magnitude = count + significand.exponent();
    if (magnitude > kGreatestMagnitude)
        return kInfinity;
    if (magnitude < kLeastMagnitude)
        return 0;

    const uint64_t w = significand.leading();
    const int32_t q = static_cast<int32_t>(significand.exponent() + (count > DecimalSignificand::kLeadingDigits ? count - DecimalSignificand::kLeadingDigits : 0));
    Rounded result{0, false};
    if (!significand.nonZeroAfterLeading()) {
        // Both operands exact: one correctly rounded operation.
        if (w <= kExactIntegerLimit && q >= -kMaxExactPowerOfTen && q <= kMaxExactPowerOfTen)
            return q >= 0 ? static_cast<double>(w) * kExactPowersOfTen[q] : static_cast<double>(w) / kExactPowersOfTen[-q];
        result = roundProduct(w, q);
        if (result.certain)
            return result.value;
    } else {
        // The value lies in [w, w + 1) * 10^q: settled when both ends round alike.
        result = roundProduct(w, q);
        const Rounded upper = roundProduct(w + 1, q);
        if (result.certain && upper.certain && result.value == upper.value)
            return result.value;
    }
    return roundExactly(significand, result.value);
}

}  // namespace tolvane
