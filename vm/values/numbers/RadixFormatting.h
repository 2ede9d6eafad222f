// Integers and the integral parts of doubles printed in radices 2 to 36, with
// the digits '0'-'9' and 'a'-'z'.
#pragma once

#include "vm/values/numbers/NumberText.h"

#include <cstdint>
#include <optional>

namespace tolvane {

inline constexpr int32_t kMinRadix = 2;
inline constexpr int32_t kMaxRadix = 36;

// A sign and 32 binary digits.
inline constexpr int32_t kIntRadixCapacity = 1 + 32;
// A sign and the 1,024 binary digits of the largest double's integral part.
inline constexpr int32_t kDoubleRadixCapacity = 1 + 1024;

using IntRadixText = NumberText<kIntRadixCapacity>;
using DoubleRadixText = NumberText<kDoubleRadixCapacity>;

// value is read as unsigned when isUnsigned; otherwise a negative value gets a
// '-'. A radix outside 2..36 gives the empty text; zero gives "0".
IntRadixText intToStringRadix(int32_t value, int32_t radix, bool isUnsigned);

// The digits of floor(|value|) of a finite value, with a '-' for negative
// values; a magnitude below 1 gives "0". Nothing for a radix outside 2..36.
std::optional<DoubleRadixText> doubleToStringRadix(double value, int32_t radix);

}  // namespace tolvane
