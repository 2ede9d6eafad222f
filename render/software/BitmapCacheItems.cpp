// The two item kinds of the bitmaps: a bitmap's own pixels and a mip-map
// level's.
#include "render/software/BitmapCache.h"
#include "render/software/MipMapCacheItem.h"
#include "render/software/SBitmapCore.h"
#include "render/software/SBitmapCoreCacheItem.h"

namespace {

uint64_t pixelBytes(const SBitmapCore* bitmap)
{
    return static_cast<uint64_t>(bitmap->bufferBytes());
}

bool canPurgePixels(const SBitmapCore* bitmap, BitmapCache* cache)
{
    if (cache && cache->processorCount() > 1)
        return bitmap->lockCount == 0;
    return bitmap->externalPixels || bitmap->pixels;
}

// Runs body unless the flag says a restore is running already; the flag is
// cleared again however body ends.
template <class Body>
void restoreOnce(uint8_t& restoring, Body&& body)
{
    if (restoring)
        return;
    restoring = 1;
    struct Clear {
        uint8_t& flag;
        ~Clear() { flag = 0; }
    } clear {restoring};
    body();
}

}  // namespace

SBitmapCoreCacheItem::~SBitmapCoreCacheItem()
{
    removeFromCache();
}

uint64_t SBitmapCoreCacheItem::byteSize()
{
    return pixelBytes(core);
}

bool SBitmapCoreCacheItem::canPurge()
{
    if (core->usesJpegTables)
        return false;
    return canPurgePixels(core, cache);
}

void SBitmapCoreCacheItem::purge()
{
    core->releasePixels(false);
}

void SBitmapCoreCacheItem::restore()
{
    restoreOnce(restoring, [this] { core->decode(player, nullptr, false); });
}

MipMapCacheItem::~MipMapCacheItem()
{
    removeFromCache();
}

uint64_t MipMapCacheItem::byteSize()
{
    return pixelBytes(level);
}

bool MipMapCacheItem::canPurge()
{
    return canPurgePixels(level, cache);
}

void MipMapCacheItem::purge()
{
    level->releasePixels(false);
}

void MipMapCacheItem::restore()
{
    restoreOnce(restoring, [this] { level->buildMipLevel(nullptr); });
}
