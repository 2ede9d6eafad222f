/*
 * Counts a canvas's bytes in the bitmap cache by hanging an item on the canvas as its attachment
 * and then linking that item at the head.
 */
#include "render/software/BitmapCacheCounterItem.h"

#include "render/software/RasterPlayerServices.h"

BitmapCacheCounterItem::BitmapCacheCounterItem(BitmapCache* cache, int32_t kind, uint64_t bytes)
    : BitmapCacheItem(cache, kind), m_bytes(bytes)
{
}

BitmapCacheCounterItem::~BitmapCacheCounterItem()
{
    removeFromCache();
}

void accountCanvas(RasterPlayerServices* player, Canvas* canvas, int32_t kind)
{
    BitmapCache* cache = player ? player->bitmapCache() : nullptr;
    if (!cache || !canvas)
        return;
    const int64_t bytes = canvas->byteSize();
    // A negative size counts as 0; cast straight to uint64_t it would become an enormous count.
    auto* item = new BitmapCacheCounterItem(cache, kind, bytes > 0 ? static_cast<uint64_t>(bytes) : 0);
    canvas->setAttachment(item);
    item->moveToFront();
}
