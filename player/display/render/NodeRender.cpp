// The render traversal of a node subtree: each node composes its transform,
// colour transform, blend layers and 9-slice record from its parent's, draws
// its own content into the render state and then walks its children back to
// front. Clip layers and script masks become clip colours that gate what
// they mask.
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/geometry/ColorTransformCombine.h"
#include "player/display/geometry/Scale9Record.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/display/text/DeviceStaticText.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/swf/SCharacter.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/DrawTransform.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPaint.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SpanCompositing.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>

namespace {

// Frees the colour-transform records of a transform's blend levels (the
// copy made for one node's visit).
void freeBlendLevels(DrawTransform& t)
{
    const DrawTransform none{};
    t.copyFrom(none);
}

// The node to device matrix and the composed colour transform of a node
// under its parent's transform (blend levels are not touched).
void composeTransform(const SObject* node, const DrawTransform& parent, DrawTransform* out)
{
    matrixConcat(&node->matrix, &parent.matrix, &out->matrix);
    out->colorTransform = colorTransformCombine(parent.colorTransform, node->ext().colorTransform);
}

bool playerStopping(const SObject* node)
{
    DisplayList* list = node->getSurfaceDisplayList();
    return list && list->quitRequested();
}

uint16_t currentLayer(const RRaster* r)
{
    return static_cast<uint16_t>(r->layer >> 16);
}

// The clip colour of a mask's colour list (the shape walk appends it after
// the colours its styles made), or none.
RColor* clipColourOf(RColor* colours)
{
    for (RColor* c = colours; c; c = c->next) {
        if (c->kind == kColorClipRegion)
            return c;
    }
    return nullptr;
}

bool isVertical(const REdge* e)
{
    return e->x0 == e->cx && e->cx == e->x1;
}

// The solid, pixel-aligned rectangle a node's edges describe, filled straight
// into the direct surface. False when the node is no such rectangle or the
// surface cannot take it (the caller then rasterises it).
bool fillRectangleDirectly(SObject* node, DisplayRenderState* state)
{
    RRaster* r = state->raster;
    const REdge* first = node->edgeCache;
    const REdge* second = first ? first->next : nullptr;
    if (!second || second->next)
        return false;
    for (const REdge* e : {first, second}) {
        if (!isVertical(e) || e->color1 || !e->color0 || e->color0->kind != kColorSolid)
            return false;
    }
    SRECT rect{first->x0, second->x0, first->y0, second->y1};
    if (rect.xmin > rect.xmax)
        std::swap(rect.xmin, rect.xmax);
    if (rect.ymin > rect.ymax)
        std::swap(rect.ymin, rect.ymax);
    if (!rectOverlaps(&rect, &r->edgeClip))
        return false;
    rectIntersect(&rect, &r->edgeClip, &rect);
    const int32_t f = std::max(r->antialias, 1);
    if (f > 1) {
        const int32_t mask = f == 2 ? 1 : 3;
        if ((rect.xmin | rect.xmax | rect.ymin | rect.ymax) & mask)
            return false;
    }
    const RPixel& c = first->color0->rgba;
    // A fully transparent rectangle draws nothing.
    if (c.a == 0)
        return true;
    // The surface replaces pixels: only an opaque colour fills the same as
    // the rasteriser would composite it.
    if (c.a != 255)
        return false;
    rasterBeginTarget(r);
    const SRECT device{rect.xmin / f, rect.xmax / f, rect.ymin / f, rect.ymax / f};
    const uint32_t argb = 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
    state->directSurface->clearRect(&device, argb);
    return true;
}

bool drawAsDeviceText(SObject* node, DisplayRenderState* state, const DrawTransform& transform, RColor* clipColour,
                      void* deviceContext)
{
    // Static text without a clip colour, with a device context, in a list
    // that draws static text with device fonts.
    if (!node->character || node->character->m_type != SCharacter::kText || clipColour || !deviceContext)
        return false;
    DisplayList* list = node->getSurfaceDisplayList();
    if (!list || !list->deviceStaticText)
        return false;
    DisplayPlayer* p = DisplayPlayer::ofHeapObject(node);
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    DeviceTextHook* hook = ds ? ds->deviceTextHook() : nullptr;
    return hook && DeviceStaticText::draw(node, transform.matrix, state, hook, deviceContext);
}

}  // namespace

SubDisp* SObject::getOrCreateSurface()
{
    if (renderRecord)
        return renderRecord;
    DisplayPlayer* p = player();
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    coreplayer::Surface* surface = ds ? ds->newSurface(this) : nullptr;
    if (!surface)
        return nullptr;
    setRenderRecord(surface);
    // The maker's count goes: the node holds its own.
    surface->release();
    return renderRecord;
}

void SObject::render(DisplayRenderState* state, const DrawTransform& parentTransform, RColor* clipColour,
                     void* deviceContext, const Scale9Record* scale9, bool layoutOnly)
{
    DisplayPlayer* p = player();
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    // Step 1: the sampler's pending samples.
    if (ds && ds->rasterServices())
        ds->rasterServices()->takePendingSamples();
    // Step 2: the surface the node draws into is its parent's.
    if (parent) {
        if (SubDisp* surface = parent->getOrCreateSurface())
            setRenderRecord(surface);
    }
    // Step 3: a drawing's bounds are brought up to date, and a recorder
    // cleared of all its commands gives its buffer back.
    if (ShapeDrawer* drawer = ext().shapeDrawer) {
        drawer->updateExactBounds();
        drawer->releaseEmptyBuffer();
    }
    // Step 4: invisible nodes, mask nodes and a stopping player draw nothing.
    if (!(flags & Visible) || (flags & IsMask) || playerStopping(this))
        return;
    // Deeper subtrees than the traversal's limit are not drawn (the walk
    // is recursive; the limit bounds its stack).
    if (state && state->renderDepth >= kMaxRenderDepth)
        return;

    // Step 6: a script mask goes first and may replace the clip colour.
    SObject* mask = ext().maskPartner;
    if (mask && (mask->flags & IsMask) && !layoutOnly && state)
        renderScriptMask(this, state, mask, &clipColour, nullptr);

    // Step 7.
    DrawTransform t{};
    t.copyFrom(parentTransform);
    composeTransform(this, parentTransform, &t);
    // A scroll rectangle gates the subtree by its area under the node's
    // transform and moves what it shows by the scroll position.
    if (ext().cachedSurface && ext().cachedSurface->hasScrollRect()) {
        if (!layoutOnly && state)
            renderScrollClip(state, t.matrix, &clipColour);
        const int32_t unit = state && state->raster ? std::max(state->raster->antialias, 1)
                                                    : (renderRecord ? renderRecord->oversampling : 1);
        applyScrollOffset(&t.matrix, unit);
    }

    // Step 8. A node's own grid cells already place its content with the
    // node's scale and offset (in its parent's space), so the record's
    // outer matrix is the parent's transform: the node's own matrix would
    // otherwise apply twice.
    Scale9Record ownScale9;
    const Scale9Record* record = getScale9Record(parentTransform.matrix, &ownScale9, scale9);

    // A node drawn through its cached surface composites its image.
    if (!layoutOnly && renderThroughSurface(state, parentTransform, t, clipColour, record)) {
        freeBlendLevels(t);
        return;
    }

    // Step 9: the blend layers.
    RBlendStack& stack = t.blendStack;
    const uint8_t mode = ext().blendMode;
    if ((mode > kBlendNormal || stack.count > 0) && stack.count < kBlendStackDepth) {
        const int32_t k = stack.count;
        stack.modes[k] = mode;
        stack.shaders[k] = mode == kBlendShader ? static_cast<PixelShaderState*>(ext().blendShader) : nullptr;
        stack.entries[k] = nullptr;
        stack.layers[k] = state && state->raster ? currentLayer(state->raster) : 0;
        if (t.colorTransform.flags && firstChild && mode > kBlendNormal) {
            auto* entry = static_cast<RBlendStackEntry*>(
                Krgc::systemAlloc(sizeof(RBlendStackEntry), Krgc::kSystemAllocZero));
            entry->transform = t.colorTransform;
            entry->table = nullptr;
            stack.entries[k] = entry;
            // The layer applies the transform once when it is composited.
            t.colorTransform = kIdentityColorTransform;
        }
        stack.count = static_cast<uint8_t>(k + 1);
    }

    // Step 11.
    if (state)
        ++state->renderDepth;
    renderContent(state, t, clipColour, deviceContext, record, layoutOnly);
    if (state)
        --state->renderDepth;
    // Step 12.
    freeBlendLevels(t);
}

void SObject::renderContent(DisplayRenderState* state, DrawTransform& transform, RColor* clipColour,
                            void* deviceContext, const Scale9Record* scale9, bool layoutOnly)
{
    RRaster* r = state ? state->raster : nullptr;
    // Step 1: own content only where it can show.
    const bool inArea = r && rectOverlaps(&deviceBounds, &r->edgeClip);
    bool drewContent = false;
    if (!layoutOnly && inArea) {
        drewContent = true;
        const ColorTransform& cx = transform.colorTransform;
        const bool invisible = cx.flags && cx.aMul == 0 && cx.aAdd == 0;
        if (!invisible && drawAsDeviceText(this, state, transform, clipColour, deviceContext)) {
            // Step 3.2: the text went to the platform's device text.
        } else if (!invisible) {
            draw(transform, const_cast<Scale9Record*>(scale9), false, false);
            if (playerStopping(this))
                return;
            const bool software = corePlayerRenderInterfaceOf(this) == nullptr;
            if (software) {
                RBlendStack* stack = transform.blendStack.count ? &transform.blendStack : nullptr;
                const bool filled =
                    state->directSurface && !clipColour && !stack && fillRectangleDirectly(this, state);
                if (!filled)
                    rasterAddShape(r, edgeCache, colorSourceCache, clipColour, stack);
            }
        }
        flags |= Drawn;
    }
    // Step 4: a blend layer whose own content was skipped still opens.
    if (!drewContent && r && !state->directSurface) {
        RBlendStack& stack = transform.blendStack;
        if ((ext().blendMode > kBlendNormal || stack.count > 0) && stack.count >= 1 &&
            stack.count <= kBlendStackDepth) {
            stack.layers[stack.count - 1] = currentLayer(r);
            r->layer += 0x10000;
        }
    }
    // Step 5: the children, back to front.
    SObject* child = firstChild;
    while (child) {
        if (playerStopping(this))
            return;
        if (child->ext().clipDepth) {
            child = child->renderClipLayer(state, transform, clipColour, deviceContext, layoutOnly);
            continue;
        }
        child->render(state, transform, clipColour, deviceContext, scale9, layoutOnly);
        child = child->nextSibling;
    }
}

SObject* SObject::renderClipLayer(DisplayRenderState* state, const DrawTransform& transform, RColor* clipColour,
                                  void* deviceContext, bool layoutOnly)
{
    const int32_t clipDepth = ext().clipDepth;
    // Step 1: device text cannot be clipped.
    const bool software = corePlayerRenderInterfaceOf(this) == nullptr;
    if (software)
        deviceContext = nullptr;
    RRaster* r = state ? state->raster : nullptr;
    auto afterRange = [&]() {
        SObject* s = nextSibling;
        while (s && s->depth <= clipDepth)
            s = s->nextSibling;
        return s;
    };
    if (!r)
        return afterRange();
    // Step 2: a mask with a 3D transform masks nothing.
    DisplayPlayer* p = player();
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    if (ds && ds->hasTransform3D(this))
        return nextSibling;

    // Step 3: the mask.
    if (!layoutOnly) {
        if (firstChild) {
            RColor* clip = clipColour;
            renderScriptMask(this, state, this, &clip, &transform);
        } else {
            if (!software && character && character->m_type == SCharacter::kEditText)
                return nextSibling;
            if (!rectIsEmpty(&deviceBounds) && !rectOverlaps(&deviceBounds, &r->edgeClip))
                return afterRange();
            DrawTransform t{};
            composeTransform(this, transform, &t);
            // A scroll rectangle clips the layer's fills to what it shows,
            // and they are placed scrolled, as a script mask's are.
            RColor* chain = clipColour;
            if (ext().cachedSurface && ext().cachedSurface->hasScrollRect()) {
                if (software)
                    renderScrollClip(state, t.matrix, &chain);
                applyScrollOffset(&t.matrix, std::max(r->antialias, 1));
            }
            draw(t, nullptr, false, false);
            if (software && !clipColourOf(colorSourceCache))
                return nextSibling;
            flags |= Drawn;
            if (software)
                rasterAddShape(r, edgeCache, colorSourceCache, chain ? chain : clipChainEnd(), nullptr);
        }
    }
    // Step 4: the masked siblings, through the mask's clip colour.
    RColor* maskClip = clipColourOf(colorSourceCache);
    SObject* s = nextSibling;
    while (s && s->depth <= clipDepth) {
        if (playerStopping(this))
            return nullptr;
        if (s->ext().clipDepth) {
            s = s->renderClipLayer(state, transform, maskClip, deviceContext, layoutOnly);
            continue;
        }
        s->render(state, transform, maskClip, deviceContext, nullptr, layoutOnly);
        s = s->nextSibling;
    }
    return s;
}

void SObject::renderScriptMask(SObject* masked, DisplayRenderState* state, SObject* maskNode, RColor** clipColour,
                               const DrawTransform* transform)
{
    // Step 2: the mask's parent transform, given or relative to the masked
    // node's parent.
    DrawTransform t{};
    if (transform) {
        t.copyFrom(*transform);
    } else {
        maskNode->buildDrawTransform(maskNode, &t, false, false, false);
        SPOINT maskOffset{0, 0};
        SPOINT maskedOffset{0, 0};
        maskNode->getCachedSurfaceOffset(&maskOffset);
        masked->getCachedSurfaceOffset(&maskedOffset);
        t.matrix.tx += maskOffset.x - maskedOffset.x;
        t.matrix.ty += maskOffset.y - maskedOffset.y;
    }
    if (corePlayerRenderInterfaceOf(masked))
        return;
    // Step 4: the mask's fills make a new clip colour, clipped by the
    // caller's.
    DisplayList* list = masked->getSurfaceDisplayList();
    RRaster* r = state ? state->raster : nullptr;
    if (!list || !r) {
        freeBlendLevels(t);
        return;
    }
    // A mask with a scroll rectangle masks only inside it: its fills are
    // clipped by the rectangle under the mask's transform.
    if (maskNode->ext().cachedSurface && maskNode->ext().cachedSurface->hasScrollRect()) {
        DrawTransform composed{};
        composeTransform(maskNode, t, &composed);
        maskNode->renderScrollClip(state, composed.matrix, clipColour);
        freeBlendLevels(composed);
    }
    RColor* clip = nullptr;
    list->newColorSource(&clip);
    maskNode->drawMaskSubtree(state, t, clip);
    freeBlendLevels(t);
    RColor* old = maskNode->colorSourceCache;
    list->recycleRenderObjects(&old);
    maskNode->colorSourceCache = clip;
    rasterAddShape(r, nullptr, clip, *clipColour ? *clipColour : clipChainEnd(), nullptr);
    *clipColour = clip;
}

void SObject::drawMaskSubtree(DisplayRenderState* state, const DrawTransform& transform, RColor* clipColour)
{
    RRaster* r = state ? state->raster : nullptr;
    // The subtree is walked with an explicit stack: a mask subtree is as deep
    // as content makes it.
    struct Visit {
        SObject* node;
        DrawTransform parentTransform;
    };
    std::vector<Visit> pending;
    pending.push_back(Visit{this, DrawTransform{}});
    pending.back().parentTransform.copyFrom(transform);
    DisplayPlayer* p = player();
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    while (!pending.empty()) {
        Visit visit = std::move(pending.back());
        pending.pop_back();
        SObject* n = visit.node;
        // Step 1.
        n->flags |= Drawn;
        DrawTransform t{};
        composeTransform(n, visit.parentTransform, &t);
        freeBlendLevels(visit.parentTransform);
        // What a scroll rectangle shows is placed scrolled, as in render.
        n->applyScrollOffset(&t.matrix, r ? std::max(r->antialias, 1) : 1);
        // Step 2.
        if (ds && ds->hasTransform3D(n))
            continue;
        // Step 3: fills only.
        n->draw(t, nullptr, false, true);
        // Step 4: every edge bounds the clip colour.
        if (r && corePlayerRenderInterfaceOf(n) == nullptr && n->edgeCache) {
            for (REdge* e = n->edgeCache; e; e = e->next) {
                e->fillRule = 2;
                e->color0 = clipColour;
                if (e->color1)
                    e->color1 = clipColour;
            }
            rasterAddEdges(r, n->edgeCache, true);
        }
        // Step 5: children, first child drawn first.
        std::vector<SObject*> children;
        for (SObject* c = n->firstChild; c; c = c->nextSibling)
            children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending.push_back(Visit{*it, DrawTransform{}});
            pending.back().parentTransform.copyFrom(t);
        }
    }
}
