// Drawing 3D nodes in perspective. Before a frame draws, each 3D node gets
// its projection, its node-to-projection matrix (its own 3D matrix after
// its 3D parent's, or the whole chain for the outermost) and the bounds of
// its projected image; the target is told where they changed. In the frame
// the node's subtree, its 3D descendants left out, is drawn flat into the
// node's cached image in the node's own space, and the image is drawn as a
// perspective-mapped quadrilateral by the rasteriser; each 3D descendant is
// then projected the same way, once, with its own matrix chained to its
// parent's.
#include "player/display/DisplayPlayer.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/render/SurfaceImageDraw.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/swf/SCharacter.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/DrawTransform.h"
#include "render/software/ProjectedBitmap.h"
#include "render/software/ProjectedBounds.h"
#include "render/software/RRaster.h"
#include "render/software/BitmapFill.h"
#include "render/software/SpanCompositing.h"
#include "render/software/Surface3D.h"
#include "render/software/Viewport3D.h"
#include "render/surfaces/filters/FilterChain.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Twips per pixel of the node's own space; half of it is a pixel's centre.
constexpr int32_t kTwips = 20;
constexpr int32_t kHalfPixelTwips = 10;

// The node that owns the projection that applies to node.
SObject* projectionOwnerOf(SObject* node, const Viewport3D* viewport)
{
    for (SObject* n = node; n; n = n->parent) {
        if (n->extension.value() && n->ext().viewport3D == viewport)
            return n;
    }
    return nullptr;
}

// The flat drawing matrix of a 3D node's own space: one image pixel a pixel
// at f render units a pixel.
MATRIX flatMatrix(int32_t f)
{
    MATRIX m;
    matrixSetScaleFloat(static_cast<float>(f) / kTwips, static_cast<float>(f) / kTwips, &m);
    return m;
}

// The image's area in the node's twips (device pixels of the flat drawing
// times 20).
SRECT twipsOfPixels(const SRECT& pixels)
{
    const auto t = [](int32_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} * kTwips, -0x7FFFFFF, 0x7FFFFFF));
    };
    return SRECT{t(pixels.xmin), t(pixels.xmax), t(pixels.ymin), t(pixels.ymax)};
}

bool sameMatrix(const Matrix3DData& a, const Matrix3DData& b)
{
    return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

// The viewport's software mapping for a target of f render units a pixel,
// under the stage matrix of the projection's owner (its scale s and offset
// t, as the projected polygon takes them): a ray through pixel x leaves the
// eye at ((f x - t - s centre) / (s focal), ..., 1).
void setUpForTarget(Viewport3D* viewport, int32_t f, const SObject* owner)
{
    MATRIX render;
    if (owner)
        owner->getUnitRenderMatrix(&render);
    else
        matrixSetIdentity(&render, nullptr);
    // A stage matrix that turns the stage is not a scale: its diagonal
    // alone is taken.
    const auto usable = [](double v) { return std::isfinite(v) && v != 0.0 ? v : 1.0; };
    const double sx = usable(matrixGetA(&render));
    const double sy = usable(matrixGetD(&render));
    viewport->antialias = static_cast<float>(f);
    viewport->focalX = static_cast<float>(viewport->focalLength * sx);
    viewport->focalY = static_cast<float>(viewport->focalLength * sy);
    viewport->mappedCenterX = static_cast<float>(render.tx + viewport->scaledCenterX * sx);
    viewport->mappedCenterY = static_cast<float>(render.ty + viewport->scaledCenterY * sy);
}

void addDirty(SubDisp* target, const SRECT& r)
{
    if (target && !rectIsEmpty(&r))
        target->addDirtyRect(r, true);
}

}  // namespace

namespace coreplayer {

bool Surface::inside3DImage(const SObject* node)
{
    // An ancestor drawn as one image takes its 3D descendants into its
    // image in the target's space, not into the one of its own content.
    const SObject* a = SObject::findNearest3DAncestor(node);
    const Surface* s = a ? a->ext().cachedSurface : nullptr;
    return s && s->drawing && (s->surface3D->projectionMode != 1 || s->drawingContent);
}

void Surface::refreshProjection(SObject* node, Viewport3D* viewport)
{
    // Its scale and centre for this frame, then its matrices for the
    // owner's stage.
    SObject* owner = projectionOwnerOf(node, viewport);
    if (!owner)
        return;
    DrawTransform above{};
    owner->buildDrawTransform(owner, &above, false, false, false);
    MATRIX pass;
    matrixConcat(&owner->matrix, &above.matrix, &pass);
    SObject::refreshViewport3D(viewport, owner, pass, nullptr);
    const SRECT stage = projectionStage(owner);
    MATRIX render;
    owner->getUnitRenderMatrix(&render);
    viewport->update(stage.xmax - stage.xmin, stage.ymax - stage.ymin, static_cast<int32_t>(viewport->scale), render);
}

SRECT Surface::computeBounds3D(SObject* n, int32_t f, std::vector<Viewport3D*>* refreshed, SRECT* flatPixels)
{
    if (flatPixels)
        rectSetEmpty(flatPixels);
    SRECT projected;
    rectSetEmpty(&projected);
    Surface3D* s3 = surface3DOf(n);
    if (!s3)
        return projected;
    Surface* surface = n->ext().cachedSurface;
    // Without a projection of its own a node takes its 3D parent's, found
    // earlier in this pass (parents first), else the search up the tree.
    SObject* parent = n->parent;
    const Surface3D* parent3D = parent ? surface3DOf(parent) : nullptr;
    const bool ownProjection = n->extension.value() && n->ext().viewport3D;
    Viewport3D* viewport = !ownProjection && parent3D && parent3D->viewport ? parent3D->viewport
                                                                              : SObject::findProjectionNode(n);
    if (viewport && (!refreshed || std::find(refreshed->begin(), refreshed->end(), viewport) == refreshed->end())) {
        // Once a pass.
        refreshProjection(n, viewport);
        setUpForTarget(viewport, f, projectionOwnerOf(n, viewport));
        if (refreshed)
            refreshed->push_back(viewport);
    }
    bool built = false;
    if (viewport) {
        // Under a 3D parent projected through the same viewport: the
        // parent's matrix this pass after the node's own.
        const Surface3D* above = parent3D;
        if (above && above->viewport == viewport) {
            s3->worldTransform3D = above->worldTransform3D;
            matrix3DPrepend(&s3->worldTransform3D, &s3->transform3D);
            built = true;
        } else {
            built = SObject::getMatrix3D(n, &s3->worldTransform3D, nullptr, viewport);
        }
    }
    s3->viewport = built ? viewport : nullptr;
    if (s3->viewport) {
        const SRECT pixels = flatContentPixels(n, flatMatrix(f), f);
        const SRECT local = twipsOfPixels(pixels);
        if (!rectIsEmpty(&pixels))
            Viewport3D::projectRectBounds(s3, viewport, &local, &projected, false);
        if (flatPixels)
            *flatPixels = pixels;
    }
    // The image is read by the rasteriser until the frame's pass paints it:
    // the bitmap cache leaves its canvases alone.
    surface->state |= kProjected3D;
    s3->projectedBounds = projected;
    s3->hitRect = projected;
    // With a 3D child and filters or a blend layer the subtree is drawn as
    // one image in the target's space (its area is the 3D pass's, once the
    // children are projected); else the node's image is projected itself.
    s3->projectionMode = drawsAsOneImage(n) ? 1 : 0;
    if (s3->projectionMode == 0) {
        surface->drawRect = projected;
        delete surface->contentImage;
        surface->contentImage = nullptr;
        surface->contentWidth = surface->contentHeight = 0;
        surface->contentCurrent = 0;
    }
    return projected;
}

void Surface::markHolders3D(SObject* node)
{
    // Up to the nearest 3D ancestor, which marked those above it when the
    // pass (parents first) met it.
    const DisplayList* list = node->getSurfaceDisplayList();
    if (!list)
        return;
    for (SObject* n = node->parent; n; n = n->parent) {
        Surface* s = n->extension.value() ? n->ext().cachedSurface : nullptr;
        if (!s)
            continue;
        s->holds3DSerial = list->updateSerial + 1;
        if (s->surface3D && SObject::has3DTransform(n))
            break;
    }
}

void Surface::project3DNodes(DisplayList* list)
{
    SObject* root = list ? list->getRootNode() : nullptr;
    if (!root)
        return;
    std::vector<Viewport3D*> refreshed;
    bool gpuImagesStale = false;
    projectSubtree3D(root, std::max(list->oversampling(), 1), list->mainSurface, &refreshed, &gpuImagesStale);
    // On the GPU the flat images are drawn before the frame: a frame with
    // one that is not current (a node changed, or the list was drawn in
    // software since) takes the walk that draws them.
    if (gpuImagesStale && list->getRenderInterface() && !list->softwareDrawing)
        list->surfacesPrepared = 1;
}

SRECT Surface::projectSubtree3D(SObject* top, int32_t f, SubDisp* target, std::vector<Viewport3D*>* refreshed,
                                bool* gpuImagesStale)
{
    // Before a 3D node's children: its projection. After them: its image's
    // area (the union of its descendants' for one drawn as one image), its
    // usability, and what it adds to its 3D parent's union.
    const auto enter = [&](SObject* n) {
        Surface3D* s3 = surface3DOf(n);
        if (!s3)
            return;
        Surface* surface = n->ext().cachedSurface;
        const Matrix3DData previous = s3->worldTransform3D;
        const SRECT before = s3->projectedBounds;
        SRECT flat;
        const SRECT projected = computeBounds3D(n, f, refreshed, &flat);
        const bool moved = !sameMatrix(previous, s3->worldTransform3D) || !(before == projected);
        const bool changed = moved || surface->needsUpdate || surface->childChanged;
        if (changed && s3->projectionMode == 0) {
            addDirty(target, before);
            addDirty(target, projected);
        }
        surface->stageBounds = projected;
        surface->stageChanged = changed ? 1 : 0;
        // Under a node drawn as one image (parents are entered first).
        const SObject* parent = n->parent;
        const Surface3D* parent3D = parent ? surface3DOf(parent) : nullptr;
        surface->insideOneImage3D =
            parent3D && (parent3D->projectionMode == 1 || parent->ext().cachedSurface->insideOneImage3D) ? 1 : 0;
        surface->prepare3D(n, flat);
        markHolders3D(n);
        if (gpuImagesStale && s3->projectionMode == 0 && surface->usable3D && !surface->gpuImage3DCurrent(f))
            *gpuImagesStale = true;
    };
    SRECT answer;
    rectSetEmpty(&answer);
    const auto leave = [&](SObject* n) {
        Surface3D* s3 = surface3DOf(n);
        if (!s3)
            return;
        Surface* surface = n->ext().cachedSurface;
        if (s3->projectionMode == 1) {
            // The stage image's area with the filters' reach, in the
            // target's units.
            const SRECT before = surface->drawRect;
            SRECT area;
            rectSetEmpty(&area);
            const SRECT pixels = stagePixels(surface->stageBounds, SPOINT{0, 0}, f);
            if (!rectIsEmpty(&pixels)) {
                const SRECT grown = surface->filters && !surface->filters->empty()
                                        ? filteredBoundsOf(*surface->filters, pixels, surface->filterScale())
                                        : pixels;
                const auto units = [f](int64_t v) {
                    return static_cast<int32_t>(std::clamp<int64_t>(v * f, -0x7FFFFFF, 0x7FFFFFF));
                };
                area = SRECT{units(grown.xmin), units(grown.xmax), units(grown.ymin), units(grown.ymax)};
            }
            surface->drawRect = area;
            if (surface->stageChanged || !(before == area)) {
                surface->stageChanged = 1;
                addDirty(target, before);
                addDirty(target, area);
            }
            surface->prepareStage3D(n, pixels);
        }
        // Drawn again when it or anything projected under it changed.
        surface->stageStale |= surface->stageChanged;
        if (gpuImagesStale && s3->projectionMode == 1 && surface->usable3D &&
            !surface->gpuStage3DCurrent(f, stagePixels(surface->stageBounds, SPOINT{0, 0}, f)))
            *gpuImagesStale = true;
        const SRECT& mine = s3->projectionMode == 1 ? surface->drawRect : surface->stageBounds;
        if (n == top) {
            answer = mine;
            return;
        }
        // The parent's union takes this node's, and a change under it.
        SObject* parent = n->parent;
        if (parent && surface3DOf(parent)) {
            Surface* up = parent->ext().cachedSurface;
            if (!rectIsEmpty(&mine)) {
                if (rectIsEmpty(&up->stageBounds))
                    up->stageBounds = mine;
                else
                    rectUnion(&up->stageBounds, &mine, &up->stageBounds);
            }
            up->stageChanged |= surface->stageChanged;
        }
    };
    // Pre-order by the links (no stack): a 3D parent is projected before
    // its children, and left after them.
    SObject* n = top;
    while (n) {
        enter(n);
        if (n->firstChild) {
            n = n->firstChild;
            continue;
        }
        for (;;) {
            leave(n);
            if (n == top) {
                n = nullptr;
                break;
            }
            if (n->nextSibling) {
                n = n->nextSibling;
                break;
            }
            n = n->parent;
        }
    }
    return answer;
}

std::unique_ptr<SurfaceImageDraw> Surface::render3D(SObject* node, DisplayRenderState* state,
                                                    const DrawTransform& transform, bool* drawable)
{
    *drawable = false;
    Surface3D* s3 = surface3D;
    RRaster* r = state ? state->raster : nullptr;
    if (!s3 || !r || !usable3D || !s3->viewport || rectIsEmpty(&s3->projectedBounds))
        return nullptr;
    *drawable = true;
    const int32_t f = std::max(r->antialias, 1);
    // On the GPU frame the image was drawn before the frame, into its GPU
    // canvas: it is projected while it is current, else nothing shows.
    if (projects3DOnGpu(node, state)) {
        SPOINT at;
        int32_t w = 0;
        int32_t h = 0;
        *drawable = s3->projectionMode == 0 && gpuImage3D(f, &at, &w, &h) != nullptr;
        return nullptr;
    }
    // Kept while nothing under the node changed; else drawn again whole.
    // An image in a GPU canvas (of a GPU frame before) has no pixels to
    // project here.
    Canvas* shown = shownImage();
    const bool kept = shown && !shown->textureInterface() && !needsUpdate && !childChanged && dirtyCount == 0 &&
                      pendingTargetRects.empty() && unitSize == f;
    if (kept)
        return nullptr;
    dropPixels();
    unitSize = f;
    // The image holds the content untransformed in the node's own space;
    // the projected drawing applies the colour transform.
    DrawTransform flat{};
    contentRenderState(this, transform, &flat);
    placeFlatImage(node, flat.matrix, f);
    bool fits = true;
    std::unique_ptr<SurfaceImageDraw> draw = render(node, state, flat, flat, &fits);
    if (!draw && !fits)
        *drawable = false;
    return draw;
}

void Surface::contentRenderState(const Surface* surface, const DrawTransform& source, DrawTransform* out)
{
    out->copyFrom(source);
    const Surface3D* s3 = surface ? surface->surface3D : nullptr;
    if (s3) {
        if (!rectIsEmpty(&s3->projectedBounds)) {
            const float f = static_cast<float>(surface->unitSize) * 0.05f;
            matrixSetScaleFloat(f, f, &out->matrix);
        } else if (s3->projectionMode != 1) {
            out->colorTransform = kIdentityColorTransform;
            return;
        }
    }
    if (surface) {
        MATRIX m;
        matrixConcat(&surface->drawMatrix, &out->matrix, &m);
        out->matrix = m;
    }
    out->colorTransform = kIdentityColorTransform;
}

bool Surface::drawProjected(SObject* node, DisplayRenderState* state, const DrawTransform& transform,
                            RColor* clipColour)
{
    node->flags |= SObject::Drawn;
    // The projected image is the node's whole drawing: its own blend layer
    // goes over the layers open above it, as a flat cached image's does.
    DrawTransform blended{};
    blended.copyFrom(transform);
    const bool onGpu = projects3DOnGpu(node, state);
    if (state && state->raster && !onGpu)
        addOwnBlendLayer(node, state->raster, &blended.blendStack);
    // On the GPU frame: the canvas the frame may show (unfiltered while its
    // filters were refused).
    Canvas* image = shownImage();
    SPOINT at = shownOriginPixels();
    int32_t w = shownWidth();
    int32_t h = shownHeight();
    if (onGpu)
        image = gpuImage3D(std::max(state->raster->antialias, 1), &at, &w, &h);
    const bool drawn = image && projectImage(node, state, blended, clipColour, image, at, w, h, SPOINT{0, 0});
    const DrawTransform none{};
    blended.copyFrom(none);
    if (!drawn)
        return false;
    drawRect = surface3D->projectedBounds;
    return true;
}

bool Surface::projectImage(SObject* node, DisplayRenderState* state, const DrawTransform& transform,
                           RColor* clipColour, Canvas* image, const SPOINT& at, int32_t w, int32_t h,
                           const SPOINT& extraShift)
{
    Surface3D* s3 = surface3D;
    RRaster* r = state ? state->raster : nullptr;
    // Inside an ancestor's cached image (drawn now) the target's space is
    // the image's: the projection, made in the stage's space, moves by the
    // shift from the one to the other.
    SPOINT shift{0, 0};
    node->drawingImageShift(&shift);
    shift.x += extraShift.x;
    shift.y += extraShift.y;
    SRECT bounds = s3 ? s3->projectedBounds : SRECT{};
    if (s3 && !rectIsEmpty(&bounds))
        rectOffset(shift.x, shift.y, &bounds);
    if (!s3 || !r || !image || w < 1 || h < 1 || !s3->viewport || rectIsEmpty(&bounds) ||
        !rectOverlaps(&bounds, &r->edgeClip))
        return false;
    Viewport3D* viewport = s3->viewport;
    const int32_t f = std::max(r->antialias, 1);
    setUpForTarget(viewport, f, projectionOwnerOf(node, viewport));
    // On the GPU frame the image's texture is drawn through the render
    // interface, which the mapping is then set up for.
    // An image in a GPU canvas is projected only on the GPU frame, and the
    // GPU frame projects nothing from pixels.
    const bool onGpu = projects3DOnGpu(node, state);
    IGPURenderInterface* gpu = image->textureInterface() && onGpu ? gpuInterfaceOf(node) : nullptr;
    if ((image->textureInterface() != nullptr) != onGpu || (onGpu && !gpu))
        return false;
    delete imageView;
    imageView = gpu ? nullptr
                    : new SurfacePixelCanvas(reinterpret_cast<uint32_t*>(image->pixels()), w, h,
                                             image->pixelFormat(), image->rowBytes());
    projectingGpu = gpu;
    projectingImage = gpu ? image : nullptr;
    const bool drawn = projectImageThrough(node, state, transform, clipColour, at, w, h, shift);
    projectingGpu = nullptr;
    projectingImage = nullptr;
    return drawn;
}

bool Surface::projectImageThrough(SObject* node, DisplayRenderState* state, const DrawTransform& transform,
                                  RColor* clipColour, const SPOINT& at, int32_t w, int32_t h, const SPOINT& shift)
{
    Surface3D* s3 = surface3D;
    RRaster* r = state->raster;
    Viewport3D* viewport = s3->viewport;
    const int32_t f = std::max(r->antialias, 1);
    IGPURenderInterface* gpu = projectingGpu;
    const SRECT pixels{at.x, at.x + w, at.y, at.y + h};
    const SRECT local = twipsOfPixels(pixels);
    // The texels' centres span the image less half a pixel on each side:
    // the mapping is set up from them, the polygon from the whole image.
    // A texture is looked up from edge to edge: its mapping spans the
    // whole image.
    SRECT out;
    if (w >= 2 && h >= 2 && !gpu) {
        const SRECT centres{local.xmin + kHalfPixelTwips, local.xmax - kHalfPixelTwips,
                            local.ymin + kHalfPixelTwips, local.ymax - kHalfPixelTwips};
        if (!Viewport3D::projectRectBounds(s3, viewport, &centres, &out, true))
            return false;
    }
    const PerspectiveMapping mapping = s3->mapping;
    if (!Viewport3D::projectRectBounds(s3, viewport, &local, &out, true) || s3->pointCount < 3)
        return false;
    if (w >= 2 && h >= 2 && !gpu)
        s3->mapping = mapping;
    // The renderer's filters leave their image in the canvas bottom-up: the
    // texture is looked up with its rows turned over (v becomes 1 - v).
    if (gpu && projectingImage && projectingImage == filteredBitmap) {
        for (int i = 0; i < 3; ++i)
            s3->mapping.v[i] = s3->mapping.w[i] - s3->mapping.v[i];
    }
    // Each pixel is sampled at its centre (of the stage's pixel grid); the
    // GPU's fragments lie at their centres already.
    const float centre = gpu ? 0.0f : 0.5f;
    s3->mapping.offsetX = centre - static_cast<float>(shift.x) / static_cast<float>(f);
    s3->mapping.offsetY = centre - static_cast<float>(shift.y) / static_cast<float>(f);
    if (shift.x || shift.y)
        projectedPointsOffset(s3, static_cast<float>(shift.x), static_cast<float>(shift.y));
    DrawTransform t{};
    t.copyFrom(transform);
    // On the GPU the node's own blend mode is the polygon's (the frame
    // keeps no layers; one open above stays the transform's). A content
    // image projected into its stage image takes none: the stage image is
    // composited in the node's mode.
    const uint8_t blend = node->ext().blendMode;
    const bool ownContent = projectingImage && projectingImage == contentImage;
    if (gpu && !ownContent && !t.blendStack.count && blend > SObjectExtension::kBlendNormal &&
        blend <= kBlendHardLight)
        t.setBlendMode(blend);
    const bool drawn = rasterDrawProjectedBitmap(s3, r, &t, clipColour) != 0;
    if (!drawn) {
        const DrawTransform none{};
        t.copyFrom(none);
        return false;
    }
    // The image is resampled through the perspective: always smoothed
    // (the record is read when the pass paints).
    if (s3->quadColor.kind == kColorProjectedBitmap && s3->quadColor.record)
        static_cast<ProjectedBitmapRecord*>(s3->quadColor.record)->sampling |= kSamplingSmooth;
    const DrawTransform none{};
    t.copyFrom(none);
    ++projectedDraws;
    return true;
}

}  // namespace coreplayer
