#pragma once

// JPEG files written with libjpeg's compress API into memory: baseline or
// progressive, grey, YCbCr, RGB (stored without a colour transform) or CMYK
// (stored as given, with the APP14 colour-transform marker), chosen quantisation tables, any size (not only multiples of the MCU), any
// quality, subsampling and restart interval, with or without JFIF, with an
// APP14 marker of chosen bytes; and the split of the JPEGTables tag: a
// tables-only stream plus an abbreviated image without tables, which decode
// together and fail alone. Failures of libjpeg throw std::runtime_error.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mediatest {

enum class JpegColor : uint8_t { Grey, YCbCr, Rgb, Cmyk };

struct JpegOptions {
    uint32_t width = 8, height = 8;
    JpegColor color = JpegColor::YCbCr;
    int quality = 75;
    bool progressive = false;  // jpeg_simple_progression
    // Sampling factors of the luma (or grey) component; chroma stays 1 × 1:
    // 1 × 1 is 4:4:4, 2 × 1 is 4:2:2, 2 × 2 is 4:2:0.
    uint8_t lumaH = 2, lumaV = 2;
    unsigned restartInterval = 0;  // in MCUs; 0 writes no restart markers
    bool jfif = true;
    std::optional<std::vector<uint8_t>> app14;  // the data of an APP14 marker
    // Quantisation tables 0 (luma or grey) and 1 (chroma), 64 entries each in
    // natural order, written as given (baseline: 1 to 255); empty: from the
    // quality.
    std::vector<uint16_t> lumaTable, chromaTable;
    // width × height × components samples (R, G, B for YCbCr and RGB; C, M,
    // Y, K for CMYK); empty: a pattern the seed varies.
    std::vector<uint8_t> pixels;
    uint32_t seed = 1;
};

// The samples the writer encodes: the given pixels or its pattern.
std::vector<uint8_t> jpegSamples(const JpegOptions& options);

std::vector<uint8_t> writeJpeg(const JpegOptions& options);
// SOI, the quantisation and Huffman tables, EOI (jpeg_write_tables).
std::vector<uint8_t> writeJpegTablesOnly(const JpegOptions& options);
// An image without tables (jpeg_suppress_tables); baseline only, since a
// progressive image carries optimised tables of its own.
std::vector<uint8_t> writeAbbreviatedJpeg(const JpegOptions& options);

// The 4-byte prefix FF D9 FF D8 (an end and a new start of image) that old
// SWF writers put before JPEG data, then the data.
std::vector<uint8_t> withErrorHeaderPrefix(std::span<const uint8_t> jpeg);

// The data of the private APP14 marker that carries a deblocking strength:
// "Zinth", two zero bytes, then the strength big-endian.
std::vector<uint8_t> deblockingMarkerData(uint16_t strength);

}  // namespace mediatest
