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
#include "player/display/render/SurfaceImageDraw.h"
#include "player/display/node/SObject.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/display/text/DeviceStaticText.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/swf/SCharacter.h"
#include "render/gpu/interface/Canvas.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/gpu/interface/IGPUShapeBuilder.h"
#include "render/software/DrawTransform.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPaint.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SpanCompositing.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <memory>
#include <vector>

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

// The render interface a node's content is drawn with: none in software,
// and none in a cached surface's private list, which always draws in
// software (as SObject::draw decides).
IGPURenderInterface* gpuDrawingOf(const SObject* node)
{
    DisplayList* list = node->getSurfaceDisplayList();
    if (list && list->softwareDrawing)
        return nullptr;
    return corePlayerRenderInterfaceOf(node);
}

// The blend mode a node's GPU drawing carries: its outermost blend layer's.
// The render interface draws every drawing straight into its target, with
// no layer of its own to composite the levels inside it, so the outermost
// level decides how the subtree meets what lies below. That is exact where
// the layer's drawings do not overlap (an inner level then meets an empty
// layer, which most modes leave showing the source). Shader layers, and
// codes past hard light, draw as normal.
uint8_t gpuBlendModeOf(const RBlendStack& stack)
{
    const uint8_t mode = stack.modes[0];
    return mode <= kBlendHardLight ? mode : uint8_t{kBlendNormal};
}

// Alpha and erase layers act only inside a layer that composites them,
// which the GPU target does not keep: drawings under one are left out, as
// the software rasteriser leaves them out of a target that takes no alpha
// layers (the stage).
bool underAlphaOrEraseLayer(const RBlendStack& stack)
{
    for (int32_t k = 0; k < std::min<int32_t>(stack.count, kBlendStackDepth); ++k) {
        if (stack.modes[k] == kBlendAlpha || stack.modes[k] == kBlendErase)
            return true;
    }
    return false;
}

bool playerStopping(const SObject* node)
{
    DisplayList* list = node->getSurfaceDisplayList();
    return list && list->quitRequested();
}

// GPU masks: the mask's geometry is recorded into the stencil with every
// fill merged into one (its rule forced to non-zero for a script mask), then
// the render interface tests against it.
void beginGpuMask(IGPURenderInterface* gpu, bool scriptMask)
{
    if (IGPUShapeBuilder* builder = gpu->shapeBuilder()) {
        builder->setMergeFills(true);
        builder->setMergedFillRule(scriptMask, 0);
    }
    gpu->pushMask();
}

void applyGpuMask(IGPURenderInterface* gpu)
{
    gpu->applyMask();
    if (IGPUShapeBuilder* builder = gpu->shapeBuilder())
        builder->setMergeFills(false);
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

// The render traversal with a stack of its own: a tree is as deep as content
// makes it, and every level is drawn. A frame is a node whose children (or,
// for a clip layer, the siblings it masks) are being drawn, or a node whose
// cached image is being drawn.
class SObject::RenderWalk {
public:
    RenderWalk() = default;
    RenderWalk(const RenderWalk&) = delete;
    RenderWalk& operator=(const RenderWalk&) = delete;
    ~RenderWalk()
    {
        while (!m_frames.empty()) {
            Frame& f = m_frames.back();
            if (f.countsDepth)
                --f.state->renderDepth;
            endGpuMask(f);
            freeBlendLevels(f.t);
            m_frames.pop_back();
        }
    }

    // How a finished frame hands on to the frame below it: the drawn node's
    // next sibling, the sibling after a clip layer's masked range, the end
    // of a cached image's subtree, or nothing (the frame the walk began with).
    enum class Report : uint8_t { NextSibling, ClipResult, ImageDone, Base };

    // SObject::render's steps: the node, under the parent's transform.
    // True when a frame was pushed (run draws the subtree).
    bool render(SObject* node, DisplayRenderState* state, const DrawTransform& parentTransform, RColor* clipColour,
                void* deviceContext, const Scale9Record* scale9, bool layoutOnly, Report report);
    // A clip layer and the siblings up to its clip depth under the
    // container's transform. True when a frame was pushed; else *next is
    // the sibling the container's walk continues with.
    bool clipLayer(SObject* node, DisplayRenderState* state, const DrawTransform& transform, RColor* clipColour,
                   void* deviceContext, bool layoutOnly, Report report, SObject** next);
    // The node's own content and its children under its composed
    // transform, its surface left aside.
    void content(SObject* node, DisplayRenderState* state, const DrawTransform& transform, void* deviceContext)
    {
        Frame& f = push(Kind::Content, Report::Base, node, state);
        f.t.copyFrom(transform);
        f.deviceContext = deviceContext;
        if (state) {
            ++state->renderDepth;
            f.countsDepth = true;
        }
        beginContent(f);
    }
    // The node's 3D children, projected one by one under transform.
    void children3D(SObject* node, DisplayRenderState* state, const DrawTransform& transform, void* deviceContext)
    {
        Frame& f = push(Kind::Children3D, Report::Base, node, state);
        f.t.copyFrom(transform);
        f.deviceContext = deviceContext;
        f.cursor = node->firstChild;
    }
    // Draws what the frames hold; answers the sibling after the masked
    // range when the walk began with a clip layer.
    SObject* run();

private:
    // Children3D: a 3D node whose image was projected; its 3D children
    // are projected next, one by one. Stage3D: a 3D node drawn as one image,
    // whose stage image is open: its content image (a Content3D frame above
    // it, while that is drawn) and its 3D children are projected into it,
    // then it is filtered and composited.
    enum class Kind : uint8_t { Content, ClipLayer, Image, Children3D, Stage3D, Content3D };
    struct Frame {
        Kind kind = Kind::Content;
        Report report = Report::Base;
        SObject* node = nullptr;
        DisplayRenderState* state = nullptr;
        // Content: the node's composed transform, handed to its children.
        // Image: the node's transform in the target, its image's place.
        DrawTransform t{};
        // ClipLayer: the transform of the container whose children it masks
        // (a frame below, which does not move).
        const DrawTransform* containerTransform = nullptr;
        RColor* clip = nullptr;
        void* deviceContext = nullptr;
        // Content: the 9-slice record the children inherit (it may be the
        // frame's own).
        const Scale9Record* scale9 = nullptr;
        std::unique_ptr<Scale9Record> ownScale9;
        bool layoutOnly = false;
        // Content drawn by SObject::render counts in its state's depth
        // while the frame lasts.
        bool countsDepth = false;
        // The next child (Content) or masked sibling (ClipLayer) to draw.
        SObject* cursor = nullptr;
        int32_t clipDepth = 0;
        std::unique_ptr<SurfaceImageDraw> image;
        // Stage3D: the transform the 3D children are drawn under into the
        // stage image (no colour transform and no blend layer: those are the
        // image's).
        DrawTransform inner{};
        // The render interface whose stencil holds the mask this frame
        // draws under (a script mask of the node, or the clip layer), ended
        // with the frame.
        IGPURenderInterface* gpuMask = nullptr;
    };

    // A child that would draw nothing because its drawing lies outside the
    // area being drawn is passed over without a frame: a leaf with device
    // bounds of this pass outside the clip, with no mask, image, blend
    // layer, drawing recorder or new surface record (whose visit would
    // change state the frames after read). Its visit would only find its
    // content out of the area.
    static bool liesOutsideClip(const SObject* s, const Frame& f, const DrawTransform& transform)
    {
        const RRaster* r = f.state ? f.state->raster : nullptr;
        if (!r || f.layoutOnly || s->firstChild || rectIsEmpty(&s->deviceBounds) ||
            rectOverlaps(&s->deviceBounds, &r->edgeClip))
            return false;
        const SObjectExtension& e = s->ext();
        return !e.cachedSurface && !e.maskPartner && !e.shapeDrawer && e.blendMode <= kBlendNormal &&
               transform.blendStack.count == 0 && s->parent && s->renderRecord &&
               s->renderRecord == s->parent->renderRecord;
    }

    static void endGpuMask(Frame& f)
    {
        if (f.gpuMask)
            f.gpuMask->popMask();
        f.gpuMask = nullptr;
    }

    Frame& push(Kind kind, Report report, SObject* node, DisplayRenderState* state)
    {
        Frame& f = m_frames.emplace_back();
        f.kind = kind;
        f.report = report;
        f.node = node;
        f.state = state;
        return f;
    }
    // The node's own content (renderContent's first steps) and its children
    // to come; the frame's transform is already the node's.
    void beginContent(Frame& f);
    // A 3D node (the top frame): its flat image drawn again when needed,
    // then projected, then its 3D children. A node inside a 3D ancestor's
    // image is left out of it (projected after it). True when the frame
    // stays.
    bool render3D(Frame& f, coreplayer::Surface* surface);
    // A 3D node drawn as one image (the top frame): the kept stage image
    // composited, or the stage image opened with its content image drawn or
    // projected first. True when the frame stays.
    bool renderStage3D(Frame& f, coreplayer::Surface* surface);
    // The top frame is done: it goes, and the frame below learns where to
    // go on.
    void finishTop();

    // The frames in use, last on top. Frames never move (a clip layer's
    // frame points at its container's), and one that goes is kept, emptied,
    // for the next: a walk over many siblings reuses one frame per level.
    class FrameStack {
    public:
        bool empty() const { return m_count == 0; }
        Frame& back() { return *m_frames[m_count - 1]; }
        Frame& emplace_back()
        {
            if (m_count == m_frames.size())
                m_frames.push_back(std::make_unique<Frame>());
            return *m_frames[m_count++];
        }
        // The top frame's blend levels are freed by the caller first.
        void pop_back() { *m_frames[--m_count] = Frame{}; }

    private:
        std::vector<std::unique_ptr<Frame>> m_frames;
        size_t m_count = 0;
    };
    FrameStack m_frames;
    SObject* m_clipResult = nullptr;
};

bool SObject::RenderWalk::render(SObject* node, DisplayRenderState* state, const DrawTransform& parentTransform,
                                 RColor* clipColour, void* deviceContext, const Scale9Record* scale9,
                                 bool layoutOnly, Report report)
{
    DisplayPlayer* p = node->player();
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    // The sampler's pending samples first.
    if (ds && ds->rasterServices())
        ds->rasterServices()->takePendingSamples();
    // The surface the node draws into is its parent's.
    if (SObject* parent = node->parent) {
        if (SubDisp* surface = parent->getOrCreateSurface())
            node->setRenderRecord(surface);
    }
    // A drawing's bounds are brought up to date, and a recorder
    // cleared of all its commands gives its buffer back.
    if (ShapeDrawer* drawer = node->ext().shapeDrawer) {
        drawer->updateExactBounds();
        drawer->releaseEmptyBuffer();
    }
    // Invisible nodes, mask nodes and a stopping player draw nothing.
    if (!(node->flags & Visible) || (node->flags & IsMask) || playerStopping(node))
        return false;

    // A script mask goes first and may replace the clip colour.
    SObject* mask = node->ext().maskPartner;
    IGPURenderInterface* gpuMask = nullptr;
    if (coreplayer::Surface* own = node->ext().cachedSurface)
        own->rectangleMaskClip = nullptr;
    // A cached mask over a cached node masks by its image's alpha, once
    // the node is known to be drawn through its image (below).
    const bool bitmapMask = mask && (mask->flags & IsMask) && !layoutOnly && state &&
                            coreplayer::Surface::bitmapMaskFor(node, mask) != nullptr;
    if (mask && (mask->flags & IsMask) && !layoutOnly && state && !bitmapMask) {
        RColor* const outer = clipColour;
        renderScriptMask(node, state, mask, &clipColour, nullptr);
        // A rectangle mask with no clip above lets the node's image be
        // copied within it.
        coreplayer::Surface* own = node->ext().cachedSurface;
        if (own && !outer && clipColour != outer && !corePlayerRenderInterfaceOf(node) &&
            !(mask->ext().cachedSurface && mask->ext().cachedSurface->hasScrollRect()))
            own->noteRectangleMask(mask, state->raster, clipColour);
        // On the GPU the mask stays in the stencil until the node's subtree
        // is drawn.
        gpuMask = corePlayerRenderInterfaceOf(node);
    }

    // The node's transform, in the frame that draws its subtree.
    Frame& f = push(Kind::Content, report, node, state);
    f.gpuMask = gpuMask;
    DrawTransform& t = f.t;
    t.copyFrom(parentTransform);
    composeTransform(node, parentTransform, &t);
    // A scroll rectangle gates the subtree by its area under the node's
    // transform and moves what it shows by the scroll position.
    // A node drawn through its cached image is clipped inside the image.
    const bool scrolls = node->ext().cachedSurface && node->ext().cachedSurface->hasScrollRect();
    const MATRIX unscrolled = t.matrix;
    if (scrolls) {
        const int32_t unit = state && state->raster ? std::max(state->raster->antialias, 1)
                                                    : (node->renderRecord ? node->renderRecord->oversampling : 1);
        node->applyScrollOffset(&t.matrix, unit);
    }
    coreplayer::Surface* surface = node->ext().cachedSurface;
    if (surface && surface->surface3D && !layoutOnly && state && !state->flat3D && SObject::has3DTransform(node)) {
        f.clip = clipColour;
        f.deviceContext = deviceContext;
        return render3D(f, surface);
    }
    // Before a GPU frame, the node's image is drawn into its canvas (a 3D
    // node's flat image, which the frame projects).
    if (layoutOnly && surface && state && state->gpuSurfacePass) {
        if (surface->surface3D && !state->flat3D && SObject::has3DTransform(node))
            surface->render3DOnGpu(node, state, t, deviceContext);
        else
            surface->prepareOnGpu(node, state, t, deviceContext);
    }
    using ImageUse = coreplayer::Surface::ImageUse;
    const ImageUse use = layoutOnly || !surface ? ImageUse::None : surface->imageUse(node, state, t, clipColour);
    // The mask's image, brought up to date for the node's; without one to
    // show (or with no image for the node) the mask clips.
    if (bitmapMask) {
        if (use != ImageUse::None && coreplayer::Surface::renderMaskImage(node, state, mask)) {
            surface->frameMask = mask->ext().cachedSurface;
        } else {
            renderScriptMask(node, state, mask, &clipColour, nullptr);
            f.gpuMask = corePlayerRenderInterfaceOf(node);
        }
    }
    if (surface && use == ImageUse::None && !layoutOnly && state)
        surface->drawDirect(node, state, parentTransform.matrix, unscrolled, &clipColour);
    f.clip = clipColour;
    f.deviceContext = deviceContext;
    f.layoutOnly = layoutOnly;

    // The 9-slice record its content and children use. A node's own grid
    // cells already place its content with the node's scale and offset (in
    // its parent's space), so the record's outer matrix is the parent's
    // transform: the node's own matrix would otherwise apply twice. A record
    // of its own is made only when the node has a grid or inherits one.
    if (scale9 || !rectIsEmpty(&node->ext().scale9Grid))
        f.ownScale9 = std::make_unique<Scale9Record>();
    f.scale9 = node->getScale9Record(parentTransform.matrix, f.ownScale9.get(), scale9);

    // A node drawn through its cached surface composites its image; an
    // image to be drawn again draws the subtree into it first.
    if (!layoutOnly) {
        std::unique_ptr<SurfaceImageDraw> image;
        bool drawnThroughSurface = use == ImageUse::Reuse;
        if (use == ImageUse::Redraw) {
            bool fits = true;
            image = surface->render(node, state, parentTransform, t, &fits);
            drawnThroughSurface = fits;
        }
        if (image) {
            f.kind = Kind::Image;
            f.image = std::move(image);
            Frame& inner = push(Kind::Content, Report::ImageDone, node, &f.image->pass->state);
            inner.t.copyFrom(f.image->transform);
            inner.scale9 = f.scale9;
            // The scroll rectangle clips the subtree in the image, placed
            // as the content is.
            if (scrolls) {
                MATRIX clipMatrix = unscrolled;
                clipMatrix.tx += inner.t.matrix.tx - t.matrix.tx;
                clipMatrix.ty += inner.t.matrix.ty - t.matrix.ty;
                RColor* clip = nullptr;
                node->renderScrollClip(&f.image->pass->state, clipMatrix, &clip);
                inner.clip = clip;
            }
            beginContent(inner);
            return true;
        }
        if (use == ImageUse::Redraw && !drawnThroughSurface && state) {
            // Too large for an image: drawn directly (a mask clips).
            if (surface->frameMask) {
                surface->frameMask = nullptr;
                renderScriptMask(node, state, mask, &clipColour, nullptr);
                f.gpuMask = corePlayerRenderInterfaceOf(node);
            }
            surface->drawDirect(node, state, parentTransform.matrix, unscrolled, &clipColour);
            f.clip = clipColour;
        }
        if (drawnThroughSurface) {
            surface->drawCached(node, state, t, clipColour);
            endGpuMask(f);
            freeBlendLevels(t);
            m_frames.pop_back();
            return false;
        }
    }

    // The node's blend layer (when it blends, or one is open above it).
    RBlendStack& stack = t.blendStack;
    const uint8_t mode = node->ext().blendMode;
    const bool onGpu = gpuDrawingOf(node) != nullptr;
    if ((mode > kBlendNormal || stack.count > 0) && stack.count < kBlendStackDepth) {
        const int32_t k = stack.count;
        stack.modes[k] = mode;
        stack.shaders[k] = mode == kBlendShader ? static_cast<PixelShaderState*>(node->ext().blendShader) : nullptr;
        stack.entries[k] = nullptr;
        stack.layers[k] = state && state->raster ? currentLayer(state->raster) : 0;
        // On the GPU the running transform goes on to the children: there
        // is no layer to apply it once.
        if (t.colorTransform.flags && node->firstChild && mode > kBlendNormal && !onGpu) {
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
    if (onGpu && stack.count > 0)
        t.setBlendMode(gpuBlendModeOf(stack));

    // Its own content and then its children; the blend levels are freed
    // when the frame finishes.
    if (state) {
        ++state->renderDepth;
        f.countsDepth = true;
    }
    beginContent(f);
    return true;
}

void SObject::RenderWalk::beginContent(Frame& f)
{
    SObject* node = f.node;
    DisplayRenderState* state = f.state;
    DrawTransform& transform = f.t;
    RRaster* r = state ? state->raster : nullptr;
    // Own content only where it can show.
    const bool inArea = r && rectOverlaps(&node->deviceBounds, &r->edgeClip);
    bool drewContent = false;
    if (!f.layoutOnly && inArea) {
        drewContent = true;
        const ColorTransform& cx = transform.colorTransform;
        const bool invisible = cx.flags && cx.aMul == 0 && cx.aAdd == 0;
        const bool leftOut = transform.blendStack.count > 0 && gpuDrawingOf(node) &&
                             underAlphaOrEraseLayer(transform.blendStack);
        if (!invisible && drawAsDeviceText(node, state, transform, f.clip, f.deviceContext)) {
            // The text went to the platform's device text.
        } else if (!invisible && node->kind == SCharacter::kBitmapObject &&
                   node->drawBitmapDirect(state, transform, f.clip)) {
            // The bitmap's pixels were copied onto the target.
        } else if (!invisible && !leftOut) {
            node->draw(transform, const_cast<Scale9Record*>(f.scale9), false, false);
            if (playerStopping(node)) {
                // Nothing more of the subtree.
                f.cursor = nullptr;
                return;
            }
            const bool software = corePlayerRenderInterfaceOf(node) == nullptr;
            if (software) {
                RBlendStack* stack = transform.blendStack.count ? &transform.blendStack : nullptr;
                const bool filled =
                    state->directSurface && !f.clip && !stack && fillRectangleDirectly(node, state);
                if (!filled)
                    rasterAddShape(r, node->edgeCache, node->colorSourceCache, f.clip, stack);
            }
        }
        node->flags |= Drawn;
    }
    // A blend layer whose own content was skipped still opens.
    if (!drewContent && r && !state->directSurface) {
        RBlendStack& stack = transform.blendStack;
        if ((node->ext().blendMode > kBlendNormal || stack.count > 0) && stack.count >= 1 &&
            stack.count <= kBlendStackDepth) {
            stack.layers[stack.count - 1] = currentLayer(r);
            r->layer += 0x10000;
        }
    }
    // Then the children, back to front.
    f.cursor = node->firstChild;
}

bool SObject::RenderWalk::clipLayer(SObject* node, DisplayRenderState* state, const DrawTransform& transform,
                                    RColor* clipColour, void* deviceContext, bool layoutOnly, Report report,
                                    SObject** next)
{
    const int32_t clipDepth = node->ext().clipDepth;
    // Device text cannot be clipped.
    IGPURenderInterface* gpu = corePlayerRenderInterfaceOf(node);
    const bool software = gpu == nullptr;
    if (software)
        deviceContext = nullptr;
    RRaster* r = state ? state->raster : nullptr;
    auto afterRange = [&]() {
        SObject* s = node->nextSibling;
        while (s && s->depth <= clipDepth)
            s = s->nextSibling;
        return s;
    };
    if (!r) {
        *next = afterRange();
        return false;
    }
    // A mask with a 3D transform masks nothing.
    DisplayPlayer* p = node->player();
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    if (ds && ds->hasTransform3D(node)) {
        *next = node->nextSibling;
        return false;
    }

    // The mask itself.
    if (!layoutOnly) {
        if (node->firstChild) {
            RColor* clip = clipColour;
            renderScriptMask(node, state, node, &clip, &transform);
        } else {
            if (!software && node->character && node->character->m_type == SCharacter::kEditText) {
                *next = node->nextSibling;
                return false;
            }
            if (!rectIsEmpty(&node->deviceBounds) && !rectOverlaps(&node->deviceBounds, &r->edgeClip)) {
                *next = afterRange();
                return false;
            }
            DrawTransform t{};
            composeTransform(node, transform, &t);
            // A scroll rectangle clips the layer's fills to what it shows,
            // and they are placed scrolled, as a script mask's are.
            RColor* chain = clipColour;
            if (node->ext().cachedSurface && node->ext().cachedSurface->hasScrollRect()) {
                if (software)
                    node->renderScrollClip(state, t.matrix, &chain);
                node->applyScrollOffset(&t.matrix, std::max(r->antialias, 1));
            }
            if (gpu)
                beginGpuMask(gpu, false);
            node->draw(t, nullptr, false, false);
            if (gpu)
                applyGpuMask(gpu);
            if (software && !clipColourOf(node->colorSourceCache)) {
                *next = node->nextSibling;
                return false;
            }
            node->flags |= Drawn;
            if (software)
                rasterAddShape(r, node->edgeCache, node->colorSourceCache, chain ? chain : clipChainEnd(), nullptr);
        }
    }
    // Then the masked siblings, through the mask's clip colour.
    Frame& f = push(Kind::ClipLayer, report, node, state);
    f.containerTransform = &transform;
    f.clip = clipColourOf(node->colorSourceCache);
    f.deviceContext = deviceContext;
    f.layoutOnly = layoutOnly;
    f.clipDepth = clipDepth;
    f.cursor = node->nextSibling;
    // On the GPU the mask drawn above ends with the masked range.
    f.gpuMask = layoutOnly ? nullptr : gpu;
    return true;
}

bool SObject::RenderWalk::render3D(Frame& f, coreplayer::Surface* surface)
{
    SObject* node = f.node;
    if (coreplayer::Surface::inside3DImage(node)) {
        freeBlendLevels(f.t);
        m_frames.pop_back();
        return false;
    }
    if (surface->surface3D->projectionMode == 1)
        return renderStage3D(f, surface);
    bool drawable = false;
    std::unique_ptr<SurfaceImageDraw> image = surface->render3D(node, f.state, f.t, &drawable);
    if (image) {
        f.kind = Kind::Image;
        f.image = std::move(image);
        f.image->pass->state.projecting = 1;
        Frame& inner = push(Kind::Content, Report::ImageDone, node, &f.image->pass->state);
        inner.t.copyFrom(f.image->transform);
        beginContent(inner);
        return true;
    }
    if (drawable)
        surface->drawProjected(node, f.state, f.t, f.clip);
    f.kind = Kind::Children3D;
    f.cursor = node->firstChild;
    return true;
}

bool SObject::RenderWalk::renderStage3D(Frame& f, coreplayer::Surface* surface)
{
    SObject* node = f.node;
    bool drawable = false;
    std::unique_ptr<SurfaceImageDraw> stage = surface->renderStage3D(node, f.state, f.t, &drawable);
    if (!stage) {
        // The kept image holds the subtree as it is.
        if (drawable)
            surface->drawCached(node, f.state, f.t, f.clip);
        freeBlendLevels(f.t);
        m_frames.pop_back();
        return false;
    }
    f.kind = Kind::Stage3D;
    f.image = std::move(stage);
    f.inner.matrix = f.image->transform.matrix;
    f.cursor = node->firstChild;
    DisplayRenderState* stageState = &f.image->pass->state;
    std::unique_ptr<SurfaceImageDraw> content = surface->renderContent3D(node, stageState);
    if (!content) {
        surface->projectContent3D(node, stageState);
        return true;
    }
    Frame& c = push(Kind::Content3D, Report::ImageDone, node, f.state);
    c.image = std::move(content);
    Frame& inner = push(Kind::Content, Report::ImageDone, node, &c.image->pass->state);
    inner.t.copyFrom(c.image->transform);
    beginContent(inner);
    return true;
}

void SObject::RenderWalk::finishTop()
{
    Frame& f = m_frames.back();
    if (f.kind == Kind::Content3D) {
        // The content image is drawn: projected into the stage image below.
        coreplayer::Surface* surface = f.node->ext().cachedSurface;
        SObject* node = f.node;
        surface->finishContent3D(*f.image);
        f.image.reset();
        m_frames.pop_back();
        Frame& stage = m_frames.back();
        surface->projectContent3D(node, &stage.image->pass->state);
        return;
    }
    if (f.kind == Kind::Stage3D) {
        // Everything under the node is in the stage image: filtered, kept,
        // composited as a flat image is.
        coreplayer::Surface* surface = f.node->ext().cachedSurface;
        surface->finishRender(f.node, *f.image, f.t);
        f.image.reset();
        surface->ownImagePasses = 0;
        surface->drawCached(f.node, f.state, f.t, f.clip);
        f.kind = Kind::Content;
        f.cursor = nullptr;
    }
    if (f.kind == Kind::Image && f.node->ext().cachedSurface->surface3D) {
        // The flat image is drawn: projected, then the 3D children.
        coreplayer::Surface* surface = f.node->ext().cachedSurface;
        f.image->pass->state.projecting = 0;
        surface->finishRender(f.node, *f.image, f.t);
        f.image.reset();
        surface->drawProjected(f.node, f.state, f.t, f.clip);
        f.kind = Kind::Children3D;
        f.cursor = f.node->firstChild;
        return;
    }
    const Kind kind = f.kind;
    const Report report = f.report;
    SObject* node = f.node;
    SObject* clipResult = f.cursor;
    if (kind == Kind::Image) {
        // The subtree is in the image: filtered, kept, composited.
        coreplayer::Surface* surface = node->ext().cachedSurface;
        surface->finishRender(node, *f.image, f.t);
        surface->drawCached(node, f.state, f.t, f.clip);
    }
    if (f.countsDepth)
        --f.state->renderDepth;
    endGpuMask(f);
    freeBlendLevels(f.t);
    m_frames.pop_back();
    if (report == Report::Base) {
        if (kind == Kind::ClipLayer)
            m_clipResult = clipResult;
        return;
    }
    Frame& below = m_frames.back();
    switch (report) {
    case Report::NextSibling:
        // Read once the subtree is drawn.
        below.cursor = node->nextSibling;
        break;
    case Report::ClipResult:
        below.cursor = clipResult;
        break;
    case Report::ImageDone:
    case Report::Base:
        break;
    }
}

SObject* SObject::RenderWalk::run()
{
    while (!m_frames.empty()) {
        Frame& f = m_frames.back();
        if (f.kind == Kind::Image || f.kind == Kind::Content3D) {
            finishTop();
            continue;
        }
        if (f.kind == Kind::Children3D || f.kind == Kind::Stage3D) {
            SObject* child = f.cursor;
            while (child && !SObject::has3DTransform(child))
                child = child->nextSibling;
            if (!child) {
                finishTop();
                continue;
            }
            f.cursor = child;
            // Into the stage image of a node drawn as one image, else where
            // the node is drawn.
            const bool stage = f.kind == Kind::Stage3D;
            DisplayRenderState* state = stage ? &f.image->pass->state : f.state;
            const DrawTransform& parent = stage ? f.inner : f.t;
            if (!render(child, state, parent, stage ? nullptr : f.clip, stage ? nullptr : f.deviceContext, nullptr,
                        false, Report::NextSibling))
                f.cursor = child->nextSibling;
            continue;
        }
        SObject* s = f.cursor;
        const bool inRange = f.kind == Kind::Content || (s && s->depth <= f.clipDepth);
        if (!s || !inRange) {
            finishTop();
            continue;
        }
        if (playerStopping(f.node)) {
            f.cursor = nullptr;
            finishTop();
            continue;
        }
        const DrawTransform& transform = f.kind == Kind::Content ? f.t : *f.containerTransform;
        if (s->ext().clipDepth) {
            SObject* next = nullptr;
            if (!clipLayer(s, f.state, transform, f.clip, f.deviceContext, f.layoutOnly, Report::ClipResult, &next))
                f.cursor = next;
            continue;
        }
        if (liesOutsideClip(s, f, transform)) {
            f.cursor = s->nextSibling;
            continue;
        }
        // Masked siblings inherit no 9-slice record.
        const Scale9Record* scale9 = f.kind == Kind::Content ? f.scale9 : nullptr;
        if (!render(s, f.state, transform, f.clip, f.deviceContext, scale9, f.layoutOnly, Report::NextSibling))
            f.cursor = s->nextSibling;
    }
    return m_clipResult;
}

void SObject::render(DisplayRenderState* state, const DrawTransform& parentTransform, RColor* clipColour,
                     void* deviceContext, const Scale9Record* scale9, bool layoutOnly)
{
    RenderWalk walk;
    if (walk.render(this, state, parentTransform, clipColour, deviceContext, scale9, layoutOnly,
                    RenderWalk::Report::Base))
        walk.run();
}

void SObject::renderContent(DisplayRenderState* state, const DrawTransform& transform, void* deviceContext)
{
    RenderWalk walk;
    walk.content(this, state, transform, deviceContext);
    walk.run();
}

void SObject::render3DChildren(DisplayRenderState* state, const DrawTransform& transform, void* deviceContext)
{
    RenderWalk walk;
    walk.children3D(this, state, transform, deviceContext);
    walk.run();
}

SObject* SObject::renderClipLayer(DisplayRenderState* state, const DrawTransform& transform, RColor* clipColour,
                                  void* deviceContext, bool layoutOnly)
{
    RenderWalk walk;
    SObject* next = nullptr;
    if (!walk.clipLayer(this, state, transform, clipColour, deviceContext, layoutOnly, RenderWalk::Report::Base,
                        &next))
        return next;
    return walk.run();
}

void SObject::maskParentTransform(SObject* masked, SObject* maskNode, DrawTransform* out)
{
    maskNode->buildDrawTransform(maskNode, out, false, false, false);
    SPOINT maskOffset{0, 0};
    SPOINT maskedOffset{0, 0};
    maskNode->getCachedSurfaceOffset(&maskOffset);
    masked->getCachedSurfaceOffset(&maskedOffset);
    out->matrix.tx += maskOffset.x - maskedOffset.x;
    out->matrix.ty += maskOffset.y - maskedOffset.y;
}

void SObject::renderScriptMask(SObject* masked, DisplayRenderState* state, SObject* maskNode, RColor** clipColour,
                               const DrawTransform* transform)
{
    // The mask's parent transform, given or relative to the masked
    // node's parent.
    DrawTransform t{};
    if (transform)
        t.copyFrom(*transform);
    else
        maskParentTransform(masked, maskNode, &t);
    // On the GPU the mask's fills go into the stencil, which the masked
    // node's subtree is then drawn against (the walk ends the mask).
    if (IGPURenderInterface* gpu = corePlayerRenderInterfaceOf(masked)) {
        beginGpuMask(gpu, true);
        maskNode->drawMaskSubtree(state, t, nullptr);
        applyGpuMask(gpu);
        freeBlendLevels(t);
        return;
    }
    // The mask's fills make a new clip colour, clipped by the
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
        // Marked drawn, so that a later change redraws the area it covered.
        n->flags |= Drawn;
        DrawTransform t{};
        composeTransform(n, visit.parentTransform, &t);
        freeBlendLevels(visit.parentTransform);
        // What a scroll rectangle shows is placed scrolled, as in render.
        n->applyScrollOffset(&t.matrix, r ? std::max(r->antialias, 1) : 1);
        // A node under a 3D transform is left out of the mask, children and all.
        if (ds && ds->hasTransform3D(n))
            continue;
        // Its fills only.
        n->draw(t, nullptr, false, true);
        // Every edge bounds the clip colour.
        if (r && corePlayerRenderInterfaceOf(n) == nullptr && n->edgeCache) {
            for (REdge* e = n->edgeCache; e; e = e->next) {
                e->fillRule = 2;
                e->color0 = clipColour;
                if (e->color1)
                    e->color1 = clipColour;
            }
            rasterAddEdges(r, n->edgeCache, true);
        }
        // Then the children, first child drawn first.
        std::vector<SObject*> children;
        for (SObject* c = n->firstChild; c; c = c->nextSibling)
            children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending.push_back(Visit{*it, DrawTransform{}});
            pending.back().parentTransform.copyFrom(t);
        }
    }
}
