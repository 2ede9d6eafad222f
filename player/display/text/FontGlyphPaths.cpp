#include "player/display/text/FontGlyphPaths.h"

#include "player/foundation/geometry/QuadCurve.h"
#include "player/swf/SCharacter.h"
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

} // namespace FontGlyphPaths
