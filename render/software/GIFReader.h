// Decodes the first image of a GIF87a or GIF89a stream held in memory into
// an 8-bit indexed bitmap (kind 3) the size of the GIF's logical screen.
// Animation, delays and disposal are not interpreted; transparency comes
// from the graphic control extension before the image. The LZW decoder is
// the reader's own.
#pragma once

#include <cstdint>

#include "render/software/BitmapKinds.h"
#include "render/software/SystemAllocated.h"

class SBitmapCore;
struct GifLzwState;

class GIFReader : public SystemAllocated {
public:
    // bitmap may be null for a reader that only reads the header.
    GIFReader(const uint8_t* data, int32_t length, SBitmapCore* bitmap);
    virtual ~GIFReader();
    GIFReader(const GIFReader&) = delete;
    GIFReader& operator=(const GIFReader&) = delete;

    // The signature (case matters), the logical screen and the global
    // colour table.
    bool readHeader();
    // Finds and decodes the first image.
    bool readImage();

    int32_t position = 0;
    int32_t length;
    const uint8_t* data;
    SBitmapCore* bitmap;
    GifLzwState* lzw;
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
    uint8_t backgroundIndex = 0;
    uint16_t globalColorCount = 0;
    int16_t transparentIndex = -1;
    BitmapColorTable globalColors;

private:
    bool readBytes(void* out, int32_t count);
    bool readByte(uint8_t* out) { return readBytes(out, 1); }
    // Reads count R, G, B entries into a table (zero beyond).
    bool readColorTable(BitmapColorTable* table, int32_t count);
    // Skips data sub-blocks up to the empty one.
    bool skipSubBlocks();
    bool decodeImage(int32_t left, int32_t top, int32_t imageWidth, int32_t imageHeight, bool interlaced,
                     BitmapColorTable* table);
};
