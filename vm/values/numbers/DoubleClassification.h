// Tests on IEEE 754 doubles given as their two 32-bit halves, low word first
// and high word (sign, 11-bit exponent, top 20 mantissa bits) second.
#pragma once

#include <cstdint>

namespace tolvane {

bool doubleIsNaN(uint32_t lowWord, uint32_t highWord);

// +1 for +Infinity, -1 for -Infinity, 0 for every other value.
int32_t doubleInfinitySign(uint32_t lowWord, uint32_t highWord);

}  // namespace tolvane
