#include "vm/values/numbers/ShortestDigits.h"

#include "vm/values/numbers/DecimalDigitGenerator.h"
#include "vm/values/numbers/PowersOfTen.h"

#include <bit>
#include <cassert>
#include <cmath>

namespace tolvane {
namespace {

using u128 = unsigned __int128;

constexpr int32_t kStoredMantissaBits = 52;
constexpr uint64_t kShortestHiddenBit = uint64_t{1} << kStoredMantissaBits;
constexpr int32_t kShortestExponentBias = 1023;
// The value is scaled to an integer part of 17 or 18 digits: at 10^16 and
// above, the rounding interval is more than one unit wide, so the shortest
// digits are always a whole number of those units.
constexpr int32_t kScaledDigits = 16;

// A scaled quantity: integer part, the next 64 fraction bits, and whether any
// bit below those is set (meaningful when the scaling was exact).
struct Scaled {
    uint64_t integer;
    uint64_t fraction;
    bool rest;
};

// x * power / 2^shift for 124 <= shift <= 129.
Scaled scale(uint64_t x, const PowerOfTen128& power, int32_t shift)
{
    const u128 low = u128{x} * power.lo;
    const u128 high = u128{x} * power.hi;
    const u128 middle = (low >> 64) + static_cast<uint64_t>(high);
    const uint64_t p2 = static_cast<uint64_t>((high >> 64) + (middle >> 64));
    const uint64_t p1 = static_cast<uint64_t>(middle);
    const uint64_t p0 = static_cast<uint64_t>(low);
    const int32_t t = shift - 64;
    const u128 top = (u128{p2} << 64) | p1;
    const u128 bottom = (u128{p1} << 64) | p0;
    return Scaled{static_cast<uint64_t>(top >> t), static_cast<uint64_t>((bottom >> t) | (u128{p2} << (128 - t))),
                  (bottom << (128 - t)) != 0};
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void writePair(uint32_t pair, char* out)
{
    out[0] = kDigitPairs[2 * pair];
    out[1] = kDigitPairs[2 * pair + 1];
}

// Exactly eight digits, in two independent halves.
void writeEightDigits(uint32_t value, char* out)
{
    const uint32_t high = value / 10000;
    const uint32_t low = value % 10000;
    writePair(high / 100, out);
    writePair(high % 100, out + 2);
    writePair(low / 100, out + 4);
    writePair(low % 100, out + 6);
}

int32_t decimalLength(uint64_t value)
{
    static constexpr uint64_t kPowers[] = {
        1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull, 1000000000ull,
        10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull, 100000000000000ull,
        1000000000000000ull, 10000000000000000ull, 100000000000000000ull, 1000000000000000000ull,
        10000000000000000000ull,
    };
    // floor(log10(2) * bit width) is the length or one more than it.
    const int32_t guess = (static_cast<int32_t>(std::bit_width(value)) * 1233) >> 12;
    return guess - (value < kPowers[guess] ? 1 : 0) + 1;
}

// Writes a non-zero value in decimal and returns the number of digits.
int32_t writeDecimal(uint64_t value, char* digits)
{
    constexpr uint64_t kEightDigits = 100000000;
    const int32_t count = decimalLength(value);
    char* end = digits + count;
    while (value >= kEightDigits) {
        end -= 8;
        writeEightDigits(static_cast<uint32_t>(value % kEightDigits), end);
        value /= kEightDigits;
    }
    auto rest = static_cast<uint32_t>(value);
    while (rest >= 100) {
        end -= 2;
        writePair(rest % 100, end);
        rest /= 100;
    }
    if (rest >= 10)
        writePair(rest, end - 2);
    else
        end[-1] = static_cast<char>('0' + rest);
    return count;
}

// The fast path; false when the 128-bit scaling leaves a decision open.
bool fastShortestDigits(double value, char* digits, int32_t& count, int32_t& decimalExponent)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const int32_t biased = static_cast<int32_t>(bits >> kStoredMantissaBits);
    uint64_t f = bits & (kShortestHiddenBit - 1);
    int32_t b;
    if (biased) {
        f |= kShortestHiddenBit;
        b = biased - kShortestExponentBias - kStoredMantissaBits;
    } else {
        // Subnormal values are taken with a full 53-bit mantissa, as the digit
        // generator takes them.
        const int32_t shift = std::countl_zero(f) - (63 - kStoredMantissaBits);
        f <<= shift;
        b = 1 - kShortestExponentBias - kStoredMantissaBits - shift;
    }
    const bool even = (f & 1) == 0;
    const bool boundary = f == kShortestHiddenBit;

    // value = c * 2^(b - 2); the rounding interval runs from cMinus to cPlus.
    const uint64_t c = f << 2;
    const uint64_t cMinus = c - (boundary ? 1 : 2);
    const uint64_t cPlus = c + 2;
    const int32_t g = floorLog10OfPowerOfTwo(b + kStoredMantissaBits);  // 10^g <= value < 2 * 10^(g+1)
    const int32_t p = kScaledDigits - g;
    const PowerOfTen128& power = powerOfTen128(p);
    const int32_t shift = -(b - 2 + power.binaryExponent);
    assert(shift >= 124 && shift <= 129);
    const Scaled lower = scale(cMinus, power, shift);
    const Scaled middle = scale(c, power, shift);
    const Scaled upper = scale(cPlus, power, shift);
    const bool exact = p >= 0 && p <= kMaxExactPower128;

    // Inexact scaling is low by less than two units of the fraction: an
    // integer part is settled unless the fraction is at either end, and the
    // half unless the fraction lies just below it.
    constexpr uint64_t kHalf = uint64_t{1} << 63;
    auto crossingOpen = [&](const Scaled& x) { return !exact && (x.fraction == 0 || x.fraction >= UINT64_MAX - 1); };
    if (crossingOpen(lower) || crossingOpen(upper) || (!exact && middle.fraction >= UINT64_MAX - 1))
        return false;
    const bool lowerIsInteger = exact && lower.fraction == 0 && !lower.rest;
    const bool upperIsInteger = exact && upper.fraction == 0 && !upper.rest;

    // The integers that lie in the interval (its ends count when the
    // mantissa is even), then the largest power of ten with a multiple there.
    uint64_t first = lowerIsInteger && even ? lower.integer : lower.integer + 1;
    uint64_t last = upperIsInteger && !even ? upper.integer - 1 : upper.integer;
    assert(first <= last);
    // The value's integer part is cut down alongside; the last digit cut off
    // tells which half of the final unit the value lies in.
    uint64_t truncated = middle.integer;
    uint32_t lastRemovedDigit = 0;
    int32_t removed = 0;
    while ((first + 9) / 10 <= last / 10) {
        first = (first + 9) / 10;
        last /= 10;
        const uint64_t next = truncated / 10;
        lastRemovedDigit = static_cast<uint32_t>(truncated - next * 10);
        truncated = next;
        ++removed;
    }

    // The truncation of the value at that unit, or one unit more, whichever
    // lies in the interval; when both do, the nearer, ties up.
    const bool lowInside = truncated >= first;
    const bool highInside = truncated + 1 <= last;
    uint64_t chosen;
    if (lowInside && highInside) {
        bool upperHalf;
        if (removed > 0) {
            // The digits below the last one removed cannot reach half a unit.
            upperHalf = lastRemovedDigit >= 5;
        } else {
            if (!exact && middle.fraction >= kHalf - 2 && middle.fraction < kHalf)
                return false;
            upperHalf = middle.fraction >= kHalf;
        }
        chosen = upperHalf ? truncated + 1 : truncated;
    } else {
        assert(lowInside || highInside);
        chosen = lowInside ? truncated : truncated + 1;
    }
    count = writeDecimal(chosen, digits);
    assert(count <= kMaxShortestDigits);
    decimalExponent = count + removed - p;
    return true;
}

}  // namespace

int32_t shortestDigits(double value, char* digits, int32_t& decimalExponent)
{
    assert(value > 0 && std::isfinite(value));
    int32_t count = 0;
    if (fastShortestDigits(value, digits, count, decimalExponent))
        return count;
    DecimalDigitGeneratorPtr generator = makeDecimalDigitGenerator(value, false, 0);
    decimalExponent = generator->decimalExponent();
    while (!generator->finished() && count < kMaxShortestDigits)
        digits[count++] = static_cast<char>('0' + generator->nextDigit());
    assert(generator->finished());
    return count;
}

}  // namespace tolvane
