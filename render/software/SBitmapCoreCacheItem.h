// The cache item of a bitmap's own pixels (kind 1): purging frees them,
// restoring decodes the bitmap's tag again.
#pragma once

#include "render/software/BitmapCacheItem.h"

class RasterPlayerServices;
class SBitmapCore;

class SBitmapCoreCacheItem final : public BitmapCacheItem {
public:
    SBitmapCoreCacheItem(BitmapCache* cache, RasterPlayerServices* player, SBitmapCore* core)
        : BitmapCacheItem(cache, kBitmapCoreKind), player(player), core(core)
    {
    }
    ~SBitmapCoreCacheItem() override;

    uint64_t byteSize() override;
    // Never for pixels decoded with a movie's JPEG tables. On several
    // processors only unlocked pixels (render workers may read locked
    // ones); on one, any pixels that are there.
    bool canPurge() override;
    void purge() override;
    void restore() override;

    RasterPlayerServices* player;
    uint8_t restoring = 0;
    SBitmapCore* core;
};
