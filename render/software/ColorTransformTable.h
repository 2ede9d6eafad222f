// Colour transforms applied by the rasteriser: to the constant colour of a
// solid fill, and per pixel through a prepared table to the pixels of
// bitmap, video and text fills and of pixel copies.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/ColorTransform.h"
#include "render/software/RPixel.h"

class RColor;
struct RRaster;

enum ColorTransformTableMode : uint8_t {
    kColorTableStraight = 0,       // the maps applied to the lanes as they are
    kColorTablePremultiplied = 1,  // un-premultiply, map, premultiply again
    kColorTableAlphaScale = 3,     // every lane scaled by the alpha multiplier
};

struct ColorTransformTable {
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    uint8_t alpha[256];  // entry 0 is always 0
    uint8_t mode;
    int16_t bMul;
    int16_t gMul;
    int16_t rMul;
    int16_t aMul;
    int16_t bAdd;
    int16_t gAdd;
    int16_t rAdd;
    int16_t aAdd;
};

// Sets the colour's rgba to (red, green, blue, alpha) transformed by the
// transform (none: unchanged) and premultiplied, and its blendMode to 0 when
// the result is opaque, else 1.
void colorTransformApplyToColour(RColor* colour, const ColorTransform* transform, uint8_t red, uint8_t green,
                                 uint8_t blue, uint8_t alpha);

// One 8-bit channel transformed: with multipliers (flags bit 0)
// clamp(addend + ((channel x multiplier) >> 8)), else clamp(addend + channel).
uint8_t colorTransformChannel(const ColorTransform* transform, int32_t channel, int16_t multiplier, int16_t addend);

// Fills a 256-entry map with the clamped (addend x 256 + i x multiplier) >> 8.
void colorTransformChannelRamp(int32_t multiplier, int32_t addend, uint8_t* map);

// Stores a new table for the transform in *out, or none when the transform
// needs none (flags 0, or the identity for content above SWF 6).
void colorTransformBuildTable(const RRaster* r, const ColorTransform* transform, ColorTransformTable** out,
                              bool sourceHasAlpha);
void colorTransformFreeTable(ColorTransformTable* table);

// Transforms count premultiplied pixels in place.
void colorTransformApplyToSpan(const ColorTransformTable* table, RPixel* pixels, int32_t count);

// A transformed 8-bit channel: s is computed in 16-bit wrapping arithmetic
// and kept when it lies in 0..255, else it becomes 255 when positive and 0
// otherwise.
constexpr uint8_t colorTransformClamp(int32_t value) {
    const int16_t s = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
    if ((static_cast<uint16_t>(s) & 0xFF00) == 0)
        return static_cast<uint8_t>(s);
    return s > 0 ? 255 : 0;
}
