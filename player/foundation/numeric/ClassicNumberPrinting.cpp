#include "player/foundation/numeric/ClassicNumberPrinting.h"

#include "player/foundation/numeric/ClassicNumberParsing.h"
#include "player/foundation/numeric/FloatingPointHelpers.h"
#include "vm/gc/SystemAlloc.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMinPrintRadix = 2;
constexpr int kMaxPrintRadix = 36;
constexpr int kDecimalPrintRadix = 10;

// log10(2): the decimal exponent estimated from the binary one.
constexpr double kLog10Of2 = 0.301029995663981;
// Fixed notation covers decimal exponents from this one up to precision - 1.
constexpr int kSmallestFixedExponent = -5;

constexpr char digitChar(unsigned digit) {
    return "0123456789abcdefghijklmnopqrstuvwxyz"[digit];
}

// Writes the digits of value with its sign into out (kIntTextCapacity bytes);
// answers the length. The magnitude is taken unsigned so that the most
// negative int has one.
int formatInt(int value, unsigned radix, char* out) {
    char reversed[kIntTextCapacity];
    int count = 0;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        reversed[count++] = digitChar(magnitude % radix);
        magnitude /= radix;
    } while (magnitude != 0);
    int length = 0;
    if (value < 0) {
        out[length++] = '-';
    }
    while (count > 0) {
        out[length++] = reversed[--count];
    }
    out[length] = '\0';
    return length;
}

// The classic test for the integer form: the value rounded to an integer (a
// 32-bit lrint) equals it, and it is not the most negative int. Out of the
// 32-bit range the rounded integer cannot equal the value.
bool printsAsInteger(double value) {
    return value >= -2147483647.0 && value <= 2147483647.0 && std::nearbyint(value) == value;
}

// Adds one to the last written digit and carries left over '9's, passing
// '.' and '-'. Answers false when the carry ran out of the text (every digit
// became '0'); a leading placeholder '0' absorbs the carry before that.
bool carryIntoDigits(char* first, char* last) {
    for (char* q = last; q >= first; --q) {
        if (*q == '.' || *q == '-') {
            continue;
        }
        if (*q == '9') {
            *q = '0';
            continue;
        }
        ++*q;
        return true;
    }
    return false;
}

// The classic number text of value with the given significant digits into
// out (kNumberTextCapacity bytes); answers the length.
int formatDouble(double value, int precision, char* out) {
    assert(precision >= 1 && precision <= kMaxClassicPrecision);
    if (isNaNDouble(value)) {
        std::memcpy(out, "NaN", 4);
        return 3;
    }
    if (const int sign = infinitySign(value)) {
        const char* text = sign < 0 ? "-Infinity" : "Infinity";
        const size_t length = std::strlen(text);
        std::memcpy(out, text, length + 1);
        return static_cast<int>(length);
    }
    if (printsAsInteger(value)) {
        return formatInt(static_cast<int>(value), kDecimalPrintRadix, out);
    }

    char* p = out;
    if (value < 0) {
        *p++ = '-';
        value = -value;
    }
    char* const mantissa = p;

    // The decimal exponent n of the first digit: estimated from the binary
    // exponent, then corrected so that the scaled value lies in [1, 10).
    int binaryExponent = 0;
    std::frexp(value, &binaryExponent);
    int n = roundHalfAway((binaryExponent - 1) * kLog10Of2);
    double x = scaleByPowerOfTen(-n, value);
    if (std::trunc(x) == 0.0) {
        --n;
        x = scaleByPowerOfTen(-n, value);
    }
    if (std::trunc(x) > 9.0) {
        ++n;
        x = scaleByPowerOfTen(-n, value);
    }

    auto writeDigits = [&](int count) {
        for (int i = 0; i < count; ++i) {
            *p++ = static_cast<char>('0' + takeLeadingDigit(&x));
        }
    };
    const bool exponentForm = n >= precision || n < kSmallestFixedExponent;
    if (!exponentForm && n >= 0) {
        // The placeholder '0' takes a carry out of the first digit (9.99...
        // rounding to 10); it is dropped at the end when it stayed '0'.
        *p++ = '0';
        writeDigits(n + 1);
        *p++ = '.';
        writeDigits(precision - 1 - n);
    } else if (!exponentForm) {
        *p++ = '0';
        *p++ = '.';
        for (int i = 0; i < -n - 1; ++i) {
            *p++ = '0';
        }
        writeDigits(precision);
    } else {
        writeDigits(1);
        *p++ = '.';
        writeDigits(precision - 1);
    }

    // Half up on the next digit.
    bool carriedOut = false;
    if (takeLeadingDigit(&x) > 4) {
        carriedOut = !carryIntoDigits(mantissa, p - 1);
    }
    while (p[-1] == '0') {
        --p;
    }
    if (p[-1] == '.') {
        --p;
    }

    if (exponentForm) {
        if (carriedOut) {
            // Every digit became '0': the mantissa is one unit of the next
            // power of ten. The sign before it stays.
            p = mantissa;
            *p++ = '1';
            ++n;
        }
        *p++ = 'e';
        if (n > 0) {
            *p++ = '+';
        }
        p += formatInt(n, kDecimalPrintRadix, p);
    }
    *p = '\0';

    if (mantissa[0] == '0' && mantissa[1] != '.') {
        std::memmove(mantissa, mantissa + 1, static_cast<size_t>(p - mantissa));
        --p;
    }
    assert(p - out < kNumberTextCapacity);
    return static_cast<int>(p - out);
}

}  // namespace

int roundHalfAway(double x) {
    return static_cast<int>(x < 0.0 ? -std::floor(0.5 - x) : std::floor(x + 0.5));
}

int takeLeadingDigit(double* x) {
    const int digit = static_cast<int>(*x);
    assert(digit >= 0 && digit <= 9);
    *x = (*x - digit) * 10.0;
    return digit;
}

void widenAscii(const char* text, uint16_t* out) {
    do {
        *out++ = static_cast<uint8_t>(*text);
    } while (*text++ != '\0');
}

bool intToUtf16(int value, uint16_t* out, int radix) {
    if (radix < kMinPrintRadix || radix > kMaxPrintRadix) {
        return false;
    }
    char text[kIntTextCapacity];
    formatInt(value, static_cast<unsigned>(radix), text);
    widenAscii(text, out);
    return true;
}

char* intToNewCString(int value, int radix) {
    if (radix < kMinPrintRadix || radix > kMaxPrintRadix) {
        return nullptr;
    }
    char text[kIntTextCapacity];
    const int length = formatInt(value, static_cast<unsigned>(radix), text);
    char* copy = static_cast<char*>(Krgc::systemAlloc(static_cast<size_t>(length) + 1));
    if (copy) {
        std::memcpy(copy, text, static_cast<size_t>(length) + 1);
    }
    return copy;
}

char* doubleToNewCString(double value) {
    char text[kNumberTextCapacity];
    const int length = formatDouble(value, kClassicPrecision, text);
    char* copy = static_cast<char*>(Krgc::systemAlloc(static_cast<size_t>(length) + 1));
    if (copy) {
        std::memcpy(copy, text, static_cast<size_t>(length) + 1);
    }
    return copy;
}

void formatNumber16(double value, uint16_t* out, int mode, int precision) {
    assert(mode == 0 && "mode 0 is the only layout");
    static_cast<void>(mode);
    char text[kNumberTextCapacity];
    formatDouble(value, precision, text);
    widenAscii(text, out);
}
