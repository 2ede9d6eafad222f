// The render driver of a display list: a screen update finishes the main
// surface's dirty rectangles, draws each of them (background, the tree, the
// overlays) with the software rasteriser and records the device rectangles
// that changed for the view to present.
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/context/DisplayContext.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/SwfPlayerServices.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "player/foundation/geometry/SRGB.h"
#include "render/gpu/interface/Canvas.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/software/DrawTransform.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/RRaster.h"
#include "render/software/RasterGlobals.h"
#include "render/software/RasterPaint.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SpanCompositing.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <memory>
#include <vector>

struct DisplayList::OwnedRenderState {
    DisplayRenderState state;
    RRaster raster{};
};

namespace {

bool hasArea(const SRECT& r)
{
    return !rectIsEmpty(&r) && r.xmin < r.xmax && r.ymin < r.ymax;
}

int64_t area64(const SRECT& r)
{
    return hasArea(r) ? int64_t{r.xmax - r.xmin} * int64_t{r.ymax - r.ymin} : 0;
}

// The union of two rectangles, either of which may be without area.
SRECT unionOf(const SRECT& a, const SRECT& b)
{
    if (!hasArea(a))
        return b;
    if (!hasArea(b))
        return a;
    SRECT u;
    rectUnion(&a, &b, &u);
    return u;
}

int64_t mergeWaste(const SRECT& a, const SRECT& b)
{
    return area64(unionOf(a, b)) - area64(a) - area64(b);
}

bool pixelsOverlap(const SRECT& a, const SRECT& b)
{
    return hasArea(a) && hasArea(b) && a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

// Two overlapping rectangles re-cut into two that do not overlap and cover
// at least their pixels: the higher one's part above the other, the band of
// shared rows across both, and the lower-reaching one's part below; the band
// joins whichever strip wastes less area with it.
void recutPair(SRECT* a, SRECT* b)
{
    const SRECT& higher = a->ymin <= b->ymin ? *a : *b;
    const SRECT& lower = a->ymin <= b->ymin ? *b : *a;
    const SRECT& deeper = a->ymax >= b->ymax ? *a : *b;
    const int32_t bandTop = lower.ymin;
    const int32_t bandBottom = std::min(a->ymax, b->ymax);
    const SRECT top{higher.xmin, higher.xmax, higher.ymin, bandTop};
    const SRECT middle{std::min(a->xmin, b->xmin), std::max(a->xmax, b->xmax), bandTop, bandBottom};
    const SRECT bottom{deeper.xmin, deeper.xmax, bandBottom, deeper.ymax};
    SRECT first;
    SRECT second;
    if (mergeWaste(middle, bottom) > mergeWaste(top, middle)) {
        first = unionOf(top, middle);
        second = bottom;
    } else {
        first = top;
        second = unionOf(middle, bottom);
    }
    *a = first;
    *b = second;
    if (!hasArea(*a))
        rectSetEmpty(a);
    if (!hasArea(*b))
        rectSetEmpty(b);
}

// A render-unit rectangle in device pixels, rounded outward so that a
// partly covered pixel is redrawn too.
SRECT toDevice(const SRECT& r, int32_t n)
{
    if (n <= 1)
        return r;
    auto floorDiv = [n](int32_t v) { return v >= 0 ? v / n : -((-v + n - 1) / n); };
    auto ceilDiv = [n](int32_t v) { return v >= 0 ? (v + n - 1) / n : -((-v) / n); };
    return SRECT{floorDiv(r.xmin), ceilDiv(r.xmax), floorDiv(r.ymin), ceilDiv(r.ymax)};
}

// An outline of a width inside a rectangle: the left, right, top and bottom
// strips.
std::array<SRECT, 4> outlineStrips(const SRECT& rect, int32_t width)
{
    return {SRECT{rect.xmin, std::min(rect.xmin + width, rect.xmax), rect.ymin, rect.ymax},
            SRECT{std::max(rect.xmax - width, rect.xmin), rect.xmax, rect.ymin, rect.ymax},
            SRECT{rect.xmin, rect.xmax, rect.ymin, std::min(rect.ymin + width, rect.ymax)},
            SRECT{rect.xmin, rect.xmax, std::max(rect.ymax - width, rect.ymin), rect.ymax}};
}

// Solid rectangles painted over the tree (outlines and markers): their edges
// and colours live until the rectangle has been painted.
class Overlay {
public:
    explicit Overlay(RRaster* r) : m_raster(r) {}
    ~Overlay()
    {
        for (RColor* colour : m_colours)
            delete colour;
    }
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    // A solid rectangle in edge units, clipped by the rasteriser.
    void addRectangle(const SRECT& rect, uint32_t argb)
    {
        if (!hasArea(rect))
            return;
        auto* colour = new RColor(m_raster, false);
        m_colours.push_back(colour);
        colour->setColorType(kColorSolid);
        colour->order = 0;
        const uint32_t a = argb >> 24;
        auto premultiply = [a](uint32_t c) { return static_cast<uint16_t>((c * a + 127) / 255); };
        colour->rgba = RPixel{premultiply(argb & 0xFF), premultiply((argb >> 8) & 0xFF),
                              premultiply((argb >> 16) & 0xFF), static_cast<uint16_t>(a)};
        colour->blendMode = a == 255 ? kColorOpaque : kColorNormalAlpha;
        colour->setUp();
        m_edges.push_back(std::make_unique<REdge[]>(2));
        REdge* edges = m_edges.back().get();
        const int32_t xs[2] = {rect.xmin, rect.xmax};
        for (int i = 0; i < 2; ++i) {
            QuadCurve line;
            const SPOINT top{xs[i], rect.ymin};
            const SPOINT bottom{xs[i], rect.ymax};
            quadCurveInitLine(&line, &top, &bottom);
            edgeSetCurve(&edges[i], line);
            edges[i].color0 = colour;
            edges[i].color1 = nullptr;
            edges[i].fillRule = 1;
        }
        edges[0].next = &edges[1];
        edges[1].next = nullptr;
        rasterAddShape(m_raster, edges, colour, nullptr, nullptr);
    }

    // The outline of rect, width units wide, inside it: left, right, top
    // and bottom strips.
    void addOutline(const SRECT& rect, int32_t width, uint32_t argb)
    {
        for (const SRECT& strip : outlineStrips(rect, width))
            addRectangle(strip, argb);
    }

private:
    RRaster* m_raster;
    std::vector<RColor*> m_colours;
    std::vector<std::unique_ptr<REdge[]>> m_edges;
};

// The overlay's outline on the GPU: the same four strips, inside the
// rectangle (render units), as solid fills under the identity.
void gpuOutline(IGPURenderInterface* gpu, const SRECT& rect, int32_t width, uint32_t argb)
{
    GPUSolidFillStyle fill;
    fill.setColor(argb);
    DrawTransform identity{};
    identity.matrix.form = kMatrixFormFixed;
    identity.matrix._fixed = MatrixFixedCoefficients{0x10000, 0, 0, 0x10000};
    identity.matrix.tx = 0;
    identity.matrix.ty = 0;
    identity.colorTransform = kIdentityColorTransform;
    for (const SRECT& strip : outlineStrips(rect, width)) {
        if (!hasArea(strip) || !gpu->prepareFill(&identity, nullptr, &fill, false, 0, 0, 0, nullptr, false))
            continue;
        gpu->fillRect(static_cast<float>(strip.xmin), static_cast<float>(strip.ymin), static_cast<float>(strip.xmax),
                      static_cast<float>(strip.ymax));
    }
}

// Whether the node or a node below it was drawn in the last pass. A button
// or a sprite that only holds children draws nothing of its own, so its own
// drawn flag never says whether it is on the surface. Walked through the
// sibling and parent links, without recursion.
bool subtreeDrawn(const SObject* top)
{
    const SObject* n = top;
    while (n) {
        if (n->flags & SObject::Drawn)
            return true;
        if (const SObject* child = n->firstChild) {
            n = child;
            continue;
        }
        while (n != top && !n->nextSibling)
            n = n->parent;
        if (n == top)
            return false;
        n = n->nextSibling;
    }
    return false;
}

}  // namespace

void DisplayList::createRenderState(RasterGlobals* globals)
{
    if (renderState)
        return;
    ownedRenderState = new OwnedRenderState();
    rasterInit(&ownedRenderState->raster, globals);
    ownedRenderState->raster.player = globals ? globals->services() : nullptr;
    ownedRenderState->state.raster = &ownedRenderState->raster;
    ownedRenderState->state.pixelScale = mainSurface ? mainSurface->oversampling : 1;
    renderState = &ownedRenderState->state;
}

void DisplayList::destroyOwnedRenderState()
{
    if (!ownedRenderState)
        return;
    if (renderState == &ownedRenderState->state)
        renderState = nullptr;
    rasterDestroy(&ownedRenderState->raster);
    delete ownedRenderState;
    ownedRenderState = nullptr;
}

int32_t DisplayList::oversampling() const
{
    return renderState ? std::max<int32_t>(renderState->pixelScale, 1) : std::max<int32_t>(mainSurface->oversampling, 1);
}

void DisplayList::invalidateAll()
{
    mainSurface->dirtyCount = 0;
    mainSurface->addDirtyRect(mainSurface->bounds, true);
}

void DisplayList::updateFocusRect(SObject* node)
{
    if (rectIsEmpty(&focusRect))
        return;
    SObject* tracked = node ? node : rememberedNode;
    if (!tracked)
        return;
    // Global bounds are render units already (through the stage matrix).
    tracked->calcGlobalBounds(&focusRect, false);
    if (rectIsEmpty(&focusRect))
        return;
    SRECT units = focusRect;
    rectInflate(2 * oversampling(), &units);
    mainSurface->addDirtyRect(units, true);
}

void DisplayList::setDisplayContext(DisplayContext* context)
{
    displayContext = context;
    mainSurface->oversampling = oversampling();
    mainSurface->setTarget(context ? context->renderTarget() : nullptr);
}

void DisplayList::finishRectList(SRECT* rects, int32_t* areas, int32_t* count)
{
    while (SubDisp::mergeStep(rects, areas, count, false)) {
    }
    for (int32_t i = 0; i < *count; ++i) {
        for (int32_t j = i + 1; j < *count; ++j) {
            if (!pixelsOverlap(rects[i], rects[j]))
                continue;
            recutPair(&rects[i], &rects[j]);
            areas[i] = SubDisp::area(rects[i]);
            areas[j] = SubDisp::area(rects[j]);
        }
    }
}

void DisplayList::addPresentRect(const SRECT& rect)
{
    if (presentCount == kMaxPresentRects)
        SubDisp::mergeStep(presentRects, presentAreas, &presentCount, true);
    SRECT r = rect;
    if (!hasArea(r))
        return;
    // Clipped to the part of the view that is visible, when the view says.
    SRECT visible;
    if (player && player->displayServices()->viewVisibleRect(this, &visible)) {
        if (!rectOverlaps(&r, &visible))
            return;
        rectIntersect(&r, &visible, &r);
        if (!hasArea(r))
            return;
    }
    assert(presentCount < kMaxPresentRects);
    presentRects[presentCount] = r;
    presentAreas[presentCount] = SubDisp::area(r);
    ++presentCount;
}

int32_t DisplayList::collectPresentRects(SRECT* out, int32_t capacity)
{
    assert(capacity >= kMaxPresentRects);
    prepareRender();
    const int32_t n = oversampling();
    for (int32_t i = 0; i < mainSurface->dirtyCount; ++i)
        addPresentRect(toDevice(mainSurface->dirtyRects[i], n));
    finishRectList(presentRects, presentAreas, &presentCount);
    const int32_t count = std::min(presentCount, std::min(capacity, kMaxPresentRects));
    std::copy(presentRects, presentRects + count, out);
    return count;
}

void DisplayList::prepareRender()
{
    // Nothing while the actions manager is busy: the tree may be half made.
    if (player && player->services()->actionsManagerBusy())
        return;
    SObject* root = rootNode;
    DrawTransform stage{};
    stage.matrix = stageMatrix;
    stage.colorTransform = stageColorTransform;
    // 3D nodes are projected first: their projected areas join the
    // changed regions.
    if (has3DContent)
        coreplayer::Surface::project3DNodes(this);
    if (hitCache.changed) {
        if (root && player && player->m_surfacesInUse) {
            player->displayServices()->refreshCachedSurfaces(root, stageMatrix);
            surfacesPrepared = 1;
        }
        if (root)
            root->updateTransforms(stage, 0);
        hitCache.changed = 0;
    }
    // On the GPU the cached surfaces prepared this frame are drawn before
    // the screen is: a layout-only walk over the whole target.
    if (!rendering || !surfacesPrepared || !player || !player->m_surfacesInUse || mainSurface->dirtyCount < 1)
        return;
    Canvas* target = mainSurface->target;
    IGPURenderInterface* gpu = getRenderInterface();
    if (!gpu || !root || !target || !renderState || !renderState->raster)
        return;
    SRECT whole{0, target->width(), 0, target->height()};
    if (target->lock(&whole)) {
        rasterAttachCanvas(renderState->raster, target, &whole, oversampling());
        gpu->setUnitsPerPixel(oversampling());
        ++player->m_renderDepth;
        // Each image the walk meets draws its dirty part into its canvas
        // (static text through the device, as in the frame).
        renderState->gpuSurfacePass = 1;
        void* deviceContext = deviceStaticText ? static_cast<void*>(displayContext) : nullptr;
        root->render(renderState, stage, nullptr, deviceContext, nullptr, true);
        renderState->gpuSurfacePass = 0;
        --player->m_renderDepth;
        target->unlock(false);
    }
    surfacesPrepared = 0;
}

void DisplayList::updateMatrixCaches(DisplayRenderState* state)
{
    if (!player)
        return;
    DisplayPlayerServices* ds = player->displayServices();
    auto mark = [ds](void* object, uint8_t flag) {
        SObject* node = ds->displayObjectNode(static_cast<tolvane::ScriptObject*>(object));
        if (CachedSurfaceMatrix* record = node ? node->ext().cachedSurfaceMatrix : nullptr)
            record->flag = flag;
    };
    auto empty = [](PointerArray* array) {
        while (array->count())
            array->pop();
    };
    ++player->m_renderDepth;
    double scale[2];
    getDeviceScale(&scale[0], &scale[1]);
    const int32_t n = oversampling();
    scale[0] *= n;
    scale[1] *= n;
    // The live entries are copied into an array on the collector (its
    // storage is barriered there), reachable from this frame.
    struct Snapshot : Krgc::GCObject {
        PointerArray items;
    };
    auto* snapshot = new (player->gc()) Snapshot();
    PointerArray& live = snapshot->items;
    ds->snapshotWeakList(&drawnMatrixCaches, &live);
    empty(&drawnMatrixCaches);
    if (scale[0] != drawnDeviceScale[0] || scale[1] != drawnDeviceScale[1]) {
        // Bitmaps made at another scale are made again.
        for (uint32_t i = 0; i < live.count(); ++i) {
            mark(live.at(i), CachedSurfaceMatrix::kPending);
            ds->appendWeakRef(&pendingMatrixCaches, static_cast<tolvane::ScriptObject*>(live.at(i)));
        }
        drawnDeviceScale[0] = scale[0];
        drawnDeviceScale[1] = scale[1];
    } else {
        // Only the live ones stay, in their order.
        for (uint32_t i = 0; i < live.count(); ++i)
            ds->appendWeakRef(&drawnMatrixCaches, static_cast<tolvane::ScriptObject*>(live.at(i)));
    }
    empty(&live);
    // The waiting ones are taken out first: a redraw may queue others for
    // the next update.
    ds->snapshotWeakList(&pendingMatrixCaches, &live);
    empty(&pendingMatrixCaches);
    for (uint32_t i = 0; i < live.count(); ++i) {
        auto* object = static_cast<tolvane::ScriptObject*>(live.at(i));
        ds->redrawCachedMatrixBitmap(object, state);
        // Its image is drawn before the tree is, at its place on the stage.
        if (SObject* node = ds->displayObjectNode(object)) {
            DrawTransform parent{};
            node->buildDrawTransform(node, &parent, false, false, false);
            coreplayer::Surface::drawRectOfDescendants(node, state, parent);
            const DrawTransform none{};
            parent.copyFrom(none);
        }
        mark(object, CachedSurfaceMatrix::kDrawn);
        ds->appendWeakRef(&drawnMatrixCaches, object);
    }
    live.release();
    --player->m_renderDepth;
}

void DisplayList::addWeakNode(tolvane::ScriptObject* object)
{
    if (!player || !object)
        return;
    DisplayPlayerServices* ds = player->displayServices();
    SObject* node = ds->displayObjectNode(object);
    if (CachedSurfaceMatrix* record = node ? node->ext().cachedSurfaceMatrix : nullptr)
        record->flag = CachedSurfaceMatrix::kPending;
    ds->appendWeakRef(&pendingMatrixCaches, object);
}

void DisplayList::removeWeakNode(tolvane::ScriptObject* object)
{
    if (!player || !object)
        return;
    DisplayPlayerServices* ds = player->displayServices();
    SObject* node = ds->displayObjectNode(object);
    CachedSurfaceMatrix* record = node ? node->ext().cachedSurfaceMatrix : nullptr;
    const bool pending = record && record->flag == CachedSurfaceMatrix::kPending;
    ds->removeWeakRef(pending ? &pendingMatrixCaches : &drawnMatrixCaches, object);
    if (record)
        record->flag = CachedSurfaceMatrix::kUnregistered;
}

DisplayRenderState* DisplayList::swapRenderState(DisplayRenderState* state)
{
    DisplayRenderState* previous = renderState;
    renderState = state;
    if (state && state->raster && player)
        state->raster->player = player->displayServices()->rasterServices();
    return previous;
}

void DisplayList::updateScreen()
{
    rendering = 1;
    ++updateSerial;
    prepareRender();
    const int32_t n = oversampling();
    if (displayContext && !displayContext->beginFrame(n)) {
        // The next update redraws everything.
        invalidateAll();
        rendering = 0;
        return;
    }
    if (mainSurface->dirtyCount > 0 && mainSurface->target) {
        finishRectList(mainSurface->dirtyRects, mainSurface->dirtyAreas, &mainSurface->dirtyCount);
        for (int32_t i = 0; i < mainSurface->dirtyCount; ++i) {
            const SRECT device = toDevice(mainSurface->dirtyRects[i], n);
            addPresentRect(device);
            if (hasArea(device))
                render(device);
            if (quitRequested())
                break;
        }
    }
    rectSetEmpty(&mainSurface->dirtyUnion);
    mainSurface->dirtyCount = 0;
    if (displayContext)
        displayContext->endFrame();
    rendering = 0;
}

void DisplayList::render(const SRECT& deviceRect)
{
    Canvas* target = mainSurface->target;
    if (!target || !renderState || !renderState->raster)
        return;
    SRECT rect = deviceRect;
    if (!target->lock(&rect))
        return;
    RRaster* r = renderState->raster;
    const int32_t n = oversampling();
    renderState->directSurface = displayContext ? displayContext->directSurface() : nullptr;
    rasterAttachCanvas(r, target, &rect, n);
    rasterEnsureRowBuffers(r);
    r->passCount = 0;
    r->clearOnFirstPass = 0;
    updateMatrixCaches(renderState);

    // On the GPU the render interface draws into the target at the
    // rectangle, n render units per pixel; a refused start skips the
    // rectangle.
    IGPURenderInterface* gpu = getRenderInterface();
    if (gpu) {
        if (!gpu->beginRender(target, rect.xmin, rect.ymin, rect.xmax, rect.ymax)) {
            renderState->directSurface = nullptr;
            target->unlock(true);
            return;
        }
        gpu->setUnitsPerPixel(n);
    }

    // Background.
    if (gpu) {
        // The colour the software background paints (0: clear).
        const uint32_t colour = transparentBackground || backgroundColor == 0 ? 0 : backgroundColor | 0xFF000000u;
        gpu->clear(colour, true, false, false);
    } else if (!transparentBackground) {
        if (backgroundColor == 0)
            r->clearOnFirstPass = 1;
        else
            rasterFillBackground(r, SRGB{backgroundColor | 0xFF000000u});
    } else {
        target->clearRect(&rect, 0);
        r->clearOnFirstPass = 1;
    }

    // The tree.
    if (player)
        ++player->m_renderDepth;
    if (SObject* root = rootNode) {
        DrawTransform stage{};
        stage.matrix = stageMatrix;
        stage.colorTransform = stageColorTransform;
        // Static text may draw with device fonts into the drawing target.
        void* deviceContext = deviceStaticText ? static_cast<void*>(displayContext) : nullptr;
        root->render(renderState, stage, nullptr, deviceContext, nullptr, false);
    }
    if (player)
        --player->m_renderDepth;

    if (quitRequested()) {
        // What was queued is dropped with the row buffers.
        rasterEnsureRowBuffers(r);
        renderState->directSurface = nullptr;
        if (gpu)
            gpu->endRender();
        target->unlock(true);
        return;
    }
    if (gpu) {
        // The GPU target has no pixels for the rasteriser: anything queued
        // goes, and the overlays are drawn by the render interface.
        rasterEnsureRowBuffers(r);
        drawFocusRect(kFocusRectColor);
        if (player && player->m_showRedrawRegions)
            drawRedrawRegionOutline(rect);
        renderState->directSurface = nullptr;
        gpu->endRender();
        target->unlock(false);
        return;
    }

    // Overlays: the draw marker with the paint of the tree, then the focus
    // rectangle and the redraw-region outline over them.
    {
        Overlay overlay(r);
        if (player && player->m_drawMarker)
            overlay.addRectangle(SRECT{3 * n, 11 * n, 3 * n, 11 * n}, 0xFFFF0000);
        rasterFinishPass(r);
    }
    drawFocusRect(kFocusRectColor);
    if (player && player->m_showRedrawRegions)
        drawRedrawRegionOutline(rect);
    renderState->directSurface = nullptr;
    target->unlock(false);
}

void DisplayList::drawRedrawRegionOutline(const SRECT& deviceRect)
{
    const int32_t n = oversampling();
    SRECT units = deviceRect;
    rectUpscale(&units, n);
    if (IGPURenderInterface* gpu = getRenderInterface()) {
        gpuOutline(gpu, units, n, redrawRegionsColor);
        return;
    }
    if (!renderState || !renderState->raster || !renderState->raster->canvas)
        return;
    RRaster* r = renderState->raster;
    Overlay overlay(r);
    overlay.addOutline(units, n, redrawRegionsColor);
    rasterFinishPass(r);
}

void DisplayList::drawFocusRect(uint32_t argb)
{
    SObject* focused = rememberedNode;
    if (!focused || !subtreeDrawn(focused) || rectIsEmpty(&focusRect))
        return;
    if (IGPURenderInterface* gpu = getRenderInterface()) {
        gpuOutline(gpu, focusRect, 3 * oversampling(), argb);
        return;
    }
    if (!renderState || !renderState->raster || !renderState->raster->canvas)
        return;
    RRaster* r = renderState->raster;
    Overlay overlay(r);
    overlay.addOutline(focusRect, 3 * oversampling(), argb);
    rasterFinishPass(r);
}

MATRIX DisplayList::getDeviceMatrix() const
{
    MATRIX m = stageMatrix;
    const int32_t n = oversampling();
    if (n <= 1)
        return m;
    if (m.form == kMatrixFormFloat) {
        m._fp.a /= static_cast<float>(n);
        m._fp.b /= static_cast<float>(n);
        m._fp.c /= static_cast<float>(n);
        m._fp.d /= static_cast<float>(n);
    } else {
        m._fixed.a /= n;
        m._fixed.b /= n;
        m._fixed.c /= n;
        m._fixed.d /= n;
    }
    m.tx /= n;
    m.ty /= n;
    return m;
}

void DisplayList::getDeviceScale(double* scaleX, double* scaleY) const
{
    const MATRIX m = getDeviceMatrix();
    double a;
    double b;
    double c;
    double d;
    if (m.form == kMatrixFormFloat) {
        a = m._fp.a;
        b = m._fp.b;
        c = m._fp.c;
        d = m._fp.d;
    } else {
        a = m._fixed.a / 65536.0;
        b = m._fixed.b / 65536.0;
        c = m._fixed.c / 65536.0;
        d = m._fixed.d / 65536.0;
    }
    double sx = std::sqrt(a * a + b * b) * 20;
    double sy = std::sqrt(c * c + d * d) * 20;
    auto nearOne = [](double v) { return v >= 0.9999 && v <= 1.0001; };
    if (mainSurface->fixedScale && (!nearOne(sx) || !nearOne(sy))) {
        sx = 1;
        sy = 1;
    }
    *scaleX = sx;
    *scaleY = sy;
}
