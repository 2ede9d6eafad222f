#include "player/foundation/numeric/ClassicNumberParsing.h"


namespace {

constexpr int kMinRadix = 2;
constexpr int kMaxRadix = 36;
constexpr int kDecimalRadix = 10;

template <typename Char>
const Char* skipSpaces(const Char* text) {
    while (*text == '\t' || *text == ' ' || *text == '\r' || *text == '\n') {
        ++text;
    }
    return text;
}

template <typename Char>
bool takeSign(const Char** text) {
    const Char c = **text;
    if (c != '-' && c != '+') {
        return false;
    }
    ++*text;
    return c == '-';
}

// Shared by the 8-bit and 16-bit integer parsers. The value is accumulated in
// unsigned arithmetic: it wraps around at 32 bits exactly as the classic
// parser's registers did, without signed overflow.
template <typename Char>
bool parseInteger(const Char* text, int32_t* out, int radix, bool strict) {
    if (!text || radix < kMinRadix || radix > kMaxRadix) {
        return false;
    }
    text = skipSpaces(text);
    const bool negative = takeSign(&text);
    if (*text == 0) {
        return false;
    }
    uint32_t value = 0;
    bool anyDigit = false;
    for (; *text != 0; ++text) {
        const int digit = digitValue36(*text);
        if (digit < 0 || digit >= radix) {
            if (strict) {
                return false;
            }
            break;
        }
        value = static_cast<uint32_t>(digit) + static_cast<uint32_t>(radix) * value;
        anyDigit = true;
    }
    *out = static_cast<int32_t>(negative ? 0u - value : value);
    return anyDigit;
}

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// ASCII letters compared without case; the word is lower case.
bool equalsWordNoCase(const char* text, const char* word) {
    for (; *word; ++text, ++word) {
        const char c = (*text >= 'A' && *text <= 'Z') ? static_cast<char>(*text - 'A' + 'a') : *text;
        if (c != *word) {
            return false;
        }
    }
    return *text == '\0';
}

}  // namespace

const char* skipNumberSpaces(const char* text) {
    return skipSpaces(text);
}

const uint16_t* skipNumberSpaces(const uint16_t* text) {
    return skipSpaces(text);
}

bool parseNumberSign(const char** text) {
    return takeSign(text);
}

bool parseNumberSign16(const uint16_t** text) {
    return takeSign(text);
}

double scaleByPowerOfTen(int power, double x) {
    // The magnitude of the power as unsigned: the most negative power has no
    // positive int.
    uint32_t k = power < 0 ? 0u - static_cast<uint32_t>(power) : static_cast<uint32_t>(power);
    if (power >= 0) {
        for (double b = 10.0; k != 0; k >>= 1, b *= b) {
            if (k & 1u) {
                x *= b;
            }
        }
        return x;
    }
    // The divisor is squared only while bits remain, so it never overflows
    // to infinity before its last use.
    for (double c = 10.0;; k >>= 1, c *= c) {
        if (k & 1u) {
            x /= c;
        }
        if (k <= 1) {
            return x;
        }
    }
}

bool parseIntegerRadix(const char* text, int32_t* out, int radix, bool strict) {
    return parseInteger(text, out, radix, strict);
}

bool parseIntegerRadix16(const uint16_t* text, int32_t* out, int radix, bool strict) {
    return parseInteger(text, out, radix, strict);
}

bool parseDouble(const char* text, double* out, bool strict) {
    if (!text) {
        return false;
    }
    const char* p = skipNumberSpaces(text);
    const bool negative = parseNumberSign(&p);

    // The digits of the mantissa, integer part and fraction together; the
    // decimal point only moves the exponent of the first digit.
    const char* integerDigits = p;
    while (isDecimalDigit(*p)) {
        ++p;
    }
    const int integerCount = static_cast<int>(p - integerDigits);
    const char* fractionDigits = p;
    int fractionCount = 0;
    if (*p == '.') {
        fractionDigits = ++p;
        while (isDecimalDigit(*p)) {
            ++p;
        }
        fractionCount = static_cast<int>(p - fractionDigits);
    }
    if (integerCount + fractionCount == 0) {
        return false;
    }

    // The exponent of the first digit, in unsigned arithmetic: an absurdly
    // long exponent wraps around as the classic parser's did instead of
    // overflowing a signed int.
    uint32_t exponent = static_cast<uint32_t>(integerCount) - 1u;
    if (*p == 'E' || *p == 'e') {
        ++p;
        const bool negativeExponent = parseNumberSign(&p);
        uint32_t written = 0;
        for (; isDecimalDigit(*p); ++p) {
            written = written * kDecimalRadix + static_cast<uint32_t>(*p - '0');
        }
        exponent = negativeExponent ? exponent - written : exponent + written;
    }
    if (strict && *p != '\0') {
        return false;
    }

    // Each digit is scaled on its own and the terms are summed from the most
    // significant digit on; the rounding of this sum is the classic value. A
    // zero digit adds nothing: scaling it by a power of ten that overflows
    // would give 0 x infinity, and "0e600" would read as NaN.
    double value = 0.0;
    int power = static_cast<int>(exponent);
    const auto addTerm = [&](char digit) {
        if (digit != '0')
            value += scaleByPowerOfTen(power, digit - '0');
        power = static_cast<int>(static_cast<uint32_t>(power) - 1u);
    };
    for (int i = 0; i < integerCount; ++i)
        addTerm(integerDigits[i]);
    for (int i = 0; i < fractionCount; ++i)
        addTerm(fractionDigits[i]);
    *out = negative ? -value : value;
    return true;
}

bool parseBoolean(const char* text) {
    double number = 0.0;
    if (parseDouble(text, &number, false)) {
        return number != 0.0;
    }
    return text && (equalsWordNoCase(text, "true") || equalsWordNoCase(text, "yes"));
}
