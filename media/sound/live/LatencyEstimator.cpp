/*
 * Turns message arrival times into the milliseconds of audio to hold back. addSample records
 * delays in the current slot of a ring and moves on when the slot has enough audio, rebase folds
 * the jitter seen so far into the slot's spread, and target averages the other slots, so the
 * current one has no influence until it is finished. An infinite referenceDelay marks a slot
 * waiting for its first delay. Nothing here locks; callers must serialise the calls.
 */
#include "media/sound/live/LatencyEstimator.h"

#include <algorithm>
#include <limits>

#include "vm/core/ElapsedClock.h"

namespace {

uint32_t elapsedClock()
{
    return static_cast<uint32_t>(getElapsedMilliseconds());
}

// Weights of the 15 finished slots, oldest first: each the sum of the two
// before it.
constexpr double kWeights[LatencyEstimator::kSlots - 1] = {1,  2,  3,   5,   8,   13,  21, 34,
                                                            55, 89, 144, 233, 377, 610, 987};

}  // namespace

LatencyEstimator::LatencyEstimator(Clock clock) : clock(clock ? clock : &elapsedClock)
{
    reset();
}

void LatencyEstimator::emptySlot(int index)
{
    slots[index].referenceDelay = std::numeric_limits<double>::infinity();
    slots[index].maxDelay = 0.0;
    slots[index].spread = 0.0;
}

void LatencyEstimator::addSample(uint32_t timestamp, int32_t durationMs)
{
    // Both readings are unsigned 32-bit clocks; the offset keeps the delay
    // positive whichever of the two is ahead.
    const double delay = static_cast<double>(clock()) - static_cast<double>(timestamp) + 4294967295.0;
    Slot& current = slots[slotIndex];
    if (current.referenceDelay == std::numeric_limits<double>::infinity()) {
        current.referenceDelay = delay;
        current.maxDelay = delay;
    } else {
        current.maxDelay = std::max(current.maxDelay, delay);
        if (current.maxDelay - current.referenceDelay + current.spread > 2147483647.0)
            resetSlot();
    }
    slotAudioMs += durationMs;
    // With 40 ms messages, 250 make exactly 10000 and stay; the 251st closes the slot. The slot
    // entered next is the oldest and is emptied for reuse.
    if (slotAudioMs > slotLengthMs) {
        slotIndex = (slotIndex + 1) % kSlots;
        resetSlot();
    }
}

void LatencyEstimator::rebase()
{
    // Delays of 50 and 90 leave a spread of 40. If the next spurt then runs from 70 to 85, the
    // slot's jitter is 40 + 15 = 55; the shift between the spurts is not counted.
    Slot& current = slots[slotIndex];
    if (current.referenceDelay != std::numeric_limits<double>::infinity())
        current.spread += current.maxDelay - current.referenceDelay;
    current.maxDelay = 0.0;
    current.referenceDelay = std::numeric_limits<double>::infinity();
}

void LatencyEstimator::resetSlot()
{
    slotAudioMs = 0;
    emptySlot(slotIndex);
}

void LatencyEstimator::reset()
{
    slotIndex = 0;
    slotAudioMs = 0;
    for (int i = 0; i < kSlots; ++i)
        emptySlot(i);
}

uint32_t LatencyEstimator::target() const
{
    double sum = 0.0;
    double weights = 0.0;
    for (int k = 1; k < kSlots; ++k) {
        // k = 1 is the oldest slot and k = 15 the one just finished, matching the order of
        // kWeights.
        const Slot& s = slots[(slotIndex + k) % kSlots];
        // A slot rebased since its last message keeps its spread without a
        // reference: its jitter is the spread alone.
        const bool hasReference = s.referenceDelay != std::numeric_limits<double>::infinity();
        // An unused slot counts as the minimum with its full weight, so the target rises
        // gradually. If only the newest slot has 500 ms of jitter, the result is 120 + 380 * 987 /
        // 2582, truncated to 265.
        double value = minTargetMs;
        if (hasReference || s.spread != 0.0)
            value = std::max<double>(minTargetMs, (hasReference ? s.maxDelay - s.referenceDelay : 0.0) + s.spread);
        sum += value * kWeights[k - 1];
        weights += kWeights[k - 1];
    }
    const double mean = std::max<double>(sum / weights, minTargetMs);
    if (mean >= maxTargetMs)
        return static_cast<uint32_t>(maxTargetMs);
    return std::min(static_cast<uint32_t>(mean), static_cast<uint32_t>(maxTargetMs));
}
