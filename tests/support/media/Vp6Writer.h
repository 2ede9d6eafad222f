#pragma once

// VP6 frames for the video tests, built from the frame headers: a key frame
// header (type, quantiser, version and profile, coded and displayed sizes
// in macroblocks) or an inter frame header, then a bool-coded payload of one
// repeated byte. A payload of zero bytes codes a flat mid-grey picture; two
// other bytes (kPatternFills) were measured to decode to two different
// full-range patterns (of the 256 bytes only these and 0x2e, which gives the
// same picture as 0x17, decode at all). No inter frame of one repeated byte
// decodes: the writer has no bool encoder for real inter frames. The tests
// decode every frame with libavcodec first and take its picture as the
// expected one, so the writer cannot drift from the format. Also the
// VP6-with-alpha frame (a 24-bit offset, the picture, the alpha picture)
// and the FLV video payload around a frame (codec byte, adjustment byte).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mediatest {

struct Vp6KeyFrame {
    int32_t rowsMb = 15;     // coded rows of macroblocks (16 pixels)
    int32_t columnsMb = 20;  // coded columns
    int32_t quantiser = 10;  // 0-63
    uint8_t fill = 0;        // the payload byte
    size_t payloadBytes = 2000;
};

// Payload bytes whose key frames decode to two different varied pictures
// (with luma 0 and 255 in them).
inline constexpr uint8_t kPatternFills[] = {0x17, 0xa4};

std::vector<uint8_t> vp6KeyFrame(const Vp6KeyFrame& frame);
std::vector<uint8_t> vp6InterFrame(int32_t quantiser = 10, uint8_t fill = 0, size_t payloadBytes = 2000);
// picture and alpha picture behind the 24-bit big-endian picture length.
std::vector<uint8_t> vp6AlphaFrame(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& alpha);
// An FLV video payload: frame type (1 key, 2 inter, 5 info) and codec in the
// first byte, the crop adjustment byte (columns high nibble, rows low), data.
std::vector<uint8_t> vp6Payload(int32_t frameType, int32_t codec, uint8_t adjustment, const std::vector<uint8_t>& data);

}  // namespace mediatest
