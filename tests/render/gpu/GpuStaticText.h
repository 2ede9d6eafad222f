// Static text for tests whose display list draws on the GPU: the display
// list leaves text nodes to the GPU text renderer, so these tests draw a
// node's glyphs themselves after the tree, as a run of glyph shapes through
// drawTextRunGpu (in the renderer's text blend mode).
#pragma once

#include "player/display/text/StaticText.h"
#include "render/software/RDensityInfo.h"
#include "render/software/TextRunGpu.h"

#include <cstdint>

namespace gpu_test {

// Draws the text node's glyphs at the matrix through the render interface,
// the glyph shapes cached by the owner; answers how many glyphs the run held.
inline int32_t drawStaticTextAsGlyphShapes(SObject* text, const MATRIX& matrix, RasterPlayerServices* owner,
                                           IGPURenderInterface* renderInterface)
{
    RDensityInfo run;
    run.init();
    run.owner = owner;
    StaticText::forEachGlyph(
        text, &matrix,
        [](StaticTextGlyph& g) {
            RGlyphShapeRecord record{};
            record.colour[0] = g.colour[2];
            record.colour[1] = g.colour[1];
            record.colour[2] = g.colour[0];
            record.colour[3] = g.colour[3];
            record.font = g.font;
            record.glyphIndex = g.glyphIndex;
            record.matrix = g.matrix;
            static_cast<RDensityInfo*>(g.user)->appendSecondary(&record);
            return true;
        },
        &run);
    const int32_t glyphs = run.secondaryCount;
    drawTextRunGpu(&run, renderInterface);
    run.freeRun();
    return glyphs;
}

}  // namespace gpu_test
