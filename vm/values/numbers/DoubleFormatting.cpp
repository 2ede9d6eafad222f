#include "vm/values/numbers/DoubleFormatting.h"

#include "vm/values/numbers/DecimalDigitGenerator.h"
#include "vm/values/numbers/RadixFormatting.h"
#include "vm/values/numbers/ShortestDigits.h"
#include "vm/values/numbers/SpecialDoubles.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string_view>

namespace tolvane {
namespace {

// Shortest form: from -6 to -1 the leading-zero layout, from 0 to 20 the
// plain layout, above it the exponential layout; below -6 the plain layout
// keeps its exponent.
constexpr int32_t kLeastLeadingZeroExponent = -6;
constexpr int32_t kGreatestPlainExponent = 20;

enum class Layout {
    kPlain,          // d...d[.ddd], integer digits in place
    kLeadingZero,    // 0.000ddd
    kFixedFraction,  // 0.000ddd with a fixed number of fraction places
    kExponential,    // d[.ddd]e+x
};

// 'e', a sign and the exponent (at most three digits for a double).
void appendExponent(DoubleText& text, int32_t exponent)
{
    text.append('e');
    text.append(exponent < 0 ? '-' : '+');
    uint32_t magnitude = static_cast<uint32_t>(exponent < 0 ? -exponent : exponent);
    char digits[10];
    int32_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    while (count)
        text.append(digits[--count]);
}

// Mode 0 from the shortest digits, which are all known up front.
void formatShortest(DoubleText& text, double magnitude, int32_t precision)
{
    char digits[kMaxShortestDigits];
    int32_t decimalExponent = 0;
    const int32_t count = shortestDigits(magnitude, digits, decimalExponent);
    const std::string_view all(digits, static_cast<size_t>(count));
    const int32_t e = decimalExponent - 1;
    if (e >= kLeastLeadingZeroExponent && e <= -1) {
        text.append("0.");
        text.appendRepeated('0', -e - 1);
        text.append(all);
        return;
    }
    if (e >= 0 && e <= kGreatestPlainExponent) {
        const int32_t integerDigits = e + 1;
        if (count <= integerDigits) {
            text.append(all);
            text.appendRepeated('0', integerDigits - count);
            return;
        }
        text.append(all.substr(0, static_cast<size_t>(integerDigits)));
        text.append('.');
        text.append(all.substr(static_cast<size_t>(integerDigits)));
        return;
    }
    // The exponential layout (e > 20) keeps at most `precision` digits, cut
    // and not rounded; the plain layout of small values (e < -6) keeps all.
    text.append(digits[0]);
    if (count > 1) {
        const int32_t further = e > kGreatestPlainExponent ? std::clamp(precision - 1, 0, count - 1) : count - 1;
        text.append('.');
        text.append(all.substr(1, static_cast<size_t>(further)));
    }
    appendExponent(text, e);
}

// Adds one in the last written position; a carry moves left over the point.
// Returns true when it leaves the leftmost digit (at `first`).
bool roundUpLastPosition(DoubleText& text, int32_t first)
{
    for (int32_t i = text.length() - 1; i >= first; --i) {
        if (text[i] == '.')
            continue;
        if (text[i] != '9') {
            ++text[i];
            return false;
        }
        text[i] = '0';
    }
    return true;
}

// Modes 1 to 3 from the exact digits of the generator, filling positions and
// rounding on the digit that would fill the next one.
void formatRounded(DoubleText& text, double magnitude, int32_t mode, int32_t n)
{
    DecimalDigitGeneratorPtr generator = makeDecimalDigitGenerator(magnitude, true, n);
    const int32_t decimalExponent = generator->decimalExponent();
    const int32_t e = decimalExponent - 1;
    auto putPositions = [&](int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            text.append(static_cast<char>('0' + generator->nextDigit()));
    };

    Layout layout = Layout::kPlain;
    int32_t significantDigits = 0;  // of the exponential layout
    if (mode == kFormatExponential) {
        layout = Layout::kExponential;
        significantDigits = n + 1;
    } else if (mode == kFormatPrecision) {
        if (e < 0) {
            layout = Layout::kLeadingZero;
        } else if (e >= n) {
            layout = Layout::kExponential;
            significantDigits = n;
        }
    } else if (e < 0) {
        layout = Layout::kFixedFraction;
    }

    const int32_t first = text.length();
    bool roundingDigitIsZero = false;
    switch (layout) {
    case Layout::kPlain: {
        putPositions(1 + std::max(e, 0));
        const int32_t fractionPositions = mode == kFormatFixed ? n : n - 1 - e;
        if (fractionPositions > 0) {
            text.append('.');
            putPositions(fractionPositions);
        }
        break;
    }
    case Layout::kLeadingZero:
        text.append("0.");
        if (magnitude != 0)
            text.appendRepeated('0', -e - 1);
        putPositions(n);
        break;
    case Layout::kFixedFraction:
        text.append('0');
        if (n > 0) {
            text.append('.');
            const int32_t zeros = std::min(n, -decimalExponent);
            text.appendRepeated('0', zeros);
            putPositions(n - zeros);
        }
        // The first significant digit lies further right than the next position.
        roundingDigitIsZero = -decimalExponent > n;
        break;
    case Layout::kExponential:
        putPositions(1);
        if (significantDigits > 1) {
            text.append('.');
            putPositions(significantDigits - 1);
        }
        break;
    }

    int32_t exponent = magnitude == 0 ? 0 : e;
    const int32_t roundingDigit = roundingDigitIsZero ? 0 : generator->nextDigit();
    if (roundingDigit >= 5 && roundUpLastPosition(text, first)) {
        if (layout == Layout::kExponential) {
            text[first] = '1';
            ++exponent;
        } else {
            text.insert(first, '1');
        }
    }
    if (layout == Layout::kExponential)
        appendExponent(text, exponent);
}

}  // namespace

DoubleText formatDouble(double value, int32_t mode, int32_t precision)
{
    assert(mode >= kFormatShortest && mode <= kFormatExponential);
    assert(mode == kFormatShortest || (precision >= (mode == kFormatPrecision ? 1 : 0)
                                       && precision <= (mode == kFormatPrecision ? kMaxPrecisionDigits : kMaxFixedDigits)));
    DoubleText text;
    if (std::isnan(value)) {
        text.append("NaN");
        return text;
    }
    if (std::isinf(value)) {
        text.append(value < 0 ? "-Infinity" : "Infinity");
        return text;
    }
    if (mode == kFormatShortest && value != INT32_MIN && isInt32(value)) {
        text.append(intToStringRadix(static_cast<int32_t>(value), 10, false).view());
        return text;
    }
    // The sign goes in front even when the rounded text is all zeros; negative
    // zero counts as positive.
    if (value < 0)
        text.append('-');
    const double magnitude = std::fabs(value);
    if (mode == kFormatShortest)
        formatShortest(text, magnitude, precision);
    else
        formatRounded(text, magnitude, mode, precision);
    return text;
}

}  // namespace tolvane
