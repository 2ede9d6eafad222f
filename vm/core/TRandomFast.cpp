/*
 * Steps a shift register, seeded from the elapsed clock, and scrambles each state into a
 * non-negative number.
 */
#include "vm/core/TRandomFast.h"

#include "vm/core/IntegerMixing.h"
#include "vm/core/ElapsedClock.h"

namespace {
constexpr uint32_t kFeedbackTaps = 0x48000000u;
constexpr uint32_t kSequenceLength = 0x7FFFFFFFu;
constexpr uint32_t kStateMultiplier = 71u;
}  // namespace

void TRandomFast::seed() {
    uValue = static_cast<uint32_t>(getElapsedMilliseconds());
    uXorMask = kFeedbackTaps;
    uSequenceLength = kSequenceLength;
}

int32_t TRandomFast::random() {
    if (uValue == 0) {
        seed();
    }
    // An odd state folds the taps in as its low bit leaves: 1 becomes 0x48000000, while 6 becomes
    // 3.
    uValue = (uValue & 1u) ? (uValue >> 1) ^ uXorMask : uValue >> 1;
    return mixInt32(static_cast<int32_t>(uValue * kStateMultiplier)) & 0x7FFFFFFF;
}
