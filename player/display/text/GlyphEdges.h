// A font character's glyph shape as fill edges in one colour, shared by the
// static-text drawing and the classic text field's glyph runs.
#pragma once

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"

#include <cstdint>

class DisplayList;
class RasterPlayerServices;
class SCharacter;
struct DisplayRenderState;
struct FillEdgeBuilder;
struct QuadCurve;
struct RColor;
struct REdge;
class ShapeParser;

namespace glyphedges {

// The offset of a glyph's shape in its font's data (16-bit offset entries,
// or 32-bit ones in DefineFont2/3 fonts with the wide-offsets flag), or -1
// when the offset table or the offset lies outside the data.
int64_t glyphShapeOffset(const SCharacter* font, uint16_t glyph);

// Sets a parser over a glyph's shape up: one fill style, no lines, lenient
// fill indices, and the two index widths read.
void beginGlyphShape(ShapeParser& parser);

// Adds the glyph's fill edges under toDevice to *edges. With a clip (device
// coordinates) the edges are cut to the rectangle: curves that reach outside
// it are flattened, split at its sides and pressed onto them, which leaves
// the fill inside the rectangle unchanged and empty outside. False when the
// glyph's shape lies outside the font's data.
bool addGlyphEdges(SCharacter* font, uint16_t glyph, const MATRIX& toDevice, DisplayList* list,
                   RasterPlayerServices* raster, const DisplayRenderState* state, RColor* colour, REdge** edges,
                   const SRECT* clip);

// Adds a curve cut to the rectangle r (device coordinates) as above: a
// curve reaching outside is flattened, split at r's sides and pressed onto
// them, which keeps both the even-odd and the winding fill inside r.
void addClippedCurve(FillEdgeBuilder& fill, const QuadCurve& c, const SRECT& r);

}  // namespace glyphedges
