// The classic number parsers: integers in a radix and decimal doubles from
// 8-bit and 16-bit text, and booleans from text.
//
// These are the player's own routines, independent of the virtual machine's
// number conversions: the classic object model, the configuration readers
// and the level-name code accept exactly what they accept (no "Infinity", no
// hexadecimal prefix, leading tabs, spaces, CRs and LFs skipped).
#pragma once

#include <cstdint>

// ---- Building blocks

// The position after any leading tabs, spaces, CRs and LFs.
const char* skipNumberSpaces(const char* text);
const uint16_t* skipNumberSpaces(const uint16_t* text);

// Moves *text past one optional '+' or '-'; true when it was '-'.
bool parseNumberSign(const char** text);
bool parseNumberSign16(const uint16_t** text);

// 0 to 9 for '0'-'9', 10 to 35 for 'a'-'z' and 'A'-'Z', -1 for anything else.
constexpr int digitValue36(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    return -1;
}

// 0 to 15 for the hexadecimal digits among the units, -1 for every other unit.
constexpr int hexDigitValue16(uint16_t unit) {
    const int value = digitValue36(unit);
    return value < 16 ? value : -1;
}

// x × 10^power by repeated squaring of the powers of ten (the bits of the
// power from the lowest), dividing for a negative power. The rounding of the
// partial products is part of the result: the classic parser and printer
// both scale this way, which keeps their texts and values in step.
double scaleByPowerOfTen(int power, double x);

// ---- Parsers

// Reads an integer in radix 2 to 36 after leading spaces and one optional
// sign. Digits are accumulated with 32-bit wrap-around (no overflow check).
// The number ends at the text's end or at the first character that is no
// digit of the radix: in strict mode that fails, otherwise the value read so
// far is stored. True when the value was stored and at least one digit was
// read; on failure *out is untouched. A null text or a radix outside 2 to 36
// gives false.
bool parseIntegerRadix(const char* text, int32_t* out, int radix, bool strict);
bool parseIntegerRadix16(const uint16_t* text, int32_t* out, int radix, bool strict);

// Reads a decimal number (digits, an optional fraction and an optional
// exponent with 'E' or 'e') after leading spaces and one optional sign. False
// when no digit came before the exponent, or in strict mode when anything
// follows the number; on failure *out is untouched.
bool parseDouble(const char* text, double* out, bool strict);

// A text that parseDouble accepts (not strict) is true when the number is not
// 0; any other text is true when it is "true" or "yes", case ignored.
bool parseBoolean(const char* text);
