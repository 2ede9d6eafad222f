/*
 * Turns rectangles into rasteriser edges and makes the colour sources that those edges point to.
 * Corners go through the matrix, then each side becomes either a stroker segment or an edge. New
 * edges and colours are pushed at the head of the caller's or node's list, so the latest comes
 * first.
 */
#include "player/display/draw/FillSources.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "render/software/ColorTransformTable.h"
#include "render/software/DrawTransform.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SStroker.h"

void addRectEdge(RasterPlayerServices* player, const SPOINT& start, const SPOINT& end, RColor* colour, uint8_t rule,
                 SStroker* stroker, REdge** list, const DisplayRenderState* state)
{
    QuadCurve segment;
    quadCurveSetLine(&start, &end, &segment);
    if (stroker) {
        stroker->addCurve(&segment);
        return;
    }
    const bool projecting = state && state->projecting;
    // A level side crosses no scan line, so it is dropped unless a projection is in force.
    if (start.y == end.y && !projecting)
        return;
    // Without a player or a free edge the side is left out and the list stays as it was.
    REdge* edge = player ? player->allocateEdge() : nullptr;
    if (!edge)
        return;
    // The ends are stored top first and direction keeps the original sense for the winding rule: a
    // side from y 100 to y 20 is stored as 20 to 100 with direction -1.
    const bool swap = end.y < start.y;
    const QuadCurve ordered{swap ? end : start, segment.control, swap ? start : end, 1};
    *edge = REdge{};
    edgeSetCurve(edge, ordered);
    edge->straight = 1;
    edge->color0 = colour;
    edge->color1 = nullptr;
    edge->fillRule = rule;
    edge->direction = swap ? -1 : 1;
    edge->next = *list;
    *list = edge;
}

void addTransformedRectEdges(RasterPlayerServices* player, const SRECT& rect, const MATRIX& matrix, RColor* colour,
                             const DisplayRenderState* state, SStroker* stroker, REdge** list)
{
    SPOINT corners[4];
    for (int i = 0; i < 4; ++i) {
        SPOINT corner;
        rectGetPoint(&rect, i, &corner);
        matrixTransformPoint(&matrix, &corner, &corners[i]);
    }
    // One stroke spans all four sides, so it is opened before the first and closed after the last.
    if (stroker)
        stroker->beginStroke(1, colour);
    // Clamping follows the matrix because scaling can push a corner out of range: x = 40000
    // becomes 32767. A projecting pass keeps its corners unclamped.
    if (state && !state->projecting && state->clampCoordinates) {
        for (SPOINT& c : corners) {
            c.x = std::clamp(c.x, -kRectEdgeClamp, kRectEdgeClamp);
            c.y = std::clamp(c.y, -kRectEdgeClamp, kRectEdgeClamp);
        }
    }
    // Only a projecting pass above version 8 walks the corners forwards and bounds fill 0 alone.
    const bool aroundTheOtherWay = state && state->projecting && player && player->currentVersion() > 8;
    if (aroundTheOtherWay) {
        for (int i = 0; i < 4; ++i)
            addRectEdge(player, corners[i], corners[(i + 1) % 4], colour, kEdgeRuleFirst, stroker, list, state);
    } else {
        // Corner 0 to 3, 3 to 2, 2 to 1, 1 to 0.
        for (int i = 0; i < 4; ++i)
            addRectEdge(player, corners[(4 - i) % 4], corners[3 - i], colour, kEdgeRuleWinding, stroker, list, state);
    }
    if (stroker)
        stroker->endStroke();
}

// ---- Colour sources of nodes and display lists

RColor* DisplayList::newColorSource(RColor** head)
{
    // Without a render state the colour is still made and listed, but has no raster and is not set
    // up.
    const DisplayRenderState* state = renderState;
    auto* colour = new RColor(state ? state->raster : nullptr, false);
    colour->setColorType(kColorClipRegion);
    colour->order = 0;
    colour->blendMode = kColorNormalAlpha;
    colour->next = *head;
    *head = colour;
    if (state && state->hasTarget())
        colour->setUp();
    return colour;
}

RColor* SObject::newTextColor(int32_t* order, bool lcd)
{
    const DisplayRenderState* state = getSurfaceRenderState();
    auto* colour = new RColor(state ? state->raster : nullptr, false);
    colour->setColorType(lcd ? kColorLcdGlyphs : kColorGreyGlyphs);
    colour->blendMode = kColorNormalAlpha;
    colour->rgba = RPixel{0, 255, 0, 255};
    // The colour takes the counter's value and then advances it: with 5 on entry this colour gets
    // 5 and the next one 6.
    colour->order = static_cast<uint32_t>((*order)++);
    colour->next = colorSourceCache;
    colorSourceCache = colour;
    return colour;
}

RColor* SObject::newSolidColorSource(const uint8_t (&rgba)[4], const DrawTransform* transform, int32_t* order)
{
    const DisplayRenderState* state = getSurfaceRenderState();
    // A colour made here with no raster is treated as stale by SObject::draw once the list has a
    // render state.
    auto* colour = new RColor(state ? state->raster : nullptr, false);
    colour->setColorType(kColorSolid);
    colour->order = static_cast<uint32_t>((*order)++);
    colour->next = colorSourceCache;
    colorSourceCache = colour;
    // The transform's channels clamp to 0..255; alpha below 255 premultiplies
    // and marks the colour transparent.
    colorTransformApplyToColour(colour, transform ? &transform->colorTransform : nullptr, rgba[0], rgba[1], rgba[2],
                                rgba[3]);
    // Set-up comes last, after the type and the transformed colour are in place.
    if (state && state->hasTarget())
        colour->setUp();
    return colour;
}
