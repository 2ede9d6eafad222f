// Gradient fills: colour ramps and the span painters of linear, radial and
// focal radial gradients.
//
// A ramp is 257 premultiplied colours (words 0xAARRGGBB, bytes blue, green,
// red, alpha in memory), built once per distinct gradient by
// gradientBuildRamp and shared through the player's ramp cache. A gradient
// colour keeps its fill matrix, the inverse matrix, its definition and the
// ramp in its gradient record; the painters map each pixel of a span
// through the inverse matrix to a ramp index.
//
// Gradient space: the inverse matrix maps a pixel position in 24.8 fixed
// point (x * 256, y * 256) to (u, v); a linear ramp spans u from -2^22 to
// 2^22, a radial one the radius 2^22. Entry 256 lies beyond the end of a
// padded gradient and outside a radial one.
#pragma once

#include <array>
#include <cstdint>

#include "player/foundation/geometry/MATRIX.h"
#include "render/software/RPixel.h"

class RColor;

// A definition holds at most this many stops. The builders never read past
// it, whatever a stop count says.
constexpr int32_t kGradientMaxStops = 15;
constexpr int32_t kGradientRampEntries = 257;
using GradientRamp = std::array<uint32_t, kGradientRampEntries>;

// The stops of a gradient: ratios 0..255 (expected not to decrease) and
// colours 0xAARRGGBB, not premultiplied, used in record order.
struct GradientDefinition {
    uint8_t count;
    uint8_t ratios[kGradientMaxStops];
    // Neither the ramp builder nor gradientRecordFromArrays touch it.
    uint32_t reserved;
    uint32_t colors[kGradientMaxStops];
};

// Gradient types; any other value paints as linear.
constexpr uint32_t kGradientLinear = 0x10;
constexpr uint32_t kGradientRadial = 0x12;
constexpr uint32_t kGradientFocal = 0x13;

// Mode byte: bits 0-1 the interpolation, bits 2-3 the spread.
constexpr uint8_t kGradientInterpolationMask = 0x03;
constexpr uint8_t kGradientLinearRgb = 0x01;
constexpr uint8_t kGradientSpreadShift = 2;
enum GradientSpread : uint8_t {
    kSpreadPad = 0,
    kSpreadReflect = 1,
    kSpreadRepeat = 2,  // and 3
};

// The kind record of a gradient colour.
struct GradientRecord {
    uint32_t type;
    MATRIX matrix;
    // Device pixels (24.8) to gradient space; its a and b are the 16.16
    // changes of u and v per pixel step in x. Stored by the fill's creator.
    MATRIX inverse;
    GradientDefinition definition;
    // None: nothing is painted.
    const GradientRamp* ramp;
    uint8_t mode;
    // 8.8 fixed point; the colour set-up keeps it to -256..255.
    int16_t focal;
};

// Builds the ramp of a definition; interpolation in linear RGB when
// mode & 3 is 1. Nothing happens without a ramp.
void gradientBuildRamp(GradientRamp* ramp, const GradientDefinition* definition, uint8_t mode);

// The sRGB transfer functions on the three colour bytes of a word (alpha
// untouched).
void colourSrgbToLinear(uint32_t* colour);
void colourLinearToSrgb(uint32_t* colour);

// The spread rule on a ramp index: pad clamps to 0..256, reflect folds every
// other 256, repeat wraps.
int32_t gradientSpread(int32_t index, uint8_t mode);

// Painters of the span [x1, x2) of the context's current pixel row into
// 8-byte pixels; gradientPaintSpan chooses by the record's type.
void gradientPaintLinear(RColor* colour, int32_t x1, int32_t x2, RPixel* out);
void gradientPaintRadial(RColor* colour, int32_t x1, int32_t x2, RPixel* out);
void gradientPaintFocal(RColor* colour, int32_t x1, int32_t x2, RPixel* out);
void gradientPaintSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* out);

// Paints a span straight into the target through its span writer, in chunks
// of at most 256 pixels.
void gradientWriteSpan(RColor* colour, int32_t x1, int32_t x2, int32_t opaque);
// Composites the gradient's pixels onto a span buffer: source-over for
// blendMode 0 and 1, else through the blend stack's tables and blendSpan.
void gradientCompositeSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels);
// The ramp colour at pixel x of the current row, stored as the colour's rgba.
void gradientColourAt(RColor* colour, int32_t x);

// A definition from the drawing interface's arrays: ratio bytes from the
// ratios' low bytes, colours from the low 24 bits with the alpha byte of the
// percentage (truncated, saturating). At most 15 stops are kept.
void gradientRecordFromArrays(GradientDefinition* definition, int32_t count, const int32_t* ratios,
                              const uint32_t* colors, const float* alphas);

// A ramp word as an 8-byte pixel.
constexpr RPixel rampPixel(uint32_t word) {
    return RPixel{static_cast<uint16_t>(word & 0xFF), static_cast<uint16_t>((word >> 8) & 0xFF),
                  static_cast<uint16_t>((word >> 16) & 0xFF), static_cast<uint16_t>(word >> 24)};
}
