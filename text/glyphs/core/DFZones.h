// Alignment zones measured on the glyphs themselves: once per font, reference
// baselines, heights and stems of a few reference glyphs per script; once per
// glyph, its stem and bar edges where its character class asks for them,
// falling back to the font's values. Edges are the peaks of an edge-strength
// profile over the glyph's distance field.
#pragma once

#include <cstdint>

#include "text/glyphs/core/DFShape.h"

namespace pellior {

using DFGetGlyph = DFGlyphOutline* (*)(void* userData, void* font, int32_t code);
using DFReleaseGlyph = void (*)(void* userData, void* font, int32_t code, DFGlyphOutline* outline);

inline constexpr int32_t kDFZoneGridLong = 220;
inline constexpr int32_t kDFZoneGridShort = 100;

// Reference values in outline units, then the work area: a 220 x 100
// distance grid and a 220-entry profile.
struct DFFontZones {
    float baseLatin;
    float baseArabic;
    float baseDevanagari;
    float baseHebrew;
    float baseThai;
    float stemLower;
    float stemUpper;
    float heightLower;
    float heightUpper;
    float heightDevanagari;
    float heightHebrew;
    float heightThai;
    float* work;
};

// How a character is measured: stem edges wanted (0-3), bar edges wanted
// (0-2), and whether it falls back to the capital references.
struct DFGlyphClass {
    int32_t stems;
    int32_t bars;
    int32_t capital;
};

DFGlyphClass dfClassifyGlyph(int32_t code);

DFFontZones* dfCreateFontZones(DFContext* context, void* font, DFGetGlyph getGlyph, DFReleaseGlyph releaseGlyph);
void dfDestroyFontZones(DFContext* context, DFFontZones* zones);
void dfComputeGlyphZones(DFContext* context, const DFFontZones* zones, DFGlyphOutline* outline);
// axis 0: stems (edges along x, grid 220 x 100); axis 1: bars (along y,
// grid 100 x 220). *count is the most wanted on entry and the number found
// on return; positions receive them in 0..1 along the scanned axis.
void dfFindEdges(DFContext* context, const DFShape* shape, int32_t axis, int32_t gridWidth, int32_t gridHeight,
                 float threshold, float* work, int32_t* count, float* positions);

} // namespace pellior
