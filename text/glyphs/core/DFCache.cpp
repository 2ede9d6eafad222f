// The shape and glyph image caches.
#include "text/glyphs/core/DFCache.h"

#include <cstring>

#include "vm/gc/SystemAlloc.h"

namespace pellior {

namespace {

inline void dfMix(uint32_t& a, uint32_t& b, uint32_t& c)
{
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
}

void dfUnlinkLru(DFCache* cache, DFCacheEntry* entry)
{
    if (entry->lruNewer)
        entry->lruNewer->lruOlder = entry->lruOlder;
    else
        cache->lruHead = entry->lruOlder;
    if (entry->lruOlder)
        entry->lruOlder->lruNewer = entry->lruNewer;
    else
        cache->lruTail = entry->lruNewer;
    entry->lruNewer = entry->lruOlder = nullptr;
}

void dfPushLruHead(DFCache* cache, DFCacheEntry* entry)
{
    entry->lruNewer = nullptr;
    entry->lruOlder = cache->lruHead;
    if (cache->lruHead)
        cache->lruHead->lruNewer = entry;
    cache->lruHead = entry;
    if (!cache->lruTail)
        cache->lruTail = entry;
}

} // namespace

uint32_t dfHashKey(const uint32_t* key, uint32_t words)
{
    uint32_t a = 0x9E3779B9u, b = 0x9E3779B9u, c = 0x12311998u;
    uint32_t left = words;
    while (left >= 3) {
        a += key[0];
        b += key[1];
        c += key[2];
        dfMix(a, b, c);
        key += 3;
        left -= 3;
    }
    c += words;
    if (left == 2)
        b += key[1];
    if (left >= 1)
        a += key[0];
    dfMix(a, b, c);
    return c;
}

DFCache* dfCreateCache(DFContext*, const DFCacheSettings* settings)
{
    if (!settings || settings->kind >= 2 || settings->byteLimit == 0 || settings->entryLimit == 0 ||
        settings->keyWords == 0 || settings->bucketBits >= 29 || settings->keyWords > (1u << 20))
        return nullptr;
    const uint32_t bucketCount = 1u << settings->bucketBits;
    const size_t bytes = sizeof(DFCache) + size_t(bucketCount) * sizeof(DFCacheBucket);
    auto* cache = static_cast<DFCache*>(Krgc::systemAlloc(bytes, Krgc::kSystemAllocZero));
    cache->byteLimit = settings->byteLimit;
    cache->entryLimit = settings->entryLimit;
    cache->kind = settings->kind;
    cache->bucketBits = settings->bucketBits;
    cache->keyWords = settings->keyWords;
    cache->bucketCount = bucketCount;
    cache->bucketMask = bucketCount - 1;
    cache->entrySize = offsetof(DFCacheEntry, key) + sizeof(uint32_t) * size_t(settings->keyWords);
    cache->buckets = reinterpret_cast<DFCacheBucket*>(cache + 1);
    return cache;
}

uint64_t dfCacheItemSize(DFContext*, const DFCache* cache, const void* item)
{
    if (!cache || !item)
        return 0;
    if (cache->kind == kDFCacheShapes)
        return dfShapeSize(static_cast<const DFShape*>(item));
    const auto* image = static_cast<const DFImage*>(item);
    return dfImageBytes(image->format, image->width, image->height, image->extraCount);
}

void dfCacheReleaseItem(DFContext* context, DFCache* cache, void* item)
{
    if (!cache || !item)
        return;
    if (cache->kind == kDFCacheShapes) {
        dfDestroyShape(context, static_cast<DFShape*>(item));
        return;
    }
    auto* image = static_cast<DFImage*>(item);
    if (image->refCount <= 1)
        dfDestroyImage(context, image);
    else
        --image->refCount;
}

void* dfCacheLookup(DFContext*, DFCache* cache, const uint32_t* key, int32_t countIt, int32_t* found, uint32_t stamp)
{
    int32_t ignored;
    if (!found)
        found = &ignored;
    *found = 0;
    if (!cache)
        return nullptr;
    DFCacheBucket& bucket = cache->buckets[dfHashKey(key, cache->keyWords) & cache->bucketMask];
    if (!bucket.head) {
        if (countIt)
            ++cache->misses;
        return &bucket.head;
    }
    DFCacheEntry* last = nullptr;
    for (DFCacheEntry* entry = bucket.head; entry; entry = entry->next) {
        last = entry;
        if (cache->keyWords != 0 && std::memcmp(entry->key, key, sizeof(uint32_t) * cache->keyWords) != 0)
            continue;
        if (countIt) {
            ++cache->hits;
            dfUnlinkLru(cache, entry);
            dfPushLruHead(cache, entry);
            entry->stamp = stamp;
        }
        *found = 1;
        return entry->item;
    }
    if (countIt)
        ++cache->misses;
    return &last->next;
}

int32_t dfCacheRemove(DFContext* context, DFCache* cache, DFCacheEntry* entry)
{
    if (!cache || !entry)
        return 0;
    if (cache->kind == kDFCacheImages && static_cast<DFImage*>(entry->item)->refCount >= 2)
        return 0;
    dfUnlinkLru(cache, entry);
    *entry->slot = entry->next;
    if (entry->next)
        entry->next->slot = entry->slot;
    const uint64_t charged = cache->entrySize + dfCacheItemSize(context, cache, entry->item);
    cache->bytesUsed = cache->bytesUsed >= charged ? cache->bytesUsed - charged : 0;
    --cache->entryCount;
    dfCacheReleaseItem(context, cache, entry->item);
    Krgc::systemFree(entry);
    return 1;
}

int32_t dfCacheInsert(DFContext* context, DFCache* cache, void* slot, const uint32_t* key, void* item, uint32_t stamp)
{
    if (!cache || !item || !slot)
        return 1;
    // The charge is computed in 64 bits (an image's width x height x 4
    // wraps in 32), and an item whose entry alone would overrun the whole
    // budget is refused: caching it would only evict it again at once.
    const uint64_t size = dfCacheItemSize(context, cache, item);
    const uint64_t charged = cache->entrySize + size;
    if (cache->byteLimit < charged)
        return 1;
    const bool hasRoom = cache->entryCount < cache->entryLimit;
    const bool fits = cache->bytesUsed + size <= cache->byteLimit;

    auto* entry = static_cast<DFCacheEntry*>(Krgc::systemAlloc(cache->entrySize));
    // A slot that was filled since its lookup is followed to the chain's
    // end, so no entry is ever overwritten and lost.
    auto** link = static_cast<DFCacheEntry**>(slot);
    while (*link)
        link = &(*link)->next;
    entry->next = nullptr;
    entry->slot = link;
    *link = entry;
    entry->item = item;
    std::memcpy(entry->key, key, sizeof(uint32_t) * cache->keyWords);
    entry->lruNewer = entry->lruOlder = nullptr;
    dfPushLruHead(cache, entry);
    cache->bytesUsed += size_t(charged);
    ++cache->entryCount;
    entry->stamp = stamp;

    // Evict from the old end; never the entry just stored.
    if (!hasRoom && cache->lruTail && cache->lruTail != entry)
        dfCacheRemove(context, cache, cache->lruTail);
    if (!fits)
        while (cache->bytesUsed > cache->byteLimit && cache->lruTail && cache->lruTail != entry &&
               dfCacheRemove(context, cache, cache->lruTail)) {
        }
    return 0;
}

int32_t dfCachePurgeOlderThan(DFContext* context, DFCache* cache, uint32_t stamp)
{
    if (!cache)
        return 1;
    while (cache->lruTail && cache->lruTail->stamp <= stamp)
        if (!dfCacheRemove(context, cache, cache->lruTail))
            return 0;
    return 1;
}

void dfDestroyCache(DFContext* context, DFCache* cache)
{
    if (!cache)
        return;
    for (uint32_t b = 0; b < cache->bucketCount; ++b) {
        DFCacheEntry* entry = cache->buckets[b].head;
        while (entry) {
            DFCacheEntry* next = entry->next;
            dfCacheReleaseItem(context, cache, entry->item);
            Krgc::systemFree(entry);
            entry = next;
        }
    }
    Krgc::systemFree(cache);
}

} // namespace pellior
