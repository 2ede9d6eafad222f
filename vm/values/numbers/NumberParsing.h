// The two number parsers of the virtual machine, over text of 8-bit or 16-bit
// code units read in place.
//
// stringToDouble reads decimal text (white space, sign, digits, fraction,
// exponent, the word "Infinity"); it serves parseFloat (prefix mode) and the
// string case of ToNumber (whole-text mode). stringToIntegerRadix reads an
// integer in a radix from 2 to 36, with a "0x" prefix for radix 16; it serves
// parseInt (prefix mode) and the hexadecimal fallback of ToNumber (whole-text
// mode). Neither raises an error: failure is false or NaN.
#pragma once

#include "vm/values/strings/CodeUnitView.h"

#include <cstdint>

namespace tolvane {

// The white space that both parsers skip: U+0009 to U+000D, U+0020, U+2000 to
// U+200B, U+2028, U+2029, U+205F and U+3000 (not U+00A0, U+FEFF, U+1680,
// U+180E or U+0085).
bool isNumberWhiteSpace(uint32_t unit);

// True with the value stored through out on success. wholeText: the whole text
// apart from surrounding white space must be a number; otherwise a prefix is
// read. stopsAtEnd is the running code's compatibility bit
// "stringToNumberStopsAtEnd": set, the digits are read only up to the end of
// the number; clear, the legacy digit scan may run on to the end of the text
// (so "1.2.3" in prefix mode reads as 12.3 instead of 1.2).
//
// The value is the decimal number correctly rounded to the nearest double.
bool stringToDouble(CodeUnitView text, double* out, bool wholeText, bool stopsAtEnd);

// Radix 0 means automatic (16 after "0x" or "0X", else 10). NaN on failure.
double stringToIntegerRadix(CodeUnitView text, int32_t radix, bool wholeText);

}  // namespace tolvane
