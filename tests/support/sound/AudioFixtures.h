#pragma once

// Sound fixtures written at test time: tones, and encodings made with
// libavcodec's encoders: MP3 through the encoder libavcodec offers for
// AV_CODEC_ID_MP3 (Debian's build: libmp3lame), MPEG layer II through its
// "mp2" encoder, SWF ADPCM through "adpcm_swf", whose packets are joined
// into one SWF ADPCM bit stream. libavcodec's SWF ADPCM and MP3 decoders
// serve as peers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace soundtest {

// Interleaved 16-bit frames of a sine tone on every channel.
std::vector<int16_t> sineTone(int32_t rate, int channels, int64_t frames, double frequency, double amplitude);

struct EncodedAudio {
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> packets;
    std::string encoder;  // the libavcodec encoder's name
    int32_t frameSize = 0;  // samples per channel of one encoder frame
};

struct Mp3Options {
    int32_t rate = 44100;
    int channels = 2;
    int32_t bitrateKbps = 128;
    // A variable bit rate at this LAME quality (0 best .. 9) instead.
    std::optional<int> vbrQuality;
    // Frames may borrow bits from earlier frames (the encoder's default).
    bool bitReservoir = true;
};

// Null result (empty encoder name) when libavcodec has no such encoder.
EncodedAudio encodeMp3(std::span<const int16_t> pcm, const Mp3Options& options);
EncodedAudio encodeMp2(std::span<const int16_t> pcm, int32_t rate, int channels, int32_t bitrateKbps);

// SWF ADPCM, 4-bit codes: the encoder's 4096-frame packets joined into one
// bit stream (the first packet's 2-bit header, then every packet's heads
// and codes without padding); the input is padded with silence to whole
// packets.
EncodedAudio encodeAdpcmSwf(std::span<const int16_t> pcm, int32_t rate, int channels);
// libavcodec's SWF ADPCM decoder on the bytes, as one packet.
std::vector<int16_t> decodeAdpcmSwfWithLibavcodec(std::span<const uint8_t> bytes, int32_t rate, int channels);
// libavcodec's decoder by name ("mp3float", "mp3") on MP3 bytes, through its
// parser; interleaved 16-bit frames.
std::vector<int16_t> decodeMp3WithLibavcodec(std::span<const uint8_t> bytes, const char* decoderName);

// The level (RMS) and the zero-crossing frequency of one channel of
// interleaved frames.
double rmsLevel(std::span<const int16_t> pcm, int channels, int channel);
double zeroCrossingFrequency(std::span<const int16_t> pcm, int channels, int channel, int32_t rate);

}  // namespace soundtest
