// What one glyph of a distance-field run is drawn with, computed from the
// drawer's numbers alone: the outline size its shape is cached at, the
// snapped device pen, the CSM colour type of its colour, the run
// parameters of the core's render setup, the shape and image cache keys
// and the byte hash that names a font in them. Also the alpha pass of
// sub-pixel glyph images.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/glyphs/core/DFPlacement.h"

namespace pellior {

// The rotation in whole degrees as the renderer counts it: lrint of the
// angle over 3.141 (not pi) times 180.
int32_t pelliorDegrees(float angle);

// The size a glyph's outline is built and cached at: the device pixel
// height of a hinted glyph (gridFit 1 or 2) on an axis-aligned run (size
// in quarter pixels times scaleY for 0 or 180 degrees, scaleX for 90 or
// 270, over 4), else 1024 (one outline per glyph for every size).
float pelliorOutlineSize(int32_t sizeQuarterPixels, int32_t gridFit, float angle, float scaleX, float scaleY);

// Snaps the device pen of an axis-aligned run (a multiple of 90 degrees)
// by the font kind, rotation and grid fitting; false (pen untouched) for
// any other angle.
//
//   font         rotation        gridFit   x              y
//   DefineFont4  90 or 270       not 0     rint(x)        rint(4y) / 4
//   DefineFont4  90 or 270       0         rint(4x) / 4   rint(4y) / 4
//   DefineFont4  0 or 180        1         rint(8x) / 8   rint(y)
//   DefineFont4  0 or 180        other     rint(4x) / 4   rint(y) when gridFit != 0, else rint(4y) / 4
//   others       any             1         rint(8x+4) / 8 rint(y)
//   others       any             other     rint(4x+2) / 4 rint(y) when gridFit != 0, else rint(4y) / 4
bool pelliorSnapPen(bool defineFont4, float angle, int32_t gridFit, float* x, float* y);

// The CSM colour type of a colour (0xAARRGGBB): light (1) when
// 30 red + 59 green + 11 blue exceeds 20,000, else dark (0).
uint32_t pelliorColourType(uint32_t colour);

// The run parameters of one glyph: pen (x, y) in device pixels with y up,
// also the rotation centre; resolution 72; gamma 1; cut-offs as given;
// the LCD colour-fringe limit on above SWF 8 (governing version) and the
// LCD filter amount 1.0 at SWF 9, else 0.5. A rotated run is not grid
// fitted; pixel fitting (1) of a movie above SWF 9 becomes the grid fit of
// the pixel path (3) for Han and Hiragana characters.
void pelliorFillRunParams(DFRunParams* params, float x, float y, float sizePixels, float scaleX, float scaleY,
                          float angle, int32_t mode, int32_t gridFit, float inside, float outside,
                          int32_t governingVersion, int32_t movieVersion, uint32_t code);

// The 32-bit byte hash seeded with the count: SuperFastHash's blocks and
// tails with a final mix of its own (shared with the rasteriser's glyph
// key hash).
void pelliorHashBytes(const uint8_t* bytes, size_t count, uint32_t* hash);

// A value in the keys: rint(v x 65536), wrapping to 32 bits.
uint32_t pelliorKeyFixed(float v);

// The shape cache key: font hash, code, outline size (0 for fonts of SWF
// glyph shapes).
struct PelliorShapeKey {
    uint32_t words[3];
    uint8_t valid;
};
void pelliorMakeShapeKey(PelliorShapeKey* key, uint32_t fontHash, uint32_t code, float outlineSize);

// The image cache key: grid fit | mode << 8; font hash; code; the 16-bit
// fractions of pen y (low half) and pen x (high half); size; scaleX;
// scaleY; the adjusted inside and outside cut-offs; the governing SWF
// version << 16 | the movie's.
struct PelliorImageKey {
    uint32_t words[10];
    uint8_t valid;
};
void pelliorMakeImageKey(PelliorImageKey* key, const DFRunParams& params, uint32_t fontHash, uint32_t code,
                         float adjustedInside, float adjustedOutside, int32_t governingVersion, int32_t movieVersion);

// The raster image key (a glyph the text services rasterised; same length
// as the image key, whose first word never reaches 0x10000): 0x10000, plus
// 0x100 with snapRows, plus 1 with subPixel; font hash; glyph index; the
// 16-bit fractions of the snapped ty (low half) and tx (high half); the
// glyph matrix's a, b, c, d; the colour class (0 for the rasteriser); the
// governing SWF version << 16 | the movie's.
void pelliorMakeRasterKey(PelliorImageKey* key, bool snapRows, bool subPixel, uint32_t fontHash, uint32_t glyph,
                          int32_t tx, int32_t ty, const int32_t abcd[4], uint32_t colourClass,
                          int32_t governingVersion, int32_t movieVersion);

// The alpha pass of a sub-pixel (32-bit) image: each row from right to
// left, a drawn pixel (alpha not 0) keeps its colour with alpha 0 and
// resets a counter to 0; every other pixel takes the counter (starting at
// 255) as alpha, the counter then growing by one up to 255. An empty pixel
// thus tells how many empty pixels follow before the next drawn one.
void pelliorMarkEmptyRuns(uint8_t* pixels, int32_t width, int32_t height);
void pelliorFillLcdAlpha(DFImage* image);

// A glyph bitmap the text services rasterised: rows of rowBytes bytes from
// the glyph's top down, one byte a pixel (grey) or three (sub-pixel: blue,
// green, red).
struct PelliorGlyphBitmap {
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    const uint8_t* pixels;
};

class Pellior;

// Copies a glyph bitmap into a glyph image of its size, turning its rows
// over (images are stored bottom-up; an image of another size takes the
// part both cover, from the top): sub-pixel into 32-bit pixels
// of red, green and blue (the source's blue, green, red swapped) with alpha
// 255 where any is not 0, else 0; grey one byte a pixel, through the
// colour class's 256-byte ramp when one is given. A bitmap whose rows
// cannot hold its width, or of the other kind than the image, copies
// nothing.
void pelliorConvertGlyphPixels(Pellior* renderer, const PelliorGlyphBitmap* glyphBitmap, bool subPixel,
                               const uint8_t* ramp, DFImage* destination);

}  // namespace pellior
