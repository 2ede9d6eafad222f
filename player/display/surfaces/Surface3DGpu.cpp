// 3D nodes on the GPU frame. The flat image of a projected node is drawn
// before the frame, in the render driver's layout walk (no target bound
// yet), into a GPU canvas of the image's size: whole, through the render
// interface, when anything under the node changed, and kept while nothing
// did. Its filters run there too, through the renderer's filters, from
// the unfiltered canvas into the filtered one. The frame then draws the
// canvas's texture as the node's projected polygon (the rasteriser's
// projected drawing, which hands the polygon and its perspective mapping
// to the render interface's textured polygon).
//
// A node drawn as one image is drawn the same way before the frame: the
// images of the 3D nodes under it first (only those its stage image uses,
// and only when that is drawn), then its content image into a GPU canvas
// of its own, then the stage image, a GPU canvas in the target's space
// into which the content image and the 3D nodes under it are projected as
// textured polygons; the renderer's filters run over it, and the frame
// composites it as a flat cached image is, colour transform and blend
// mode included.
//
// A filter run the renderer refuses leaves the unfiltered image drawn: it
// is projected (or composited) unfiltered this time, and the filters run
// again at the next render, as a flat cached image is drawn directly and
// filtered again.
#include "player/display/context/DisplayContext.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/surfaces/SurfaceBitmapCacheItem.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "render/gpu/interface/Canvas.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/software/DrawTransform.h"
#include "render/software/RRaster.h"
#include "render/software/SpanCompositing.h"
#include "render/software/Surface3D.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace coreplayer {

namespace {

// An edge clip no device bounds lie outside.
constexpr int32_t kWholePlane = 0x7FFFFFE;
// A GPU canvas: drawn through the renderer's offscreen framebuffer, in the
// premultiplied format.
constexpr uint32_t kGpuImageFlags = kCanvasNeedsFramebuffer | kCanvasOffscreenTarget;
constexpr int32_t kGpuImageFormat = 8;

bool fitsImageLimits(int64_t w, int64_t h)
{
    return w > 0 && h > 0 && w <= Surface::kMaxSide && h <= Surface::kMaxSide && w * h <= Surface::kMaxPixels;
}

int32_t pixelFloor(int64_t v, int32_t n)
{
    const int64_t q = v / n;
    return static_cast<int32_t>(q * n > v ? q - 1 : q);
}

// The edge clip widened to the whole plane while an image is drawn: the
// subtree's device bounds are those of its place on the stage, not of the
// image, and none of it is culled by them.
class WholePlaneClip {
public:
    explicit WholePlaneClip(RRaster* r) : m_raster(r), m_kept(r->edgeClip)
    {
        r->edgeClip = SRECT{-kWholePlane, kWholePlane, -kWholePlane, kWholePlane};
    }
    ~WholePlaneClip() { m_raster->edgeClip = m_kept; }
    WholePlaneClip(const WholePlaneClip&) = delete;
    WholePlaneClip& operator=(const WholePlaneClip&) = delete;

private:
    RRaster* m_raster;
    SRECT m_kept;
};

}  // namespace

IGPUTextureInterface* Surface::texture2D(IGPURenderInterface*)
{
    Canvas* image = projectingImage ? projectingImage : shownImage();
    return image ? image->textureInterface() : nullptr;
}

bool Surface::projects3DOnGpu(const SObject* node, const DisplayRenderState* state)
{
    const RRaster* r = state ? state->raster : nullptr;
    const DisplayList* list = node ? node->getSurfaceDisplayList() : nullptr;
    // Only on the list's own frame: an image drawn elsewhere has pixels.
    return r && r->canvas && list && list->mainSurface && r->canvas == list->mainSurface->target &&
           gpuInterfaceOf(node) != nullptr;
}

bool Surface::filtersRunOnGpu(IGPURenderInterface* gpu) const
{
    if (!gpu || !hasFilters())
        return false;
    for (SurfaceFilter* f = filters->first(); f; f = f->next) {
        if (!f->getGPUFilter(gpu))
            return false;
    }
    return true;
}

namespace {

// The unfiltered GPU image holds the flat image as it is now.
bool unfilteredCurrent(const Surface& s, int32_t f)
{
    return s.bitmap && s.bitmap->textureInterface() && !s.renderFailed && !s.needsUpdate && !s.childChanged &&
           s.dirtyCount == 0 && s.pendingTargetRects.empty() && s.unitSize == f;
}

bool filteredCurrent(const Surface& s)
{
    return s.hasFilters() && s.gpuFilterable3D && s.gpuFiltered3D && s.filteredBitmap &&
           s.filteredBitmap->textureInterface();
}

}  // namespace

bool Surface::gpuImage3DCurrent(int32_t f) const
{
    return unfilteredCurrent(*this, f) && (!hasFilters() || !gpuFilterable3D || filteredCurrent(*this));
}

Canvas* Surface::gpuImage3D(int32_t f, SPOINT* at, int32_t* w, int32_t* h) const
{
    if (!unfilteredCurrent(*this, f))
        return nullptr;
    if (filteredCurrent(*this)) {
        *at = toPixels(filteredOrigin);
        *w = filteredWidth;
        *h = filteredHeight;
        return filteredBitmap;
    }
    *at = originPixels();
    *w = bitmapWidth;
    *h = bitmapHeight;
    return bitmap;
}

bool Surface::holds3DNodes(const SObject* node)
{
    const Surface* s = node && node->extension.value() ? node->ext().cachedSurface : nullptr;
    const DisplayList* list = node ? node->getSurfaceDisplayList() : nullptr;
    return s && list && list->has3DContent && s->holds3DSerial == list->updateSerial + 1;
}

bool Surface::render3DOnGpu(SObject* node, DisplayRenderState* state, const DrawTransform& transform,
                            void* deviceContext)
{
    // Under a node drawn as one image the images are made by that node,
    // only when its stage image is drawn.
    if (!surface3D || insideOneImage3D)
        return false;
    if (surface3D->projectionMode == 1)
        return renderStage3DOnGpu(node, state, transform, deviceContext);
    return drawFlat3DOnGpu(node, state, deviceContext);
}

bool Surface::drawFlat3DOnGpu(SObject* node, DisplayRenderState* state, void* deviceContext)
{
    IGPURenderInterface* gpu = gpuInterfaceOf(node);
    RRaster* r = state ? state->raster : nullptr;
    SubDisp* record = node->renderRecord;
    Surface3D* s3 = surface3D;
    if (!gpu || !r || !record || !s3 || !usable3D || !s3->viewport || rectIsEmpty(&s3->projectedBounds) ||
        s3->projectionMode != 0)
        return false;
    const int32_t f = std::max(r->antialias, 1);
    if (gpuImage3DCurrent(f))
        return true;
    // The image's size and place in the node's own space, as the software
    // frame takes them (the content is drawn at a uniform scale there,
    // whatever the node's transform on the stage).
    DrawTransform flat{};
    contentRenderState(this, DrawTransform{}, &flat);
    placeFlatImage(node, flat.matrix, f);
    const DrawTransform none{};
    const bool filterable = filtersRunOnGpu(gpu);
    if (bitmapWidth < 1 || bitmapHeight < 1 || !startWholeGpuImage(node, record, false, f, filterable)) {
        dropPixels();
        flat.copyFrom(none);
        return false;
    }
    // The content with the image's top-left at the origin; the colour
    // transform is the projected drawing's. 3D descendants stay out of it
    // (they are projected after it, each from its own image).
    DrawTransform inner{};
    contentInGpuImage(flat, &inner);
    GpuRenderPass pass;
    pass.gpu = gpu;
    pass.drawContent = [&](const SRECT&) {
        const WholePlaneClip whole(r);
        node->renderContent(state, inner, deviceContext);
    };
    const bool drawn = drawWholeGpuImage3D(pass, filterable, f);
    inner.copyFrom(none);
    flat.copyFrom(none);
    return drawn;
}

bool Surface::drawWholeGpuImage3D(const GpuRenderPass& pass, bool filterable, int32_t f)
{
    pass.gpu->setUnitsPerPixel(f);
    drawShift = SPOINT{-origin.x, -origin.y};
    // Set after the pass only by a filter run that was refused.
    state &= ~kRefilter;
    const bool filtered = renderDirtyRectsGPU(pass);
    drawShift = SPOINT{0, 0};
    const bool filtersRefused = !filtered && filterable && (state & kRefilter);
    if (!filtered && !filtersRefused)
        return false;
    // Drawn; with refused filters it shows unfiltered until they run.
    gpuFilterable3D = filterable ? 1 : 0;
    gpuFiltered3D = filterable && filtered ? 1 : 0;
    renderFailed = 0;
    redrawnPixels += int64_t{bitmapWidth} * bitmapHeight;
    ++drawCount;
    needsUpdate = 0;
    childChanged = 0;
    resetImageDirtyList();
    hasOffset = 1;
    offset = origin;
    drawnOffset = origin;
    purged = 0;
    state &= ~kForceRedraw;
    SurfaceBitmapCacheItem::touch(bitmap);
    return true;
}

// ---- A node drawn as one image

bool Surface::gpuStage3DCurrent(int32_t f, const SRECT& pixels) const
{
    const bool content = contentCurrent && (!contentImage || contentImage->textureInterface());
    return content && !stageStale && stagePlace == pixels && gpuImage3DCurrent(f);
}

bool Surface::renderStage3DOnGpu(SObject* node, DisplayRenderState* state, const DrawTransform& transform,
                                 void* deviceContext)
{
    RRaster* r = state ? state->raster : nullptr;
    if (!r || !surface3D || !usable3D || surface3D->projectionMode != 1 || !gpuInterfaceOf(node))
        return false;
    const int32_t f = std::max(r->antialias, 1);
    // The images projected into the stage image first, each drawn where it
    // is not current: the visible 3D nodes under node, after the ones under
    // them (a nested node drawn as one image composites its own stage
    // image), with a stack of the walk's own (chains of 3D nodes are as
    // deep as content makes them). Each is placed by its matrix in the
    // target's space.
    struct Visit {
        SObject* node;
        MATRIX matrix;
        bool childrenDone;
    };
    std::vector<Visit> pending;
    pending.push_back(Visit{node, transform.matrix, false});
    bool redrawn = false;
    while (!pending.empty()) {
        Visit& visit = pending.back();
        if (!visit.childrenDone) {
            visit.childrenDone = true;
            const Visit parent = visit;
            for (SObject* c = parent.node->firstChild; c; c = c->nextSibling) {
                if (!(c->flags & SObject::Visible) || (c->flags & SObject::IsMask) || !surface3DOf(c))
                    continue;
                MATRIX m;
                matrixConcat(&c->matrix, &parent.matrix, &m);
                pending.push_back(Visit{c, m, false});
            }
            continue;
        }
        const Visit done = visit;
        pending.pop_back();
        if (done.node == node)
            break;
        Surface* s = done.node->ext().cachedSurface;
        const uint32_t draws = s->drawCount;
        if (s->surface3D->projectionMode == 1) {
            if (s->usable3D && !s->gpuStage3DCurrent(f, stagePixels(s->stageBounds, SPOINT{0, 0}, f)))
                s->drawStage3DOnGpu(done.node, state, done.matrix, deviceContext);
        } else {
            s->drawFlat3DOnGpu(done.node, state, deviceContext);
        }
        redrawn |= s->drawCount != draws;
    }
    if (!redrawn && gpuStage3DCurrent(f, stagePixels(stageBounds, SPOINT{0, 0}, f)))
        return true;
    return drawStage3DOnGpu(node, state, transform.matrix, deviceContext);
}

bool Surface::drawContent3DOnGpu(SObject* node, DisplayRenderState* state, void* deviceContext, int32_t f)
{
    IGPURenderInterface* gpu = gpuInterfaceOf(node);
    RRaster* r = state ? state->raster : nullptr;
    if (!gpu || !r)
        return false;
    MATRIX flat;
    SRECT content;
    // Nothing of its own to show (or too large to hold): only the 3D
    // descendants are drawn.
    contentCurrent = 1;
    if (!contentArea3D(node, f, &flat, &content))
        return true;
    contentCurrent = 0;
    const int64_t w = int64_t{content.xmax} - content.xmin;
    const int64_t h = int64_t{content.ymax} - content.ymin;
    if (!contentImage || !contentImage->textureInterface() || contentImage->width() != w ||
        contentImage->height() != h) {
        delete contentImage;
        DisplayContext* context = displayList ? displayList->displayContext : nullptr;
        contentImage = context ? context->createCanvas(static_cast<int32_t>(w), static_cast<int32_t>(h),
                                                       kGpuImageFormat, kGpuImageFlags)
                               : nullptr;
        if (contentImage && !contentImage->textureInterface()) {
            delete contentImage;
            contentImage = nullptr;
        }
    }
    contentOrigin = SPOINT{content.xmin, content.ymin};
    contentWidth = contentImage ? static_cast<int32_t>(w) : 0;
    contentHeight = contentImage ? static_cast<int32_t>(h) : 0;
    if (!contentImage || !gpu->beginRender(contentImage, 0, 0, contentWidth, contentHeight))
        return false;
    gpu->clear(0, true, false, false);
    gpu->setUnitsPerPixel(f);
    // The content with the image's top-left at the origin; the 3D
    // descendants are left out (they are projected into the stage image).
    DrawTransform t{};
    t.matrix = flat;
    t.matrix.tx = -content.xmin * f;
    t.matrix.ty = -content.ymin * f;
    t.colorTransform = kIdentityColorTransform;
    drawing = 1;
    drawingContent = 1;
    drawShift = SPOINT{t.matrix.tx, t.matrix.ty};
    {
        const WholePlaneClip whole(r);
        node->renderContent(state, t, deviceContext);
    }
    gpu->endRender();
    drawing = 0;
    drawingContent = 0;
    drawShift = SPOINT{0, 0};
    const DrawTransform none{};
    t.copyFrom(none);
    contentCurrent = 1;
    return true;
}

bool Surface::drawStage3DOnGpu(SObject* node, DisplayRenderState* state, const MATRIX& matrix, void* deviceContext)
{
    IGPURenderInterface* gpu = gpuInterfaceOf(node);
    RRaster* r = state ? state->raster : nullptr;
    SubDisp* record = node->renderRecord;
    if (!gpu || !r || !record || !surface3D || !usable3D)
        return false;
    const int32_t f = std::max(r->antialias, 1);
    const SRECT pixels = stagePixels(stageBounds, SPOINT{0, 0}, f);
    if (rectIsEmpty(&pixels) ||
        !fitsImageLimits(int64_t{pixels.xmax} - pixels.xmin, int64_t{pixels.ymax} - pixels.ymin))
        return false;
    // A content image of the software frame has no texture to project.
    if (!contentImage || !contentImage->textureInterface() || unitSize != f || needsUpdate || childChanged ||
        dirtyCount || !pendingTargetRects.empty())
        contentCurrent = 0;
    if (!contentCurrent && !drawContent3DOnGpu(node, state, deviceContext, f))
        return false;
    placeImagePixels(pixels, f);
    const bool filterable = filtersRunOnGpu(gpu);
    if (!startWholeGpuImage(node, record, false, f, filterable))
        return false;
    // The 3D children are drawn under the node's matrix moved into the
    // stage image; the colour transform and the blend are the composite's.
    DrawTransform placed{};
    placed.matrix = matrix;
    DrawTransform inner{};
    contentInGpuImage(placed, &inner);
    GpuRenderPass pass;
    pass.gpu = gpu;
    pass.drawContent = [&](const SRECT&) {
        const WholePlaneClip whole(r);
        projectContent3D(node, state);
        node->render3DChildren(state, inner, deviceContext);
    };
    const bool drawn = drawWholeGpuImage3D(pass, filterable, f);
    const DrawTransform none{};
    inner.copyFrom(none);
    placed.copyFrom(none);
    if (!drawn)
        return false;
    stagePlace = pixels;
    stageStale = 0;
    return true;
}

bool Surface::compositeStage3DOnGpu(SObject* node, DisplayRenderState* state, const DrawTransform& transform)
{
    node->flags |= SObject::Drawn;
    IGPURenderInterface* gpu = gpuInterfaceOf(node);
    RRaster* r = state ? state->raster : nullptr;
    if (!gpu || !r || !surface3D)
        return false;
    const int32_t f = std::max(r->antialias, 1);
    const SRECT pixels = stagePixels(stageBounds, SPOINT{0, 0}, f);
    // Current, or drawn with only its filters refused (shown unfiltered).
    const bool content = contentCurrent && (!contentImage || contentImage->textureInterface());
    SPOINT at;
    int32_t w = 0;
    int32_t h = 0;
    Canvas* image = content && !stageStale && stagePlace == pixels ? gpuImage3D(f, &at, &w, &h) : nullptr;
    if (!image)
        return false;
    // Alpha and erase act only inside a layer that composites them, which
    // the GPU target does not keep: the image is left out, as any drawing
    // under them is; a mode with no GPU program composites as normal.
    const RBlendStack& stack = transform.blendStack;
    const uint8_t own = node->ext().blendMode;
    bool leftOut = own == kBlendAlpha || own == kBlendErase;
    for (int32_t k = 0; k < std::min<int32_t>(stack.count, kBlendStackDepth); ++k)
        leftOut |= stack.modes[k] == kBlendAlpha || stack.modes[k] == kBlendErase;
    if (leftOut)
        return false;
    uint8_t mode = SObjectExtension::kBlendNormal;
    if (!gpuCompositeBlendMode(node, transform, &mode))
        mode = SObjectExtension::kBlendNormal;
    // Its place in pixels of where it is drawn: the target, or the stage
    // image of the node drawn as one image around it (whose clip is all of
    // it).
    SPOINT shift{0, 0};
    const bool inImage = insideOneImage3D != 0;
    for (const SObject* a = inImage ? SObject::findNearest3DAncestor(node) : nullptr; a;
         a = SObject::findNearest3DAncestor(a)) {
        // The nearest one being drawn: its stage image's pass (a chain of
        // nested ones is not walked to its top at each level).
        if (const Surface* above = a->ext().cachedSurface; above && above->drawing) {
            shift = above->drawShift;
            break;
        }
    }
    const SPOINT corner{pixelFloor(int64_t{at.x} * f + shift.x, f), pixelFloor(int64_t{at.y} * f + shift.y, f)};
    const SRECT place{corner.x, corner.x + w, corner.y, corner.y + h};
    SRECT clip = place;
    if (!inImage)
        rectIntersect(&place, &r->pixelClip, &clip);
    offset = origin;
    drawnOffset = origin;
    hasOffset = 1;
    shownAt = at;
    hasShownAt = 1;
    if (rectIsEmpty(&clip) || clip.xmax <= clip.xmin || clip.ymax <= clip.ymin)
        return true;
    // The rectangle of the image the clip leaves; the filtered image lies
    // in its canvas bottom-up (the copy turns rows over when ymin > ymax).
    SRECT from{clip.xmin - place.xmin, clip.xmax - place.xmin, clip.ymin - place.ymin, clip.ymax - place.ymin};
    if (image == filteredBitmap)
        from = SRECT{from.xmin, from.xmax, image->height() - from.ymin, image->height() - from.ymax};
    DrawTransform t{};
    matrixSetIdentity(&t.matrix, nullptr);
    t.colorTransform = transform.colorTransform;
    t.setBlendMode(mode);
    drawing = 1;
    if (gpu->prepareBlit(image->textureInterface(), &from, &clip, &t) && gpu->drawUnitQuad()) {
        compositedPixels += int64_t{clip.xmax - clip.xmin} * (clip.ymax - clip.ymin);
        // The subtree's canvases are touched once a frame, by the outermost
        // (a chain of nested ones would walk it at each level).
        if (inImage) {
            SurfaceBitmapCacheItem::touch(image);
        } else {
            touchCacheItems(node);
        }
    }
    drawing = 0;
    return true;
}

}  // namespace coreplayer
