// Two span converters of the bitmap code's converter table, with the 4x4
// ordered dither they share: 32-bit RGB rows into 15-bit RGB (replacing)
// and premultiplied 32-bit ARGB rows composited over 15-bit RGB. Each
// colour channel gets the pixel's dither value added (saturating at 255)
// and keeps its top five bits; bit 15 of a written pixel is always zero.
// Pure functions over the caller's buffers: any thread.
#pragma once

#include <cstdint>

// The span of one conversion: count pixels from source into destination,
// whose first pixel sits at (column, row); only the two low bits of row
// and column choose dither values.
struct SpanConversion {
    uint16_t* destination;
    const uint32_t* source;
    int32_t count;
    int32_t row;
    int32_t column;
};

// The dither values (each of 0 to 7 twice), each repeated in the three low
// bytes of its word so that one saturating byte-wise add dithers a pixel.
extern const uint32_t ditherTable4x4[4][4];

// Destination format 4 from source format 7; the top source byte is
// ignored. The destination is aligned to 32 bits first, then written in
// pixel pairs.
void convertRowXRGB32To15(SpanConversion* span);
// Destination format 4 under source format 8: alpha 0 leaves the pixel,
// alpha 255 stores the source, anything between adds the destination
// scaled by (256 - alpha) / 256 to the source.
void blendRowARGB32Over15(SpanConversion* span);

// One pixel's quantisation: x (0x??RRGGBB) plus the dither word, each byte
// saturating, reduced to 15 bits.
uint16_t ditherTo15(uint32_t x, uint32_t ditherWord);
