#include "vm/values/numbers/RadixFormatting.h"

#include <cassert>
#include <cmath>

namespace tolvane {
namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
static_assert(sizeof(kDigits) - 1 == kMaxRadix);

bool isValidRadix(int32_t radix)
{
    return radix >= kMinRadix && radix <= kMaxRadix;
}

// Digits are produced least significant first and then turned around.
template <int32_t Capacity>
void reverse(NumberText<Capacity>& text, int32_t from)
{
    for (int32_t i = from, j = text.length() - 1; i < j; ++i, --j) {
        const char c = text[i];
        text[i] = text[j];
        text[j] = c;
    }
}

}  // namespace

IntRadixText intToStringRadix(int32_t value, int32_t radix, bool isUnsigned)
{
    IntRadixText text;
    if (!isValidRadix(radix))
        return text;
    const bool negative = !isUnsigned && value < 0;
    // The magnitude in unsigned arithmetic, so that -2147483648 needs no case
    // of its own in any radix.
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (negative)
        magnitude = 0u - magnitude;
    if (negative)
        text.append('-');
    const int32_t firstDigit = text.length();
    const uint32_t base = static_cast<uint32_t>(radix);
    do {
        text.append(kDigits[magnitude % base]);
        magnitude /= base;
    } while (magnitude);
    reverse(text, firstDigit);
    return text;
}

std::optional<DoubleRadixText> doubleToStringRadix(double value, int32_t radix)
{
    if (!isValidRadix(radix))
        return std::nullopt;
    assert(std::isfinite(value));
    DoubleRadixText text;
    double x = std::floor(std::fabs(value));
    if (x < 1) {
        text.append('0');
        return text;
    }
    const bool negative = value < 0;
    if (negative)
        text.append('-');
    const int32_t firstDigit = text.length();
    const double base = radix;
    while (x >= 1) {
        // fmod is exact, so the digit stays within the radix even where
        // x - radix * floor(x / radix) would round (x at or above 2^53).
        text.append(kDigits[static_cast<int32_t>(std::fmod(x, base))]);
        x = std::floor(x / base);
    }
    reverse(text, firstDigit);
    return text;
}

}  // namespace tolvane
