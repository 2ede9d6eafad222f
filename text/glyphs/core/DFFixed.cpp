// The fixed-point routines: conversions, division with a status, vector
// normalisation, square roots, sine, cosine and the power of the gamma map.
// Roots and reciprocals start from a table seed, refine it with Newton's
// iteration and settle the last unit with an exact integer check, so that
// squares of whole values come out exact.
#include "text/glyphs/core/DFFixed.h"

#include <cstring>

namespace pellior {

namespace {

using u128 = unsigned __int128;

// Leading zero bits of a 32-bit value through the byte table (32 for 0).
int32_t dfLeadingZeros32(uint32_t x)
{
    if (x >> 24)
        return kDfLeadingZeros[x >> 24];
    if (x >> 16)
        return 8 + kDfLeadingZeros[x >> 16];
    if (x >> 8)
        return 16 + kDfLeadingZeros[x >> 8];
    return 24 + kDfLeadingZeros[x];
}

int32_t dfLeadingZeros64(uint64_t x)
{
    const uint32_t high = uint32_t(x >> 32);
    return high ? dfLeadingZeros32(high) : 32 + dfLeadingZeros32(uint32_t(x));
}

// floor(sqrt(n)) for any 64-bit n: the reciprocal square root of the top
// 32 bits of n normalised by an even shift, then an exact check.
uint64_t dfIntSqrt(uint64_t n)
{
    if (n == 0)
        return 0;
    const int32_t shift = dfLeadingZeros64(n) & ~1;
    const uint64_t normalised = n << shift;
    const uint32_t x = uint32_t(normalised >> 32);
    const uint32_t y = fxRecipSqrt(x);
    uint64_t root = uint64_t((u128(x) * y) >> 30) >> (shift / 2);
    while (u128(root) * root > n)
        --root;
    while (u128(root + 1) * (root + 1) <= n)
        ++root;
    return root;
}

// floor(2^(32 + fractionBits) / sqrt(value)) as 16.16: 1 / sqrt of a value
// with `fractionBits` fraction bits (16 or 8).
Fixed dfRecipSqrtOf(uint32_t value, int32_t fractionBits)
{
    if (value == 0)
        return 0;
    const int32_t shift = dfLeadingZeros32(value) & ~1;
    const uint32_t y = fxRecipSqrt(value << shift);
    const int32_t down = 30 - fractionBits / 2 - shift / 2;
    uint64_t root = down >= 0 ? uint64_t(y) >> down : uint64_t(y) << -down;
    const u128 limit = u128(1) << (32 + fractionBits);
    while (root > 0 && u128(root) * root * value > limit)
        --root;
    while (u128(root + 1) * (root + 1) * value <= limit)
        ++root;
    return root > 0x7FFFFFFF ? Fixed(0x7FFFFFFF) : Fixed(root);
}

} // namespace

Fixed fxFromFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (((bits >> 23) & 0xFF) == 0)
        return 0;
    if (value != value)
        return 0;
    const double scaled = double(value) * 65536.0;
    if (scaled >= 2147483647.0)
        return 0x7FFFFFFF;
    if (scaled <= -2147483648.0)
        return int32_t(0x80000000u);
    return Fixed(scaled);  // truncation toward zero
}

float fxToFloat(Fixed value)
{
    if (value == 0)
        return 0.0f;
    uint32_t magnitude = value < 0 ? uint32_t(0) - uint32_t(value) : uint32_t(value);
    const int32_t bits = 32 - dfLeadingZeros32(magnitude);
    if (bits > 24)
        magnitude &= ~((uint32_t(1) << (bits - 24)) - 1);
    const float result = float(magnitude) * (1.0f / 65536.0f);
    return value < 0 ? -result : result;
}

uint32_t fxRecipSqrt(uint32_t x)
{
    if (x < 0x40000000u)
        return 0;
    // y is 1 / sqrt(X / 2^30) with 31 fraction bits.
    uint64_t y = uint64_t(256 + kDfRecipSqrtSeeds[x >> 25]) << 22;
    // The 9-bit seed is good to about 2^-9; two steps give about 2^-25,
    // well past what a 16.16 result can hold.
    // y stays near 2^31 and the products below 2^64, so 64-bit words do.
    for (int step = 0; step < 2; ++step) {
        const uint64_t square = (y * y) >> 31;           // 1/u, 31 fraction bits
        const uint64_t product = (uint64_t(x) * square) >> 30;  // about 1.0
        const uint64_t three = uint64_t(3) << 31;
        const uint64_t factor = product >= three ? 0 : three - product;
        y = (y * factor) >> 32;
    }
    // 2^46 / sqrt(X) = 2^31 / sqrt(X / 2^30): y itself, at most 2^31.
    return y > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(y);
}

Fixed fxSqrtK(int64_t value, int32_t k)
{
    if (value <= 0 || k < 30 || k > 46)
        return 0;
    const int32_t shift = 92 - 2 * k;  // to 32 fraction bits
    if (uint64_t(value) >> (64 - shift))
        return 0x7FFFFFFF;
    const uint64_t root = dfIntSqrt(uint64_t(value) << shift);
    return root > 0x7FFFFFFF ? Fixed(0x7FFFFFFF) : Fixed(root);
}

Fixed fxSqrt(Fixed value)
{
    return fxSqrtK(value, 38);
}

Fixed fxSqrt8(int32_t value)
{
    return fxSqrtK(value, 34);
}

Fixed fxRecipSqrt16(Fixed value)
{
    return value <= 0 ? 0 : dfRecipSqrtOf(uint32_t(value), 16);
}

Fixed fxRecipSqrt8(int32_t value)
{
    return value <= 0 ? 0 : dfRecipSqrtOf(uint32_t(value), 8);
}

Fixed fxDiv(Fixed a, Fixed b, int32_t* status)
{
    int32_t ignored;
    int32_t& out = status ? *status : ignored;
    out = kFxDivOk;
    if (b == 0) {
        out = kFxDivByZero;
        return 0;
    }
    if (a == 0)
        return 0;
    if (b == kFixedOne)
        return a;
    const bool negative = (a < 0) != (b < 0);
    const uint64_t ma = a < 0 ? uint64_t(0) - uint64_t(int64_t(a)) : uint64_t(a);
    const uint32_t d = b < 0 ? uint32_t(0) - uint32_t(b) : uint32_t(b);
    // Reciprocal of the normalised divisor: y = 2^63 / D, from the seed and
    // Newton's iteration y' = 2y - D y^2.
    const int32_t zeros = dfLeadingZeros32(d);
    const uint32_t normalised = d << zeros;
    uint64_t y = uint64_t(256 + kDfRecipSeeds[normalised >> 24]) << 23;
    for (int step = 0; step < 3; ++step) {
        const u128 product = (u128(normalised) * y) >> 31;  // about 2^32
        const u128 two = u128(1) << 33;
        const u128 factor = product >= two ? 0 : two - product;
        y = uint64_t((u128(y) * factor) >> 32);
    }
    // |a| * 2^16 / d = |a| * y * 2^(16 + zeros) / 2^63.
    uint64_t q = uint64_t((u128(ma) * y) >> (47 - zeros));
    const u128 numerator = u128(ma) << 16;
    while (q > 0 && u128(q) * d > numerator)
        --q;
    while (u128(q + 1) * d <= numerator)
        ++q;
    if (q == 0) {
        out = kFxDivTooSmall;
        return 0;
    }
    if (q > 0x7FFFFFFFu) {
        out = kFxDivTooLarge;
        return 0;
    }
    return negative ? -Fixed(q) : Fixed(q);
}

int32_t fxNormalize(Fixed u, Fixed v, Fixed* nu, Fixed* nv)
{
    if (u == 0 && v == 0)
        return 0;
    if (u == 0) {
        *nu = 0;
        *nv = v < 0 ? -kFixedOne : kFixedOne;
        return 1;
    }
    if (v == 0) {
        *nu = u < 0 ? -kFixedOne : kFixedOne;
        *nv = 0;
        return 1;
    }
    const uint64_t sum = uint64_t(int64_t(u) * u) + uint64_t(int64_t(v) * v);
    const int32_t shift = dfLeadingZeros64(sum) & ~1;
    const uint32_t x = uint32_t((sum << shift) >> 32);
    const uint32_t y = fxRecipSqrt(x);
    // u / sqrt(sum) in 16.16 = u * y * 2^(shift / 2) / 2^46, floored.
    const int32_t down = 46 - shift / 2;
    auto scale = [&](Fixed c) {
        const __int128 product = __int128(c) * y;
        __int128 result = product >> down;  // arithmetic: toward minus infinity
        if (result > kFixedOne)
            result = kFixedOne;
        if (result < -kFixedOne)
            result = -kFixedOne;
        return Fixed(result);
    };
    *nu = scale(u);
    *nv = scale(v);
    return 1;
}

namespace {

constexpr Fixed kDfTwoPi = 411774;
constexpr Fixed kDfPi = 205887;
constexpr Fixed kDfHalfPi = 102943;
constexpr Fixed kDfThreeHalfPi = 308830;

// |angle| reduced into [0, 2 pi).
Fixed dfReduceAngle(Fixed angle)
{
    uint32_t a = angle < 0 ? uint32_t(0) - uint32_t(angle) : uint32_t(angle);
    if (a > uint32_t(kDfTwoPi - 1))
        a %= uint32_t(kDfTwoPi);
    return Fixed(a);
}

// The reduced angle folded into [0, pi / 2] as a 16-bit phase.
uint32_t dfQuarterPhase(Fixed reduced)
{
    Fixed folded = reduced >= kDfPi ? reduced - kDfPi : reduced;
    if (folded > kDfHalfPi)
        folded = kDfPi - folded;
    if (folded < 0)
        folded = 0;
    uint32_t phase = uint32_t((int64_t(folded) * 41721) >> 16);
    return phase > 0xFFFF ? 0xFFFF : phase;
}

} // namespace

Fixed fxSin(Fixed angle)
{
    const Fixed reduced = dfReduceAngle(angle);
    const uint32_t phase = dfQuarterPhase(reduced);
    const uint32_t index = phase >> 8;
    const int32_t fraction = int32_t(phase & 0xFF);
    const int32_t low = kDfSineTable[index];
    const int32_t high = kDfSineTable[index + 1];
    const Fixed value = low + ((high - low) * fraction >> 8);
    const bool negative = (angle < 0) != (reduced >= kDfPi);
    return negative ? -value : value;
}

Fixed fxCos(Fixed angle)
{
    const Fixed reduced = dfReduceAngle(angle);
    const uint32_t phase = dfQuarterPhase(reduced);
    const uint32_t index = phase >> 8;
    const int32_t fraction = int32_t(phase & 0xFF);
    const int32_t low = kDfSineTable[256 - index];
    const int32_t high = kDfSineTable[255 - index];
    const Fixed value = low + ((high - low) * fraction >> 8);
    const bool negative = reduced > kDfHalfPi && reduced < kDfThreeHalfPi;
    return negative ? -value : value;
}

Fixed fxPow(Fixed x, Fixed g)
{
    if (x >= kFixedOne || g == 0)
        return kFixedOne;
    if (x <= 0)
        return 0;
    if (g < 0)
        g = 0;
    // x = 2^E (1 + m): log2 x is about E + m + 0.34660 m (1 - m).
    const int32_t top = 31 - dfLeadingZeros32(uint32_t(x));  // 0..15
    const int32_t exponent = top - 16;
    const Fixed m = Fixed((uint32_t(x) << (16 - top)) - kFixedOne);
    const int64_t log2x = int64_t(exponent) * kFixedOne + m + fxMul(0x58BB, fxMul(m, kFixedOne - m));
    int64_t y = g == kFixedOne ? log2x : (int64_t(g) * log2x) >> 16;  // floor: toward minus infinity
    if (y > 0)
        y = 0;
    const int64_t whole = y >> 16;  // F <= 0
    const Fixed f = Fixed(y - whole * kFixedOne);
    if (-whole >= 31)
        return 0;
    const Fixed mantissa = kFixedOne + f - fxMul(0x56F7, fxMul(f, kFixedOne - f));
    return mantissa >> int32_t(-whole);
}

} // namespace pellior
