// A 3D node drawn as one image. A 3D node with a 3D child that has filters
// or a blend mode needing a layer cannot have each projected image filtered
// or blended on its own: the filters and the blend apply to what the whole
// subtree shows. Its own content is drawn flat into the content image in
// the node's own space and projected into the stage image, which lies in
// the space of the node's target; its 3D descendants are projected into the
// stage image after it; then the stage image is filtered and composited as
// a flat cached image is (colour transform and blend mode included).
//
// The frame's 3D pass gives the stage image its area (the union of the
// projected bounds under the node) and checks the sizes of both images
// before anything is drawn.
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/render/CanvasPass.h"
#include "player/display/render/SurfaceImageDraw.h"
#include "render/software/DrawTransform.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/Surface3D.h"
#include "render/surfaces/filters/FilterChain.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace coreplayer {

namespace {

constexpr int32_t kTwips = 20;

int32_t floorDiv(int64_t v, int32_t n)
{
    const int64_t q = v / n;
    return static_cast<int32_t>(q * n > v ? q - 1 : q);
}

int32_t ceilDiv(int64_t v, int32_t n)
{
    const int64_t q = v / n;
    return static_cast<int32_t>(q * n < v ? q + 1 : q);
}

bool hasFilterList(const Surface& s)
{
    return s.filters && !s.filters->empty();
}

// The size of a pixel rectangle, and the rectangle grown by the filters.
SRECT grownByFilters(const Surface& s, const SRECT& pixels)
{
    return hasFilterList(s) && !rectIsEmpty(&pixels) ? filteredBoundsOf(*s.filters, pixels, s.filterScale()) : pixels;
}

bool fitsLimits(int64_t w, int64_t h)
{
    return w > 0 && h > 0 && w <= Surface::kMaxSide && h <= Surface::kMaxSide && w * h <= Surface::kMaxPixels;
}

// The shift (render units) from the target's space into the images being
// drawn around node: each ancestor drawing its image adds its own; an
// ancestor drawing its stage image knows what lies above it, and ends the
// walk (a deep chain of such images is not walked to its top for each).
SPOINT shiftIntoImages(const SObject* node)
{
    SPOINT out{0, 0};
    DisplayList* list = node->getSurfaceDisplayList();
    for (const SObject* n = node->parent; n; n = n->parent) {
        if (list && n == list->rootNode.value())
            break;
        const Surface* s = n->ext().cachedSurface;
        if (!s || !s->drawing)
            continue;
        out.x += s->drawShift.x;
        out.y += s->drawShift.y;
        if (s->ownImagePasses && !s->drawingContent && s->surface3D && s->surface3D->projectionMode == 1) {
            out.x += s->stageShiftAbove.x;
            out.y += s->stageShiftAbove.y;
            break;
        }
    }
    return out;
}

}  // namespace

bool Surface::drawsAsOneImage(const SObject* node)
{
    const Surface* s = node && node->extension.value() ? node->ext().cachedSurface : nullptr;
    if (!s || !s->surface3D)
        return false;
    const bool layered = hasFilterList(*s) || node->ext().blendMode > SObjectExtension::kBlendNormal;
    if (!layered)
        return false;
    for (const SObject* c = node->firstChild; c; c = c->nextSibling) {
        if (SObject::has3DTransform(c))
            return true;
    }
    return false;
}

SRECT Surface::stagePixels(const SRECT& stageBounds, const SPOINT& shift, int32_t f)
{
    SRECT out;
    rectSetEmpty(&out);
    if (rectIsEmpty(&stageBounds))
        return out;
    const int64_t x0 = int64_t{stageBounds.xmin} + shift.x;
    const int64_t x1 = int64_t{stageBounds.xmax} + shift.x;
    const int64_t y0 = int64_t{stageBounds.ymin} + shift.y;
    const int64_t y1 = int64_t{stageBounds.ymax} + shift.y;
    out = SRECT{floorDiv(x0, f), ceilDiv(x1, f), floorDiv(y0, f), ceilDiv(y1, f)};
    if (out.xmax <= out.xmin || out.ymax <= out.ymin)
        rectSetEmpty(&out);
    return out;
}

void Surface::refuseSize3D(SObject* node, const SRECT& image, const SRECT& filtered)
{
    if (rectIsEmpty(&image))
        return;
    const auto span = [](int32_t lo, int32_t hi) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{hi} - lo, 0, INT32_MAX));
    };
    const int32_t w = span(image.xmin, image.xmax);
    const int32_t h = span(image.ymin, image.ymax);
    const int32_t fw = span(filtered.xmin, filtered.xmax);
    const int32_t fh = span(filtered.ymin, filtered.ymax);
    DisplayList* list = node->getSurfaceDisplayList();
    if (!list)
        list = displayList;
    RasterPlayerServices* raster = list ? list->rasterPlayer() : nullptr;
    if (!raster || (raster->isValidBitmapSize(w, h) && raster->isValidBitmapSize(fw, fh)))
        return;
    usable3D = 0;
    if (!sizeWarned3D) {
        sizeWarned3D = 1;
        if (DisplayPlayerServices* ds = player ? player->displayServices() : nullptr)
            ds->surfaceSizeWarning(98, fw, fh);
    }
    // The canvases go; the image is made again once its size is taken.
    releaseBitmaps();
    delete contentImage;
    contentImage = nullptr;
    contentWidth = contentHeight = 0;
    contentCurrent = 0;
}

void Surface::prepare3D(SObject* node, const SRECT& flatPixels)
{
    // A new target: the image is drawn again for it.
    SubDisp* target = node->getOrCreateSurface();
    if (target && targetSurface && target != targetSurface) {
        needsUpdate = 1;
        contentCurrent = 0;
        stageStale = 1;
    }
    if (target)
        setTargetSurface(target);
    usable3D = 1;
    const bool oneImage = surface3D->projectionMode == 1;
    // A projected image is filtered in the node's own space; the content
    // image of one drawn as one image is not (the stage image is).
    refuseSize3D(node, flatPixels, oneImage ? flatPixels : grownByFilters(*this, flatPixels));
    // Nothing projects and no filter reaches past it: nothing to show.
    if (!oneImage && !hasFilterList(*this) && rectIsEmpty(&surface3D->projectedBounds))
        usable3D = 0;
    if (!oneImage && usable3D)
        sizeWarned3D = 0;
}

void Surface::prepareStage3D(SObject* node, const SRECT& pixels)
{
    refuseSize3D(node, pixels, grownByFilters(*this, pixels));
    if (rectIsEmpty(&pixels))
        usable3D = 0;
    if (usable3D)
        sizeWarned3D = 0;
}

std::unique_ptr<SurfaceImageDraw> Surface::renderStage3D(SObject* node, DisplayRenderState* state,
                                                         const DrawTransform& transform, bool* drawable)
{
    *drawable = false;
    RRaster* r = state ? state->raster : nullptr;
    if (!surface3D || !r || !usable3D)
        return nullptr;
    // On the GPU frame the images were drawn before the frame: the stage
    // image is composited here while it is current.
    if (projects3DOnGpu(node, state)) {
        compositeStage3DOnGpu(node, state, transform);
        return nullptr;
    }
    const int32_t f = std::max(r->antialias, 1);
    // The stage image where the target is drawn now: inside the image of an
    // ancestor being drawn it moves with it.
    const SPOINT shift = shiftIntoImages(node);
    const SRECT pixels = stagePixels(stageBounds, shift, f);
    if (rectIsEmpty(&pixels) ||
        !fitsLimits(int64_t{pixels.xmax} - pixels.xmin, int64_t{pixels.ymax} - pixels.ymin))
        return nullptr;
    const bool sameUnits = unitSize == f;
    // Images in GPU canvases (of a GPU frame before) have no pixels to
    // draw into or project here: they are made again.
    if ((bitmap && bitmap->textureInterface()) || (filteredBitmap && filteredBitmap->textureInterface()))
        dropPixels();
    if (!contentImage || contentImage->textureInterface() || needsUpdate || childChanged || dirtyCount ||
        !pendingTargetRects.empty() || !sameUnits)
        contentCurrent = 0;
    placeImagePixels(pixels, f);
    *drawable = true;
    if (contentCurrent && shownImage() && !stageStale && stagePlace == pixels)
        return nullptr;
    // Drawn whole: the kept canvases are reused while they fit.
    hasOffset = 0;
    ownImagePasses = 1;
    bool fits = true;
    std::unique_ptr<SurfaceImageDraw> draw = render(node, state, transform, transform, &fits);
    if (!draw) {
        ownImagePasses = 0;
        *drawable = false;
        return nullptr;
    }
    stagePlace = pixels;
    stageStale = 0;
    stageShift = drawShift;
    stageShiftAbove = shift;
    // What is projected into it is drawn over transparency; the colour
    // transform and the blend are the stage image's.
    draw->pass->state.projecting = 1;
    return draw;
}

bool Surface::contentArea3D(SObject* node, int32_t f, MATRIX* flat, SRECT* content)
{
    matrixSetScaleFloat(static_cast<float>(f) / kTwips, static_cast<float>(f) / kTwips, flat);
    *content = flatContentPixels(node, *flat, f);
    const int64_t w = rectIsEmpty(content) ? 0 : int64_t{content->xmax} - content->xmin;
    const int64_t h = rectIsEmpty(content) ? 0 : int64_t{content->ymax} - content->ymin;
    if (fitsLimits(w, h))
        return true;
    delete contentImage;
    contentImage = nullptr;
    contentWidth = contentHeight = 0;
    return false;
}

std::unique_ptr<SurfaceImageDraw> Surface::renderContent3D(SObject* node, DisplayRenderState* stageState)
{
    if (contentCurrent)
        return nullptr;
    const int32_t f = std::max(unitSize, 1);
    MATRIX flat;
    SRECT content;
    contentCurrent = 1;
    // Nothing of its own to show (or too large to hold): only the 3D
    // descendants are drawn.
    if (!contentArea3D(node, f, &flat, &content))
        return nullptr;
    const int64_t w = int64_t{content.xmax} - content.xmin;
    const int64_t h = int64_t{content.ymax} - content.ymin;
    if (!contentImage || contentImage->textureInterface() || contentImage->width() != w ||
        contentImage->height() != h) {
        delete contentImage;
        contentImage = new SurfaceImageCanvas(std::vector<uint32_t>(static_cast<size_t>(w * h), 0u),
                                              static_cast<int32_t>(w), static_cast<int32_t>(h));
    }
    contentOrigin = SPOINT{content.xmin, content.ymin};
    contentWidth = static_cast<int32_t>(w);
    contentHeight = static_cast<int32_t>(h);
    auto draw = std::make_unique<SurfaceImageDraw>(reinterpret_cast<uint32_t*>(contentImage->pixels()), contentWidth,
                                                   contentHeight, SurfacePixelCanvas::kPremultipliedFormat,
                                                   contentImage->rowBytes());
    const SRECT whole{0, contentWidth, 0, contentHeight};
    draw->canvas.clearRect(&whole, 0);
    draw->factor = f;
    draw->content = content;
    draw->whole = whole;
    draw->grown = whole;
    DrawTransform t{};
    t.matrix = flat;
    const int32_t dx = -content.xmin * f;
    const int32_t dy = -content.ymin * f;
    stageShift = drawShift;
    drawingContent = 1;
    startImagePass(node, *stageState, t, *draw, whole, flat.tx + dx, flat.ty + dy, nullptr);
    drawShift = SPOINT{dx, dy};
    draw->pass->state.projecting = 1;
    return draw;
}

void Surface::finishContent3D(SurfaceImageDraw& draw)
{
    endImagePass(draw);
    draw.pass = nullptr;
    draw.ownPass.reset();
    // The stage image is drawn into again.
    drawingContent = 0;
    drawing = 1;
    drawShift = stageShift;
}

bool Surface::projectContent3D(SObject* node, DisplayRenderState* stageState)
{
    if (!contentImage)
        return false;
    node->flags |= SObject::Drawn;
    // Into the node's own stage image: its shift is added to the images'
    // around it.
    DrawTransform plain{};
    return projectImage(node, stageState, plain, nullptr, contentImage, contentOrigin, contentWidth, contentHeight,
                        drawShift);
}

}  // namespace coreplayer
