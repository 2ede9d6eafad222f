// 3D nodes on the GPU frame. The flat image of a projected node is drawn
// before the frame, in the render driver's layout walk (no target bound
// yet), into a GPU canvas of the image's size: whole, through the render
// interface, when anything under the node changed, and kept while nothing
// did. The frame then draws the canvas's texture as the node's projected
// polygon (the rasteriser's projected drawing, which hands the polygon and
// its perspective mapping to the render interface's textured polygon).
//
// Left to the software frame: a node drawn as one image (its stage image is
// filtered or blended as a whole), and a projected node with filters of its
// own (the GPU filter chain gives no answer the image could rely on); on
// the GPU frame these show nothing, as an image the player refuses does.
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/surfaces/SurfaceBitmapCacheItem.h"
#include "render/gpu/interface/Canvas.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/software/DrawTransform.h"
#include "render/software/RRaster.h"
#include "render/software/Surface3D.h"

#include <algorithm>

namespace coreplayer {

namespace {

// An edge clip no device bounds lie outside.
constexpr int32_t kWholePlane = 0x7FFFFFE;

}  // namespace

IGPUTextureInterface* Surface::texture2D(IGPURenderInterface*)
{
    Canvas* image = shownImage();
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

bool Surface::gpuImage3DCurrent(int32_t f) const
{
    return bitmap && bitmap->textureInterface() && !renderFailed && !needsUpdate && !childChanged &&
           dirtyCount == 0 && pendingTargetRects.empty() && unitSize == f;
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
    IGPURenderInterface* gpu = gpuInterfaceOf(node);
    RRaster* r = state ? state->raster : nullptr;
    SubDisp* record = node->renderRecord;
    Surface3D* s3 = surface3D;
    if (!gpu || !r || !record || !s3 || !usable3D || !s3->viewport || rectIsEmpty(&s3->projectedBounds) ||
        s3->projectionMode != 0 || hasFilters())
        return false;
    const int32_t f = std::max(r->antialias, 1);
    if (gpuImage3DCurrent(f))
        return true;
    // The image's size and place in the node's own space, as the software
    // frame takes them.
    DrawTransform flat{};
    contentRenderState(this, transform, &flat);
    placeFlatImage(node, flat.matrix, f);
    const DrawTransform none{};
    if (bitmapWidth < 1 || bitmapHeight < 1 || !startWholeGpuImage(node, record, false, f)) {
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
    // The subtree's device bounds are those of its flat place on the stage,
    // not of the image: none of it is culled by them.
    pass.drawContent = [&](const SRECT&) {
        const SRECT clip = r->edgeClip;
        r->edgeClip = SRECT{-kWholePlane, kWholePlane, -kWholePlane, kWholePlane};
        node->renderContent(state, inner, deviceContext);
        r->edgeClip = clip;
    };
    gpu->setUnitsPerPixel(f);
    drawShift = SPOINT{-origin.x, -origin.y};
    const bool drawn = renderDirtyRectsGPU(pass);
    drawShift = SPOINT{0, 0};
    inner.copyFrom(none);
    flat.copyFrom(none);
    if (!drawn)
        return false;
    redrawnPixels += int64_t{bitmapWidth} * bitmapHeight;
    ++drawCount;
    needsUpdate = 0;
    childChanged = 0;
    resetImageDirtyList();
    hasOffset = 1;
    offset = origin;
    drawnOffset = origin;
    purged = 0;
    this->state &= ~kForceRedraw;
    SurfaceBitmapCacheItem::touch(bitmap);
    return true;
}

}  // namespace coreplayer
