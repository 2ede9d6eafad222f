// SoundInfo: what a SOUNDINFO record of StartSound and StartSound2 gives a
// sound channel: the sync flags, the in and out points, the loop count and
// at most kMaxEnvelopePoints envelope points.
#pragma once

#include <cstdint>

struct SoundInfo {
    // A channel holds this many envelope points; later ones are not read.
    static constexpr int kMaxEnvelopePoints = 8;
    // syncFlags bits.
    static constexpr uint8_t kSyncNoMultiple = 0x01;
    static constexpr uint8_t kSyncStop = 0x02;

    struct EnvelopePoint {
        uint32_t pos44;
        uint16_t leftLevel;
        uint16_t rightLevel;
    };

    uint8_t syncFlags = 0;
    bool hasInPoint = false;
    bool hasOutPoint = false;
    bool hasLoops = false;
    uint32_t inPoint = 0;
    uint32_t outPoint = 0;
    uint16_t loopCount = 0;
    // The points the channel uses: min(EnvPoints, kMaxEnvelopePoints).
    uint8_t envelopeCount = 0;
    EnvelopePoint envelope[kMaxEnvelopePoints] = {};
};
