// The set-up of bitmap fills (kind 1) and projected bitmaps (kind 6): the
// mip level, the lock and reference of the bitmap, the colour-transform
// table, the sampling offsets, and the fetcher and direct copy chosen from
// the tables by bitmap kind and target format.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/software/BitmapCache.h"
#include "render/software/BitmapFill.h"
#include "render/software/ColorTransformTable.h"
#include "render/software/RColor.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SBitmapCore.h"
#include "render/software/VideoDecompressor.h"

namespace {

// Levels are halved while a target pixel steps over two source pixels or
// more.
constexpr double kMipThreshold = 0x20000;

// Whether there is nothing to draw: no bitmap, a video frame without a
// decompressor, or a bitmap with neither pixels nor a way to get them.
bool nothingToDraw(const SBitmapCore* bitmap) {
    if (!bitmap)
        return true;
    if (bitmap->kind == kVideoFrame)
        return bitmap->videoDecompressor == nullptr;
    return !bitmap->externalPixels && !bitmap->pixels && !bitmap->cacheItem;
}

// The bitmap's shared handle (made with one count when it has none), with
// one more count for the colour.
SBitmapCoreRef* countedReference(SBitmapCore* bitmap) {
    SBitmapCoreRef* ref = bitmap->ref ? bitmap->ref : new SBitmapCoreRef(bitmap);
    ref->addRef();
    return ref;
}

// A matrix word halved, rounding toward zero.
int32_t halved(int32_t v) {
    return v / 2;
}

// Whether a fill matrix maps bitmap pixels one to one (within 1/4096 of a
// unit scale, no rotation or skew) and, up to SWF 7 or at whole-pixel
// translations, onto pixel positions: smoothing would change nothing there.
bool nearUnscaled(const MATRIX& m, int32_t version) {
    const int32_t a = m._fixed.a;
    if (((std::abs(a) + 15) & ~31) != 0x10000 || m._fixed.b != 0 || m._fixed.c != 0)
        return false;
    return version <= 7 || ((m.tx & 0xFFFF) == 0 && (m.ty & 0xFFFF) == 0);
}

bool isThirtyTwoBitTarget(int32_t format) {
    return format == kPixelFormatArgb32 || format == kPixelFormatArgb32KeepAlpha;
}

// The smoothed fetcher of a kind for an opaque or blended colour.
BitmapFetcher smoothedFetcher(int32_t kind, bool opaque, bool swf8) {
    if (kind < 0 || kind >= kBitmapKindCount)
        return kPointFetchers[kIndexed1];
    if (swf8)
        return kBilinearFetchers[kind];
    return opaque ? kSmooth7OpaqueFetchers[kind] : kSmooth7AlphaFetchers[kind];
}

BitmapFetcher pointFetcher(int32_t kind) {
    return kind >= 0 && kind < kBitmapKindCount ? kPointFetchers[kind] : kPointFetchers[kIndexed1];
}

int32_t lrintHalf(double v) {
    return saturatingRoundToInt32(v * 0.5);
}

}  // namespace

void RColor::becomeTransparentSolid()
{
    setColorType(kColorSolid);
    rgba = RPixel{0, 0, 0, 0};
}

void RColor::setBitmapFill(const ColorTransform* transform, SBitmapCore* bitmap, const MATRIX* matrix, bool clipped,
                           bool smooth)
{
    // A colour made again while built first gives back what its set-up took.
    freeCache();
    rgba = RPixel{0, 0, 0, 0};
    blendMode = kColorNormalAlpha;
    if (!bitmap) {
        setColorType(kColorSolid);
        return;
    }
    setColorType(kColorBitmapFill);
    BitmapFillRecord* fill = bitmapFillRecord();
    fill->matrix = *matrix;
    fill->bitmap = bitmap;
    fill->fillType = static_cast<uint16_t>((clipped ? kBitmapFillClipped : kBitmapFillRepeating) |
                                           (smooth ? 0 : kBitmapFillNoSmoothingBit));
    fill->transform = transform ? *transform : ColorTransform{};
    const ColorTransform& t = fill->transform;
    const bool lowersAlpha = t.flags != 0 && (t.aMul < 256 || t.aAdd < 0);
    blendMode = bitmap->hasAlpha || lowersAlpha ? kColorNormalAlpha : kColorOpaque;
}

bool RColor::setUpBitmapFill()
{
    BitmapFillRecord* fill = bitmapFillRecord();
    fill->mipLevel = 0;
    if (nothingToDraw(fill->bitmap)) {
        becomeTransparentSolid();
        return false;
    }
    paintSpan = &bitmapFillPaintSpan;
    compositeSpan = blendMode != kColorOpaque ? &bitmapFillCompositeSpan : &bitmapFillFetchSpan;
    RasterPlayerServices* player = raster->player;
    const int32_t version = raster->version;

    // The smallest level that still has at least half a source pixel per
    // target pixel in every direction.
    MATRIX m = fill->inverse;
    SBitmapCore* level = fill->bitmap;
    if (level->kind == kIndexed8 || level->kind == kRgb555 || level->kind == kArgb32) {
        const double a = m._fixed.a, b = m._fixed.b, c = m._fixed.c, d = m._fixed.d;
        int32_t s = static_cast<int32_t>(std::sqrt(std::min({a * a + b * b, c * c + d * d, a * a + c * c, b * b + d * d})));
        while (s >= kMipThreshold) {
            SBitmapCore* next = level->nextMipLevel(player);
            if (!next)
                break;
            m._fixed.a = halved(m._fixed.a);
            m._fixed.b = halved(m._fixed.b);
            m._fixed.c = halved(m._fixed.c);
            m._fixed.d = halved(m._fixed.d);
            m.tx = halved(m.tx);
            m.ty = halved(m.ty);
            ++fill->mipLevel;
            level = next;
            s >>= 1;
        }
    }
    fill->levelInverse = m;

    BitmapCache* cache = player ? player->bitmapCache() : nullptr;
    if (cache && level->cacheItem)
        cache->touch(level->cacheItem);
    level->lockBits(false);
    if (level->kind == kVideoFrame && level->videoDecompressor && level->videoDecompressor->heldOnlyAsGpuFrame()) {
        level->unlockBits();
        becomeTransparentSolid();
        return false;
    }
    if (level->kind != kVideoFrame && !level->externalPixels && !level->pixels) {
        level->unlockBits();
        becomeTransparentSolid();
        blendMode = kColorNormalAlpha;
        return false;
    }
    fill->bitmapRef = countedReference(fill->bitmap);

    const int32_t a = m._fixed.a, b = m._fixed.b, c = m._fixed.c, d = m._fixed.d;
    fill->stepper = RBitmapStepper{this, level, a, b, c, d, fill->fillType, 0};
    fill->video = &level->videoDecompressor;
    fill->raster = raster;

    colorTransformFreeTable(fill->table);
    fill->table = nullptr;
    colorTransformBuildTable(raster, &fill->transform, &fill->table, blendMode != kColorOpaque);

    fill->sampling = 0;
    fill->directCopy = nullptr;
    fill->offsetU = 0;
    fill->offsetV = 0;
    const bool swf8 = version >= 8;
    if (swf8) {
        fill->sampling = kSamplingSwf8;
        if (raster->flags & kRasterRestrictDirectCopies)
            fill->sampling |= kSamplingBoxFilter;
        fill->offsetU = std::min({a, c, 0});
        fill->offsetV = std::min({b, d, 0});
    }
    const bool video = level->kind == kVideoFrame;
    if (video)
        fill->sampling = 0;
    const bool smooth = !video && (raster->flags & kRasterAllowSmoothing) &&
                        !(fill->fillType & kBitmapFillNoSmoothingBit) && !nearUnscaled(m, version);
    const double lengthU = std::sqrt(static_cast<double>(a) * a + static_cast<double>(c) * c);
    const double lengthV = std::sqrt(static_cast<double>(b) * b + static_cast<double>(d) * d);
    if (smooth) {
        fill->sampling |= kSamplingSmooth;
        fill->fetcher = smoothedFetcher(level->kind, blendMode == kColorOpaque, swf8);
        if (swf8) {
            fill->offsetU -= lrintHalf(65536.0 - lengthU);
            fill->offsetV -= lrintHalf(65536.0 - lengthV);
            if (isThirtyTwoBitTarget(raster->pixelFormat) && !(raster->flags & kRasterRestrictDirectCopies) &&
                !fill->table)
                fill->directCopy = kSmoothCopies32[level->kind];
        }
    } else {
        fill->fetcher = pointFetcher(level->kind);
        if (!fill->table)
            fill->directCopy = pointCopyFor(raster->pixelFormat, level->kind);
        if (swf8) {
            fill->offsetU += lrintHalf(lengthU);
            fill->offsetV += lrintHalf(lengthV);
        }
    }
    fill->stepper.sampling = fill->sampling;

    if (compositeSpan == &bitmapFillCompositeSpan && a == 0x10000 && b == 0 && !smooth && !fill->table &&
        level->kind == kArgb32)
        compositeSpan = &bitmapFillCompositeUnscaled;
    return true;
}

bool RColor::setUpProjectedBitmap()
{
    auto* projected = static_cast<ProjectedBitmapRecord*>(record);
    SBitmapCore* bitmap = projected->bitmap;
    if (nothingToDraw(bitmap)) {
        becomeTransparentSolid();
        return false;
    }
    paintSpan = &projectedBitmapPaintSpan;
    compositeSpan = blendMode != kColorOpaque ? &projectedBitmapCompositeSpan : &projectedBitmapFetchSpan;
    bitmap->lockBits(true);
    projected->bitmapRef = countedReference(bitmap);
    projected->stepper = RBitmapStepper{this, bitmap, 0, 0, 0, 0, projected->fillType, 0};
    projected->video = &bitmap->videoDecompressor;
    projected->raster = raster;

    colorTransformFreeTable(projected->table);
    projected->table = nullptr;
    if (projected->transform.flags != 0)
        colorTransformBuildTable(raster, &projected->transform, &projected->table, blendMode != kColorOpaque);

    const bool swf8 = raster->version >= 8;
    projected->sampling = 0;
    if (swf8)
        projected->sampling |= kSamplingSwf8;
    if (raster->flags & kRasterRestrictDirectCopies)
        projected->sampling |= kSamplingBoxFilter;
    projected->directCopy = nullptr;
    const bool smooth = bitmap->kind != kVideoFrame && (raster->flags & kRasterAllowSmoothing) &&
                        !(projected->fillType & kBitmapFillNoSmoothingBit);
    if (smooth) {
        projected->sampling |= kSamplingSmooth;
        projected->fetcher = smoothedFetcher(bitmap->kind, blendMode == kColorOpaque, swf8);
    } else {
        projected->fetcher = pointFetcher(bitmap->kind);
        if (!projected->table)
            projected->directCopy = pointCopyFor(raster->pixelFormat, bitmap->kind);
    }
    projected->stepper.sampling = projected->sampling;
    return true;
}

void RColor::releaseBitmapCache()
{
    SBitmapCoreRef** ref = nullptr;
    ColorTransformTable** table = nullptr;
    SBitmapCore* locked = nullptr;
    if (kind == kColorBitmapFill) {
        BitmapFillRecord* fill = bitmapFillRecord();
        ref = &fill->bitmapRef;
        table = &fill->table;
        // Set-up locked the level it chose, which is the bitmap itself or
        // one of its smaller levels.
        locked = fill->stepper.level;
        fill->stepper.level = nullptr;
    } else {
        auto* projected = static_cast<ProjectedBitmapRecord*>(record);
        ref = &projected->bitmapRef;
        table = &projected->table;
        locked = projected->stepper.level;
        projected->stepper.level = nullptr;
    }
    if (*ref) {
        if (locked && (*ref)->core)
            locked->unlockBits();
        (*ref)->release(false);
        *ref = nullptr;
    }
    colorTransformFreeTable(*table);
    *table = nullptr;
}
