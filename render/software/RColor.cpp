/*
 * Prepares colour sources for painting and undoes that again. The setters release what a colour
 * held and store the fill's parameters in a kind record; setUp then picks the two span operations
 * for the target and acquires ramps or tables, which freeCache gives back. The kind decides how
 * the untyped record is read, so the two have to change together. Render workers paint through
 * arena copies that share some of the source's pointers, which is why freeCache also empties the
 * clone slots.
 */
#include "render/software/RColor.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/software/BitmapFill.h"
#include "render/software/ColorTransformTable.h"
#include "render/software/GlyphRunPainters.h"
#include "render/software/Gradient.h"
#include "render/software/PixelShaderState.h"
#include "render/software/RBlendStack.h"
#include "render/software/RDensityInfo.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/RasterTables.h"
#include "render/software/ShaderFill.h"
#include "render/software/SpanCompositing.h"
#include "render/software/TargetFormats.h"
#include "vm/gc/SystemAlloc.h"

namespace {

void evaluateNothing(RColor*, int32_t) {}

// A dithered channel quantised to five bits.
constexpr uint32_t q5(uint32_t v) {
    // A dither can push a channel past 255: 255 + 1 = 256, and 256 >> 3 = 32 needs a sixth bit,
    // which would run into the neighbouring field of the packed pixel. The cap keeps it at 31.
    return std::min<uint32_t>(v >> 3, 31);
}

// Runs no constructor, so a record made here has to be valid with all bytes zero; its pointers
// start null. freeKindData likewise frees it without a destructor.
template <class Record>
Record* allocateRecord() {
    return static_cast<Record*>(Krgc::systemAlloc(sizeof(Record), Krgc::kSystemAllocZero));
}

// The sign-extended low 9 bits: focal ratios are -256..255.
constexpr int16_t focalNineBits(int32_t focal) {
    // 0x1FF becomes 0xFF after the exclusive or and -1 after the subtraction; 0x100 becomes 0 and
    // then -256; 5 becomes 0x105 and then 5 again.
    return static_cast<int16_t>(((focal & 0x1FF) ^ 0x100) - 0x100);
}

}  // namespace

const std::array<RPixelEvaluator, kColorKindCount> kPixelEvaluators = {
    &evaluateNothing,           &bitmapFillEvaluatePixel, &gradientColourAt,
    &lcdGlyphEvaluatePixel,     &greyGlyphEvaluatePixel,  &evaluateNothing,
    &projectedBitmapEvaluatePixel, &shaderFillEvaluatePixel,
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
    // freeCache comes first because it reads the record to find the ramp, images or table to
    // release. Clones are not deleted here, since their memory belongs to the worker arenas.
    freeCache();
    freeKindData();
    Krgc::systemFreeIfSet(workerClones);
}

RColor* RColor::getWorkerClone(RRaster* context)
{
    if (context->threadSlot < 0 || !workerClones)
        return this;
    // Only the worker of this slot writes it.
    RColor*& clone = workerClones[context->threadSlot];
    if (!clone)
        clone = ::new (context->tempAlloc->alloc(sizeof(RColorClone))) RColorClone(context, this, context->threadSlot);
    return clone;
}

namespace {

template <typename Record>
Record* arenaCopy(RRaster* context, const void* source) {
    return ::new (context->tempAlloc->alloc(sizeof(Record))) Record(*static_cast<const Record*>(source));
}

}  // namespace

// The source should already be set up, because the clone takes over its span operations and built
// bit instead of choosing its own.
RColorClone::RColorClone(RRaster* context, RColor* source, int32_t slot) : RColor(context, true)
{
    // The clip's clone is built by this same constructor, so one request copies the whole clip
    // chain. The chain end is the address 1, not an object, and has to be passed on without a
    // call.
    clip = isClipColour(source->clip) ? source->clip->getWorkerClone(context) : source->clip;
    next = nullptr;
    pixelKey = kNoPixelKey;
    kind = source->kind;
    switch (kind) {
    case kColorBitmapFill: {
        const auto* fill = static_cast<const BitmapFillRecord*>(source->record);
        if (fill && fill->video && *fill->video) {
            auto* own = arenaCopy<BitmapFillRecord>(context, fill);
            // The stepper holds a pointer to its colour; left alone, the copied one would still
            // work on the source, which another thread may be painting with.
            own->stepper.colour = this;
            record = own;
        } else {
            record = source->record;
        }
        break;
    }
    case kColorLcdGlyphs:
    case kColorGreyGlyphs:
        if (source->record) {
            record = ::new (context->tempAlloc->alloc(sizeof(RDensityInfoClone)))
                RDensityInfoClone(context, static_cast<const RDensityInfo*>(source->record));
        }
        break;
    case kColorProjectedBitmap:
        if (source->record) {
            auto* own = arenaCopy<ProjectedBitmapRecord>(context, source->record);
            own->stepper.colour = this;
            record = own;
        }
        break;
    case kColorShaderFill: {
        const auto* fill = static_cast<const ShaderFillRecord*>(source->record);
        if (fill && fill->shader) {
            auto* own = arenaCopy<ShaderFillRecord>(context, fill);
            own->shader = fill->shader->copyForThreadSlot(slot + 1);
            record = own;
        }
        break;
    }
    default:
        // Solid colours, gradients and clip regions share the record.
        record = source->record;
        break;
    }
    if (source->blendStack) {
        blendStack = blendStackCopy(source->blendStack, context->tempAlloc);
        blendMode = kColorNormalAlpha;
    } else {
        blendMode = source->blendMode;
        blendShader = source->blendShader;
    }
    // A solid colour's rgba is the colour; so is a gradient's still without a
    // ramp, which paints it. Other kinds evaluate pixels into their own rgba
    // (the source's is being written by the thread that paints with it).
    const bool rampless = kind == kColorGradientFill && record && !static_cast<const GradientRecord*>(record)->ramp;
    if (kind == kColorSolid || rampless)
        rgba = source->rgba;
    // A copied built bit makes setUp return at once on the clone, so it neither writes to a shared
    // record nor takes a second ramp reference.
    flags = source->flags;
    paintSpan = source->paintSpan;
    compositeSpan = source->compositeSpan;
    order = source->order;
    boundRects = source->boundRects;
}

RColor* RColorClone::getWorkerClone(RRaster*)
{
    return this;
}

void RColor::setColorType(uint8_t newKind)
{
    // For an unchanged kind the record keeps its old contents, so setters must overwrite the
    // fields they rely on. A solid without a record, as after construction, goes on and gets one.
    if (newKind == kind && (kind != kColorSolid || record))
        return;
    // Must run while kind still holds the old value, which tells it how to free the record. It
    // drops a gradient's ramp pointer without releasing the ramp, so the setters below run
    // freeCache first.
    freeKindData();
    switch (newKind) {
    case kColorSolid:
        allocateSolidRecord();
        break;
    case kColorBitmapFill:
        record = allocateRecord<BitmapFillRecord>();
        break;
    case kColorGradientFill:
        record = allocateRecord<GradientRecord>();
        break;
    case kColorLcdGlyphs:
    case kColorGreyGlyphs:
        record = new RDensityInfo;
        break;
    case kColorProjectedBitmap:
        record = allocateRecord<ProjectedBitmapRecord>();
        break;
    case kColorShaderFill:
        record = allocateRecord<ShaderFillRecord>();
        break;
    default:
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
    if (record && (kind == kColorLcdGlyphs || kind == kColorGreyGlyphs)) {
        // The run's destructors release nothing: its arrays and images go
        // first, so that a colour deleted without freeRun leaks nothing.
        auto* run = static_cast<RDensityInfo*>(record);
        run->freeRun();
        delete run;
    } else {
        Krgc::systemFreeIfSet(record);
    }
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
    // Nothing is redone until freeCache clears the bit, so a change of target format has to go
    // through freeCache first.
    if (isBuilt())
        return;
    if (!raster->canvas) {
        paintSpan = &emptyPaintSpan;
        compositeSpan = &emptyCompositeSpan;
        return;
    }
    bool restart = true;
    // A false return has changed the kind, so the next pass takes another case; the solid case
    // does not ask for a further pass.
    while (restart) {
        restart = false;
        switch (kind) {
        case kColorSolid:
            setUpSolid();
            break;
        case kColorBitmapFill:
            // A fill with nothing to draw has become a solid colour.
            restart = !setUpBitmapFill();
            break;
        case kColorGradientFill:
            // Leaves before the built bit is set: the next setUp asks for the ramp again, and
            // freeCache does not try to release one.
            if (!setUpGradient())
                return;
            break;
        case kColorLcdGlyphs:
            paintSpan = &emptyPaintSpan;
            compositeSpan = &lcdGlyphCompositeSpan;
            break;
        case kColorGreyGlyphs:
            paintSpan = &emptyPaintSpan;
            compositeSpan = &greyGlyphCompositeSpan;
            break;
        case kColorProjectedBitmap:
            restart = !setUpProjectedBitmap();
            break;
        case kColorShaderFill:
            setUpShaderFill();
            break;
        default:
            break;
        }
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
                const uint32_t d = ditherMatrix4x4[row][column];
                // If d is 4, red 100, green 50 and blue 255 give 104 >> 3 = 13, 54 >> 3 = 6 and
                // 259 >> 3 = 32, capped at 31, packed as 13 << 10 | 6 << 5 | 31 = 13535. Alpha has
                // no place in this format.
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

bool RColor::setUpGradient()
{
    auto* gradient = static_cast<GradientRecord*>(record);
    paintSpan = &gradientWriteSpan;
    // Opaque stops and no blend stack are both needed for the plain paint operation; a stack
    // forces compositing even when the stops are opaque. This relies on setGradientFill having
    // judged the stops' alpha.
    compositeSpan = blendMode != kColorOpaque || blendStack ? &gradientCompositeSpan : &gradientPaintSpan;
    RasterPlayerServices* player = raster->player;
    gradient->ramp = player ? player->acquireGradientRamp(gradient->definition, gradient->mode) : nullptr;
    if (gradient->ramp)
        return true;
    // Without a ramp the colour paints its rgba and tries again next time.
    paintSpan = &solidWriteSpan;
    compositeSpan = &solidCompositeSpan;
    return false;
}

void RColor::setUpShaderFill()
{
    auto* fill = static_cast<ShaderFillRecord*>(record);
    const double a = fill->inverse._fixed.a;
    const double b = fill->inverse._fixed.b;
    const double c = fill->inverse._fixed.c;
    const double d = fill->inverse._fixed.d;
    // The pixel-centre offsets of the sampled positions.
    fill->offsetU = std::min({fill->inverse._fixed.a, fill->inverse._fixed.c, 0}) -
                    saturatingRoundToInt32((65536.0 - std::sqrt(a * a + c * c)) * 0.5);
    // The same for v, from b and d. With b = 0 and d = 32768 the length is 32768, half the
    // shortfall from 65536 is 16384 and the offset is -16384; with d = -65536 the shortfall is 0
    // and the minimum gives -65536.
    fill->offsetV = std::min({fill->inverse._fixed.b, fill->inverse._fixed.d, 0}) -
                    saturatingRoundToInt32((65536.0 - std::sqrt(b * b + d * d)) * 0.5);
    colorTransformFreeTable(fill->table);
    colorTransformBuildTable(raster, &fill->transform, &fill->table, blendMode != kColorOpaque);
    paintSpan = &emptyPaintSpan;
    compositeSpan = &shaderFillCompositeSpan;
}

void RColor::setGradientFill(const ColorTransform* transform, bool linear, uint8_t gradientFlags, int32_t focal,
                             const MATRIX* matrix, const GradientDefinition* definition)
{
    // A colour made again while built first gives back what its set-up took
    // (a ramp reference), so that its next set-up takes the new gradient's.
    freeCache();
    rgba = RPixel{0, 0, 255, 255};
    setColorType(kColorGradientFill);
    auto* gradient = static_cast<GradientRecord*>(record);
    gradient->mode = gradientFlags;
    gradient->focal = focalNineBits(focal);
    const bool spread = (gradientFlags & 0x0C) != 0;
    // A nonzero focal makes even a linear gradient focal. The spread bits do so just for
    // non-linear ones: with focal 0 and flags 0x04, a linear gradient stays linear and a
    // non-linear one becomes focal.
    if (gradient->focal != 0 || (!linear && spread))
        gradient->type = kGradientFocal;
    else
        gradient->type = linear ? kGradientLinear : kGradientRadial;
    gradient->ramp = nullptr;
    gradient->matrix = *matrix;
    gradient->definition = *definition;

    blendMode = kColorOpaque;
    const int32_t stops = std::min<int32_t>(gradient->definition.count, kGradientMaxStops);
    for (int32_t i = 0; i < stops; ++i) {
        uint32_t& colour = gradient->definition.colors[i];
        if (transform && transform->flags != 0) {
            const uint32_t blue = colorTransformChannel(transform, colour & 0xFF, transform->bMul, transform->bAdd);
            const uint32_t green =
                colorTransformChannel(transform, (colour >> 8) & 0xFF, transform->gMul, transform->gAdd);
            const uint32_t red = colorTransformChannel(transform, (colour >> 16) & 0xFF, transform->rMul, transform->rAdd);
            const uint32_t alpha = colorTransformChannel(transform, colour >> 24, transform->aMul, transform->aAdd);
            colour = alpha << 24 | red << 16 | green << 8 | blue;
        }
        // Judged after the transform, so a transform that lowers alpha counts too. One stop below
        // 255 is enough to make the whole gradient composite.
        if ((colour >> 24) != 255)
            blendMode = kColorNormalAlpha;
    }
}

void RColor::setShaderFill(const ColorTransform* transform, const MATRIX* matrix, PixelShaderState* shader)
{
    freeCache();
    setColorType(kColorShaderFill);
    auto* fill = static_cast<ShaderFillRecord*>(record);
    fill->matrix = *matrix;
    if (shader)
        shader->prepareForFill();
    // The pointer is borrowed: freeCache on a built colour forgets it without releasing the
    // shader, and the fill then needs setShaderFill again to have one.
    fill->shader = shader;
    fill->transform = transform ? *transform : ColorTransform{};
    blendMode = kColorNormalAlpha;
}

void RColor::freeCache()
{
    if (isBuilt()) {
        flags &= static_cast<uint8_t>(~kColorBuilt);
        if (kind == kColorBitmapFill || kind == kColorProjectedBitmap) {
            releaseBitmapCache();
        } else if (kind == kColorGradientFill) {
            auto* gradient = static_cast<GradientRecord*>(record);
            if (gradient->ramp && raster->player)
                raster->player->releaseGradientRamp(gradient->ramp);
            gradient->ramp = nullptr;
        } else if ((kind == kColorLcdGlyphs || kind == kColorGreyGlyphs) && record) {
            static_cast<RDensityInfo*>(record)->releaseGlyphImages();
        } else if (kind == kColorShaderFill) {
            auto* fill = static_cast<ShaderFillRecord*>(record);
            fill->shader = nullptr;
            colorTransformFreeTable(fill->table);
            fill->table = nullptr;
        }
    }
    // Done for unbuilt colours too: a gradient without a ramp, for one, can have a blend stack and
    // clones.
    blendStackFreeCopy(blendStack);
    blendStack = nullptr;
    // Clones hold copies of pointers released above, so none may be handed out again. The clip is
    // left alone, as its own cache has not changed.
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
    // A blend mode is set only while a blend group is composited.
    RPixel source = colour->rgba;
    blendStackApplyTables(colour->blendStack, colour->raster, &source, 1);
    blendSpan(&source, pixels, count, colour->blendMode, true, colour->blendShader);
}

void solidWriteSpan(RColor* colour, int32_t x1, int32_t x2, int32_t opaque)
{
    RRaster* r = colour->raster;
    RPixelSpanBuffer buffer;
    // One fill serves the whole span: two and a half buffers' worth goes out as two full pieces
    // and a half one, each read from the start of the buffer. The span writer therefore has to
    // leave the buffer unchanged.
    std::fill(buffer.pixels, buffer.pixels + std::min(x2 - x1, kMaxSpanPixels), colour->rgba);
    while (x1 < x2) {
        const int32_t end = std::min(x2, x1 + kMaxSpanPixels);
        r->spanWriter(r, x1, end, buffer.pixels, opaque);
        x1 = end;
    }
}

void compositeColourPixels(RColor* colour, RPixel* fetched, RPixel* pixels, int32_t count)
{
    if (colour->blendMode <= kColorNormalAlpha) {
        compositeSpanOver(fetched, pixels, count);
        return;
    }
    blendStackApplyTables(colour->blendStack, colour->raster, fetched, count);
    blendSpan(fetched, pixels, count, colour->blendMode, false, colour->blendShader);
}

void rasterFreeBackgroundCache(RRaster* r)
{
    r->background->freeCache();
}
