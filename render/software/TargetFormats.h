// The target pixel formats and their span functions.
//
//   code  pixel                              reader  writer           solid fill
//   0-3   none
//   4     16-bit x-R5-G5-B5 (red 10-14)      16-bit  16-bit dithering 16-bit pattern
//   5     16-bit                             none
//   6     24-bit bytes blue, green, red      24-bit  24-bit           24-bit
//   7     32-bit 0xAARRGGBB                  32-bit  32-bit           32-bit
//   8     32-bit 0xAARRGGBB, alpha kept      32-bit  32-bit           32-bit
//
// Every span function addresses the context's current pixel row (set by
// rasterSelectRow) at x + the row's x origin.
#pragma once

#include <array>
#include <cstdint>

#include "render/software/PixelFormats.h"
#include "render/software/RPixel.h"
#include "render/software/SpanFunctions.h"


void spanRead16(RRaster* r, int32_t x1, int32_t x2, RPixel* out);
void spanWrite16(RRaster* r, int32_t x1, int32_t x2, const RPixel* in, int32_t opaque);
void spanRead24(RRaster* r, int32_t x1, int32_t x2, RPixel* out);
void spanWrite24(RRaster* r, int32_t x1, int32_t x2, const RPixel* in, int32_t opaque);
void spanRead32(RRaster* r, int32_t x1, int32_t x2, RPixel* out);
void spanWrite32(RRaster* r, int32_t x1, int32_t x2, const RPixel* in, int32_t opaque);

// The readers chosen by the paint driver when the target is not to be read.
void spanReadZero(RRaster* r, int32_t x1, int32_t x2, RPixel* out);
void spanReadWhite(RRaster* r, int32_t x1, int32_t x2, RPixel* out);

// Solid span fills with the colour's prepared record (RSolidRecord).
void solidFill16(RColor* colour, int32_t x1, int32_t x2, int32_t opaque);
void solidFill24(RColor* colour, int32_t x1, int32_t x2, int32_t opaque);
void solidFill32(RColor* colour, int32_t x1, int32_t x2, int32_t opaque);

// The span function that does nothing, for colours and fetchers without work.
void emptyPaintSpan(RColor* colour, int32_t x1, int32_t x2, int32_t forceOpaque);
void emptyCompositeSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels);

// Pixel copies: bytes 0..3 of each 32-bit pixel into lanes 0..3, and the low
// byte of each lane back.
void pixelsUnpack32(RPixel* out, const uint32_t* in, int32_t count);
void pixelsPack32(uint32_t* out, const RPixel* in, int32_t count);

// The three tables by format code (none where the format has no function).
extern const std::array<RSpanReader, kPixelFormatCount> kSpanReaders;
extern const std::array<RSpanWriter, kPixelFormatCount> kSpanWriters;
extern const std::array<RPaintSpan, kPixelFormatCount> kSolidFills;

// The table entries of a format code, none outside 0..8.
RSpanReader spanReaderFor(int32_t format);
RSpanWriter spanWriterFor(int32_t format);
RPaintSpan solidFillFor(int32_t format);

// The 32-bit writer's two forms. With the vector unit, spans of two or more
// pixels are written in pairs with every lane saturated to 0..255 and a
// trailing single pixel in the scalar form, which keeps the low byte of each
// lane; without it every pixel takes the scalar form.
void spanWrite32Scalar(uint32_t* out, const RPixel* in, int32_t count, uint32_t alphaOr);
void spanWrite32Pairs(uint32_t* out, const RPixel* in, int32_t count, uint32_t alphaOr);
// The same pairs written with SSE2, identical to spanWrite32Pairs.
void spanWrite32PairsVector(uint32_t* out, const RPixel* in, int32_t count, uint32_t alphaOr);
// The 32-bit solid fill's stores: the word four at a time with SSE2, then
// singly.
void fillWords32Vector(uint32_t* out, uint32_t word, int32_t count);
// pixelsUnpack32 with SSE2, identical to it.
void pixelsUnpack32Vector(RPixel* out, const uint32_t* in, int32_t count);
