/*
 * Connects the number parsing and formatting routines to the VM's String objects, unwrapping a
 * String to its view or wrapping formatted text in a new one.
 */
#include "vm/values/StringNumbers.h"

#include "vm/values/DoubleFormatting.h"
#include "vm/values/NumberParsing.h"
#include "vm/values/String.h"
#include "vm/values/StringCreation.h"

namespace tolvane {

bool stringToDouble(const String* string, double* out, bool wholeText, bool stopsAtEnd)
{
    return stringToDouble(string->view(), out, wholeText, stopsAtEnd);
}

double stringToIntegerRadix(const String* string, int32_t radix, bool wholeText)
{
    return stringToIntegerRadix(string->view(), radix, wholeText);
}

String* formatDouble(StringCoreBase* core, double value, int32_t mode, int32_t precision)
{
    const DoubleText text = formatDouble(value, mode, precision);
    // The text holds only ASCII digits, signs, points and letters, so the 8-bit width is enough.
    return newStringFromLatin1(core, text.chars(), text.length(), String::kWidth8, false);
}

}  // namespace tolvane
