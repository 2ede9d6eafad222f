// The number kernels over strings: parsing reads a string's characters where
// they lie, in either width, without a copy; printing answers a new string.
#pragma once

#include <cstdint>

namespace tolvane {

class String;
class StringCoreBase;

// stringToDouble of the kernel over the string's characters (wholeText: the
// whole text apart from white space must be a number; stopsAtEnd: the
// running code's "stringToNumberStopsAtEnd" bit).
bool stringToDouble(const String* string, double* out, bool wholeText, bool stopsAtEnd);

// stringToIntegerRadix of the kernel over the string's characters; radix 0
// picks 16 after "0x" or "0X", else 10. NaN on failure.
double stringToIntegerRadix(const String* string, int32_t radix, bool wholeText);

// The text of a number in a mode of formatDouble (0 shortest, 1 fixed,
// 2 precision, 3 exponential) as a new 8-bit string of the core.
String* formatDouble(StringCoreBase* core, double value, int32_t mode, int32_t precision);

// intToStringRadix of the kernel as a new 8-bit string of the core (the empty
// string for a radix outside 2..36).
String* intToStringRadix(StringCoreBase* core, int32_t value, int32_t radix, bool isUnsigned);

// doubleToStringRadix of the kernel as a new 8-bit string of the core; null
// for a radix outside 2..36.
String* doubleToStringRadix(StringCoreBase* core, double value, int32_t radix);

}  // namespace tolvane
