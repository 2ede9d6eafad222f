// Helpers the distance-field glyph renderer and the text-renderer settings
// use around glyph images: copying a rendered image into a glyph image,
// marking the empty runs of LCD images, the CSM cutoffs of a font size (the
// renderer layer's rows and a node's settings, text/glyphs/), glyph cache
// keys and their hash (the renderer's byte hash, pelliorHashBytes).
#pragma once

#include <cstdint>

#include "player/foundation/geometry/MATRIX.h"
#include "text/glyphs/CSMRow.h"
#include "text/glyphs/CSMSettings.h"

class DistanceFieldGlyphRenderer;
struct RGlyphImage;

// A rendered glyph as the renderer hands it over: width x rows pixels, rows
// stride bytes apart (three bytes per LCD pixel, one per greyscale pixel).
struct RenderedGlyphBitmap {
    int32_t width;
    int32_t rows;
    int32_t stride;
    const uint8_t* bytes;
};

// Copies the rows one after another into out (packed): LCD pixels become
// words red = b0, green = b1, blue = b2 with 255 in the top byte when any
// is nonzero; greyscale bytes go through the coverage table of the class
// (when it is nonzero).
void glyphImageCopy(DistanceFieldGlyphRenderer* renderer, const RenderedGlyphBitmap& rendered, bool lcd,
                    int32_t colourClass, uint8_t* out);

// In an LCD image, every empty pixel's top byte becomes the number of
// empty pixels between it and the next drawn pixel to its right (255 when
// none follows), and the drawn pixels' top bytes 0.
void lcdImageMarkEmptyRuns(DistanceFieldGlyphRenderer* renderer, RGlyphImage* image);

// The rasteriser's names of the renderer layer's row search and working row
// (pelliorFindRows, pelliorBlendCSMRows): the rows of a font's CSM table of
// one colour type bracketing a size, and the cut-offs at the size between
// them, shifted by the node's sharpness and thickness.
inline void csmFindBracket(const pellior::CSMRow* const* rows, int32_t count, float size, uint32_t colorType,
                           const pellior::CSMRow** lower, const pellior::CSMRow** upper)
{
    pellior::pelliorFindRows(rows, count > 0 ? size_t(count) : 0, size, colorType, lower, upper);
}
inline void csmInterpolate(const pellior::CSMSettings& settings, float size, pellior::CSMRow* out,
                           const pellior::CSMRow* lower, const pellior::CSMRow* upper)
{
    pellior::pelliorBlendCSMRows(settings, size, out, lower, upper);
}

// The hash of glyph cache keys (SuperFastHash's blocks and tails with a
// final mix of its own).
void glyphKeyHash(const uint8_t* bytes, int32_t length, uint32_t* out);

// The glyph cache's keys: eleven words, the last a valid flag (1).
struct GlyphCacheKey {
    uintptr_t words[11];
};

// A glyph key of a transform given as parameters: the colour word and
// mode byte, font, glyph, two scales, five further parameters and two
// 16-bit values.
void glyphKeyTransformed(GlyphCacheKey* key, uint32_t colour, uint8_t mode, const void* font, uint16_t glyph,
                         float p, float q, const float parameters[5], int32_t low, int32_t high);
// A glyph key of a matrix (16.16): its mode, flag, font, glyph, the matrix,
// a value and two 16-bit values.
void glyphKeyMatrix(GlyphCacheKey* key, uint8_t mode, bool flag, const void* font, uint16_t glyph,
                    const MATRIX& matrix, uintptr_t value, int32_t low, int32_t high);

struct ShortGlyphKey {
    uint8_t valid;
    const void* font;
    uint16_t glyph;
    int32_t size;
};
void glyphKeyShort(ShortGlyphKey* key, const void* font, uint16_t glyph, float size);

