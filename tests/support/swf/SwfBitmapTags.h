#pragma once

// Tag helpers: the bitmap tags. Image bytes (JPEG, PNG, GIF) are taken as
// given; alpha planes and lossless data are deflated here unless the test
// supplies the zlib stream itself.

#include "tests/support/swf/SwfRecords.h"
#include "tests/support/swf/SwfTagWriter.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace swftest {

// DefineBits: JPEG data that needs the movie's JPEGTables.
SwfTag defineBits(uint16_t id, std::span<const uint8_t> jpeg);
SwfTag jpegTables(std::span<const uint8_t> tables);
// DefineBitsJPEG2: a complete JPEG (or PNG, or GIF) stream.
SwfTag defineBitsJpeg2(uint16_t id, std::span<const uint8_t> image);

struct JpegWithAlpha {
    uint16_t id = 1;
    std::vector<uint8_t> image;
    std::vector<uint8_t> alpha;  // one byte per pixel, deflated when written; empty: no plane
    std::optional<std::vector<uint8_t>> alphaStream;  // written as given in place of the deflated plane
    std::optional<uint32_t> imageLength;               // AlphaDataOffset as written
    uint16_t deblocking = 0;                            // DefineBitsJPEG4, 8.8
};

SwfTag defineBitsJpeg3(const JpegWithAlpha& bitmap);
SwfTag defineBitsJpeg4(const JpegWithAlpha& bitmap);

enum LosslessFormat : uint8_t { kColorMapped8 = 3, kRgb15 = 4, kRgb32 = 5 };

struct DefineBitsLossless {
    int version = 1;  // 1: DefineBitsLossless (20); 2: DefineBitsLossless2 (36)
    uint16_t id = 1;
    uint8_t format = kRgb32;
    uint16_t width = 1, height = 1;
    std::vector<Rgba> colorTable;            // format 3: RGB entries in version 1, RGBA in version 2
    std::optional<uint8_t> colorTableSize;   // the field as written (entries - 1)
    // The rows as stored (indices; big-endian 15-bit words; A or reserved,
    // R, G, B), width × bytes per pixel each, without the row padding.
    std::vector<uint8_t> pixels;
    bool padRows = true;  // pad each row to a multiple of 4 bytes, as the format wants
    std::optional<std::vector<uint8_t>> zlibData;  // written as given in place of the deflated table and rows
};

SwfTag defineBitsLossless(const DefineBitsLossless& bitmap);

}  // namespace swftest
