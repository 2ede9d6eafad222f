#include "vm/values/numbers/NumberParsing.h"

#include "vm/values/numbers/DecimalToDouble.h"
#include "vm/values/numbers/SpecialDoubles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace tolvane {
namespace {

constexpr double kTwoTo53 = 9007199254740992.0;
constexpr char kInfinityWord[] = "Infinity";
constexpr int32_t kInfinityLength = sizeof(kInfinityWord) - 1;

bool isDecimalDigit(uint32_t unit)
{
    return unit - '0' < 10;
}

// The value of a digit in radices up to 36, or 36 for any other character.
uint32_t radixDigitValue(uint32_t unit)
{
    if (unit - '0' < 10)
        return unit - '0';
    if (unit - 'a' < 26)
        return unit - 'a' + 10;
    if (unit - 'A' < 26)
        return unit - 'A' + 10;
    return 36;
}

template <class Unit>
int32_t skipWhiteSpace(const Unit* text, int32_t index, int32_t end)
{
    while (index < end && isNumberWhiteSpace(text[index]))
        ++index;
    return index;
}

template <class Unit>
bool parseDouble(const Unit* text, int32_t length, double* out, bool wholeText, bool stopsAtEnd)
{
    // A character with code 0 met while reading the digits or the exponent
    // ends the text at its position.
    int32_t end = length;
    int32_t i = skipWhiteSpace(text, 0, end);
    if (i == end) {
        *out = 0;
        return wholeText;
    }
    bool negative = false;
    if (text[i] == '-') {
        negative = true;
        ++i;
    } else if (text[i] == '+') {
        ++i;
    }

    // Reads decimal digits from i; a character with code 0 ends the text.
    auto readDigits = [&](auto&& onDigit) {
        for (; i < end; ++i) {
            if (text[i] == 0) {
                end = i;
                break;
            }
            if (!isDecimalDigit(text[i]))
                break;
            onDigit(static_cast<uint32_t>(text[i] - '0'));
        }
    };

    const int32_t numberStart = i;
    int64_t digitCount = 0;
    auto countDigit = [&](uint32_t) { ++digitCount; };
    readDigits(countDigit);
    if (i < end && text[i] == '.') {
        ++i;
        readDigits(countDigit);
    }

    // The exponent accumulates in 32 bits and wraps, as it always has.
    uint32_t exponentMagnitude = 0;
    bool exponentNegative = false;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < end && text[i] == '-') {
            exponentNegative = true;
            ++i;
            if (i == end || text[i] == 0)
                return false;
        } else if (i < end && text[i] == '+') {
            ++i;
        }
        readDigits([&](uint32_t digit) { exponentMagnitude = exponentMagnitude * 10 + digit; });
    }
    const int32_t exponent = static_cast<int32_t>(exponentNegative ? 0u - exponentMagnitude : exponentMagnitude);

    i = skipWhiteSpace(text, i, end);
    if (digitCount == 0) {
        if (end - i < kInfinityLength)
            return false;
        for (int32_t k = 0; k < kInfinityLength; ++k) {
            if (text[i + k] != static_cast<unsigned char>(kInfinityWord[k]))
                return false;
        }
        // Only white space may follow the word directly.
        if (i + kInfinityLength < end && !isNumberWhiteSpace(text[i + kInfinityLength]))
            return false;
        *out = negative ? -kInfinity : kInfinity;
        return true;
    }
    if (wholeText && i < end)
        return false;

    // Every '.' restarts the fraction count, so that the legacy scan reads
    // "1.2.3" as 123 with one fraction digit.
    const int32_t scanEnd = stopsAtEnd ? i : end;
    DecimalSignificand significand;
    int64_t fractionDigits = 0;
    bool afterPoint = false;
    for (int32_t k = numberStart; k < scanEnd; ++k) {
        const uint32_t unit = text[k];
        if (unit == '.') {
            fractionDigits = 0;
            afterPoint = true;
            continue;
        }
        if (!isDecimalDigit(unit))
            break;
        significand.appendDigit(unit - '0');
        if (afterPoint)
            ++fractionDigits;
    }
    significand.setDecimalExponent(int64_t{exponent} - fractionDigits);
    const double value = decimalToDouble(significand);
    *out = negative ? -value : value;
    return true;
}

// The digits of a power-of-two radix read again and rounded to the nearest
// double, ties to even: 53 significant bits, a round bit and a sticky bit.
template <class Unit>
double exactPowerOfTwoRadix(const Unit* text, int32_t begin, int32_t end, int32_t radix)
{
    const int32_t bitsPerDigit = std::countr_zero(static_cast<uint32_t>(radix));
    uint64_t mantissa = 0;  // up to 54 bits: the mantissa and the round bit
    int32_t kept = 0;
    bool sticky = false;
    int64_t extraBits = 0;
    for (int32_t i = begin; i < end; ++i) {
        const uint32_t digit = radixDigitValue(text[i]);
        for (int32_t bit = bitsPerDigit - 1; bit >= 0; --bit) {
            const uint32_t value = (digit >> bit) & 1;
            if (kept == 0 && value == 0)
                continue;
            if (kept <= kDoubleDigits) {
                mantissa = (mantissa << 1) | value;
                ++kept;
            } else {
                sticky |= value != 0;
                ++extraBits;
            }
        }
    }
    if (kept <= kDoubleDigits)
        return static_cast<double>(mantissa);
    const bool round = mantissa & 1;
    mantissa >>= 1;
    if (round && (sticky || (mantissa & 1)))
        ++mantissa;
    // Beyond 2^1024 the value is infinite whatever the count says.
    constexpr int64_t kBeyondRange = 2048;
    return std::ldexp(static_cast<double>(mantissa), static_cast<int>(std::min(extraBits + 1, kBeyondRange)));
}

template <class Unit>
double parseIntegerRadix(const Unit* text, int32_t length, int32_t radix, bool wholeText)
{
    int32_t i = skipWhiteSpace(text, 0, length);
    bool negative = false;
    if (i < length && text[i] == '-') {
        negative = true;
        ++i;
    } else if (i < length && text[i] == '+') {
        ++i;
    }
    if (length - i >= 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        if (radix == 0 || radix == 16) {
            i += 2;
            radix = 16;
        }
    } else if (radix == 0) {
        radix = 10;
    }
    if (radix < 2 || radix > 36 || i == length)
        return kNaN;

    const int32_t digitsStart = i;
    double value = 0;
    for (; i < length; ++i) {
        const uint32_t digit = radixDigitValue(text[i]);
        if (digit >= static_cast<uint32_t>(radix))
            break;
        value = value * radix + digit;
    }
    const int32_t digitsEnd = i;
    i = skipWhiteSpace(text, i, length);
    if (wholeText && i < length)
        return kNaN;
    if (digitsEnd == digitsStart)
        return kNaN;
    // Radices that are powers of two round exactly; radix 10 and the others
    // keep the accumulated value.
    if (value >= kTwoTo53 && std::has_single_bit(static_cast<uint32_t>(radix))) {
        int32_t first = digitsStart;
        while (first < digitsEnd && text[first] == '0')
            ++first;
        value = exactPowerOfTwoRadix(text, first, digitsEnd, radix);
    }
    return negative ? -value : value;
}

}  // namespace

bool isNumberWhiteSpace(uint32_t unit)
{
    if (unit <= 0x20)
        return unit == 0x20 || (unit >= 0x09 && unit <= 0x0D);
    if (unit < 0x2000)
        return false;
    return unit <= 0x200B || unit == 0x2028 || unit == 0x2029 || unit == 0x205F || unit == 0x3000;
}

bool stringToDouble(CodeUnitView text, double* out, bool wholeText, bool stopsAtEnd)
{
    return text.visit([&](const auto* units, int32_t length) { return parseDouble(units, length, out, wholeText, stopsAtEnd); });
}

double stringToIntegerRadix(CodeUnitView text, int32_t radix, bool wholeText)
{
    return text.visit([&](const auto* units, int32_t length) { return parseIntegerRadix(units, length, radix, wholeText); });
}

}  // namespace tolvane
