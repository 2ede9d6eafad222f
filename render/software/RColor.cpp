#include "render/software/RColor.h"

#include <algorithm>
#include <cassert>

#include "render/software/RBlendStack.h"
#include "render/software/RRaster.h"
#include "render/software/RasterTables.h"
#include "render/software/SpanCompositing.h"
#include "render/software/TargetFormats.h"
#include "vm/gc/SystemAlloc.h"

namespace {

void evaluateNothing(RColor*, int32_t) {}

// A dithered channel quantised to five bits.
constexpr uint32_t q5(uint32_t v) {
    return std::min<uint32_t>(v >> 3, 31);
}

}  // namespace

const std::array<RPixelEvaluator, kColorKindCount> kPixelEvaluators = {
    &evaluateNothing, nullptr, nullptr, nullptr, nullptr, &evaluateNothing, nullptr, nullptr,
};

RColor::RColor(RRaster* context, bool noClones)
    : raster(context), paintSpan(&emptyPaintSpan), compositeSpan(&emptyCompositeSpan)
{
    if (!noClones) {
        // Room for the most workers there can be: the worker count is
        // recomputed by every context made later.
        workerClones = static_cast<RColor**>(
            Krgc::systemAlloc(static_cast<size_t>(kMaxRenderWorkers) * sizeof(RColor*), Krgc::kSystemAllocZero));
    }
}

RColor::~RColor()
{
    freeCache();
    freeKindData();
    Krgc::systemFreeIfSet(workerClones);
}

RColor* RColor::getWorkerClone(RRaster* context)
{
    if (context->threadSlot < 0 || !workerClones)
        return this;
    // Worker contexts find the clone the render worker pool placed in their
    // slot (made in the worker's arena).
    RColor* clone = workerClones[context->threadSlot];
    return clone ? clone : this;
}

void RColor::setColorType(uint8_t newKind)
{
    if (newKind == kind && (kind != kColorSolid || record))
        return;
    freeKindData();
    switch (newKind) {
    case kColorSolid:
        allocateSolidRecord();
        break;
    case kColorClipRegion:
        break;
    default:
        assert(false && "the records of this kind come with its painter");
        break;
    }
    kind = newKind;
}

void RColor::allocateSolidRecord()
{
    record = Krgc::systemAlloc(sizeof(RSolidRecord));
}

void RColor::freeKindData()
{
    Krgc::systemFreeIfSet(record);
    record = nullptr;
    Krgc::systemFreeIfSet(boundRects);
    boundRects = nullptr;
}

SRECT* RColor::bounds()
{
    if (!boundRects) {
        boundRects = static_cast<SRECT*>(Krgc::systemAlloc(2 * sizeof(SRECT), Krgc::kSystemAllocZero));
        rectSetEmpty(&boundRects[0]);
        rectSetEmpty(&boundRects[1]);
    }
    return boundRects;
}

void RColor::setUp()
{
    if (isBuilt())
        return;
    if (!raster->canvas) {
        paintSpan = &emptyPaintSpan;
        compositeSpan = &emptyCompositeSpan;
        return;
    }
    switch (kind) {
    case kColorSolid:
        setUpSolid();
        break;
    case kColorClipRegion:
        break;
    default:
        assert(false && "the set-up of this kind comes with its painter");
        return;
    }
    flags |= kColorBuilt;
    pixelKey = kNoPixelKey;
}

void RColor::setUpSolid()
{
    const RPaintSpan fill = solidFillFor(raster->pixelFormat);
    paintSpan = fill ? fill : &emptyPaintSpan;
    compositeSpan = &solidCompositeSpan;
    const uint32_t blue = rgba.b & 0xFF;
    const uint32_t green = rgba.g & 0xFF;
    const uint32_t red = rgba.r & 0xFF;
    const uint32_t alpha = rgba.a & 0xFF;
    if (!record)
        allocateSolidRecord();
    RSolidRecord* solid = solidRecord();
    switch (raster->pixelFormat) {
    case kPixelFormatRgb555:
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                const uint32_t d = kDitherMatrix[row][column];
                solid->pattern[row][column] =
                    static_cast<uint16_t>(q5(red + d) << 10 | q5(green + d) << 5 | q5(blue + d));
            }
        }
        break;
    case kPixelFormatBgr24:
        solid->bgr[0] = static_cast<uint8_t>(blue);
        solid->bgr[1] = static_cast<uint8_t>(green);
        solid->bgr[2] = static_cast<uint8_t>(red);
        break;
    case kPixelFormatArgb32:
    case kPixelFormatArgb32KeepAlpha:
        solid->word = alpha << 24 | red << 16 | green << 8 | blue;
        break;
    default:
        // No solid span fill exists for other formats.
        break;
    }
}

void RColor::freeCache()
{
    // Solid colours and clip regions hold nothing beyond their record.
    flags &= static_cast<uint8_t>(~kColorBuilt);
    blendStackFreeCopy(blendStack);
    blendStack = nullptr;
    clearWorkerClones(false);
}

void RColor::clearWorkerClones(bool recursive)
{
    if (workerClones)
        std::fill(workerClones, workerClones + kMaxRenderWorkers, nullptr);
    if (recursive && isClipColour(clip))
        clip->clearWorkerClones(true);
}

void solidCompositeSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels)
{
    const int32_t count = x2 - x1;
    if (colour->blendMode <= kColorNormalAlpha) {
        compositeConstantOver(&colour->rgba, pixels, count);
        return;
    }
    // A blend mode is set only while a blend group is composited; the tables
    // of the colour's blend stack are applied by the group compositing.
    assert(!colour->blendStack && "blend-stack tables come with the blend-group compositing");
    const RPixel source = colour->rgba;
    blendSpan(&source, pixels, count, colour->blendMode, true, colour->blendShader);
}

void rasterFreeBackgroundCache(RRaster* r)
{
    r->background->freeCache();
}
