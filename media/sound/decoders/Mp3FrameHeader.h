// The check of one MPEG audio frame header (MPEG-1, MPEG-2 and MPEG-2.5,
// layers I to III). Nothing is decoded: walkers of MP3 data step from frame
// to frame with it (the loaders' content sniffing and wrapping, the sample
// count estimate of sounds, the sound decoders).
#pragma once

#include <cstdint>

struct Mp3FrameInfo {
    // The whole frame in bits (header, CRC, side information, audio data,
    // padding); walkers advance by frameBits / 8 bytes.
    int32_t frameBits;
    // Samples per channel.
    int32_t frameSamples;
    // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5.
    int32_t version;
    int32_t sampleRateIndex;
    int32_t sampleRate;
    int32_t channels;
    float durationMs;
};

// Reads exactly the four bytes at header. True when they are an accepted
// frame header; on a rejection every field but sampleRate reads zero, so a
// walker that steps by frameBits / 8 does not move.
bool parseMp3FrameHeader(const uint8_t* header, Mp3FrameInfo* info);
