// Drawing a decoded image into a canvas (a direct copy when nothing
// transforms it, else a quadrilateral with a clipped bitmap fill through the
// software rasteriser), drawing one bitmap into another, and the bitmaps
// that share a library image until they need pixels of their own.
#include <algorithm>
#include <cmath>

#include "player/foundation/geometry/IContentVersion.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "player/foundation/tables/HashTable.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapCache.h"
#include "render/software/BitmapCacheCounterItem.h"
#include "render/software/BitmapFill.h"
#include "render/software/BitmapPixelMapping.h"
#include "render/software/DrawTransform.h"
#include "render/software/PixelFormats.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/RRaster.h"
#include "render/software/RasterGlobals.h"
#include "render/software/RasterPaint.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SpanCompositing.h"
#include "render/software/SBitmapCore.h"
#include "render/surfaces/bitmapdata/BitmapWork.h"
#include "render/surfaces/bitmapdata/CanvasAccess.h"
#include "render/surfaces/bitmapdata/CanvasOperations.h"

namespace {

// Drawing ends in drawImage, which either copies pixels or rasterises a quadrilateral filled with
// the image. drawBitmap, copyCharacterImage and scaledCopy prepare its arguments, and wrap a bare
// canvas in a temporary SBitmapCore where there is no image object. On the rasterised path
// coordinates go from twips, 20 to a pixel, to scale units per pixel. detachCharacterImage gives a
// bitmap its own pixels through copyCharacterImage, and scaledCopy calls it first because it reads
// from bits.
constexpr int32_t kTwipsPerPixel = 20;
// Keeps the corner coordinates within the range of a signed 16-bit value.
constexpr int32_t kQuadClamp = 32767;
constexpr uint32_t kCharacterCopyFlags = 0x10100;
constexpr uint32_t kScaledCopyFlags = 0x100;

// Images drawn without a player read as content of SWF 10.
class LatestContent final : public IContentVersion {
public:
    bool isVersion8OrLater() const override { return true; }
};

// The comparisons are exact: the slightest scale or offset sends the draw to the rasteriser.
bool isIdentity(const MATRIX& m)
{
    return m.tx == 0 && m.ty == 0 && matrixGetA(&m) == 1 && matrixGetB(&m) == 0 && matrixGetC(&m) == 0 &&
           matrixGetD(&m) == 1;
}

int32_t scaledTranslation(int32_t t, int32_t scale)
{
    // The product is formed in 64 bits and the division drops the fraction towards zero: 50 twips
    // at scale 4 give 10, and -30 at scale 1 give -1.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t {t} * scale / kTwipsPerPixel, INT32_MIN, INT32_MAX));
}

// The matrix in drawing units: twips become scale rasteriser units per
// pixel.
void toDrawingUnits(MATRIX* m, int32_t scale)
{
    // At scale 4 the factor is 0.2, so an edge of 100 pixels, 2000 twips, becomes 400 units.
    const double k = static_cast<double>(scale) / kTwipsPerPixel;
    matrixSet(m, matrixGetA(m) * k, matrixGetB(m) * k, matrixGetC(m) * k, matrixGetD(m) * k,
              scaledTranslation(m->tx, scale), scaledTranslation(m->ty, scale));
}

// Whether the draw needs no rasteriser: an image of a direct kind, no
// transform of any kind, the image's own box as clip.
bool drawsDirectly(const SBitmapCore* image, const DrawTransform& t, const SRECT& clipRect)
{
    if (image->kind <= kIndexed8 || !isIdentity(t.matrix) || t.colorTransform.flags != 0)
        return false;
    const RBlendStack& stack = t.blendStack;
    // One layer in normal mode blends like no layer at all and does not rule out the copy.
    if (stack.count > 1 || (stack.count == 1 && stack.modes[0] != kBlendNormal))
        return false;
    // The direct copy moves the whole image and takes no clip, so any smaller or larger clip needs
    // the rasteriser.
    const SRECT box {0, image->width(), 0, image->height()};
    return rectEqualWithin(&clipRect, &box, 0);
}

}  // namespace

// Changes *transform on the rasterised path (the matrix goes to drawing units, and a blend layer
// may be filled in), so a caller that needs the original must pass a copy.
void drawImage(Canvas* canvas, SBitmapCore* image, DrawTransform* transform, const SRECT& clipRect, bool smoothing,
               int32_t scale, RasterGlobals* owner)
{
    if (!canvas || !image || !transform)
        return;
    if (drawsDirectly(image, *transform, clipRect)) {
        CanvasAccess access(image);
        access.copyPixels(canvas, {0, image->width(), 0, image->height()}, {0, 0}, nullptr, nullptr, false, nullptr,
                          owner ? owner->workerPool() : nullptr);
        access.releaseBits();
        return;
    }
    // The rasteriser needs the globals, so without an owner only direct copies are drawn. The lock
    // comes last so that no other exit leaves it held.
    if (!owner || image->width() < 1 || image->height() < 1 || !canvas->lock(nullptr))
        return;
    MATRIX& m = transform->matrix;
    toDrawingUnits(&m, scale);

    RRaster r;
    rasterInit(&r, owner);
    r.player = owner->services();
    r.clearOnFirstPass = 0;
    rasterAttachCanvas(&r, canvas, &clipRect, scale);
    rasterEnsureRowBuffers(&r);
    // The canvas's pixels are what the image is drawn over.
    r.targetValid = 1;

    const SRECT box {0, kTwipsPerPixel * image->width(), 0, kTwipsPerPixel * image->height()};
    const SPOINT boxCorners[4] = {{box.xmin, box.ymax}, {box.xmax, box.ymax}, {box.xmax, box.ymin}, {box.xmin, box.ymin}};
    SPOINT corners[4];
    for (int32_t i = 0; i < 4; ++i) {
        // Clamping limits only the outline. The image's position comes from the matrix in
        // bitmapPixelMapping, so a clamped corner cuts the picture without stretching it.
        matrixTransformPoint(&m, &boxCorners[i], &corners[i]);
        corners[i].x = std::clamp(corners[i].x, -kQuadClamp, kQuadClamp);
        corners[i].y = std::clamp(corners[i].y, -kQuadClamp, kQuadClamp);
    }

    auto* colour = new RColor(&r, false);
    MATRIX bitmapMatrix;
    // 20 in 16.16 fixed point: one image pixel covers 20 twips, matching the box above.
    matrixSetScale(kTwipsPerPixel << 16, kTwipsPerPixel << 16, &bitmapMatrix);
    colour->setBitmapFill(&transform->colorTransform, image, &bitmapMatrix, true, smoothing);
    // The fill can end up as another kind, which has no bitmap record to receive a mapping.
    if (colour->kind == kColorBitmapFill) {
        static const LatestContent latest;
        const IContentVersion* content = r.player ? static_cast<const IContentVersion*>(r.player) : &latest;
        // If the mapping fails under the rules of the player's content version, it is computed
        // again under those of version 8 or later.
        if (!bitmapPixelMapping(m, bitmapMatrix, scale, &colour->bitmapFillRecord()->inverse, content))
            bitmapPixelMapping(m, bitmapMatrix, scale, &colour->bitmapFillRecord()->inverse, &latest);
    }
    colour->setUp();
    REdge edges[4];
    if (REdge* first = edgesOfQuadrilateral(corners, colour, edges)) {
        RBlendStack* stack = nullptr;
        RBlendStack& blend = transform->blendStack;
        // The top layer is given the rasteriser's layer number. A stack that is empty or has
        // reached kBlendStackDepth is not passed on, and the shape is drawn without one.
        if (blend.count > 0 && blend.count < kBlendStackDepth) {
            blend.layers[blend.count - 1] = static_cast<uint16_t>(r.layer >> 16);
            stack = &blend;
        }
        rasterAddShape(&r, first, colour, nullptr, stack);
    }
    if (!canvas->compositingInterface())
        rasterFinishPass(&r);
    else
        rasterBeginTarget(&r);
    // The colour was built on r, so it goes before r is destroyed; the canvas is unlocked after
    // both.
    colour->freeCache();
    delete colour;
    rasterDestroy(&r);
    canvas->unlock(false);
}

int32_t SBitmapCore::drawBitmap(SBitmapCore* source, const DrawTransform& transform, const SRECT& clipRect,
                                bool smoothing, int32_t scale)
{
    if (!bits || !source)
        return 0;
    // The changed rectangle: the source's box under the matrix in drawing
    // units, back in pixels, within the clip.
    MATRIX m = transform.matrix;
    toDrawingUnits(&m, scale);
    const SRECT box {0, kTwipsPerPixel * source->width(), 0, kTwipsPerPixel * source->height()};
    SRECT changed;
    matrixTransformRect(&m, &box, &changed);
    rectDownscale(&changed, scale);
    rectIntersect(&changed, &clipRect, &changed);

    DrawTransform drawn = transform;
    RasterGlobals* owner = player ? player->rasterGlobals() : nullptr;
    // A shared library image is drawn from directly, so the source needs no pixels of its own;
    // touching its cache entry records the use.
    if (source->characterImage && source->characterImage->image) {
        SBitmapCore* image = source->characterImage->image;
        if (BitmapCache* cache = player ? player->bitmapCache() : nullptr)
            cache->touch(image->cacheItem);
        drawImage(bits, image, &drawn, clipRect, smoothing, scale, owner);
    } else if (source->bits) {
        SBitmapCore view;
        view.attachSource(source->bits, source->bits->width(), source->bits->height());
        drawImage(bits, &view, &drawn, clipRect, smoothing, scale, owner);
    }
    if (!rectIsEmpty(&changed))
        markChanged(changed);
    return 0;
}

// The order is fixed: copyCharacterImage does nothing for an image without data, so ensurePixels
// comes first, and the link is released only after the copy has read from the image.
void SBitmapCore::detachCharacterImage()
{
    CharacterImageLink* link = characterImage;
    SBitmapCore* image = link ? link->image : nullptr;
    if (!image)
        return;
    image->ensurePixels();
    copyCharacterImage(nullptr, image, contentScaleFactor());
    releaseCharacterImage(true);
    const SRECT whole {0, width(), 0, height()};
    markChanged(whole);
    // The users switch to the bitmap's own pixels even while changes are
    // deferred.
    const BitmapUserAnswers* answers = BitmapUserAnswers::installed();
    if (changesDeferred && users && answers) {
        struct Walk {
            const BitmapUserAnswers* answers;
            SRECT rect;
        } walk {answers, whole};
        // The callback captures nothing, so the answers and the rectangle travel through the data
        // pointer; walk outlives the call. Each stored value is itself the user's address.
        users->forEachValue(
            [](uintptr_t node, void* data) {
                auto* w = static_cast<Walk*>(data);
                w->answers->userChanged(reinterpret_cast<void*>(node), w->rect);
            },
            &walk);
    }
}

void SBitmapCore::copyCharacterImage(coreplayer::View* view, SBitmapCore* image, int32_t scale)
{
    // An image with neither pixels nor a source to make them from leaves the bitmap as it was.
    if (!image || (!image->pixels && !image->lockedPixels && !image->movieData && !image->cacheItem))
        return;
    const int32_t w = image->width(), h = image->height();
    if (w < 1 || h < 1)
        return;
    const int32_t format = image->hasAlpha ? kPixelFormatArgb32KeepAlpha : kPixelFormatArgb32;
    Canvas* canvas = createBitmapCanvasFor(player, view, w, h, format, kCharacterCopyFlags);
    if (!adoptBits(canvas, BitmapCacheCounterItem::kCharacterCopyKind))
        return;
    const SRECT whole {0, w, 0, h};
    // Pixels that the image does not cover stay 0, and a translucent image is not blended with old
    // contents.
    bits->clearRect(&whole, 0);
    DrawTransform identity;
    matrixSet(&identity.matrix, 1, 0, 0, 1, 0, 0);
    drawImage(bits, image, &identity, whole, false, scale, player ? player->rasterGlobals() : nullptr);
    // Clearing set alpha to 0, while the colour operations count on 255 in an opaque canvas, so it
    // is set in each word after drawing.
    if (format == kPixelFormatArgb32) {
        for (int32_t y = 0; y < h; ++y) {
            uint32_t* row = bitmapPixels + static_cast<ptrdiff_t>(y) * rowStep;
            for (int32_t x = 0; x < w; ++x)
                row[x] |= 0xFF000000u;
        }
    }
    attachSource(bits, w, h);
}

// Keeps one scaled copy in secondaryCanvas1 and redraws it only while upToDate is 0. A request for
// another size discards the copy and clears the flag.
void SBitmapCore::scaledCopy(int32_t width, int32_t height, bool smooth)
{
    if (secondaryCanvas1 && (secondaryCanvas1->width() != width || secondaryCanvas1->height() != height)) {
        delete secondaryCanvas1;
        secondaryCanvas1 = nullptr;
        upToDate = 0;
        updateMemoryAccounting();
    }
    if (!secondaryCanvas1) {
        // A bitmap that still shares an image has to get its own pixels first, as format, view and
        // contents are taken from bits.
        detachCharacterImage();
        if (!bits)
            return;
        Canvas* canvas =
            createBitmapCanvasFor(player, bits->view(), width, height, bits->pixelFormat(), kScaledCopyFlags);
        secondaryCanvas1 = canvas;
        updateMemoryAccounting();
        // A canvas that cannot be used is removed again and the accounting repeated, so its memory
        // does not stay counted.
        if (!canvas || !canvas->hasStorage() || !canvas->lock(nullptr)) {
            delete canvas;
            secondaryCanvas1 = nullptr;
            updateMemoryAccounting();
            return;
        }
        accountCanvas(player, canvas, BitmapCacheCounterItem::kScaledCopyKind);
    }
    if (upToDate || !bits)
        return;
    DrawTransform scaling;
    // The picture is drawn one pixel larger than the canvas each way and the clip cuts off the
    // excess: 100 pixels scaled to 50 use the factor 51 / 100.
    matrixSetScaleFloat(static_cast<float>(width + 1) / static_cast<float>(bits->width()),
                        static_cast<float>(height + 1) / static_cast<float>(bits->height()), &scaling.matrix);
    SBitmapCore view;
    view.attachSource(bits, bits->width(), bits->height());
    drawImage(secondaryCanvas1, &view, &scaling, {0, width, 0, height}, smooth, contentScaleFactor(),
              player ? player->rasterGlobals() : nullptr);
    upToDate = 1;
}
