// Text runs drawn on the GPU: the glyph images of a run packed into the
// render interface's glyph image cache and drawn as coloured, textured
// quads in one indexed batch per cache filling (and at most 16384 glyphs,
// since indices are 16-bit), and the run's vector glyphs tessellated once
// per font glyph, cached on the font character and drawn with a solid fill.
#pragma once

#include <cstdint>

class IGPURenderInterface;
class RDensityInfo;

// A list of floats that grows only by quadListAppendRect.
struct QuadList {
    float* data;
    int32_t count;
    int32_t capacity;
};

// Appends the corners (x0, y0), (x1, y0), (x0, y1), (x1, y1); the list
// must have room for them (drawTextRunGpu sizes it for the whole run).
void quadListAppendRect(QuadList* list, float x0, float y0, float x1, float y1);

// The most glyphs one batch draws: their vertices must be numbered by
// 16-bit indices.
constexpr int32_t kMaxGlyphsPerBatch = 16384;

// Draws the run through the render interface (nothing without one).
void drawTextRunGpu(RDensityInfo* run, IGPURenderInterface* renderInterface);
