/*
 * Passes the rasteriser's questions about embedded glyphs on to the font character, which holds
 * both the shape cache and the outline walk. For a walked outline, prepare loads the glyph and
 * repeated next calls then step through it, so the position lives in the font and not here.
 * recordShape is the other route: it finds the glyph's records through glyphedges and has a
 * builder turn them into one GPU shape.
 */
#include "player/display/text/FontGlyphPaths.h"

#include "player/display/text/GlyphEdges.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ShapeParser.h"
#include "player/swf/TagCodes.h"
#include "render/gpu/interface/IGPUShapeBuilder.h"
#include "render/software/RasterPlayerServices.h"

namespace FontGlyphPaths {

IGPUShape* findCachedShape(SCharacter* font, uint16_t glyph)
{
    return font ? font->findCachedGPUShape(glyph) : nullptr;
}

bool cacheShape(SCharacter* font, IGPURenderInterface* renderInterface, uint16_t glyph, IGPUShape* shape)
{
    if (!font) {
        // With no font there is no cache to own the shape, so it ends here and the caller must not
        // touch it after false.
        delete shape;
        return false;
    }
    return font->addCachedGPUShape(glyph, shape, renderInterface);
}

void prepare(SCharacter* font, uint16_t glyph, const MATRIX* outline)
{
    if (font && outline)
        font->loadGlyphOutline(glyph, outline);
}

int32_t next(SCharacter* font, const MATRIX* matrix, GlyphPathElement* out)
{
    if (!font || !out)
        return kGlyphPathEnd;
    QuadCurve segment{};
    switch (font->nextOutlineStep(matrix, &segment)) {
    case SCharacter::kOutlineMove:
        // A move has only a target point, so control and isLine in out keep their former values.
        out->point = segment.anchor2;
        return kGlyphPathMove;
    case SCharacter::kOutlineSegment:
        out->point = segment.anchor2;
        out->control = segment.control;
        out->isLine = segment.isLine;
        return kGlyphPathSegment;
    default:
        return kGlyphPathEnd;
    }
}

bool recordShape(SCharacter* font, uint16_t glyph, IGPUShapeBuilder* builder, IGPUShape** shape)
{
    *shape = nullptr;
    if (!font || font->m_type != SCharacter::kFont)
        return false;
    const uint16_t code = font->m_tagCode;
    if (code != swftag::kDefineFont && code != swftag::kDefineFont2 && code != swftag::kDefineFont3)
        return false;
    const int64_t offset = glyphedges::glyphShapeOffset(font, glyph);
    // True with a null shape tells the caller that the font is of a handled kind but this glyph
    // yields no shape; false means the font is of another kind.
    if (!builder || offset < 0)
        return true;
    // The records are read in the font's units; the reader never leaves the
    // font's data.
    MATRIX identity;
    matrixSetIdentity(&identity, nullptr);
    auto* data = static_cast<uint8_t*>(const_cast<void*>(font->m_data));
    ShapeParser parser(font->m_player, nullptr, data, static_cast<int32_t>(offset), font->m_dataLength, identity);
    *shape = builder->buildGlyphShape(&parser, false);
    return true;
}

} // namespace FontGlyphPaths
