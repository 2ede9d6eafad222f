// Glyph render setup and placement: from a run description and a glyph's
// shape, the render matrix and parameters, the image size and its integer
// origin on the target, the alignment of the glyph's stem and reference line
// to the pixel grid, the LCD sub-pixel phase, and what is needed to place the
// same image again at another pen position.
#pragma once

#include <cstdint>

#include "text/glyphs/core/DFRender.h"
#include "text/glyphs/core/DFShape.h"

namespace pellior {

enum : int32_t {
    kDFHintZones = 1,        // zones to whole pixels
    kDFHintZoneThirds = 2,   // zones to thirds of a pixel across
};

struct DFRunParams {
    float penX;
    float penY;
    float size;          // at `resolution`
    int32_t resolution;  // dots per inch
    float scaleX;
    float scaleY;
    float centreX;       // rotation centre
    float centreY;
    float angle;         // radians
    int32_t aaMode;
    int32_t hintMode;
    float cutoff0;
    float cutoff1;
    float gamma;
    int32_t lcdFilter;
    float lcdFilterAmount;
};
static_assert(sizeof(DFRunParams) == 16 * 4);

struct DFPlacement {
    int32_t originX;
    int32_t originY;
    uint16_t imageWidth;
    uint16_t imageHeight;
    int32_t phase;
};

// Pixels per unit-square unit across and down before and after zone
// rounding, then the x and y alignment corrections (pixels).
struct DFGlyphScales {
    float value[6];
};

enum : uint32_t {
    kDFInfoAligned = 1u << 0,
    kDFInfoLcdX = 1u << 1,
    kDFInfoLcdY = 1u << 2,
    kDFInfoThirds = 1u << 3,
    kDFInfoXZone = 1u << 4,
    kDFInfoYZone = 1u << 5,
};

// Twelve words kept in the extra words of a cached glyph image.
struct DFGlyphInfo {
    uint32_t flags;
    float stem;
    float ref;
    float offsetX;
    float offsetY;
    float sx;
    float sy;
    float syUnrounded;
    float scales[4];
};
static_assert(sizeof(DFGlyphInfo) == 12 * 4);

void dfSetupGlyphRender(DFContext* context, const DFShape* shape, const DFRunParams* run, DFRenderParams* params,
                        DFPlacement* placement, DFGlyphScales* scales, DFGlyphInfo* info, int32_t halfPixelShift);
void dfSetupGlyphRenderFromOutline(DFContext* context, const DFGlyphOutline* outline, const DFRunParams* run,
                                   DFRenderParams* params, DFPlacement* placement, DFGlyphScales* scales,
                                   DFGlyphInfo* info, int32_t halfPixelShift);
void dfPlaceGlyphImage(DFContext* context, const DFRunParams* run, const DFGlyphInfo* info, DFPlacement* placement,
                       DFGlyphScales* scales, int32_t halfPixelShift);

} // namespace pellior
