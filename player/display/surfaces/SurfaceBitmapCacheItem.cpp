/*
 * Ties a surface's canvases to the bitmap cache, so that memory can be won back without leaving
 * the surface a dangling pointer. account hangs a new item on a canvas, and touch finds it again
 * through that attachment to renew its place in the cache. purge does not ask canPurge itself: its
 * caller must, or a canvas could go while it is drawn into or locked.
 */
#include "player/display/surfaces/SurfaceBitmapCacheItem.h"

#include "player/display/list/SubDisp.h"
#include "player/swf/SCharacter.h"
#include "render/software/BitmapCache.h"

namespace {

// Text characters redraw through their own caches; their surfaces stay.
bool keepsItsSurface(int32_t characterType)
{
    return characterType == SCharacter::kText || characterType == SCharacter::kEditText ||
           characterType == SCharacter::kTextLine;
}

}  // namespace

SurfaceBitmapCacheItem::SurfaceBitmapCacheItem(BitmapCache* owner, coreplayer::Surface* of, Canvas* counted,
                                               int32_t kind, int32_t type)
    : BitmapCacheItem(owner, kind), surface(of), canvas(counted), characterType(type)
{
}

SurfaceBitmapCacheItem::~SurfaceBitmapCacheItem()
{
    removeFromCache();
}

uint64_t SurfaceBitmapCacheItem::byteSize()
{
    // A negative size counts as 0: cast straight to unsigned, -1 would become 18446744073709551615
    // bytes.
    const int64_t bytes = canvas ? canvas->byteSize() : 0;
    return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
}

bool SurfaceBitmapCacheItem::canPurge()
{
    if (!surface || surface->drawing || keepsItsSurface(characterType))
        return false;
    // The filtered canvas answers to its own lock alone; the other canvases fall through to the
    // unfiltered image's lock and the 3D flag.
    if (canvas && canvas == surface->filteredBitmap)
        return !(surface->state & coreplayer::Surface::kFilteredLocked);
    return !(surface->state & (coreplayer::Surface::kProjected3D | coreplayer::Surface::kBitmapLocked));
}

void SurfaceBitmapCacheItem::purge()
{
    coreplayer::Surface* owner = surface;
    Canvas* taken = canvas;
    if (!owner)
        return;
    // A canvas made from the image (the masked composite, the filters'
    // turned copy) goes alone: the image itself is kept.
    if (taken && (taken == owner->maskedGpuImage || taken == owner->filterSource)) {
        if (taken == owner->maskedGpuImage) {
            // With the serial at 0 maskedGpuImageCurrent fails, so the composite is made again
            // before it is shown.
            owner->maskedGpuImage = nullptr;
            owner->maskedGpuMaskSerial = 0;
        } else {
            owner->filterSource = nullptr;
        }
        delete taken;
        return;
    }
    owner->purged = 1;
    // The surface's pointer is cleared before the delete, and a canvas matching neither pointer is
    // left alone.
    if (taken && taken == owner->filteredBitmap)
        owner->filteredBitmap = nullptr;
    else if (taken && taken == owner->bitmap)
        owner->bitmap = nullptr;
    else
        return;
    // The canvas's end deletes this item (its attachment): nothing of the
    // item is used after it.
    delete taken;
}

void SurfaceBitmapCacheItem::account(BitmapCache* cache, coreplayer::Surface* surface, Canvas* canvas, int32_t kind,
                                     int32_t characterType)
{
    if (!cache || !canvas)
        return;
    auto* item = new SurfaceBitmapCacheItem(cache, surface, canvas, kind, characterType);
    canvas->setAttachment(item);
    item->moveToFront();
}

void SurfaceBitmapCacheItem::touch(Canvas* canvas)
{
    // Null is accepted, since callers pass canvases a surface may not have, such as a mask's
    // filtered one.
    auto* item = canvas ? dynamic_cast<SurfaceBitmapCacheItem*>(canvas->attachment()) : nullptr;
    if (item && item->cache)
        item->cache->touch(item);
}
