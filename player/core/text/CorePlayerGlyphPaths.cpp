// The rasteriser's glyph-path lines: the GPU text path tessellates a vector
// glyph from its font character's outline, prepared under the outline
// matrix and then walked element by element in twips (moves, lines with
// their midpoint as control, quadratic curves) until the end mark; a glyph
// of an SWF font is converted from its shape records instead.
#include "player/core/CorePlayer.h"
#include "player/display/text/FontGlyphPaths.h"

void CoreRasterAnswers::fontGlyphPathPrepare(SCharacter* font, uint16_t glyph, const MATRIX* outline)
{
    FontGlyphPaths::prepare(font, glyph, outline);
}

int32_t CoreRasterAnswers::fontGlyphPathNext(SCharacter* font, const MATRIX* matrix, GlyphPathElement* out)
{
    return FontGlyphPaths::next(font, matrix, out);
}

bool CoreRasterAnswers::fontGlyphRecordShape(SCharacter* font, uint16_t glyph, IGPUShapeBuilder* builder,
                                             IGPUShape** shape)
{
    return FontGlyphPaths::recordShape(font, glyph, builder, shape);
}
