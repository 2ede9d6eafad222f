// SObject::draw: a node's own content into edges and colour sources, by the
// type of its character.
#include <cstdint>

#include "player/display/DisplayPlayer.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/draw/ShapeWalk.h"
#include "player/display/geometry/Scale9Record.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ShapeParser.h"
#include "player/swf/TagCodes.h"
#include "render/software/DrawTransform.h"
#include "render/software/RColor.h"

namespace {

// DefineShape4's flag byte: the fills follow the non-zero winding rule.
constexpr uint8_t kShapeFillWindingFlag = 0x04;

bool degenerate(const MATRIX& m)
{
    const double a = matrixGetA(&m);
    const double b = matrixGetB(&m);
    const double c = matrixGetC(&m);
    const double d = matrixGetD(&m);
    return (a == 0 && b == 0) || (c == 0 && d == 0);
}

// Puts the parser's colours in front of the node's colour list.
void adoptColours(SObject* node, ShapeParser& parser)
{
    RColor* colours = parser.takeColours();
    if (!colours)
        return;
    RColor* last = colours;
    while (last->next)
        last = last->next;
    last->next = node->colorSourceCache;
    node->colorSourceCache = colours;
}

}  // namespace

DisplayRenderState* SObject::getSurfaceRenderState() const
{
    DisplayList* list = getSurfaceDisplayList();
    return list ? list->renderState : nullptr;
}

void SObject::draw(const DrawTransform& drawTransform, Scale9Record* scale9, bool edgesOnly, bool asMask)
{
    // Step 1: a cached surface's private list always draws in software.
    DisplayList* surfaceList = getSurfaceDisplayList();
    IGPURenderInterface* renderInterface = corePlayerRenderInterfaceOf(this);
    if (surfaceList && surfaceList->softwareDrawing)
        renderInterface = nullptr;

    // Step 2: colours made before the list had a render state are stale.
    if (colorSourceCache && !colorSourceCache->raster && getSurfaceRenderState())
        propagateInvalidation();

    // Step 3: edges built for a hit test are rebuilt with their colours.
    if (!edgeCache) {
        flags = edgesOnly ? flags | EdgesOnlyCache : flags & ~EdgesOnlyCache;
    } else if (!edgesOnly && (flags & EdgesOnlyCache)) {
        propagateInvalidation();
        flags &= ~EdgesOnlyCache;
    }

    // Step 4.
    const bool software = renderInterface == nullptr;
    if (software && (edgeCache || colorSourceCache))
        return;

    // Step 5: above SWF 7 a matrix that flattens the node draws nothing.
    if (getVersion() > 7 && degenerate(drawTransform.matrix))
        return;
    if (!character)
        return;

    // Step 6. The GPU renderer is not part of this player yet: with a
    // render interface nothing is submitted.
    if (!software)
        return;
    switch (character->m_type) {
    case SCharacter::kShape:
        // A node with a drawing-API recorder draws the recorder only, which
        // the drawing-API renderer does.
        if (ext().shapeDrawer)
            return;
        drawShapeRecords(drawTransform, scale9, edgesOnly, asMask);
        return;
    case SCharacter::kMorphShape:
        drawMorphRecords(drawTransform, scale9, edgesOnly);
        return;
    default:
        return;
    }
}

DisplayList* SObject::drawingList() const
{
    if (DisplayList* list = getSurfaceDisplayList())
        return list;
    DisplayPlayer* p = DisplayPlayer::ofHeapObject(this);
    return p ? p->mainDisplayList() : nullptr;
}

void SObject::configureShapeParser(ShapeParser& parser, const DrawTransform& drawTransform, Scale9Record* scale9,
                                   bool edgesOnly) const
{
    const DisplayRenderState* state = getSurfaceRenderState();
    parser.m_renderSource = state && state->hasTarget() ? state->raster : nullptr;
    parser.m_colorTransform = drawTransform.colorTransform;
    parser.m_gridMapping = scale9;
    parser.m_fillSourceOption = !edgesOnly;
}

void SObject::drawShapeRecords(const DrawTransform& drawTransform, Scale9Record* scale9, bool edgesOnly, bool asMask)
{
    DisplayList* list = drawingList();
    auto* data = static_cast<uint8_t*>(const_cast<void*>(character->m_data));
    ShapeParser parser(character->m_player, list, data, 0, character->m_dataLength, drawTransform.matrix);
    const uint16_t code = character->m_tagCode;
    parser.m_colorsHaveAlpha = code == swftag::kDefineShape3 || code == swftag::kDefineShape4;
    parser.m_lineStyleFormat = code == swftag::kDefineShape4 ? 2 : 0;
    SObject* parentNode = parent.value();
    parser.m_smoothingForced =
        parentNode && (parentNode->ext().displayFlags & SObjectExtension::kForceSmoothing) != 0;
    parser.m_fillWinding = getVersion() >= 10 && (character->u.shape.flags & kShapeFillWindingFlag) ? 1 : 0;
    configureShapeParser(parser, drawTransform, scale9, edgesOnly);
    if (!parser.m_outOfRange)
        walkShape(parser, ShapeWalkTarget{this, list}, true, asMask);
    adoptColours(this, parser);
    if (parser.m_outOfRange && list)
        list->requestQuit();
}

void SObject::drawMorphRecords(const DrawTransform& drawTransform, Scale9Record* scale9, bool edgesOnly)
{
    DisplayList* list = drawingList();
    auto* data = static_cast<uint8_t*>(const_cast<void*>(character->m_data));
    ShapeParser parser(character->m_player, list, data, 0, character->m_dataLength, drawTransform.matrix);
    parser.m_colorsHaveAlpha = true;
    parser.m_lineStyleFormat = character->m_tagCode == swftag::kDefineMorphShape2 ? 2 : 0;
    parser.m_ratio = ext().ratio;
    configureShapeParser(parser, drawTransform, scale9, edgesOnly);
    if (!parser.m_outOfRange)
        walkMorph(parser, ShapeWalkTarget{this, list}, character->m_dataLength);
    adoptColours(this, parser);
    if (parser.m_outOfRange && list)
        list->requestQuit();
}
