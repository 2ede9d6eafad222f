// The byte-bounded cache of GPU resources a render interface keeps: items
// in order of use (most recent at the front), their total size, and a limit
// above which the least recently used items are evicted through their
// callbacks.
#pragma once

#include <cstdint>

class GPUCache;

struct GPUCacheItem {
    using Evict = void (*)(GPUCacheItem* item, void* context);

    GPUCache* owner = nullptr;
    GPUCacheItem* older = nullptr;
    GPUCacheItem* newer = nullptr;
    int64_t byteSize = 0;
    uint32_t lastUse = 0;
    // Called when the cache lets the item go (the item is already unlinked).
    Evict evict = nullptr;
    void* context = nullptr;
};

class GPUCache {
public:
    // Moves an item of this cache to the front with a new stamp.
    void moveToFront(GPUCacheItem* item)
    {
        if (item->owner != this)
            return;
        unlinkOnly(item);
        linkAtFront(item);
    }
    // Links an item at the front, adds its size, and evicts while more than
    // one item remains and the total exceeds the limit.
    void insert(GPUCacheItem* item)
    {
        item->owner = this;
        total += item->byteSize;
        linkAtFront(item);
        while (leastRecent && leastRecent != mostRecent && total > limit) {
            GPUCacheItem* victim = leastRecent;
            unlink(victim);
            if (victim->evict)
                victim->evict(victim, victim->context);
        }
    }
    // Unlinks an item of this cache, subtracting its size.
    void unlink(GPUCacheItem* item)
    {
        if (item->owner != this)
            return;
        unlinkOnly(item);
        total -= item->byteSize;
        item->owner = nullptr;
    }
    // Lets every item go (the renderer is going away).
    void evictAll()
    {
        while (GPUCacheItem* item = leastRecent) {
            unlink(item);
            if (item->evict)
                item->evict(item, item->context);
        }
    }

    GPUCacheItem* mostRecent = nullptr;
    GPUCacheItem* leastRecent = nullptr;
    int64_t total = 0;
    int64_t limit = INT64_MAX;
    uint32_t useCounter = 0;

private:
    void linkAtFront(GPUCacheItem* item)
    {
        item->lastUse = ++useCounter;
        item->older = mostRecent;
        item->newer = nullptr;
        if (mostRecent)
            mostRecent->newer = item;
        mostRecent = item;
        if (!leastRecent)
            leastRecent = item;
    }
    void unlinkOnly(GPUCacheItem* item)
    {
        if (item->newer)
            item->newer->older = item->older;
        else
            mostRecent = item->older;
        if (item->older)
            item->older->newer = item->newer;
        else
            leastRecent = item->newer;
        item->older = nullptr;
        item->newer = nullptr;
    }
};
