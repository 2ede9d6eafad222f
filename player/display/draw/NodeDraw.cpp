// SObject::draw: a node's own content into edges and colour sources, by the
// type of its character.
#include <cstdint>

#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/draw/FillSources.h"
#include "player/display/draw/ShapeWalk.h"
#include "player/display/geometry/Scale9Record.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/display/shapes/ShapeDrawerLayout.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ShapeParser.h"
#include "player/swf/TagCodes.h"
#include "render/gpu/interface/GPUCache.h"
#include "render/gpu/interface/GPUShapeList.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/gpu/interface/IGPUShapeBuilder.h"
#include "render/software/BitmapFill.h"
#include "render/software/BitmapKinds.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/DrawTransform.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/SBitmapCore.h"

#include <algorithm>
#include <cmath>

namespace {

// DefineShape4's flag byte: the fills follow the non-zero winding rule.
constexpr uint8_t kShapeFillWindingFlag = 0x04;
// A bitmap is drawn unscaled when the matrix scale is one device pixel per
// bitmap pixel within this much.
constexpr double kUnscaledTolerance = 10.0 / 65536.0;
// Bitmap rectangles wider or taller than this many device pixels have their
// sides snapped to whole pixels.
constexpr int32_t kSnapMinimumPixels = 4;

// Shape lists of characters whose edges reach past this many twips are built
// for large coordinates.
constexpr int32_t kLargeCoordinate = 32767;

bool hasLargeCoordinates(const SRECT& r)
{
    return !rectIsEmpty(&r) && (r.xmin < -kLargeCoordinate || r.ymin < -kLargeCoordinate ||
                                r.xmax > kLargeCoordinate || r.ymax > kLargeCoordinate);
}

// The cache lets a shape or morph shape list go: the character's slot
// forgets it, so that the next draw that needs it builds it again (the
// cache then deletes the list).
void releaseCachedShapeList(void* context, GPUCacheItem* item)
{
    auto** slot = static_cast<void**>(context);
    if (slot && *slot == item)
        *slot = nullptr;
}

int32_t floorToMultiple(int64_t v, int32_t f)
{
    const int64_t q = v >= 0 ? v / f : -((-v + f - 1) / f);
    return static_cast<int32_t>(q * f);
}

int32_t ceilToMultiple(int64_t v, int32_t f)
{
    return -floorToMultiple(-v, f);
}

// The inverse of the mapping x' = a x + c y + tx, y' = b x + d y + ty in
// 16.16; the identity when the mapping is singular.
MATRIX inverseMapping(double a, double b, double c, double d, double tx, double ty)
{
    MATRIX out{};
    out.form = kMatrixFormFixed;
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) {
        out._fixed = MatrixFixedCoefficients{0x10000, 0, 0, 0x10000};
        return out;
    }
    const double ia = d / det;
    const double ib = -b / det;
    const double ic = -c / det;
    const double id = a / det;
    const auto fixed = [](double v) {
        return static_cast<int32_t>(std::clamp(std::nearbyint(v * 65536.0), -2147483647.0, 2147483647.0));
    };
    out._fixed = MatrixFixedCoefficients{fixed(ia), fixed(ib), fixed(ic), fixed(id)};
    out.tx = fixed(-(ia * tx + ic * ty));
    out.ty = fixed(-(ib * tx + id * ty));
    return out;
}

// The inverse mapping (device pixels to bitmap pixels, 16.16) of a bitmap
// whose pixel is 20 twips, drawn by the matrix into render units at f units
// a pixel; the identity when the matrix is singular.
MATRIX bitmapInverse(const MATRIX& m, int32_t f)
{
    const double k = drawing::kTwipsPerPixel / static_cast<double>(f);
    return inverseMapping(matrixGetA(&m) * k, matrixGetB(&m) * k, matrixGetC(&m) * k, matrixGetD(&m) * k,
                          m.tx / static_cast<double>(f), m.ty / static_cast<double>(f));
}

// The same for a frame of width x height pixels stretched over the bounds
// (twips) of a video character.
MATRIX frameInverse(const MATRIX& m, int32_t f, const SRECT& bounds, int32_t width, int32_t height)
{
    const double sx = static_cast<double>(bounds.xmax - bounds.xmin) / width / f;
    const double sy = static_cast<double>(bounds.ymax - bounds.ymin) / height / f;
    const double a = matrixGetA(&m);
    const double b = matrixGetB(&m);
    const double c = matrixGetC(&m);
    const double d = matrixGetD(&m);
    const double tx = (a * bounds.xmin + c * bounds.ymin + m.tx) / f;
    const double ty = (b * bounds.xmin + d * bounds.ymin + m.ty) / f;
    return inverseMapping(a * sx, b * sx, c * sy, d * sy, tx, ty);
}

// A bitmap colour blends when the colour transform lowers alpha or the
// bitmap has alpha of its own; else it is opaque.
uint8_t blendModeOf(const ColorTransform& t, bool bitmapAlpha)
{
    const bool lowersAlpha = t.flags != 0 && (t.aMul <= 255 || t.aAdd < 0);
    return lowersAlpha || bitmapAlpha ? kColorNormalAlpha : kColorOpaque;
}

// The edges put in front of a node's edge list; the new head.
REdge* spliceInFront(REdge* edges, REdge* list)
{
    if (!edges)
        return list;
    REdge* last = edges;
    while (last->next)
        last = last->next;
    last->next = list;
    return edges;
}

// The sides of a bitmap rectangle moved inwards onto whole device pixels
// when it spans more than four of them.
void snapRectangleEdges(REdge* edges, int32_t f)
{
    REdge* left = edges;
    REdge* right = left ? left->next : nullptr;
    if (!right || right->next || !left->straight || !right->straight || left->x0 != left->x1 ||
        right->x0 != right->x1 || left->y0 != right->y0 || left->y1 != right->y1)
        return;
    if (left->x0 > right->x0)
        std::swap(left, right);
    if (right->x0 - left->x0 > kSnapMinimumPixels * f) {
        const int32_t l = ceilToMultiple(left->x0, f);
        const int32_t r = floorToMultiple(right->x0, f);
        left->x0 = left->x1 = left->cx = static_cast<int16_t>(l);
        right->x0 = right->x1 = right->cx = static_cast<int16_t>(r);
    }
    if (left->y1 - left->y0 > kSnapMinimumPixels * f) {
        const int32_t top = ceilToMultiple(left->y0, f);
        const int32_t bottom = floorToMultiple(left->y1, f);
        for (REdge* e : {left, right}) {
            e->y0 = static_cast<int16_t>(top);
            e->y1 = static_cast<int16_t>(bottom);
            e->cy = static_cast<int16_t>((top + bottom) / 2);
        }
    }
}

// What a node drawn as one rectangle (a bitmap or a video frame) draws
// with: its list's rasteriser and render state, the units a pixel, whether
// it is a mask, and a new colour at the head of its colour-source list.
struct RectangleDraw {
    RasterPlayerServices* raster;
    DisplayRenderState* state;
    int32_t f;
    bool mask;
    RColor* colour;
};

RectangleDraw beginRectangleDraw(SObject* node, DisplayList* list, DisplayRenderState* state)
{
    RectangleDraw d{list ? list->rasterPlayer() : nullptr, state, state ? std::max<int32_t>(state->pixelScale, 1) : 1,
                    node->ext().clipDepth != 0, new RColor(state ? state->raster : nullptr, false)};
    d.colour->next = node->colorSourceCache;
    node->colorSourceCache = d.colour;
    return d;
}

// The rectangle's edges (snapped onto device pixels unless a mask or edges
// only) go in front of the node's edge list.
void endRectangleDraw(SObject* node, const RectangleDraw& d, const SRECT& rect, const MATRIX& m, bool edgesOnly)
{
    REdge* edges = nullptr;
    addTransformedRectEdges(d.raster, rect, m, d.colour, d.state, nullptr, &edges);
    if (!d.mask && !edgesOnly)
        snapRectangleEdges(edges, d.f);
    node->edgeCache = spliceInFront(edges, node->edgeCache);
}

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
    // A cached surface's private list always draws in software.
    DisplayList* surfaceList = getSurfaceDisplayList();
    IGPURenderInterface* renderInterface = corePlayerRenderInterfaceOf(this);
    if (surfaceList && surfaceList->softwareDrawing)
        renderInterface = nullptr;

    // A drawing kept in a cached image's space serves only that image's
    // pass.
    if (flags & ImageSpaceCache) {
        const DisplayRenderState* state = getSurfaceRenderState();
        if (!state || !state->imagePass)
            freeRenderData();
    }
    // Colours made before the list had a render state are stale.
    if (colorSourceCache && !colorSourceCache->raster && getSurfaceRenderState())
        propagateInvalidation();

    // Edges built for a hit test are rebuilt with their colours.
    if (!edgeCache) {
        flags = edgesOnly ? flags | EdgesOnlyCache : flags & ~EdgesOnlyCache;
    } else if (!edgesOnly && (flags & EdgesOnlyCache)) {
        propagateInvalidation();
        flags &= ~EdgesOnlyCache;
    }

    // In software, edges and colours already built are drawn as they are (a
    // classic text field may still hold its earlier drawing).
    const bool software = renderInterface == nullptr;
    if (software && (edgeCache || colorSourceCache))
        return;
    // A movie whose tag processing stopped (a non-zero load state: refused,
    // corrupt, asked to quit) has its characters drawn no more in software.
    if (software && character && character->m_player && character->m_player->m_loadState != 0)
        return;
    if (software && ext().editText.value()) {
        DisplayPlayer* owner = DisplayPlayer::ofHeapObject(this);
        if (owner && owner->displayServices()->drawRichEdit(ext().editText.value(), this, nullptr))
            return;
    }

    // Above SWF 7 a matrix that flattens the node draws nothing.
    if (getVersion() > 7 && degenerate(drawTransform.matrix))
        return;
    if (!character)
        return;

    // Each kind of character builds its edges its own way.
    switch (character->m_type) {
    case SCharacter::kShape:
        // A node with a drawing-API recorder draws the recorder only.
        if (ext().shapeDrawer) {
            drawDynamicShape(drawTransform, edgesOnly, asMask, renderInterface, scale9);
            return;
        }
        drawRecords(drawTransform, scale9, edgesOnly, asMask, renderInterface, false);
        return;
    case SCharacter::kSprite:
    case SCharacter::kLoadedMovie:
    case SCharacter::kTimelineRoot:
        if (ext().shapeDrawer)
            drawDynamicShape(drawTransform, edgesOnly, asMask, renderInterface, scale9);
        return;
    case SCharacter::kMorphShape:
        drawRecords(drawTransform, scale9, edgesOnly, false, renderInterface, true);
        return;
    case SCharacter::kText:
        // GPU glyph shapes and distance-field runs come with the GPU text
        // renderer.
        if (software)
            drawStaticText(drawTransform, edgesOnly);
        return;
    case SCharacter::kEditText:
        // The field draws itself (glyph outlines onto this node's
        // edge list; its GPU path comes with the GPU text renderer).
        if (software && ext().editText.value()) {
            if (DisplayPlayer* owner = DisplayPlayer::ofHeapObject(this))
                owner->displayServices()->drawRichEdit(ext().editText.value(), this, &drawTransform);
        }
        return;
    case SCharacter::kBitmapObject:
        // GPU bitmap fills come with the GPU renderer.
        if (software)
            drawBitmapNode(drawTransform, edgesOnly);
        return;
    case SCharacter::kVideo:
        // GPU drawing of frame bitmaps comes with the GPU renderer.
        if (software)
            drawVideoNode(drawTransform, edgesOnly);
        return;
    default:
        return;
    }
}

void SObject::drawDynamicShape(const DrawTransform& drawTransform, bool edgesOnly, bool asMask,
                               IGPURenderInterface* renderInterface, const Scale9Record* scale9)
{
    if (renderInterface) {
        drawDynamicShapeGpu(ext().shapeDrawer, renderInterface, drawTransform, scale9);
        return;
    }
    ext().shapeDrawer->render(drawTransform, edgesOnly, asMask, nullptr, false);
}

DisplayList* SObject::drawingList() const
{
    if (DisplayList* list = getSurfaceDisplayList())
        return list;
    DisplayPlayer* p = DisplayPlayer::ofHeapObject(this);
    return p ? p->mainDisplayList() : nullptr;
}

bool SObject::drawShapeList(ShapeParser& parser, const DrawTransform& drawTransform, Scale9Record* scale9,
                            IGPURenderInterface* renderInterface, bool morph)
{
    const bool recordingMask = renderInterface->isDrawingMask();
    // Shapes whose alpha the colour transform takes to nothing are skipped,
    // except into a stencil mask, which takes their outline.
    const ColorTransform& cx = drawTransform.colorTransform;
    if (!recordingMask && cx.flags != 0 && cx.aMul + cx.aAdd <= 0)
        return true;
    void** slots = morph ? character->u.morph.cache : character->u.shape.cache;
    void** slot = &slots[recordingMask ? 1 : 0];
    // The slot holds the list as its cache item.
    auto* item = static_cast<GPUCacheItem*>(*slot);
    if (!item) {
        const SRECT& edges = character->m_edgeBounds;
        const bool variant = character->m_tagCode == (morph ? swftag::kDefineMorphShape2 : swftag::kDefineShape4);
        const bool large = hasLargeCoordinates(edges);
        if (morph) {
            IGPUMorphShapeBuilder* builder = renderInterface->morphShapeBuilder();
            item = builder ? builder->buildMorphShapeList(&parser, variant, large) : nullptr;
        } else {
            IGPUShapeBuilder* builder = renderInterface->shapeBuilder();
            item = builder ? builder->buildShapeList(&parser, variant, large) : nullptr;
        }
        // A failed build draws nothing now and is tried again next time.
        if (!item)
            return false;
        item->releaseCallback = &releaseCachedShapeList;
        item->callbackContext = slot;
        *slot = item;
        if (GPUCache* cache = renderInterface->gpuCache())
            cache->add(item);
        // The slot is read again: an owner's callback may have cleared it.
        item = static_cast<GPUCacheItem*>(*slot);
        if (!item)
            return true;
    }
    if (morph)
        static_cast<GPUMorphShapeList*>(item)->draw(renderInterface, &drawTransform, scale9,
                                                    static_cast<float>(ext().ratio) / 65536.0f);
    else
        static_cast<GPUShapeList*>(item)->draw(renderInterface, &drawTransform, scale9);
    return true;
}

void SObject::drawRecords(const DrawTransform& drawTransform, Scale9Record* scale9, bool edgesOnly, bool asMask,
                          IGPURenderInterface* renderInterface, bool morph)
{
    DisplayList* list = drawingList();
    auto* data = static_cast<uint8_t*>(const_cast<void*>(character->m_data));
    ShapeParser parser(character->m_player, list, data, 0, character->m_dataLength, drawTransform.matrix);
    const uint16_t code = character->m_tagCode;
    if (morph) {
        // Morph colours always carry alpha.
        parser.m_colorsHaveAlpha = true;
        parser.m_lineStyleFormat = code == swftag::kDefineMorphShape2 ? 2 : 0;
        parser.m_ratio = ext().ratio;
    } else {
        parser.m_colorsHaveAlpha = code == swftag::kDefineShape3 || code == swftag::kDefineShape4;
        parser.m_lineStyleFormat = code == swftag::kDefineShape4 ? 2 : 0;
        SObject* parentNode = parent.value();
        parser.m_smoothingForced =
            parentNode && (parentNode->ext().displayFlags & SObjectExtension::kForceSmoothing) != 0;
        parser.m_fillWinding = getVersion() >= 10 && (character->u.shape.flags & kShapeFillWindingFlag) ? 1 : 0;
    }
    const DisplayRenderState* state = getSurfaceRenderState();
    parser.m_renderSource = !renderInterface && state && state->hasTarget() ? state->raster : nullptr;
    parser.m_colorTransform = drawTransform.colorTransform;
    parser.m_gridMapping = scale9;
    parser.m_fillSourceOption = !edgesOnly;
    if (renderInterface) {
        if (!drawShapeList(parser, drawTransform, scale9, renderInterface, morph))
            return;
    } else if (parser.m_outOfRange) {
        // The data does not even start: the parser asked for the quit.
    } else if (morph) {
        walkMorph(parser, ShapeWalkTarget{this, list}, character->m_dataLength);
    } else {
        walkShape(parser, ShapeWalkTarget{this, list}, true, asMask);
    }
    // The reader leaves the colours of a gridded shape unprepared; the
    // rasteriser paints only prepared colours.
    if (scale9 && !renderInterface && !edgesOnly && parser.m_renderSource) {
        for (RColor* colour = parser.colourList(); colour; colour = colour->next)
            colour->setUp();
    }
    adoptColours(this, parser);
    if (parser.m_outOfRange && list)
        list->requestQuit();
}

bool SObject::snapBitmapMatrix(MATRIX* m, int32_t f, uint8_t snapping)
{
    const double unit = f / static_cast<double>(drawing::kTwipsPerPixel);
    const bool unscaled = matrixIsPositiveScaleOnly(m) && std::fabs(matrixGetA(m) - unit) <= kUnscaledTolerance &&
                          std::fabs(matrixGetD(m) - unit) <= kUnscaledTolerance;
    if ((f > 1 && snapping == BitmapUserLink::kSnapAlways) || (snapping == BitmapUserLink::kSnapAuto && unscaled)) {
        m->tx = floorToMultiple(int64_t{m->tx} + f / 2, f);
        m->ty = floorToMultiple(int64_t{m->ty} + f / 2, f);
    }
    return unscaled;
}

void SObject::drawBitmapNode(const DrawTransform& drawTransform, bool edgesOnly)
{
    auto* link = static_cast<BitmapUserLink*>(character->u.bitmapObject.userLink);
    SBitmapCore* bitmap = link ? link->bitmap() : nullptr;
    if (!bitmap || (!bitmap->hasPixelsOrExternal() && !bitmap->textureRep))
        return;
    const RectangleDraw d = beginRectangleDraw(this, drawingList(), getSurfaceRenderState());
    const int32_t f = d.f;
    const bool mask = d.mask;
    RColor* colour = d.colour;

    // Snapping: a bitmap drawn at one device pixel a bitmap pixel, or always
    // when asked, has its translation moved onto a whole device pixel.
    MATRIX m = drawTransform.matrix;
    const bool unscaled = !mask && !edgesOnly && snapBitmapMatrix(&m, f, link->pixelSnapping);

    if (mask) {
        colour->setColorType(kColorClipRegion);
    } else {
        MATRIX bitmapMatrix;
        matrixSetScale(drawing::kTwipsPerPixel << 16, drawing::kTwipsPerPixel << 16, &bitmapMatrix);
        colour->setBitmapFill(&drawTransform.colorTransform, bitmap, &bitmapMatrix, true, link->smoothing);
        BitmapFillRecord* fill = colour->bitmapFillRecord();
        if (unscaled) {
            fill->inverse = MATRIX{};
            fill->inverse.form = kMatrixFormFixed;
            fill->inverse._fixed = MatrixFixedCoefficients{0x10000, 0, 0, 0x10000};
            fill->inverse.tx = static_cast<int32_t>(-(int64_t{m.tx} * 65536 / f));
            fill->inverse.ty = static_cast<int32_t>(-(int64_t{m.ty} * 65536 / f));
        } else {
            fill->inverse = bitmapInverse(m, f);
        }
        colour->blendMode = blendModeOf(drawTransform.colorTransform, bitmap->hasAlpha != 0);
        if (!edgesOnly && d.state && d.state->hasTarget())
            colour->setUp();
    }
    endRectangleDraw(this, d, character->m_bounds, m, edgesOnly);
}

// A video node shows its frame bitmap (the frame its stream or embedded
// frames decoded last) stretched over the character's bounds: a bitmap
// colour over the bounds' rectangle, or the clip colour of a mask. A node
// whose picture was cleared shows nothing until a new frame comes.
void SObject::drawVideoNode(const DrawTransform& drawTransform, bool edgesOnly)
{
    SBitmapCore* bitmap = ext().ownedBitmap;
    if (!bitmap || bitmap->m_width <= 0 || bitmap->m_height <= 0 || ext().videoClearRequest)
        return;
    // A direct frame is fetched from its decompressor; another frame needs
    // its pixels.
    const bool direct = bitmap->kind == kVideoFrame;
    if (direct ? !bitmap->videoDecompressor : !bitmap->hasPixelsOrExternal())
        return;
    const RectangleDraw d = beginRectangleDraw(this, drawingList(), getSurfaceRenderState());
    RColor* colour = d.colour;
    const SRECT& bounds = character->m_bounds;
    const MATRIX& m = drawTransform.matrix;
    if (d.mask) {
        colour->setColorType(kColorClipRegion);
    } else {
        MATRIX frameMatrix;
        matrixSetScale(static_cast<int32_t>((int64_t{bounds.xmax - bounds.xmin} << 16) / bitmap->m_width),
                       static_cast<int32_t>((int64_t{bounds.ymax - bounds.ymin} << 16) / bitmap->m_height),
                       &frameMatrix);
        frameMatrix.tx = bounds.xmin;
        frameMatrix.ty = bounds.ymin;
        colour->setBitmapFill(&drawTransform.colorTransform, bitmap, &frameMatrix, true, false);
        colour->bitmapFillRecord()->inverse = frameInverse(m, d.f, bounds, bitmap->m_width, bitmap->m_height);
        colour->blendMode = blendModeOf(drawTransform.colorTransform, bitmap->hasAlpha != 0);
        if (!edgesOnly && d.state && d.state->hasTarget())
            colour->setUp();
    }
    endRectangleDraw(this, d, bounds, m, edgesOnly);
}
