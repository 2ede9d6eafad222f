// Decoded 4:2:0 frames and the conversions between them and the player's
// pixels: a table-driven YUV to RGB converter (whole frames into a 32-bit
// bitmap, runs and single pixels for the software painters, 16-bit output)
// and the RGB to YUV converter the video encoder feeds captured frames through.
#pragma once

#include <cstddef>
#include <cstdint>

// The packed lookup table of one frame record. Each entry holds three 10-bit
// fields (blue bits 0-9, green 10-19, red 20-29), every channel value in the
// upper 8 bits of its field (value * 4), so one 32-bit addition of a luma, a
// V and a U entry gives all three channel sums, with over- and underflow
// showing in the bits just above each field.
struct YUVToRGBTable {
    static constexpr int32_t kLumaEntries = 0;
    static constexpr int32_t kVEntries = 256;
    static constexpr int32_t kUEntries = 512;
    static constexpr int32_t kEntryCount = 768;

    uint32_t entries[kEntryCount];
    int32_t lumaOffset;   // 16 (video range) or 0 (full range)
    int32_t lumaScale64;  // the luma scale times 128: 149 or 128
    uint32_t crToR64;     // the four chroma coefficients times 64, rounded
    uint32_t cbToB64;
    uint32_t crToG64;
    uint32_t cbToG64;
    int32_t chromaOffset;  // always 128
    int32_t colourType;    // -1 until built
    uint8_t fullRange;
};

// A new table built for (colourType, fullRange); null when the allocation
// fails. Also makes sure the process-wide RGB to YUV tables are filled.
YUVToRGBTable* createYUVToRGBTable(int32_t colourType, bool fullRange);
void destroyYUVToRGBTable(YUVToRGBTable* table);
// Rebuilds the entries unless the table was built for the same pair already.
void buildYUVToRGBTable(YUVToRGBTable* table, int32_t colourType, bool fullRange);

// The destination of a whole-frame conversion (and the source record of a
// captured frame for the encoder, whose format is not read).
struct PixelBufferDesc {
    static constexpr int32_t kFormatARGB32 = 3;

    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bottomUp = 0;  // rows stored last row first
    int32_t stride = 0;    // bytes
    uint8_t* pixels = nullptr;
};

// A decoded frame as the codec kits hand it out. Chroma sample (x/2, y/2)
// belongs to pixel (x, y). When the U pointer is the V pointer plus one the
// chroma is interleaved: one plane of (V, U) pairs with one chroma row per
// luma row, pair k of row y at y * uvStride + 2k of the V pointer.
struct YUVImage {
    enum Plane { kY = 0, kU = 1, kV = 2, kA = 3, kPlaneCount = 4 };
    // Results of the whole-frame conversions.
    static constexpr int32_t kConverted = 0;
    static constexpr int32_t kUnsupportedFormat = 50;
    // 16-bit pixel layouts: 4 is x1r5g5b5, 5 is r5g5x1b5.
    static constexpr int32_t kFormatX1R5G5B5 = 4;
    static constexpr int32_t kFormatR5G5X1B5 = 5;

    YUVToRGBTable* table = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t** planes = nullptr;
    int32_t yStride = 0;
    int32_t uvStride = 0;
    int32_t aStride = 0;

    bool hasPicture() const { return planes && planes[kY]; }

    // One pixel at (x, y) as 0xAARRGGBB with alpha 255; opaque black without
    // a picture or outside it; a null image leaves out untouched.
    static void getPixelARGB(const YUVImage* image, int32_t x, int32_t y, uint32_t* out);
    // The same as a 16-bit pixel of format 4 or 5; 0 without a picture or outside.
    static void getPixel16(const YUVImage* image, int32_t x, int32_t y, uint16_t* out, int32_t format);
    // count pixels of row (y16 >> 16) from column (x16 >> 16); filled with
    // opaque black (or zero for 16-bit) when there is no picture or the run
    // leaves the image.
    static void getRowARGB(const YUVImage* image, int32_t x16, int32_t y16, int32_t count, uint32_t* out);
    static void getRow16(const YUVImage* image, int32_t x16, int32_t y16, int32_t count, uint16_t* out, int32_t format);
    // The whole frame into dest: 0 on success (and, writing nothing, without
    // a picture, a destination or room for the frame); 50 when the format is
    // not 3.
    static int32_t convertFrameToBitmap(const YUVImage* image, const PixelBufferDesc* dest);
    // One field of an interlaced frame: 0 the whole frame, 1 and 2 every
    // second row from row field - 1 of source and destination.
    static int32_t convertField(const YUVImage* image, const PixelBufferDesc* dest, int32_t field);
};

// The packed sum of one pixel's three entries, clamped, as 0xFFRRGGBB.
uint32_t yuvToARGB(const YUVToRGBTable& table, uint8_t y, uint8_t u, uint8_t v);

// RGB to YUV for the encoder, from the process-wide product tables.
uint8_t rgbToY(int32_t r, int32_t g, int32_t b);
uint8_t rgbToU(int32_t r, int32_t g, int32_t b);
uint8_t rgbToV(int32_t r, int32_t g, int32_t b);
// A captured frame (3 bytes B, G, R or 4 bytes B, G, R, unused per pixel)
// into Y, U and V planes; the chroma planes' stride is half the luma stride.
// An odd width writes its last column's luma twice (into the plane's padding
// column too); an odd height takes its last row's chroma from that row alone.
void rgb24ToYUV420(const PixelBufferDesc& source, uint8_t* const planes[3], int32_t lumaStride);
void rgb32ToYUV420(const PixelBufferDesc& source, uint8_t* const planes[3], int32_t lumaStride);
