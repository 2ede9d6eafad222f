/*
 * Turns a double into decimal text in four modes: shortest, fixed fraction places, a number of
 * significant digits, or exponential. NaN, the infinities and, in shortest mode, nearly all int32
 * values are answered at once; other values go through a digit source that yields digits one by
 * one, the most significant first. Mode and decimal exponent choose a layout, the layout pulls the
 * digits it needs, and outside shortest mode the next digit pulled decides the rounding. Exponent
 * and sign are added last, because rounding edits the bare digits in the text.
 */
#include "vm/values/DoubleFormatting.h"

#include "vm/values/DecimalDigitGenerator.h"
#include "vm/values/RadixFormatting.h"
#include "vm/values/ShortestDigits.h"

#include <cassert>
#include <cmath>

namespace tolvane {
namespace {

// Shortest form (mode 0): from -6 to -1 the leading-zero layout, from 0 to 20
// the plain layout, above it the exponential layout; below -6 the plain
// layout keeps its exponent.
constexpr int32_t kLeastLeadingZeroExponent = -6;
constexpr int32_t kGreatestPlainExponent = 20;

// Digits for the layouts: the shortest digits (mode 0) or the exact digits of
// the generator; '0' once they are finished.
class DigitSource {
public:
    // In shortest mode m_generator stays null, and finished() and next() tell the two sources
    // apart by that. m_digits is left uninitialised, so only its first m_count entries may be
    // read.
    DigitSource(double magnitude, int32_t mode, int32_t precision)
    {
        if (mode == kFormatShortest) {
            m_count = shortestDigits(magnitude, m_digits, m_decimalExponent);
            return;
        }
        m_generator = makeDecimalDigitGenerator(magnitude, true, precision);
        m_decimalExponent = m_generator->decimalExponent();
    }

    // The first digit has the weight 10^(exponent - 1): 123.45 gives 3, so its leading 1 counts
    // hundreds.
    int32_t decimalExponent() const { return m_decimalExponent; }

    bool finished() const { return m_generator ? m_generator->finished() : m_next == m_count; }

    char next()
    {
        if (m_generator)
            return static_cast<char>('0' + m_generator->nextDigit());
        // Padding does not move m_next, so finished() stays true after it. The plain layout relies
        // on this for large values: 1.2e10 has the digits 1 and 2, the nine positions after them
        // become '0', and no point follows.
        return m_next < m_count ? m_digits[m_next++] : '0';
    }

private:
    char m_digits[kMaxShortestDigits];
    int32_t m_count = 0;
    int32_t m_next = 0;
    int32_t m_decimalExponent = 0;
    DecimalDigitGeneratorPtr m_generator;
};

enum class Layout {
    kPlain,          // d...d[.ddd], integer digits in place
    kLeadingZero,    // 0.000ddd
    kFixedFraction,  // 0.000ddd with a fixed number of fraction places
    kExponential,    // d[.ddd]e+x
};

bool isInt32(double value)
{
    return value >= INT32_MIN && value <= INT32_MAX && value == std::trunc(value);
}

void appendExponent(DoubleText& text, int32_t exponent)
{
    // Only the plus is added here; a negative number brings its own sign, giving e+21 but e-7.
    text.append('e');
    if (exponent >= 0)
        text.append('+');
    text.append(intToStringRadix(exponent, 10, false).view());
}

// Adds one in the last written position; a carry moves left over the point.
// Returns true when it leaves the leftmost digit.
bool roundUpLastPosition(DoubleText& text)
{
    // The text must hold nothing but digits and a point here, so this runs before exponent and
    // sign are added. 1.29 becomes 1.30 and returns false; 9.99 becomes 0.00 and returns true,
    // leaving the caller to supply the leading 1.
    for (int32_t i = text.length() - 1; i >= 0; --i) {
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

}  // namespace

DoubleText formatDouble(double value, int32_t mode, int32_t precision)
{
    assert(mode >= kFormatShortest && mode <= kFormatExponential);
    // Callers must keep these ranges, as the asserts vanish in builds with NDEBUG. Precision mode
    // needs at least one digit; the other two accept 0 places.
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
    // Negative zero passes this test and is written as 0. INT32_MIN takes the digit path instead,
    // which works on its magnitude 2147483648 as a double.
    if (mode == kFormatShortest && value != INT32_MIN && isInt32(value)) {
        text.append(intToStringRadix(static_cast<int32_t>(value), 10, false).view());
        return text;
    }

    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    DigitSource digits(magnitude, mode, precision);
    const int32_t decimalExponent = digits.decimalExponent();
    const int32_t e = decimalExponent - 1;
    const int32_t n = precision;

    Layout layout = Layout::kPlain;
    int32_t significantDigits = 0;  // of the exponential layout
    switch (mode) {
    case kFormatExponential:
        layout = Layout::kExponential;
        significantDigits = n + 1;
        break;
    case kFormatPrecision:
        if (e < 0) {
            // With e >= n the integer part has more digits than may be shown: 1234 with precision
            // 3 has e = 3 and becomes 1.23e+3, while precision 4 keeps it plain.
            layout = Layout::kLeadingZero;
        } else if (e >= n) {
            layout = Layout::kExponential;
            significantDigits = n;
        }
        break;
    case kFormatFixed:
        if (e < 0)
            layout = Layout::kFixedFraction;
        break;
    default:
        if (e >= kLeastLeadingZeroExponent && e <= -1)
            layout = Layout::kLeadingZero;
        else if (e > kGreatestPlainExponent)
            layout = Layout::kExponential;
        break;
    }

    auto putPositions = [&](int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            text.append(digits.next());
    };
    auto putUntilFinished = [&] {
        while (!digits.finished())
            text.append(digits.next());
    };

    bool writeExponent = false;
    int32_t exponent = e;
    // The digit that would fill the next position decides the rounding.
    bool roundingDigitIsZero = false;
    switch (layout) {
    case Layout::kPlain:
        text.append(digits.next());
        // A negative e reaches this layout only in shortest mode below -6: 1.5e-7 writes 1.5 here
        // and gets e-7 at the end.
        if (e >= 1)
            putPositions(e);
        else if (mode == kFormatShortest && e < 0)
            writeExponent = true;
        if (mode == kFormatShortest) {
            if (!digits.finished()) {
                text.append('.');
                putUntilFinished();
            }
        } else {
            // In precision mode the e + 1 integer digits use up part of n: 123.46 with precision 4
            // has e = 2, which leaves 4 - 1 - 2 = 1 fraction place.
            const int32_t fractionPositions = mode == kFormatFixed ? n : n - 1 - e;
            if (fractionPositions > 0) {
                text.append('.');
                putPositions(fractionPositions);
            }
        }
        break;
    case Layout::kLeadingZero:
        text.append("0.");
        // The zeros between the point and the first digit follow from e: 0.00123 has e = -3 and
        // gets two. Zero has no first significant digit to place, so it gets none.
        if (magnitude != 0)
            text.appendRepeated('0', -e - 1);
        if (mode == kFormatShortest)
            putUntilFinished();
        else
            putPositions(n);
        break;
    case Layout::kFixedFraction:
        text.append('0');
        if (n > 0) {
            text.append('.');
            // The zeros may fill all n places. For 0.05 and n = 1 the text is 0.0 and the pending
            // digit 5 rounds it to 0.1; for 0.005 that 5 lies one place further right, so the
            // rounding digit counts as 0 and 0.0 stays.
            const int32_t zeros = std::min(n, -decimalExponent);
            text.appendRepeated('0', zeros);
            putPositions(n - zeros);
        }
        // The first significant digit lies further right than the next position.
        roundingDigitIsZero = -decimalExponent > n;
        break;
    case Layout::kExponential:
        text.append(digits.next());
        if (mode == kFormatShortest) {
            if (!digits.finished()) {
                text.append('.');
                for (int32_t i = 1; i < n && !digits.finished(); ++i)
                    text.append(digits.next());
            }
        } else if (significantDigits > 1) {
            text.append('.');
            putPositions(significantDigits - 1);
        }
        writeExponent = true;
        if (magnitude == 0)
            exponent = 0;
        break;
    }

    if (mode != kFormatShortest) {
        const char roundingDigit = roundingDigitIsZero ? '0' : digits.next();
        // After a carry out of the leftmost digit all digits are 0. The exponential layout keeps
        // its single integer digit, so 9.99e+2 turns into 1.00e+3; the other layouts grow by one
        // digit, so 9.99 turns into 10.00.
        if (roundingDigit >= '5' && roundUpLastPosition(text)) {
            if (layout == Layout::kExponential) {
                text[0] = '1';
                ++exponent;
            } else {
                text.prepend('1');
            }
        }
    }
    if (writeExponent)
        appendExponent(text, exponent);
    // The sign comes from the value and not from the rounded text, so -0.001 with one fixed place
    // gives -0.0.
    if (negative)
        text.prepend('-');
    return text;
}

}  // namespace tolvane
