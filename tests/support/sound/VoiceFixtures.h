#pragma once
// Voice fixtures written at test time: a spoken-like chirp, Nellymoser
// blocks from the codec kit's encoder, Speex wideband packets from
// libspeex's encoder, and the measures the voice tests compare by.

#include <cstdint>
#include <span>
#include <vector>

namespace soundtest {

// Mono 16-bit samples of a tone whose frequency glides from `from` to `to`
// and back, with a syllable-like envelope (four rises and falls a second).
std::vector<int16_t> voiceChirp(int32_t rate, int64_t frames, double from, double to, double amplitude);

// Nellymoser blocks of mono samples (padded with silence to whole blocks)
// through the kit's encoder, with the block it holds at the end: 64 bytes
// for every 256 samples, and one more.
std::vector<uint8_t> encodeNellymoser(std::span<const int16_t> pcm);

// Speex wideband packets (framesPerPacket 320-sample frames each, the input
// padded with silence) of 16 kHz mono samples at the given quality.
std::vector<std::vector<uint8_t>> encodeSpeexWideband(std::span<const int16_t> pcm, int quality,
                                                      int framesPerPacket = 1);

// libspeex's wideband decoder (perceptual enhancement on) over the packets,
// framesPerPacket frames each; the peer of the Speex decoder.
std::vector<int16_t> decodeSpeexWideband(const std::vector<std::vector<uint8_t>>& packets, int framesPerPacket = 1);

// The largest normalised correlation of b against a over lags 0..maxLag
// (b delayed), and the lag where it is found.
struct Correlation {
    double value = 0.0;
    int32_t lag = 0;
};
Correlation bestCorrelation(std::span<const int16_t> a, std::span<const int16_t> b, int32_t maxLag);

}  // namespace soundtest
