// LatencyEstimator: how much audio a speaker holds back against network
// jitter. Arrival delays (clock now minus the message's time stamp) are kept
// per 10-second slot of audio, 16 slots in a ring; within a slot the spread
// between the first (reference) and the largest delay is the jitter seen.
// Talk-spurt ends rebase the reference. The target is a weighted mean over
// the 15 finished slots, newest weighted most, kept between 120 and 3000 ms.
#pragma once

#include <cstdint>

class LatencyEstimator {
public:
    static constexpr int kSlots = 16;

    struct Slot {
        double referenceDelay;
        double maxDelay;
        double spread;
    };

    // The clock the delays are measured with, in milliseconds.
    using Clock = uint32_t (*)();

    explicit LatencyEstimator(Clock clock = nullptr);

    void addSample(uint32_t timestamp, int32_t durationMs);
    void rebase();
    void resetSlot();
    void reset();
    uint32_t target() const;
    int32_t maxLatency() const { return maxTargetMs; }

    int slotIndexNow() const { return slotIndex; }
    const Slot& slot(int index) const { return slots[index]; }
    int32_t audioInSlot() const { return slotAudioMs; }

    int slotIndex = 0;
    int32_t slotAudioMs = 0;
    int32_t slotLengthMs = 10000;
    int32_t minTargetMs = 120;
    int32_t maxTargetMs = 3000;

private:
    void emptySlot(int index);

    Slot slots[kSlots];
    Clock clock;
};
