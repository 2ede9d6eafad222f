// Decodes a PNG image held in memory into a bitmap: premultiplied 32-bit
// pixels (kind 5), or x555 words (kind 4) for opaque images when the caller
// allows it. Every standard colour type and bit depth, Adam7 interlacing,
// the five row filters, palettes, tRNS (per palette entry or as a colour
// key) and gAMA; the CRC of every chunk is checked. zlib inflates the image
// data.
#pragma once

#include <cstdint>

#include "render/software/SystemAllocated.h"

class RasterPlayerServices;
class SBitmapCore;

class PNGReader : public SystemAllocated {
public:
    PNGReader(const uint8_t* data, int32_t length, SBitmapCore* bitmap, RasterPlayerServices* player);
    virtual ~PNGReader() = default;
    PNGReader(const PNGReader&) = delete;
    PNGReader& operator=(const PNGReader&) = delete;

    // The signature, IHDR and the player's size check; scans the chunks for
    // tRNS and comes back to the first chunk after IHDR.
    bool readHeader();
    bool decode(bool allow16);

    SBitmapCore* bitmap;
    RasterPlayerServices* player;
    int32_t position = 0;
    int32_t length;
    const uint8_t* data;
    // The tRNS colour key as 0xFFRRGGBB, 0 without one.
    uint32_t colorKey = 0;
    uint32_t hasAlpha = 0;
    // The interlace method, then the current Adam7 pass while decoding.
    uint32_t pass = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t colorType = 0;
    uint32_t bitDepth = 0;
    // Of the current pass; rowBytes includes the filter byte.
    uint32_t rowBytes = 0;
    uint32_t passHeight = 0;
    uint32_t bytesPerPixel = 0;
    uint8_t use16 = 0;
    uint32_t palette[256] = {};
    // Entry 255 stays 0 while no gAMA chunk was seen.
    uint8_t gammaTable[256] = {};
    uint8_t headerData[13] = {};

private:
    struct Chunk {
        uint32_t type;
        uint32_t length;
    };
    // Takes n bytes: only when position + n stays below the length.
    bool take(int32_t n, const uint8_t** bytes);
    // Reads the header of the chunk at position and checks its CRC; false
    // for IEND, a bad CRC, a length of 2^31 or more, or a chunk that does not
    // end before the data does. Leaves position at the chunk's data.
    bool readChunk(Chunk* chunk);
    // Sets rowBytes, passHeight, bytesPerPixel and the pass width of a pass
    // (0: the whole image without interlacing).
    uint32_t setPass(uint32_t passIndex);
    bool handlePalette(const uint8_t* bytes, uint32_t count);
    bool handleTransparency(const uint8_t* bytes, uint32_t count);
    bool handleGamma(const uint8_t* bytes, uint32_t count);
    void storeRow(uint32_t passIndex, uint32_t y, uint32_t passWidth, const uint8_t* row, uint32_t* colours);

    int32_t m_firstChunk = 0;
};
