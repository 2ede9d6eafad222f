/*
 * Computes pow, max, min and ToInteger with ActionScript's special cases. max and min share one
 * loop that folds the values pairwise and differs only in a direction flag. mathPow peels off NaN,
 * zero and infinite operands in a fixed order, multiplies out 32-bit integer exponents itself, and
 * hands the remaining cases to the library's pow.
 */
#include "vm/values/numbers/NumberFunctions.h"

#include "vm/core/AvmCore.h"
#include "vm/values/numbers/SpecialDoubles.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tolvane {
namespace {


bool isOddInteger(double value)
{
    // fmod keeps the sign (-3 gives -1), hence the test against 0 rather than 1. An infinity would
    // count as odd, since fmod then yields NaN; mathPow handles infinite exponents before calling
    // this.
    return value == std::trunc(value) && std::fmod(value, 2.0) != 0;
}

// The value that Math.max (wantLarger) or Math.min keeps of the two; neither
// is NaN.
double keptOf(double kept, double candidate, bool wantLarger)
{
    // The strict compare lets equal values fall through to the zero test, as +0 and -0 compare
    // equal.
    if (wantLarger ? candidate > kept : candidate < kept)
        return candidate;
    // Equal zeros: +0 wins for max, -0 for min.
    if (candidate == 0 && kept == 0 && std::signbit(candidate) != wantLarger)
        return candidate;
    return kept;
}

double extremeOf(AvmCore* core, double x, double y, const Atom* rest, uint32_t restCount, bool wantLarger)
{
    if (std::isnan(x) || std::isnan(y))
        return kNaN;
    double result = keptOf(x, y, wantLarger);
    for (uint32_t i = 0; i < restCount; ++i) {
        const double value = core->atomToNumber(rest[i]);
        if (std::isnan(value))
            return kNaN;
        result = keptOf(result, value, wantLarger);
    }
    return result;
}

}  // namespace

double mathMax(AvmCore* core, double x, double y, const Atom* rest, uint32_t restCount)
{
    return extremeOf(core, x, y, rest, restCount, true);
}

double mathMin(AvmCore* core, double x, double y, const Atom* rest, uint32_t restCount)
{
    return extremeOf(core, x, y, rest, restCount, false);
}

double mathPow(double x, double y)
{
    if (std::isnan(y))
        return kNaN;
    // Tested before x is checked for NaN, so mathPow(NaN, 0) is 1.
    if (y == 0)
        return 1;
    if (std::isnan(x))
        return kNaN;

    if (std::isinf(y)) {
        const double magnitude = std::fabs(x);
        // The library's pow returns 1 for a base of 1 or -1 here, so this case cannot be left to
        // it.
        if (magnitude == 1)
            return kNaN;
        // Growth needs a base above 1 with +Infinity or below 1 with -Infinity: 0.5 to -Infinity
        // is Infinity, 2 to -Infinity is 0.
        if ((magnitude > 1) == (y > 0))
            return kInfinity;
        return 0;
    }

    if (isInt32(y)) {
        const int64_t exponent = static_cast<int64_t>(y);
        if (std::isinf(x)) {
            // The low bit tells odd from even for negative exponents too, so -Infinity to the -3
            // gives -0.
            const bool negative = x < 0 && (exponent & 1);
            if (exponent > 0)
                return negative ? -kInfinity : kInfinity;
            return negative ? -0.0 : 0.0;
        }
        // Square-and-multiply over the bits of |y| (computed in 64 bits: -y
        // does not fit 32 bits when y is -2^31).
        uint64_t bits = static_cast<uint64_t>(exponent > 0 ? exponent : -exponent);
        double result = 1;
        double b = x;
        // For 3 to the 5 (bits 101), result becomes 3, b goes 9 then 81, and result ends at 243. A
        // negative exponent divides instead: 2 to the -3 is 1 / 2 / 4 = 0.125.
        while (bits) {
            if (bits & 1) {
                if (exponent > 0) {
                    result *= b;
                } else {
                    result /= b;
                    // Underflow of the running quotient: the library's pow
                    // keeps the precision that repeated division loses.
                    if (result == 0 && b != 0)
                        return std::pow(x, y);
                }
            }
            b *= b;
            bits >>= 1;
        }
        return result;
    }

    if (std::isinf(x)) {
        if (y < 0)
            return 0;
        // y is finite but no 32-bit integer here; it can still be odd, as 2147483649 is, and then
        // the sign of x survives.
        return x < 0 && isOddInteger(y) ? -kInfinity : kInfinity;
    }
    if (x < 0) {
        if (y != std::trunc(y))
            return kNaN;
        // The power is taken of the positive base and the sign put back for odd y; fractional
        // exponents have already returned NaN.
        const double magnitude = std::pow(-x, y);
        return isOddInteger(y) ? -magnitude : magnitude;
    }
    if (x == 0)
        return y < 0 ? kInfinity : 0;
    return std::pow(x, y);
}

double doubleToInteger(double value)
{
    if (value != INT32_MIN && isInt32(value))
        return value;
    if (std::isnan(value))
        return 0;
    // Returning zeros unchanged preserves -0.
    if (std::isinf(value) || value == 0)
        return value;
    return std::trunc(value);
}

}  // namespace tolvane
