// Software drawing of static text: every glyph the glyph walk hands over is
// read from its font's glyph shape as fill edges in the colour of its
// record, or, for a node drawn with advanced anti-aliasing, handed to the
// distance-field renderer as a glyph of the node's glyph colour; a
// selected glyph first gets its box, grown by the highlight margin, filled
// with the selection colour behind the glyphs.
#include <cstdint>

#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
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
#include "player/swf/ScriptPlayer.h"
#include "render/software/ColorTransformTable.h"
#include "render/software/DrawTransform.h"
#include "render/software/RColor.h"
#include "text/glyphs/GlyphPlayerServices.h"
#include "text/glyphs/StaticGlyphRuns.h"

#include <algorithm>
#include <cmath>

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
    // The distance-field renderer's road when the node's text may take it,
    // and its run, begun at the first glyph (null when it did not begin).
    pellior::StaticGlyphRuns* runs = nullptr;
    pellior::StaticGlyphRun* run = nullptr;
    bool runTried = false;
    int32_t version = 0;
};

// The movie's version and the renderer's road, when the node's text is drawn
// through the renderer: advanced anti-aliasing, content above SWF 5, not on
// a cached surface drawn in software, no mask from the node up to the root.
pellior::StaticGlyphRuns* rendererRoad(SObject* node, int32_t* version)
{
    DisplayPlayer* owner = DisplayPlayer::ofHeapObject(node);
    DisplayPlayerServices* services = owner ? owner->displayServices() : nullptr;
    GlyphPlayerServices* glyphs = services ? services->glyphServices() : nullptr;
    pellior::StaticGlyphRuns* runs = glyphs ? glyphs->staticGlyphRuns() : nullptr;
    if (!runs || !node->character || !node->usesAdvancedAntiAlias())
        return nullptr;
    *version = glyphs->movieVersion(node->character->m_player);
    if (*version <= 5)
        return nullptr;
    const DisplayList* surface = node->getSurfaceDisplayList();
    if (surface && surface->softwareDrawing)
        return nullptr;
    for (SObject* n = node; n; n = n->parent.value())
        if (n->ext().clipDepth != 0 || (n->flags & SObject::IsMask))
            return nullptr;
    return runs;
}

// The text matrix scales by at least 1 both ways and does not skew.
bool rendererTakesTextMatrix(const MATRIX& m)
{
    const double a = matrixGetA(&m), b = matrixGetB(&m), c = matrixGetC(&m), d = matrixGetD(&m);
    const double sx = std::hypot(a, b), sy = std::hypot(c, d);
    constexpr double kSlack = 1e-6;
    return sx >= 1.0 - kSlack && sy >= 1.0 - kSlack && std::fabs(a * c + b * d) <= kSlack * sx * sy;
}

// The record colour under the pass's colour transform, premultiplied, as
// 0xAARRGGBB.
uint32_t rendererColour(const StaticTextDrawState& s, const uint8_t (&rgba)[4])
{
    const ColorTransform* t = &s.transform->colorTransform;
    int32_t r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
    if (t->flags != 0) {
        r = colorTransformChannel(t, r, t->rMul, t->rAdd);
        g = colorTransformChannel(t, g, t->gMul, t->gAdd);
        b = colorTransformChannel(t, b, t->bMul, t->bAdd);
        a = colorTransformChannel(t, a, t->aMul, t->aAdd);
    }
    r = (r * (a + 1)) >> 8;
    g = (g * (a + 1)) >> 8;
    b = (b * (a + 1)) >> 8;
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The glyph through the renderer: true when it took it (drawn or skipped),
// false when the glyph is to be drawn as its shape (no run, text too tall
// for the renderer's cache, no character code).
bool drawThroughRenderer(StaticTextDrawState& s, const StaticTextGlyph& g)
{
    if (!s.runs)
        return false;
    if (!s.runTried) {
        s.runTried = true;
        if (rendererTakesTextMatrix(g.textMatrix)) {
            MATRIX textToDevice;
            matrixConcat(&g.textMatrix, &s.drawMatrix, &textToDevice);
            s.run = s.runs->beginRun(s.node, textToDevice, s.drawMatrix, &s.order);
        }
    }
    if (!s.run || float(g.height) * s.runs->runScale(s.run) > pellior::StaticGlyphRuns::kLargestRunHeight)
        return false;
    const int32_t code = StaticText::codeForGlyph(g.font, g.glyphIndex, s.version);
    if (code < 0)
        return false;
    s.runs->drawGlyph(s.run, g.font, static_cast<uint16_t>(code), g.glyphIndex, rendererColour(s, g.colour), g.height,
                      float(g.penX), float(g.penY));
    return true;
}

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
    if (drawThroughRenderer(s, g))
        return true;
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
    if (!edgesOnly && !s.clip)
        s.runs = rendererRoad(this, &s.version);
    StaticText::forEachGlyph(this, &nodeSpace, &drawGlyph, &s);
    if (s.run)
        s.runs->endRun(s.run);
}
