// A bitmap node copied straight onto the software target: at one bitmap
// pixel a device pixel, on whole pixels, with nothing to transform or clip,
// its pixels are what the rasteriser's bitmap fill would paint, so they are
// copied (an opaque bitmap) or composited over the target (one with alpha)
// without building edges or sampling the fill.
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/shapes/ShapeDrawerLayout.h"
#include "player/swf/SCharacter.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapCache.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/DrawTransform.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPaint.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SBitmapCore.h"
#include "render/surfaces/bitmapdata/CanvasAccess.h"

#include <algorithm>
#include <cstdint>

namespace {

// Target formats a 32-bit bitmap's pixels go onto as they are: opaque and
// premultiplied 32-bit. Other targets (16-bit) are painted by the
// rasteriser, which dithers.
constexpr int32_t kOpaqueTarget = 7;
constexpr int32_t kPremultipliedTarget = 8;
// Canvas formats below this have no addressable pixels of their own.
constexpr int32_t kLowestCopyableFormat = 4;

bool multipleOf(int32_t v, int32_t k)
{
    return v % k == 0;
}

}  // namespace

int32_t SObject::drawBitmapDirect(DisplayRenderState* state, const DrawTransform& transform, const RColor* clipColour)
{
    RRaster* r = state ? state->raster : nullptr;
    Canvas* target = r ? r->canvas : nullptr;
    // A target that takes its pixels through the rasteriser, or on the GPU.
    if (!target || !state->copyBitmapsDirectly || target->compositingInterface() ||
        (r->flags & kRasterRestrictDirectCopies) || corePlayerRenderInterfaceOf(this))
        return 0;
    if (!character || character->m_type != SCharacter::kBitmapObject)
        return 0;
    auto* link = static_cast<BitmapUserLink*>(character->u.bitmapObject.userLink);
    SBitmapCore* bitmap = link ? link->bitmap() : nullptr;
    Canvas* canvas = bitmap ? bitmap->bits : nullptr;
    if (!bitmap || (!bitmap->hasPixelsOrExternal() && !canvas))
        return 1;
    if (canvas && canvas->pixelFormat() < kLowestCopyableFormat)
        return 0;

    const int32_t k = std::max(r->antialias, 1);
    MATRIX m = transform.matrix;
    if (!snapBitmapMatrix(&m, k, link->pixelSnapping))
        return 0;
    if (!multipleOf(m.tx, k) || !multipleOf(m.ty, k))
        return 0;
    // Whatever changes the pixels on their way goes through the rasteriser.
    if (transform.colorTransform.flags || clipColour || transform.blendStack.count ||
        ext().blendMode > SObjectExtension::kBlendNormal || ext().clipDepth || (flags & IsMask))
        return 0;
    const int32_t format = target->pixelFormat();
    if ((format != kOpaqueTarget && format != kPremultipliedTarget) || !target->hasStorage())
        return 0;
    // The node's rectangle is the bitmap's whole area.
    const int32_t w = bitmap->width();
    const int32_t h = bitmap->height();
    const SRECT& b = character->m_bounds;
    if (w <= 0 || h <= 0 || b.xmin != 0 || b.ymin != 0 || int64_t{b.xmax} != int64_t{w} * drawing::kTwipsPerPixel ||
        int64_t{b.ymax} != int64_t{h} * drawing::kTwipsPerPixel)
        return 0;

    const int64_t left = m.tx / k;
    const int64_t top = m.ty / k;
    const SRECT& clip = r->pixelClip;
    const int64_t x0 = std::max<int64_t>(left, clip.xmin);
    const int64_t x1 = std::min<int64_t>(left + w, clip.xmax);
    const int64_t y0 = std::max<int64_t>(top, clip.ymin);
    const int64_t y1 = std::min<int64_t>(top + h, clip.ymax);
    if (x0 >= x1 || y0 >= y1)
        return 1;

    // An opaque bitmap replaces the pixels it covers; one with alpha is
    // composited over them.
    const bool opaque = canvas ? canvas->pixelFormat() == kOpaqueTarget : !bitmap->hasAlpha;
    CanvasAccess source = canvas ? CanvasAccess(canvas) : CanvasAccess(bitmap);
    if (!source.hasPixels())
        return 0;
    // What lies below the bitmap is painted first; what follows is painted
    // over it in the passes after.
    rasterFinishPass(r);
    if (canvas) {
        RasterPlayerServices* raster = r->player;
        if (BitmapCache* cache = raster ? raster->bitmapCache() : nullptr; cache && bitmap->cacheItem)
            cache->touch(bitmap->cacheItem);
    }
    const SRECT from{static_cast<int32_t>(x0 - left), static_cast<int32_t>(x1 - left), static_cast<int32_t>(y0 - top),
                     static_cast<int32_t>(y1 - top)};
    const SPOINT at{static_cast<int32_t>(x0), static_cast<int32_t>(y0)};
    source.copyPixels(target, from, at, nullptr, nullptr, opaque, nullptr);
    if (state->directBitmapCopies)
        ++*state->directBitmapCopies;
    flags |= Drawn;
    return 1;
}
