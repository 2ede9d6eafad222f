// Software drawing of static text: every glyph the glyph walk hands over is
// read from its font's glyph shape as fill edges in the colour of its
// record; a selected glyph first gets its box, grown by the highlight
// margin, filled with the selection colour behind the glyphs.
#include <cstdint>

#include "player/display/draw/DisplayRenderState.h"
#include "player/display/draw/FillSources.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/text/GlyphEdges.h"
#include "player/display/text/StaticText.h"
#include "player/display/text/TextSelection.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/swf/SCharacter.h"
#include "render/software/DrawTransform.h"
#include "render/software/RColor.h"

#include <algorithm>

namespace {

struct StaticTextDrawState {
    SObject* node = nullptr;
    DisplayList* list = nullptr;
    RasterPlayerServices* raster = nullptr;
    const DisplayRenderState* state = nullptr;
    const DrawTransform* transform = nullptr;
    // The glyph matrices come in the node's space; this takes them on.
    MATRIX drawMatrix{};
    // A mask's one clip colour, used for every glyph.
    RColor* clip = nullptr;
    // The colour of the current glyphs and the record colour it was made for.
    RColor* colour = nullptr;
    uint8_t rgba[4] = {0, 0, 0, 0};
    // The selection colour (made on the first selected glyph).
    RColor* highlight = nullptr;
    uint32_t highlightColour = 0;
    bool showSelection = false;
    int32_t order = 1;
};

RColor* glyphColour(StaticTextDrawState& s, const uint8_t (&rgba)[4])
{
    if (s.clip)
        return s.clip;
    if (s.colour && std::equal(rgba, rgba + 4, s.rgba))
        return s.colour;
    s.colour = s.node->newSolidColorSource(rgba, s.transform, &s.order);
    std::copy(rgba, rgba + 4, s.rgba);
    return s.colour;
}

void addHighlight(StaticTextDrawState& s, const StaticTextGlyph& g)
{
    SRECT box;
    if (!StaticText::glyphBox(g.node, g.font, g.glyphIndex, &box))
        return;
    if (!s.highlight) {
        const uint32_t c = s.highlightColour;
        const uint8_t rgba[4] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                                 static_cast<uint8_t>(c >> 24)};
        // Order 0: behind every glyph colour of the node.
        int32_t order = 0;
        s.highlight = s.node->newSolidColorSource(rgba, nullptr, &order);
    }
    // The margin is in the node's twips, around the box under the glyph
    // and text matrices.
    SRECT local;
    matrixTransformRect(&g.matrix, &box, &local);
    rectInflate(StaticText::kHighlightMargin, &local);
    addTransformedRectEdges(s.raster, local, s.drawMatrix, s.highlight, s.state, nullptr, &s.node->edgeCache);
}

// The glyph's shape records as fill edges in one colour.
bool addGlyphEdges(StaticTextDrawState& s, const StaticTextGlyph& g, RColor* colour)
{
    MATRIX toDevice;
    matrixConcat(&g.matrix, &s.drawMatrix, &toDevice);
    return glyphedges::addGlyphEdges(g.font, g.glyphIndex, toDevice, s.list, s.raster, s.state, colour,
                                     &s.node->edgeCache, nullptr);
}

bool drawGlyph(StaticTextGlyph& g)
{
    auto& s = *static_cast<StaticTextDrawState*>(g.user);
    if (g.selected && s.showSelection)
        addHighlight(s, g);
    RColor* colour = glyphColour(s, g.colour);
    if (!colour)
        return false;
    // A shape offset outside the font's data ends the text.
    return addGlyphEdges(s, g, colour);
}

} // namespace

void SObject::drawStaticText(const DrawTransform& drawTransform, bool edgesOnly)
{
    StaticTextDrawState s;
    s.node = this;
    s.list = drawingList();
    s.raster = s.list ? s.list->rasterPlayer() : nullptr;
    s.state = getSurfaceRenderState();
    s.transform = &drawTransform;
    if (ext().clipDepth != 0)
        s.clip = s.list ? s.list->newColorSource(&colorSourceCache) : nullptr;

    // The highlight shows for an enabled selection, except on a cached
    // surface drawn in software.
    const auto* selection = static_cast<const TextSelection*>(ext().textSelection);
    const DisplayList* surface = getSurfaceDisplayList();
    s.showSelection = !edgesOnly && !s.clip && selection && selection->bytes && selection->selectedCount > 0 &&
                      !(surface && surface->softwareDrawing);
    if (s.showSelection)
        s.highlightColour = selection->colour;

    s.drawMatrix = drawTransform.matrix;
    MATRIX nodeSpace;
    matrixSetScale(0x10000, 0x10000, &nodeSpace);
    StaticText::forEachGlyph(this, &nodeSpace, &drawGlyph, &s);
}
