// One re-creatable pixel buffer in the player's bitmap cache: it knows its
// size, whether it may be thrown away now, how to throw it away and how to
// make it again. Items start unlinked; moveToFront links them.
#pragma once

#include <cstdint>

#include "render/software/SystemAllocated.h"

class BitmapCache;

class BitmapCacheItem : public SystemAllocated {
public:
    // Item kinds index the cache's totals (below BitmapCache::kKinds).
    static constexpr int32_t kBitmapCoreKind = 1;
    static constexpr int32_t kMipMapKind = 2;

    // The cache knows every item made with it, linked or not, so that a
    // cache going first leaves none of them pointing at it.
    BitmapCacheItem(BitmapCache* cache, int32_t kind);
    virtual ~BitmapCacheItem();
    BitmapCacheItem(const BitmapCacheItem&) = delete;
    BitmapCacheItem& operator=(const BitmapCacheItem&) = delete;

    int32_t getKind() const { return itemKind; }
    virtual uint64_t byteSize() { return 0; }
    virtual bool canPurge() { return false; }
    virtual void purge() {}
    virtual void restore() {}
    // Inserts the item at the head of its cache, counting its size.
    void moveToFront();
    // Unlinks the item from its cache.
    void removeFromCache();

    bool isLinked() const;

    uint32_t lastUsed = 0;
    BitmapCacheItem* prev = nullptr;
    BitmapCacheItem* next = nullptr;
    BitmapCache* cache;
    int32_t itemKind;
    // The bytes the cache counted when the item was added; removal takes
    // back exactly these.
    uint64_t countedBytes = 0;
};
