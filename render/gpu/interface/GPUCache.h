// The byte-bounded cache of GPU resources a render interface keeps: items
// in order of use (the most recent at the head), the sum of their sizes, and
// a limit above which the least recently used items are evicted. Eviction
// tells the item's owner through its release callback (so that the owner
// forgets it) and then deletes the item. Main thread only.
#pragma once

#include <cstdint>

class GPUCache;

class GPUCacheItem {
public:
    using ReleaseCallback = void (*)(void* context, GPUCacheItem* item);

    GPUCacheItem() = default;
    // A cached item leaves its cache; the release callback is not called
    // (the owner is the one deleting it).
    virtual ~GPUCacheItem();
    GPUCacheItem(const GPUCacheItem&) = delete;
    GPUCacheItem& operator=(const GPUCacheItem&) = delete;

    // Marks the item most recently used when it is cached.
    void touch();

    GPUCache* cache = nullptr;
    // Toward the tail (less recently used) and toward the head.
    GPUCacheItem* next = nullptr;
    GPUCacheItem* prev = nullptr;
    // Kept 64-bit: a host's sizes need not fit 32 bits.
    int64_t byteSize = 0;
    uint32_t lastUse = 0;
    ReleaseCallback releaseCallback = nullptr;
    void* callbackContext = nullptr;
};

class GPUCache {
public:
    static constexpr int64_t kDefaultLimitBytes = 1000000;

    GPUCache() { init(); }
    GPUCache(const GPUCache&) = delete;
    GPUCache& operator=(const GPUCache&) = delete;

    // Empty, total 0, the default limit, counter 0 (items already held are
    // forgotten, not evicted).
    void init()
    {
        head = nullptr;
        tail = nullptr;
        totalBytes = 0;
        limitBytes = kDefaultLimitBytes;
        useCounter = 0;
    }

    // Puts the item at the head and counts its bytes, then evicts from the
    // tail while the tail is not the head and the total is over the limit:
    // the item just added is never evicted by its own addition.
    void add(GPUCacheItem* item)
    {
        if (!item || item->cache)
            return;
        item->cache = this;
        item->prev = nullptr;
        item->next = head;
        if (head)
            head->prev = item;
        head = item;
        if (!tail)
            tail = item;
        totalBytes += item->byteSize;
        while (tail && tail != head && totalBytes > limitBytes) {
            GPUCacheItem* victim = tail;
            remove(victim);
            evict(victim);
        }
    }

    // Moves an item of this cache to the head (unless it is the head) and
    // stamps it with the counter, which then counts the touch.
    void touch(GPUCacheItem* item)
    {
        if (!item || item->cache != this)
            return;
        if (item != head) {
            unlinkOnly(item);
            item->prev = nullptr;
            item->next = head;
            if (head)
                head->prev = item;
            head = item;
            if (!tail)
                tail = item;
        }
        item->lastUse = useCounter;
        ++useCounter;
    }

    // Takes the item out: its bytes leave the total, its links are cleared.
    void remove(GPUCacheItem* item)
    {
        if (!item || item->cache != this)
            return;
        unlinkOnly(item);
        totalBytes -= item->byteSize;
        item->cache = nullptr;
        item->next = nullptr;
        item->prev = nullptr;
    }

    // Empties the cache, then evicts every item it held from head to tail.
    void evictAll()
    {
        GPUCacheItem* item = head;
        head = nullptr;
        tail = nullptr;
        totalBytes = 0;
        while (item) {
            GPUCacheItem* following = item->next;
            item->next = nullptr;
            item->prev = nullptr;
            evict(item);
            item = following;
        }
    }

    GPUCacheItem* head = nullptr;
    GPUCacheItem* tail = nullptr;
    int64_t totalBytes = 0;
    int64_t limitBytes = kDefaultLimitBytes;
    uint32_t useCounter = 0;

private:
    // The owner forgets the item, then it goes.
    static void evict(GPUCacheItem* item)
    {
        item->cache = nullptr;
        if (item->releaseCallback)
            item->releaseCallback(item->callbackContext, item);
        delete item;
    }
    void unlinkOnly(GPUCacheItem* item)
    {
        if (item->prev)
            item->prev->next = item->next;
        else
            head = item->next;
        if (item->next)
            item->next->prev = item->prev;
        else
            tail = item->prev;
    }
};

inline GPUCacheItem::~GPUCacheItem()
{
    if (cache)
        cache->remove(this);
}

inline void GPUCacheItem::touch()
{
    if (cache)
        cache->touch(this);
}
