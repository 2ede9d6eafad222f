// Helpers the distance-field glyph renderer and the text-renderer settings
// use around glyph images: copying a rendered image into a glyph image,
// marking the empty runs of LCD images, the CSM cutoffs of a font size,
// glyph cache keys and their hash.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/MATRIX.h"

class DistanceFieldGlyphRenderer;
class RasterPlayer;
struct RGlyphImage;

namespace pellior {

// One stroke-modulation entry of a font: the cutoffs of the distance field
// at a font size; csmInterpolate also fills the adjusted cutoffs.
struct CSMSettings {
    float fontSize;
    const void* font;
    float insideCutoff;
    float outsideCutoff;
    float adjustedInsideCutoff;
    float adjustedOutsideCutoff;
    // A display node's text anti-aliasing settings use the same record
    // (SObject::getCSMSettings): the renderer type (2 bits) and grid fit
    // (3 bits) of its character's CSMTextSettings, the stroke thickness and
    // sharpness, the node and character id, and a flag byte.
    uint8_t rendererType;
    uint8_t gridFit;
    float thickness;
    float sharpness;
    const void* node;
    uint16_t characterId;
    uint8_t flag;
};

// The text renderer's settings that shift the cutoffs.
struct TextRendererSettings {
    float sharpness;
    float thickness;
    // The cutoffs follow the settings alone, not the table.
    uint8_t absolute;
};

}  // namespace pellior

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

// Of the entries of a font: lower becomes the one with the largest size at
// most size (a later equal one replacing it), upper the one with the
// smallest size above it (the first of equal ones); both keep what they
// held when there is none.
void csmFindBracket(const pellior::CSMSettings* entries, int32_t count, float size, const void* font,
                    const pellior::CSMSettings** lower, const pellior::CSMSettings** upper);

// The cutoffs at size between lower and upper (either may be none), then
// shifted by the settings' sharpness and thickness.
void csmInterpolate(const pellior::TextRendererSettings& settings, float size, pellior::CSMSettings* out,
                    const pellior::CSMSettings* lower, const pellior::CSMSettings* upper);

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

// The text renderer's largest level, kept on the player.
int32_t textRendererMaxLevel(const void* unused, const RasterPlayer* player);
