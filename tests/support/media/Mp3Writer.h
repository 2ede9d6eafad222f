#pragma once

// MPEG audio frames for sound tests: headers of MPEG-1, 2 and 2.5, layers I
// to III (layer III by default), from a bit rate and a sample rate or from
// raw field values (reserved and invalid ones too), each followed by a zero
// payload that makes the frame exactly as long as its header says. Also an
// ID3v2 tag, a RIFF/WAVE wrapper and junk before the first frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mediatest {

// The header fields' values as the file stores them.
enum class MpegVersion : uint8_t { Mpeg25 = 0, Reserved = 1, Mpeg2 = 2, Mpeg1 = 3 };
enum class MpegLayer : uint8_t { Reserved = 0, Layer3 = 1, Layer2 = 2, Layer1 = 3 };
enum class ChannelMode : uint8_t { Stereo = 0, JointStereo = 1, DualChannel = 2, Mono = 3 };

struct Mp3Frame {
    MpegVersion version = MpegVersion::Mpeg1;
    MpegLayer layer = MpegLayer::Layer3;
    uint32_t bitrateKbps = 128;
    uint32_t sampleRate = 44100;
    bool padding = false;
    bool crc = false;  // a CRC follows the header (the protection bit is then 0)
    bool privateBit = false;
    ChannelMode mode = ChannelMode::Stereo;
    uint8_t modeExtension = 0;
    bool copyright = false, original = false;
    uint8_t emphasis = 0;
    // Raw field values in place of the tables' (0: free format, 15: bad
    // bit rate; 3: reserved sample rate).
    std::optional<uint8_t> bitrateIndex, sampleRateIndex;
};

// The four header bytes; throws std::invalid_argument for a bit rate or a
// sample rate that the version and layer do not have (unless raw).
std::array<uint8_t, 4> mp3FrameHeader(const Mp3Frame& frame);
// Header included; none for free format and reserved or invalid fields.
std::optional<uint32_t> mp3FrameLength(const Mp3Frame& frame);
// 384 (layer I), 1152 (layer II, layer III of MPEG-1) or 576 (layer III of MPEG-2 and 2.5).
uint32_t mp3SamplesPerFrame(const Mp3Frame& frame);

// `count` frames of the exact length with zero payloads. A frame without a
// length (free format, invalid fields) is its header and `payloadWhenUnknown`
// zero bytes.
std::vector<uint8_t> writeMp3Frames(const Mp3Frame& frame, size_t count, size_t payloadWhenUnknown = 0);

struct Id3Frame {
    std::string id;  // four characters
    std::vector<uint8_t> payload;
};

// A text frame: encoding byte 0 (ISO-8859-1), then the text.
Id3Frame id3TextFrame(std::string_view id, std::string_view text);
// "ID3", version 3 or 4, no flags, a sync-safe size, then the frames (sizes
// plain in version 3, sync-safe in version 4), then `padding` zero bytes.
std::vector<uint8_t> writeId3v2(std::span<const Id3Frame> frames, uint8_t version = 3, size_t padding = 0);

// A RIFF/WAVE file whose data chunk holds the MP3 bytes (format tag 0x55).
std::vector<uint8_t> riffWrapMp3(std::span<const uint8_t> mp3, uint32_t sampleRate, uint16_t channels,
                                 uint32_t bitrateKbps);

}  // namespace mediatest
