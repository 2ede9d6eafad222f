#include "vm/values/strings/StringNumbers.h"

#include "vm/values/numbers/DoubleFormatting.h"
#include "vm/values/numbers/NumberParsing.h"
#include "vm/values/numbers/RadixFormatting.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringCreation.h"

namespace tolvane {

bool stringToDouble(const String* string, double* out, bool wholeText, bool stopsAtEnd)
{
    return stringToDouble(string->view(), out, wholeText, stopsAtEnd);
}

double stringToIntegerRadix(const String* string, int32_t radix, bool wholeText)
{
    return stringToIntegerRadix(string->view(), radix, wholeText);
}

namespace {

template <int32_t Capacity>
String* newString(StringCoreBase* core, const NumberText<Capacity>& text)
{
    return newStringFromLatin1(core, text.chars(), text.length(), String::kWidth8, false);
}

}  // namespace

String* formatDouble(StringCoreBase* core, double value, int32_t mode, int32_t precision)
{
    return newString(core, formatDouble(value, mode, precision));
}

String* intToStringRadix(StringCoreBase* core, int32_t value, int32_t radix, bool isUnsigned)
{
    return newString(core, intToStringRadix(value, radix, isUnsigned));
}

String* doubleToStringRadix(StringCoreBase* core, double value, int32_t radix)
{
    const std::optional<DoubleRadixText> text = doubleToStringRadix(value, radix);
    return text ? newString(core, *text) : nullptr;
}

// Whole-text parsing reads the same whether or not the digit scan may run on
// past the number (the text must end after it), so the compatibility bit is
// not consulted.
double String::toNumber() const
{
    if (m_length == 0)
        return 0;
    double value = 0;
    if (stringToDouble(this, &value, true, true))
        return value;
    return stringToIntegerRadix(this, 0, true);
}

}  // namespace tolvane
