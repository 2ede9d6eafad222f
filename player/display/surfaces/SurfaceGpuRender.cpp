// A cached surface's image drawn on the GPU: each dirty rectangle of the
// unfiltered canvas becomes the renderer's target in turn, is cleared (to
// transparent, or to the opaque background), clipped by the scroll
// rectangle or the mask in the stencil, drawn with the node's content and,
// under a bitmap mask, multiplied by the mask image's alpha; the filters
// then run from the unfiltered canvas into the filtered one. A target the
// renderer refuses stops the render and leaves the node uncomposited.
//
// On the live frame the images are drawn before the frame is (the render
// driver's layout walk, while no target is bound) and the frame composites
// each current image from its canvas's texture; a node whose image is not
// current is drawn directly, so the frame is right whatever the image's
// state.
//
// Only the renderer's interface is called: nothing here knows how it draws.
#include "player/display/context/DisplayContext.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/surfaces/SurfaceBitmapCacheItem.h"
#include "player/swf/SCharacter.h"
#include "render/gpu/interface/Canvas.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/software/DrawTransform.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/RRaster.h"
#include "render/software/SpanCompositing.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include <algorithm>
#include <cstdint>

namespace coreplayer {

namespace {

// Blend mode of the compositing that multiplies what is in the target by
// the alpha of what is drawn.
constexpr uint8_t kAlphaBlendMode = 11;
// The colour the stencil's shapes are drawn with (only their cover counts).
constexpr uint32_t kStencilColour = 0xFF00FFFFu;
// The flags of a surface canvas under a render interface (drawn through
// the renderer's offscreen framebuffer), and its premultiplied format.
constexpr uint32_t kGpuCanvasFlags = 0x4010;
constexpr int32_t kGpuCanvasFormat = 8;

DrawTransform identityTransform()
{
    DrawTransform t{};
    matrixSetIdentity(&t.matrix, nullptr);
    t.colorTransform = kIdentityColorTransform;
    return t;
}

bool hasArea(const SRECT& r)
{
    return !rectIsEmpty(&r) && r.xmax > r.xmin && r.ymax > r.ymin;
}

// A solid rectangle (pixels times scale) under the identity.
void solidRect(IGPURenderInterface* gpu, uint32_t argb, int32_t scale, const SRECT& rect)
{
    if (!hasArea(rect))
        return;
    GPUSolidFillStyle fill;
    fill.setColor(argb);
    DrawTransform identity = identityTransform();
    if (!gpu->prepareFill(&identity, nullptr, &fill, false, 0, 0, 0, nullptr, false))
        return;
    const auto f = [scale](int32_t v) { return static_cast<float>(int64_t{v} * scale); };
    gpu->fillRect(f(rect.xmin), f(rect.ymin), f(rect.xmax), f(rect.ymax));
}

// The image of a mask surface as the renderer's texture: its filtered
// canvas when it has filters, else its unfiltered one.
Canvas* maskImageOf(const Surface& mask)
{
    return mask.hasFilters() && mask.filteredBitmap ? mask.filteredBitmap : mask.bitmap;
}

// The renderer keeps a canvas it draws into with the image's top row
// first; its filter passes count rows bottom-up, as GL does. A source for
// them is a copy of the image with its rows turned over, and what they draw
// into a canvas lies there bottom-up: it is shown with its rows turned over
// again. A rectangle of such a canvas (rows counted from the image's top,
// in a canvas of height rows) as the renderer's copy reads it: ymin past
// ymax turns the rows over.
SRECT rowsTurned(const SRECT& r, int32_t height)
{
    return SRECT{r.xmin, r.xmax, height - r.ymin, height - r.ymax};
}

// The rectangle of a mask's image (rows from its top) as the copy reads it
// from the mask's canvas: turned for a filtered canvas.
SRECT maskImageRect(const Surface& mask, const SRECT& r)
{
    Canvas* image = maskImageOf(mask);
    return image && image == mask.filteredBitmap ? rowsTurned(r, image->height()) : r;
}

// A canvas made from a surface's image, kept in *slot: made again when its
// size differs, made through the display context with a texture, and
// counted in the bitmap cache with the image's canvases (the cache may take
// it away: it is made again from them). False when none could be had.
bool keepGpuCanvas(Surface* surface, Canvas** slot, int32_t width, int32_t height)
{
    if (*slot && ((*slot)->width() != width || (*slot)->height() != height)) {
        delete *slot;
        *slot = nullptr;
    }
    if (*slot)
        return true;
    DisplayList* list = surface->displayList;
    DisplayContext* context = list ? list->displayContext : nullptr;
    *slot = context ? context->createCanvas(width, height, kGpuCanvasFormat, kGpuCanvasFlags) : nullptr;
    if (*slot && !(*slot)->textureInterface()) {
        delete *slot;
        *slot = nullptr;
    }
    if (!*slot)
        return false;
    RasterPlayerServices* raster = list->rasterPlayer();
    SurfaceBitmapCacheItem::account(raster ? raster->bitmapCache() : nullptr, surface, *slot,
                                    SurfaceBitmapCacheItem::kFilteredKind, 0);
    return true;
}

// The canvas's top-left width x height drawn with its rows turned over
// into the surface's kept *copy; false when it could not be made or drawn.
bool turnInto(IGPURenderInterface* gpu, Surface* surface, Canvas** copy, Canvas* canvas, int32_t width,
              int32_t height)
{
    if (!keepGpuCanvas(surface, copy, width, height) || !gpu->beginRender(*copy, 0, 0, width, height))
        return false;
    gpu->clear(0, true, false, false);
    const SRECT whole{0, width, 0, height};
    const SRECT from = rowsTurned(whole, height);
    DrawTransform t = identityTransform();
    const bool drawn = gpu->prepareBlit(canvas->textureInterface(), &from, &whole, &t) && gpu->drawUnitQuad();
    gpu->endRender();
    return drawn;
}

// The part of image inside clipRect blitted there, the image's top-left
// placed at placed's (both in the current target's pixels); a turned image
// lies in its canvas bottom-up. False when nothing was drawn.
bool blitPlaced(IGPURenderInterface* gpu, Canvas* image, const SRECT& placed, const SRECT& clipRect, bool turned,
                const ColorTransform* colorTransform, uint8_t blendMode)
{
    SRECT clip;
    rectIntersect(&placed, &clipRect, &clip);
    if (!hasArea(clip))
        return false;
    SRECT from{clip.xmin - placed.xmin, clip.xmax - placed.xmin, clip.ymin - placed.ymin, clip.ymax - placed.ymin};
    if (turned)
        from = rowsTurned(from, image->height());
    DrawTransform t = identityTransform();
    if (colorTransform)
        t.colorTransform = *colorTransform;
    if (blendMode)
        t.setBlendMode(blendMode);
    if (!gpu->prepareBlit(image->textureInterface(), &from, &clip, &t))
        return false;
    return gpu->drawUnitQuad();
}

SRECT movedBy(const SRECT& r, int32_t dx, int32_t dy)
{
    return SRECT{r.xmin + dx, r.xmax + dx, r.ymin + dy, r.ymax + dy};
}

// A new draw serial: unique for the process's life (64 bits do not wrap).
uint64_t nextImageSerial()
{
    static uint64_t serial = 0;
    return ++serial;
}

int32_t floorDivide(int32_t v, int32_t n)
{
    return v >= 0 ? v / n : -((-v + n - 1) / n);
}

}  // namespace

void Surface::clearGPURect(IGPURenderInterface* gpu, int32_t scale, const SRECT& rect)
{
    if (gpu)
        solidRect(gpu, 0, scale, rect);
}

bool Surface::maskRectsIn(const Surface& mask, bool inside, SRECT* overlap, SRECT* maskArea) const
{
    const int32_t k = std::max(unitSize, 1);
    const SPOINT at = inside ? SPOINT{0, 0} : SPOINT{floorDivide(origin.x, k), floorDivide(origin.y, k)};
    const SPOINT maskAt{floorDivide(mask.filteredOrigin.x, k), floorDivide(mask.filteredOrigin.y, k)};
    // Both in this image's pixels.
    *maskArea = SRECT{maskAt.x - at.x, maskAt.x - at.x + mask.filteredWidth, maskAt.y - at.y,
                      maskAt.y - at.y + mask.filteredHeight};
    const SRECT image{0, bitmapWidth, 0, bitmapHeight};
    rectIntersect(maskArea, &image, overlap);
    return hasArea(*overlap) && maskImageOf(mask) != nullptr;
}

void Surface::applyMaskAlphaGPU(IGPURenderInterface* gpu, const Surface& mask, bool inside)
{
    if (!gpu || !bitmap)
        return;
    SRECT overlap;
    SRECT maskArea;
    const SRECT image{0, bitmapWidth, 0, bitmapHeight};
    if (!maskRectsIn(mask, inside, &overlap, &maskArea)) {
        // No overlap or no mask image: nothing of the image shows.
        clearGPURect(gpu, 1, image);
        return;
    }
    // The overlap multiplied by the mask's alpha.
    Canvas* source = maskImageOf(mask);
    const SRECT from = maskImageRect(mask, SRECT{overlap.xmin - maskArea.xmin, overlap.xmax - maskArea.xmin,
                                                 overlap.ymin - maskArea.ymin, overlap.ymax - maskArea.ymin});
    DrawTransform alpha = identityTransform();
    alpha.setBlendMode(kAlphaBlendMode);
    if (gpu->prepareBlit(source->textureInterface(), &from, &overlap, &alpha))
        gpu->drawUnitQuad();
    // The strips outside it are cleared: left, right, top, bottom.
    clearGPURect(gpu, 1, SRECT{image.xmin, overlap.xmin, image.ymin, image.ymax});
    clearGPURect(gpu, 1, SRECT{overlap.xmax, image.xmax, image.ymin, image.ymax});
    clearGPURect(gpu, 1, SRECT{overlap.xmin, overlap.xmax, image.ymin, overlap.ymin});
    clearGPURect(gpu, 1, SRECT{overlap.xmin, overlap.xmax, overlap.ymax, image.ymax});
}

Canvas* Surface::gpuShownImage(SRECT* placed, int32_t targetFactor) const
{
    // A filtered node shows its filtered canvas, at the filtered image's
    // place; any other its unfiltered canvas.
    const bool filtered = hasFilters();
    Canvas* image = filtered ? filteredBitmap : bitmap;
    const int32_t d = std::max(targetFactor, 1);
    const SPOINT at = filtered ? filteredOrigin : origin;
    const int32_t w = filtered ? filteredWidth : bitmapWidth;
    const int32_t h = filtered ? filteredHeight : bitmapHeight;
    *placed = SRECT{at.x / d, at.x / d + w, at.y / d, at.y / d + h};
    return image;
}

bool Surface::compositeIntoGPU(IGPURenderInterface* gpu, const SRECT& clipRect, int32_t targetFactor, float scale,
                               bool texturePath, const ColorTransform* colorTransform, uint8_t blendMode)
{
    if (!gpu || !bitmap)
        return false;
    const int32_t d = std::max(targetFactor, 1);
    // The image's place on the target, whole pixels.
    const int32_t x0 = origin.x / d;
    const int32_t y0 = origin.y / d;
    if (texturePath) {
        // The whole canvas as a texture, placed there.
        DrawTransform t = identityTransform();
        t.matrix.tx = x0;
        t.matrix.ty = y0;
        if (colorTransform)
            t.colorTransform = *colorTransform;
        return gpu->drawTextureScaled(bitmap->textureInterface(), &t, scale);
    }
    SRECT placed;
    Canvas* image = gpuShownImage(&placed, d);
    if (!image)
        return false;
    // The filtered image lies in its canvas bottom-up.
    return blitPlaced(gpu, image, placed, clipRect, image == filteredBitmap, colorTransform, blendMode);
}

bool Surface::renderDirtyRectsGPU(const GpuRenderPass& pass)
{
    IGPURenderInterface* gpu = pass.gpu;
    renderFailed = 0;
    if (!gpu || !bitmap)
        return false;
    const int32_t k = std::max(unitSize, 1);
    drawing = 1;
    // A pending scroll cannot move the pixels of a GPU canvas: all of the
    // image is drawn again.
    if (scrollPending.x || scrollPending.y) {
        scrollPending = SPOINT{0, 0};
        resetDirtyToFull();
    }
    const bool opaque = (requested.flags & kOpaqueBackground) != 0;
    const bool scrollClip = (requested.flags & kScrollRect) && pass.rotated;
    const bool masked = pass.bitmapMask != nullptr || static_cast<bool>(pass.drawVectorMask);
    const bool hadDirty = dirtyCount > 0;
    const uint32_t background = opaqueColor();
    for (int32_t i = 0; i < dirtyCount; ++i) {
        SRECT rect = dirtyRects[i];
        rectDownscale(&rect, k);
        const SRECT image{0, bitmapWidth, 0, bitmapHeight};
        if (!hasArea(rect) || rect.xmin >= bitmapWidth || rect.ymin >= bitmapHeight)
            continue;
        rectIntersect(&rect, &image, &rect);
        if (!hasArea(rect))
            continue;
        // The canvas as the target over the rectangle; a refusal ends the
        // render and the image is not shown this time.
        if (!gpu->beginRender(bitmap, rect.xmin, rect.ymin, rect.xmax, rect.ymax)) {
            renderFailed = 1;
            drawing = 0;
            return false;
        }
        // The rectangle starts transparent, or as the opaque colour.
        if (opaque && cacheActive && !pass.rotated) {
            gpu->clear(background, true, false, masked || scrollClip);
        } else {
            gpu->clear(0, true, false, masked || scrollClip);
            if (opaque)
                solidRect(gpu, background, 1, SRECT{0, bitmapWidth, 0, bitmapHeight});
        }
        // The scroll clip and the mask go into the stencil.
        bool stencil = false;
        if (scrollClip) {
            gpu->pushMask();
            solidRect(gpu, kStencilColour, 1, SRECT{0, bitmapWidth, 0, bitmapHeight});
            gpu->applyMask();
            stencil = true;
        }
        if (pass.bitmapMask) {
            SRECT overlap;
            SRECT maskArea;
            gpu->pushMask();
            if (maskRectsIn(*pass.bitmapMask, pass.maskInside, &overlap, &maskArea)) {
                const SRECT from =
                    maskImageRect(*pass.bitmapMask, SRECT{overlap.xmin - maskArea.xmin, overlap.xmax - maskArea.xmin,
                                                          overlap.ymin - maskArea.ymin, overlap.ymax - maskArea.ymin});
                DrawTransform t = identityTransform();
                if (gpu->prepareBlit(maskImageOf(*pass.bitmapMask)->textureInterface(), &from, &overlap, &t))
                    gpu->drawUnitQuad();
            }
            gpu->applyMask();
            stencil = true;
        } else if (pass.drawVectorMask) {
            gpu->pushMask();
            pass.drawVectorMask();
            gpu->applyMask();
            stencil = true;
        }
        if (pass.drawContent)
            pass.drawContent(rect);
        if (stencil)
            gpu->popMask();
        if (pass.bitmapMask)
            applyMaskAlphaGPU(gpu, *pass.bitmapMask, pass.maskInside);
        gpu->endRender();
    }
    // The filters, from the unfiltered canvas into the filtered one.
    if (hasFilters() && filteredBitmap && ((state & kRefilter) || hadDirty)) {
        // The unfiltered image lies in the filtered one where the filters'
        // reach to the left and top puts it.
        const SPOINT kept = origin;
        origin = SPOINT{origin.x - filteredOrigin.x, origin.y - filteredOrigin.y};
        bool filtered = false;
        Canvas* source =
            turnInto(gpu, this, &filterSource, bitmap, bitmapWidth, bitmapHeight) ? filterSource : nullptr;
        if (source && gpu->beginRender(filteredBitmap, 0, 0, filteredWidth, filteredHeight)) {
            gpu->clear(0, true, false, false);
            double sx, sy;
            displayScale(&sx, &sy);
            const SRECT from{0, bitmapWidth, 0, bitmapHeight};
            const SRECT to{origin.x / k, origin.x / k + bitmapWidth, origin.y / k, origin.y / k + bitmapHeight};
            filtered = gpu->applyFilters(source, &from, &to, filters->first(), nullptr, static_cast<float>(sx),
                                         static_cast<float>(sy));
            gpu->endRender();
        }
        origin = kept;
        if (!filtered) {
            // A filtered canvas the renderer refuses as a target, or filters
            // it cannot run, leave the filtered canvas without the image:
            // nothing is composited this time (the node is drawn directly),
            // and the filters run again at the next render.
            state |= kRefilter;
            renderFailed = 1;
            drawing = 0;
            return false;
        }
    }
    // The list is drawn.
    dirtyCount = 0;
    rectSetEmpty(&dirtyUnion);
    state &= ~kRefilter;
    drawing = 0;
    return true;
}

IGPURenderInterface* Surface::gpuInterfaceOf(const SObject* node)
{
    const DisplayList* list = node ? node->getSurfaceDisplayList() : nullptr;
    if (!node || (list && list->softwareDrawing))
        return nullptr;
    return corePlayerRenderInterfaceOf(node);
}

bool Surface::usesGpuImage(const SObject* node, const DrawTransform& transform) const
{
    constexpr uint32_t kCachingBits = kCacheAsBitmap | kOpaqueBackground | kFilters;
    const SObjectExtension& e = node->ext();
    if (!(requested.flags & kCachingBits) || surface3D || e.clipDepth || bitmapWidth < 1 || bitmapHeight < 1)
        return false;
    // 9-slice grids and cached matrices keep the node's direct drawing on
    // the GPU, and so do blend modes the image cannot be composited in
    // (below) and filters the renderer has no counterpart for.
    if (!rectIsEmpty(&e.scale9Grid) || node->getCachedSurfaceMatrix() ||
        !gpuCompositeBlendMode(node, transform, nullptr))
        return false;
    if (hasFilters()) {
        IGPURenderInterface* gpu = gpuInterfaceOf(node);
        for (SurfaceFilter* f = filters->first(); f; f = f->next) {
            if (!gpu || !f->getGPUFilter(gpu))
                return false;
        }
    }
    // A turned opaque background or scroll rectangle is no rectangle of the
    // image.
    if (matrixIsRotatedOrSkewed(&transform.matrix) && (requested.flags & (kOpaqueBackground | kScrollRect)))
        return false;
    // Inside an image being drawn the node is drawn into that image, and
    // under a 3D node into the 3D node's image. Over 3D nodes it is drawn
    // directly: they are projected on the frame.
    if (holds3DNodes(node))
        return false;
    for (const SObject* n = node->parent; n; n = n->parent) {
        const Surface* above = n->ext().cachedSurface;
        if (above && (above->drawing || (above->surface3D && SObject::has3DTransform(n))))
            return false;
    }
    return true;
}

bool Surface::gpuCompositeBlendMode(const SObject* node, const DrawTransform& transform, uint8_t* mode)
{
    // The image holds the node's subtree as one layer: composited in the
    // node's own mode, it blends as that layer would. Under a blend layer
    // above, it is composited in the outermost layer's mode, as every
    // drawing under that layer is on the GPU. Alpha and erase need a layer
    // around them to act in, and a shader's blend has no GPU program: those
    // nodes are drawn directly.
    const RBlendStack& stack = transform.blendStack;
    const auto composites = [](uint8_t m) {
        return m != kBlendAlpha && m != kBlendErase && m != kBlendShader && m <= kBlendHardLight;
    };
    for (int32_t k = 0; k < std::min<int32_t>(stack.count, kBlendStackDepth); ++k) {
        if (!composites(stack.modes[k]))
            return false;
    }
    const uint8_t own = node->ext().blendMode;
    if (own > SObjectExtension::kBlendNormal && !composites(own))
        return false;
    if (mode) {
        const uint8_t chosen = stack.count ? stack.modes[0] : own;
        *mode = chosen > SObjectExtension::kBlendNormal ? chosen : uint8_t{SObjectExtension::kBlendNormal};
    }
    return true;
}

bool Surface::gpuImageReady() const
{
    if (hasFilters() && (!filteredBitmap || !filteredBitmap->textureInterface() || (state & kRefilter)))
        return false;
    return bitmap && bitmap->textureInterface() && !renderFailed && !childChanged && dirtyCount == 0 &&
           pendingTargetRects.empty() && scrollPending.x == 0 && scrollPending.y == 0;
}

bool Surface::gpuImageCurrent(const DrawTransform& transform, int32_t f) const
{
    return gpuImageReady() && keepsImageFor(transform.matrix, f);
}

void Surface::prepareOnGpu(SObject* node, DisplayRenderState* state, const DrawTransform& transform,
                           void* deviceContext)
{
    SObject* maskNode = node->ext().maskPartner.value();
    Surface* mask = maskNode && (maskNode->flags & SObject::IsMask) ? bitmapMaskFor(node, maskNode) : nullptr;
    if (!mask && maskedGpuImage) {
        // No longer under a bitmap mask: the composite goes.
        delete maskedGpuImage;
        maskedGpuImage = nullptr;
        maskedGpuMaskSerial = 0;
    }
    // The mask's image first: the masked composite is made from both.
    const bool maskShown = mask && renderMaskImageOnGpu(node, state, maskNode, deviceContext);
    const bool drawn = renderOnGpu(node, state, transform, deviceContext);
    if (!maskShown || !drawn || !makeMaskedGpuImage(gpuInterfaceOf(node), *mask)) {
        // Nothing current: the frame masks the node by the mask's fills.
        maskedGpuMaskSerial = 0;
    }
}

bool Surface::renderMaskImageOnGpu(SObject* masked, DisplayRenderState* state, SObject* maskNode,
                                   void* deviceContext)
{
    Surface* mask = bitmapMaskFor(masked, maskNode);
    if (!mask || !state)
        return false;
    // Walked as a node of its own before the frame (imageOnly: drawn into
    // its own image even inside the masked node's).
    walkMaskForImage(masked, state, maskNode, deviceContext, true);
    return mask->gpuImageReady();
}

bool Surface::maskedGpuImageCurrent(const Surface& mask) const
{
    if (!maskedGpuImage || !maskedGpuMaskSerial || maskedGpuMaskSerial != mask.gpuImageSerial ||
        maskedGpuImageSerial != gpuImageSerial || !gpuImageReady() || !mask.gpuImageReady())
        return false;
    SRECT placed;
    SRECT maskPlaced;
    gpuShownImage(&placed, std::max(unitSize, 1));
    mask.gpuShownImage(&maskPlaced, std::max(mask.unitSize, 1));
    const auto same = [](const SRECT& a, const SRECT& b) {
        return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
    };
    return same(placed, maskedGpuPlaced) && same(maskPlaced, maskedGpuMaskPlaced);
}

bool Surface::makeMaskedGpuImage(IGPURenderInterface* gpu, const Surface& mask)
{
    if (maskedGpuImageCurrent(mask))
        return true;
    maskedGpuMaskSerial = 0;
    SRECT placed;
    SRECT maskPlaced;
    Canvas* image = gpuImageReady() ? gpuShownImage(&placed, std::max(unitSize, 1)) : nullptr;
    Canvas* maskImage = mask.gpuImageReady() ? mask.gpuShownImage(&maskPlaced, std::max(mask.unitSize, 1)) : nullptr;
    if (!gpu || !image || !maskImage || !hasArea(placed))
        return false;
    const int32_t w = placed.xmax - placed.xmin;
    const int32_t h = placed.ymax - placed.ymin;
    if (!keepGpuCanvas(this, &maskedGpuImage, w, h))
        return false;
    if (!gpu->beginRender(maskedGpuImage, 0, 0, w, h))
        return false;
    // Transparent, then over the overlap the image copied and multiplied by
    // the mask's alpha (both placed by their places on the target).
    gpu->clear(0, true, false, false);
    SRECT overlap;
    rectIntersect(&placed, &maskPlaced, &overlap);
    bool drawn = true;
    if (hasArea(overlap)) {
        const SRECT within = movedBy(overlap, -placed.xmin, -placed.ymin);
        drawn = blitPlaced(gpu, image, SRECT{0, w, 0, h}, within, image == filteredBitmap, nullptr, 0) &&
                blitPlaced(gpu, maskImage, movedBy(maskPlaced, -placed.xmin, -placed.ymin), within,
                           maskImage == mask.filteredBitmap, nullptr, kAlphaBlendMode);
    }
    gpu->endRender();
    // A blit the renderer refused leaves the composite half made: none is
    // current (the mask clips by its fills this frame).
    if (!drawn)
        return false;
    maskedGpuImageSerial = gpuImageSerial;
    maskedGpuMaskSerial = mask.gpuImageSerial;
    maskedGpuPlaced = placed;
    maskedGpuMaskPlaced = maskPlaced;
    SurfaceBitmapCacheItem::touch(maskedGpuImage);
    return true;
}

bool Surface::renderOnGpu(SObject* node, DisplayRenderState* state, const DrawTransform& transform,
                          void* deviceContext)
{
    IGPURenderInterface* gpu = gpuInterfaceOf(node);
    RRaster* r = state ? state->raster : nullptr;
    SubDisp* record = node->renderRecord;
    if (!gpu || !r || !record || !cacheActive || !usesGpuImage(node, transform))
        return false;
    // A node inside an image on the GPU is drawn into that image (a mask
    // drawn for its own image, the masked node's mask, is not).
    for (const SObject* n = imageOnly ? nullptr : node->parent.value(); n; n = n->parent) {
        const Surface* above = n->ext().cachedSurface;
        if (above && above->cacheActive && above->bitmap && above->bitmap->textureInterface() && isSurfaceRoot(n))
            return false;
    }
    const int32_t f = std::max(r->antialias, 1);
    const int32_t characterType =
        node->character ? static_cast<int32_t>(node->character->m_type) : static_cast<int32_t>(node->kind);
    const bool rotated = matrixIsRotatedOrSkewed(&transform.matrix);
    const bool kept = bitmap && bitmap->textureInterface() && keepsImageFor(transform.matrix, f);
    if (kept) {
        // The kept texture is drawn again where the pass marked it; the
        // filtered canvas is made again when its size changed (the filters
        // then run over the whole image).
        takePendingRects(origin);
        if (hasFilters() && (!ensureBitmaps(record, characterType, rotated, false, true, kGpuCanvasFlags,
                                            kGpuCanvasFlags) ||
                             !filteredBitmap || !filteredBitmap->textureInterface())) {
            dropPixels();
            return false;
        }
        const bool refilter = hasFilters() && (this->state & kRefilter);
        if (!dirtyCount && !scrollPending.x && !scrollPending.y && !refilter) {
            childChanged = 0;
            return true;
        }
    } else if (!startWholeGpuImage(node, record, rotated, f, hasFilters())) {
        return false;
    }
    // The subtree draws with the image's top-left at the origin, its colour
    // transform and the blend layers above it left to the composite: the
    // image holds the subtree as a layer of its own.
    DrawTransform inner{};
    contentInGpuImage(transform, &inner);
    GpuRenderPass pass;
    pass.gpu = gpu;
    pass.rotated = rotated;
    pass.drawContent = [&](const SRECT&) { node->renderContent(state, inner, deviceContext); };
    int64_t pixels = 0;
    const SRECT image{0, bitmapWidth, 0, bitmapHeight};
    for (int32_t i = 0; i < dirtyCount; ++i) {
        SRECT part = dirtyRects[i];
        rectDownscale(&part, f);
        rectIntersect(&part, &image, &part);
        if (hasArea(part))
            pixels += int64_t{part.xmax - part.xmin} * (part.ymax - part.ymin);
    }
    gpu->setUnitsPerPixel(f);
    // Script masks placed by their place on the stage move into the image.
    drawShift = SPOINT{-origin.x, -origin.y};
    const bool drawn = renderDirtyRectsGPU(pass);
    drawShift = SPOINT{0, 0};
    if (!drawn)
        return false;
    // The image holds the subtree as the node is now placed.
    gpuImageSerial = nextImageSerial();
    redrawnPixels += pixels;
    partialDrawCount += kept ? 1 : 0;
    ++drawCount;
    needsUpdate = 0;
    resetImageDirtyList();
    hasOffset = 1;
    offset = origin;
    drawnOffset = origin;
    if (!kept) {
        purged = 0;
        this->state &= ~kForceRedraw;
    }
    SurfaceBitmapCacheItem::touch(bitmap);
    return true;
}

bool Surface::startWholeGpuImage(SObject* node, SubDisp* record, bool rotated, int32_t f, bool withFilters)
{
    // Drawn whole into the canvas ensureBitmaps keeps (of exactly the
    // image's size) or makes, counted in the bitmap cache. With filters the
    // filtered canvas is made beside it, and the filters run once the image
    // is drawn.
    const int32_t characterType =
        node->character ? static_cast<int32_t>(node->character->m_type) : static_cast<int32_t>(node->kind);
    pixelFormat = kGpuCanvasFormat;
    pixelsInPlace = 0;
    if (!ensureBitmaps(record, characterType, rotated, true, withFilters, kGpuCanvasFlags, kGpuCanvasFlags) ||
        !bitmap || !bitmap->textureInterface() ||
        (withFilters && (!filteredBitmap || !filteredBitmap->textureInterface()))) {
        dropPixels();
        return false;
    }
    resetImageDirtyList();
    addDirtyRect(SRECT{0, bitmapWidth * f, 0, bitmapHeight * f}, false);
    return true;
}

void Surface::contentInGpuImage(const DrawTransform& transform, DrawTransform* out) const
{
    // Only the matrix, moved by the image's origin: the colour transform and
    // the blend layers above are the composite's, the image holding the
    // subtree as a layer of its own.
    out->matrix = transform.matrix;
    out->matrix.tx = static_cast<int32_t>(int64_t{transform.matrix.tx} - origin.x);
    out->matrix.ty = static_cast<int32_t>(int64_t{transform.matrix.ty} - origin.y);
    out->colorTransform = kIdentityColorTransform;
}

bool Surface::drawCachedOnGpu(SObject* node, DisplayRenderState* state, const DrawTransform& transform)
{
    const Surface* mask = frameMask;
    frameMask = nullptr;
    node->flags |= SObject::Drawn;
    IGPURenderInterface* gpu = gpuInterfaceOf(node);
    RRaster* r = state ? state->raster : nullptr;
    if (!gpu || !r || !bitmap)
        return true;
    const SPOINT at = originPixels();
    offset = origin;
    drawnOffset = origin;
    hasOffset = 1;
    shownAt = at;
    hasShownAt = 1;
    if (imageOnly)
        return true;
    if (renderFailed)
        return false;
    uint8_t blendMode = SObjectExtension::kBlendNormal;
    gpuCompositeBlendMode(node, transform, &blendMode);
    drawing = 1;
    // Under a bitmap mask the masked composite made before the frame is
    // shown in the image's place.
    SRECT shown;
    gpuShownImage(&shown, std::max(unitSize, 1));
    const bool masked = mask && maskedGpuImageCurrent(*mask);
    const bool composited =
        masked ? blitPlaced(gpu, maskedGpuImage, shown, r->pixelClip, false, &transform.colorTransform, blendMode)
               : compositeIntoGPU(gpu, r->pixelClip, std::max(unitSize, 1), 1.0f, false, &transform.colorTransform,
                                  blendMode);
    if (composited) {
        if (masked) {
            // The mask's images are used with it: the composite is current
            // only while they are there.
            SurfaceBitmapCacheItem::touch(maskedGpuImage);
            SurfaceBitmapCacheItem::touch(mask->filteredBitmap);
            SurfaceBitmapCacheItem::touch(mask->bitmap);
        }
        SRECT covered;
        rectIntersect(&shown, &r->pixelClip, &covered);
        compositedPixels += int64_t{covered.xmax - covered.xmin} * (covered.ymax - covered.ymin);
        touchCacheItems(node);
    }
    drawing = 0;
    return true;
}

}  // namespace coreplayer
