// The cache item of a mip-map level (kind 2): purging frees the level's
// pixels, restoring builds the level again from a larger one.
#pragma once

#include "render/software/BitmapCacheItem.h"

class SBitmapCore;

class MipMapCacheItem final : public BitmapCacheItem {
public:
    MipMapCacheItem(BitmapCache* cache, SBitmapCore* level) : BitmapCacheItem(cache, kMipMapKind), level(level) {}
    ~MipMapCacheItem() override;

    uint64_t byteSize() override;
    bool canPurge() override;
    void purge() override;
    void restore() override;

    SBitmapCore* level;
    uint8_t restoring = 0;
};
