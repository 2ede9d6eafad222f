// One row of a continuous stroke modulation (CSM) table: at a font size (in
// pixels) and for light or dark text, the inside and outside cut-offs that
// place a glyph image's edge in its distance field. Stored rows keep the
// adjusted cut-offs 0; the working copy a glyph is rendered with carries
// them, shifted by the node's sharpness and thickness.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/glyphs/GlyphMemory.h"

namespace pellior {

class CSMSettings;

enum : uint32_t {
    kCSMDarkText = 0,
    kCSMLightText = 1,
};

struct CSMRow : SystemAllocated {
    float fontSize;
    uint32_t colorType;
    float insideCutoff;
    float outsideCutoff;
    float gamma;
    float adjustedInside;
    float adjustedOutside;
};

// A script's number as a row value: doubles beyond the float range become
// the infinity of their sign (NaN stays NaN) instead of an undefined
// conversion.
float csmFloat(double value);

// The row a run uses when no table gives one.
inline constexpr CSMRow kDefaultCSMRow{{}, 16.0f, kCSMDarkText, 0.5f, -0.56f, 1.0f, 0.0f, 0.0f};

// Of the rows of that colour type: lower becomes the one with the largest
// size not above size (a later equal one replaces it), upper the one with
// the smallest size above it (the first of equal ones stays). Both start
// from what the caller gives and keep it when no row qualifies.
void pelliorFindRows(const CSMRow* const* rows, size_t count, float size, uint32_t colorType, const CSMRow** lower,
                     const CSMRow** upper);

// The working row at size: out becomes a copy of lower (or of upper without
// lower; out is kept when both are null), its cut-offs interpolated
// linearly between the two when both are given; then the adjusted cut-offs
// are the cut-offs shifted by size × (±0.5 f − g), f the settings'
// sharpness / 10000 within ±0.04 and g their thickness / 10000 within
// ±0.02 (the shifts alone with fixedOffsets). All in single precision.
void pelliorBlendCSMRows(const CSMSettings& settings, float size, CSMRow* out, const CSMRow* lower,
                         const CSMRow* upper);

}  // namespace pellior
