#pragma once

// GIF files: GIF87a or GIF89a, a global and/or local colour table of 2 to 256
// entries, an LZW encoder for minimum code sizes 2 to 8 with variable code
// widths and clear codes (at the full 4096-entry table, and on request more
// often), interlaced rows, a graphic control extension with a transparency
// index, several frames, and no trailer on request.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mediatest {

struct GifRgb {
    uint8_t red = 0, green = 0, blue = 0;
};

struct GifFrame {
    uint16_t left = 0, top = 0, width = 1, height = 1;
    std::vector<GifRgb> localColors;  // a local colour table when not empty
    bool interlaced = false;
    uint8_t minCodeSize = 8;           // 2 to 8; indices stay below 2^minCodeSize
    std::vector<uint8_t> indices;      // width × height, in row order
    // A graphic control extension precedes the image when either is set.
    std::optional<uint8_t> transparentIndex;
    bool graphicControl = false;
    uint16_t delay = 0;    // hundredths of a second
    uint8_t disposal = 0;  // 3 bits
    size_t clearEvery = 0;      // a clear code after this many codes as well; 0: only at a full table
    size_t subBlockBytes = 255; // data sub-block size, 1 to 255
};

struct GifImage {
    bool gif89a = true;
    uint16_t screenWidth = 1, screenHeight = 1;
    std::vector<GifRgb> globalColors;  // a global colour table when not empty
    uint8_t backgroundIndex = 0;
    std::vector<GifFrame> frames;
    bool trailer = true;
};

// The LZW code stream of an image (clear code first, end code last), packed
// least significant bit first, before it is cut into sub-blocks.
std::vector<uint8_t> gifLzwEncode(std::span<const uint8_t> indices, uint8_t minCodeSize, size_t clearEvery = 0);

std::vector<uint8_t> writeGif(const GifImage& image);

}  // namespace mediatest
