// SoundEnvelope: the gain of each side of a sound over time, as a channel
// holds it from a SOUNDINFO record (or as the fade-in of a stream makes it).
// Positions count 44.1 kHz samples from the start of playback; levels run
// from 0 to 32768 (full level), though content can ask for up to 65535.
#pragma once

#include <cstdint>

struct SoundEnvelope {
    static constexpr int kMaxPoints = 8;

    struct Point {
        uint32_t position44;
        uint16_t leftLevel;
        uint16_t rightLevel;
    };

    int32_t count = 0;
    Point points[kMaxPoints] = {};
};
