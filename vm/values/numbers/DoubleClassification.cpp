/*
 * Classifies a double from its two halves with integer compares alone, masking off the sign so
 * that one test covers both signs.
 */
#include "vm/values/numbers/DoubleClassification.h"

namespace tolvane {
namespace {

constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint32_t kInfinityHighWord = 0x7FF00000u;

}  // namespace

bool doubleIsNaN(uint32_t lowWord, uint32_t highWord)
{
    const uint32_t magnitude = highWord & ~kSignBit;
    // With high word 0x7FF00000, a low word of 1 is a NaN and 0 an infinity.
    return magnitude > kInfinityHighWord || (magnitude == kInfinityHighWord && lowWord != 0);
}

int32_t doubleInfinitySign(uint32_t lowWord, uint32_t highWord)
{
    if ((highWord & ~kSignBit) != kInfinityHighWord || lowWord != 0)
        return 0;
    return (highWord & kSignBit) ? -1 : 1;
}

}  // namespace tolvane
