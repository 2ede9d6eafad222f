// The classic number printers: integers in a radix and doubles with 15
// significant digits, as 8-bit and 16-bit text.
//
// Their texts are what content sees (property names such as "0.1", numbers
// inside classic strings), so every digit follows the classic algorithm:
// integers in the 32-bit range print as integers, everything else is scaled
// by powers of ten, cut to 15 digits and rounded half up on the 16th, in
// fixed notation for decimal exponents -5 to 14 and in exponent notation
// ("1e+21", "1e-6") beyond.
#pragma once

#include <cstdint>

// Units (or bytes) that hold any integer text with its terminator: a sign,
// 32 binary digits and the terminator.
constexpr int kIntTextCapacity = 1 + 32 + 1;

// The digits of a classic number text (mode 0 of formatNumber16).
constexpr int kClassicPrecision = 15;
constexpr int kMaxClassicPrecision = 17;
// Bytes (or units) that hold any number text with its terminator: a sign,
// "0.0000" before the digits of the smallest fixed form, or a mantissa point,
// 'e', the exponent sign and three exponent digits.
constexpr int kNumberTextCapacity = kMaxClassicPrecision + 10;

// ---- Building blocks

// Rounds to the nearest integer, halves away from zero (2.5 gives 3, -2.5
// gives -3). The argument must lie within the int range.
int roundHalfAway(double x);

// The next digit of a scaled mantissa 0 <= *x < 10: its integer part, after
// which *x becomes the rest times ten (0 stays 0, so further digits are '0').
int takeLeadingDigit(double* x);

// Copies zero-terminated ASCII text, terminator included, into 16-bit units.
void widenAscii(const char* text, uint16_t* out);

// ---- Printers

// The digits of value in radix 2 to 36 (lower-case letters), with a '-' for
// a negative value in every radix; the most negative int prints exactly.
// out must hold kIntTextCapacity units. False, with out untouched, for a
// radix outside 2 to 36.
bool intToUtf16(int value, uint16_t* out, int radix);
// The same as a new 8-bit string of exactly the text (Krgc::systemAlloc; the
// caller frees it), or null for a radix outside 2 to 36.
char* intToNewCString(int value, int radix);

// The classic text of a number: "NaN", "Infinity", "-Infinity", integers of
// the 32-bit range (except its most negative value) without a fraction,
// otherwise 15 significant digits as described above. A new string
// (Krgc::systemAlloc; the caller frees it).
char* doubleToNewCString(double value);

// The classic number text in 16-bit units; out must hold kNumberTextCapacity
// units. Mode 0 is the only layout (every caller uses it); precision is the
// number of significant digits (1 to kMaxClassicPrecision, 15 for the text of
// doubleToNewCString).
void formatNumber16(double value, uint16_t* out, int mode, int precision);
