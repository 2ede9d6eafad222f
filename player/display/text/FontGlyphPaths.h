// What the rasteriser's GPU glyph path asks of the player about embedded
// fonts (RasterPlayerServices' glyph lines), answered from the font
// character: the glyph's cached GPU shape under the glyph index, caching a
// new one in the render interface's GPU cache, and the glyph's outline
// walked as move and segment elements, or, for fonts of SWF glyph shapes,
// converted from its records. The core player forwards those lines here.
#pragma once

#include <cstdint>

class IGPURenderInterface;
class IGPUShape;
class IGPUShapeBuilder;
struct GlyphPathElement;
struct MATRIX;
struct SCharacter;

namespace FontGlyphPaths {

IGPUShape* findCachedShape(SCharacter* font, uint16_t glyph);
// False (the shape destroyed) when it cannot be cached.
bool cacheShape(SCharacter* font, IGPURenderInterface* renderInterface, uint16_t glyph, IGPUShape* shape);
void prepare(SCharacter* font, uint16_t glyph, const MATRIX* outline);
// kGlyphPathMove, kGlyphPathSegment or kGlyphPathEnd.
int32_t next(SCharacter* font, const MATRIX* matrix, GlyphPathElement* out);
// A glyph of a DefineFont, DefineFont2 or DefineFont3 font converted from
// its shape records by the builder (none when its offset lies outside the
// font's data or it cannot be built); false for other fonts.
bool recordShape(SCharacter* font, uint16_t glyph, IGPUShapeBuilder* builder, IGPUShape** shape);

} // namespace FontGlyphPaths
