// The span painters of glyph runs: greyscale (kind 4) and LCD (kind 3)
// glyph images composited onto spans, plainly or in a gamma-corrected
// linear space with coverage tables by brightness class.
#pragma once

#include <array>
#include <cstdint>

#include "render/software/RPixel.h"

class RColor;
class RDensityInfo;

// Composite the run's glyphs over pixels [x1, x2) of the colour's
// context's current row.
void greyGlyphComposite(RDensityInfo* run, RColor* colour, int32_t x1, int32_t x2, RPixel* pixels);
void lcdGlyphComposite(RDensityInfo* run, RColor* colour, int32_t x1, int32_t x2, RPixel* pixels);

// Span operations and pixel evaluators (their paintSpan does nothing).
void greyGlyphCompositeSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels);
void greyGlyphEvaluatePixel(RColor* colour, int32_t x);
void lcdGlyphCompositeSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels);
// Composites onto rgba as it stands (the resolve puts the pixel below
// there first).
void lcdGlyphEvaluatePixel(RColor* colour, int32_t x);

// The gamma tables: to linear, 255 (i / 255)^1.8, and back,
// 255 (i / 255)^(1 / 1.8), rounded.
const std::array<uint8_t, 256>& gammaToLinear();
const std::array<uint8_t, 256>& gammaFromLinear();
// The coverage table of a brightness class 1..7: monotone from 0 to 255,
// darker classes thinning and lighter ones thickening the coverage.
const std::array<uint8_t, 256>& coverageTable(int32_t colourClass);
