// The cached drawing of a classic text field's device text: the field is
// drawn through a rasteriser pass of its own into a temporary canvas that
// the node's display context makes (kept while the drawn area keeps its
// size, counted and purgeable in the player's bitmap cache), then the
// target's pending pass is painted and the canvas composited over it.
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditTempBitmapCacheItem.h"

#include "player/display/DisplayPlayer.h"
#include "player/display/context/DisplayContext.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/geometry/HitGeometry.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/render/CanvasPass.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapCache.h"
#include "render/software/DrawTransform.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPaint.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SpanCompositing.h"

#include <algorithm>

namespace {

// Premultiplied 0xAARRGGBB, the canvas's pixels.
constexpr int32_t kCanvasFormat = 8;
constexpr int32_t kOpaqueTargetFormat = 7;
// The display context makes off-screen canvases for this flag.
constexpr uint32_t kOffscreenCanvas = 0x100;

bool scalesOnly(const MATRIX& m)
{
    return matrixGetB(&m) == 0 && matrixGetC(&m) == 0 && matrixGetA(&m) > 0 && matrixGetD(&m) > 0;
}

int32_t floorDivide(int32_t v, int32_t n)
{
    return v >= 0 ? v / n : -((-v + n - 1) / n);
}

int32_t ceilDivide(int32_t v, int32_t n)
{
    return v >= 0 ? (v + n - 1) / n : -((-v) / n);
}

RPixel toPixel(uint32_t argb)
{
    return RPixel{static_cast<uint16_t>(argb & 0xFF), static_cast<uint16_t>((argb >> 8) & 0xFF),
                  static_cast<uint16_t>((argb >> 16) & 0xFF), static_cast<uint16_t>(argb >> 24)};
}

uint32_t fromPixel(const RPixel& p)
{
    auto lane = [](uint16_t v) { return static_cast<uint32_t>(std::min<uint16_t>(v, 255)); };
    return lane(p.a) << 24 | lane(p.r) << 16 | lane(p.g) << 8 | lane(p.b);
}

uint32_t* rowOf(uint8_t* pixels, Canvas* canvas, int32_t y)
{
    const int32_t row = canvas->isBottomUp() ? canvas->height() - 1 - y : y;
    return reinterpret_cast<uint32_t*>(pixels + static_cast<intptr_t>(row) * canvas->rowBytes());
}

// The canvas (its top-left at (left, top)) over the target's 32-bit pixels
// inside area, span by span with the rasteriser's own source-over. Both
// canvases are locked: a canvas whose memory a bitmap context owns answers
// its pixels only then. False when either has none.
bool compositeCanvas(Canvas* source, Canvas* target, int32_t left, int32_t top, const SRECT& area)
{
    uint8_t* sourcePixels = source->pixels();
    uint8_t* targetPixels = target->pixels();
    if (!sourcePixels || !targetPixels)
        return false;
    const bool opaque = target->pixelFormat() == kOpaqueTargetFormat;
    RPixelSpanBuffer in;
    RPixelSpanBuffer out;
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        const uint32_t* from = rowOf(sourcePixels, source, y - top);
        uint32_t* to = rowOf(targetPixels, target, y);
        for (int32_t x = area.xmin; x < area.xmax; x += kMaxSpanPixels) {
            const int32_t count = std::min(kMaxSpanPixels, area.xmax - x);
            for (int32_t i = 0; i < count; ++i) {
                in.pixels[i] = toPixel(from[x - left + i]);
                out.pixels[i] = toPixel(to[x + i]);
            }
            compositeSpanOver(in.pixels, out.pixels, count);
            for (int32_t i = 0; i < count; ++i)
                to[x + i] = fromPixel(out.pixels[i]) | (opaque ? 0xFF000000u : 0u);
        }
    }
    return true;
}

// The rectangle (device pixels) that the masks over the node leave for its
// device text, walking up from the node: every script mask on the way
// (a mask partner) must be a single rectangle standing upright, whose edge
// bounds cut the rectangle; a node drawn as a mask, or under a clip layer of
// its siblings, has no such rectangle (a clip layer's shape is known only to
// the rasteriser). False when the canvas cannot show the text exactly: the
// field then draws onto its node's edges, which every mask cuts. *hasClip
// tells whether any mask was met.
bool canvasMaskRectangle(SObject* node, int32_t factor, SRECT* clip, bool* hasClip)
{
    *hasClip = false;
    for (SObject* n = node; n; n = n->parent) {
        if (n->flags & SObject::IsMask)
            return false;
        SObject* parent = n->parent;
        for (SObject* s = parent ? parent->firstChild.value() : nullptr; s && s != n; s = s->nextSibling) {
            if (s->ext().clipDepth && s->ext().clipDepth >= n->depth)
                return false;
        }
        SObject* mask = n->ext().maskPartner.value();
        if (!mask)
            continue;
        if (!(mask->flags & SObject::IsMask) || mask->firstChild.value() || !mask->colorSourceCache ||
            !isRectangularClip(node, mask->colorSourceCache))
            return false;
        SRECT units;
        rectSetEmpty(&units);
        mask->unionSubtreeEdgeBounds(&units);
        if (rectIsEmpty(&units))
            return false;
        // Only pixels the rectangle covers whole.
        auto down = [factor](int32_t v) { return v >= 0 ? v / factor : -((-v + factor - 1) / factor); };
        auto up = [factor](int32_t v) { return v >= 0 ? (v + factor - 1) / factor : -(-v / factor); };
        const SRECT pixels{up(units.xmin), down(units.xmax), up(units.ymin), down(units.ymax)};
        if (!*hasClip) {
            *clip = pixels;
            *hasClip = true;
        } else {
            clip->xmin = std::max(clip->xmin, pixels.xmin);
            clip->xmax = std::min(clip->xmax, pixels.xmax);
            clip->ymin = std::max(clip->ymin, pixels.ymin);
            clip->ymax = std::min(clip->ymax, pixels.ymax);
        }
    }
    return true;
}

// Device text goes through the cached canvas inside a render pass of a
// software target, without blend layers or a colour transform (which the
// canvas would not carry exactly) and only under masks that are upright
// rectangles (the canvas is cut to them); everything else draws straight
// onto the node's edges.
bool fieldSuitsCanvas(const RichEdit& field, SObject* node, const DrawTransform& transform,
                      const DisplayRenderState* state, SRECT* clip, bool* hasClip)
{
    *hasClip = false;
    if (field.usesEmbeddedFonts() || !node || !state || !state->hasTarget() || state->renderDepth <= 0 ||
        transform.blendStack.count != 0 || transform.colorTransform.flags != 0)
        return false;
    const int32_t factor = state->raster ? std::max(state->raster->antialias, 1) : 1;
    return canvasMaskRectangle(node, factor, clip, hasClip);
}

}  // namespace

RichEditTempBitmapCacheItem::RichEditTempBitmapCacheItem(BitmapCache* cache, Canvas* canvas, RichEdit* field)
    : BitmapCacheItem(cache, kKind), canvas(canvas), field(field)
{
}

RichEditTempBitmapCacheItem::~RichEditTempBitmapCacheItem()
{
    removeFromCache();
}

uint64_t RichEditTempBitmapCacheItem::byteSize()
{
    return canvas ? static_cast<uint64_t>(canvas->rowBytes()) * static_cast<uint64_t>(canvas->height()) : 0;
}

bool RichEditTempBitmapCacheItem::canPurge()
{
    return !(field && field->tempCanvasLocked);
}

void RichEditTempBitmapCacheItem::purge()
{
    if (field)
        field->releaseTempCanvas();
}

void RichEdit::releaseTempCanvas()
{
    if (tempCanvas && tempCanvasLocked)
        tempCanvas->unlock(true);
    tempCanvasLocked = false;
    // The item goes first: it counts the canvas's bytes.
    delete tempCacheItem;
    tempCacheItem = nullptr;
    delete tempCanvas;
    tempCanvas = nullptr;
    tempCanvasContext = nullptr;
}

bool RichEdit::drawCached(SObject* node, const DrawTransform& transform, DisplayRenderState* state,
                          const SRECT* deviceClip)
{
    RRaster* r = state ? state->raster : nullptr;
    Canvas* target = r ? r->canvas : nullptr;
    DisplayList* list = node ? node->getSurfaceDisplayList() : nullptr;
    if (node && !list) {
        DisplayPlayer* owner = DisplayPlayer::ofHeapObject(node);
        list = owner ? owner->mainDisplayList() : nullptr;
    }
    DisplayContext* context = list ? list->displayContext : nullptr;
    RasterPlayerServices* player = list ? list->rasterPlayer() : nullptr;
    if (!target || !context || !player || !device || !target->pixels())
        return false;
    if (target->pixelFormat() != kCanvasFormat && target->pixelFormat() != kOpaqueTargetFormat)
        return false;
    computeStageMatrix();
    if (!scalesOnly(matrix) || !scalesOnly(transform.matrix) || !inverseValid)
        return true;

    // The area (device pixels): the border box grown by a pixel to the
    // right and bottom when a box is drawn, else the layout box, cut by the
    // target's clip.
    const int32_t f = std::max(r->antialias, 1);
    SRECT layoutArea = layoutBox;
    if (flags & (kEditBorder | kEditBackground))
        matrixTransformRect(&matrix, &bounds, &layoutArea);
    if (layoutArea.xmin == kRectEmptyCoordinate)
        return true;
    MATRIX toDevice;
    matrixConcat(&inverseMatrix, &transform.matrix, &toDevice);
    SRECT units;
    matrixTransformRect(&toDevice, &layoutArea, &units);
    SRECT area{floorDivide(units.xmin, f), ceilDivide(units.xmax, f), floorDivide(units.ymin, f),
               ceilDivide(units.ymax, f)};
    if (flags & (kEditBorder | kEditBackground)) {
        ++area.xmax;
        ++area.ymax;
    }
    area.xmin = std::max({area.xmin, r->pixelClip.xmin, 0});
    area.xmax = std::min({area.xmax, r->pixelClip.xmax, target->width()});
    area.ymin = std::max({area.ymin, r->pixelClip.ymin, 0});
    area.ymax = std::min({area.ymax, r->pixelClip.ymax, target->height()});
    if (deviceClip) {
        area.xmin = std::max(area.xmin, deviceClip->xmin);
        area.xmax = std::min(area.xmax, deviceClip->xmax);
        area.ymin = std::max(area.ymin, deviceClip->ymin);
        area.ymax = std::min(area.ymax, deviceClip->ymax);
    }
    if (area.xmin >= area.xmax || area.ymin >= area.ymax)
        return true;
    const int32_t width = area.xmax - area.xmin;
    const int32_t height = area.ymax - area.ymin;

    if (!tempCanvas || tempCanvas->width() != width || tempCanvas->height() != height ||
        tempCanvasContext != context) {
        releaseTempCanvas();
        tempCanvas = context->createCanvas(width, height, kCanvasFormat, kOffscreenCanvas);
        if (!tempCanvas)
            return false;
        if (tempCanvas->width() != width || tempCanvas->height() != height ||
            tempCanvas->pixelFormat() != kCanvasFormat) {
            releaseTempCanvas();
            return false;
        }
        tempCanvasContext = context;
        tempCacheItem = new RichEditTempBitmapCacheItem(player->bitmapCache(), tempCanvas, this);
    }
    if (tempCacheItem)
        tempCacheItem->moveToFront();
    const SRECT whole{0, width, 0, height};
    if (!tempCanvas->lock(&whole))
        return false;
    tempCanvasLocked = true;
    tempCanvas->clearRect(&whole, 0);

    // A pass of the field's own over the canvas, the area's top-left at the
    // canvas's origin; the field's colours are made for that pass.
    CanvasPass pass(*state, tempCanvas, whole);
    DrawTransform shifted{};
    shifted.copyFrom(transform);
    shifted.matrix.tx -= area.xmin * f;
    shifted.matrix.ty -= area.ymin * f;
    DisplayRenderState* listState = list->swapRenderState(&pass.state);
    // Only the lists: freeing the render data would drop this very canvas.
    node->freeRenderLists();
    draw(node, shifted, nullptr, nullptr);
    rasterAddShape(&pass.raster, node->edgeCache, node->colorSourceCache, nullptr, nullptr);
    rasterFinishPass(&pass.raster);
    node->freeRenderLists();
    list->swapRenderState(listState);
    const DrawTransform none{};
    shifted.copyFrom(none);

    // What lies below the field is painted before the canvas goes over it.
    // The canvas stays locked until it has been read (and cannot be purged
    // meanwhile); without pixels to read the field draws onto its node.
    // The target is always a memory canvas of the context's own formats
    // here (checked above), so the canvas is composited directly: no
    // bitmap-fill rectangle through the rasteriser is ever needed.
    rasterFinishPass(r);
    const bool composited = compositeCanvas(tempCanvas, target, area.xmin, area.ymin, area);
    tempCanvas->unlock(false);
    tempCanvasLocked = false;
    return composited;
}

void RichEdit::drawForNode(SObject* node, const DrawTransform& transform, DisplayRenderState* state, bool canvasAllowed)
{
    if (!needsDrawing)
        return;
    SRECT clip{};
    bool hasClip = false;
    if (canvasAllowed && fieldSuitsCanvas(*this, node, transform, state, &clip, &hasClip) &&
        drawCached(node, transform, state, hasClip ? &clip : nullptr))
        return;
    draw(node, transform, nullptr, nullptr);
    needsDrawing = false;
}
