// The core's cache of shapes or glyph images: a chained hash table with a
// least-recently-used list, a byte budget and an entry limit. Lookups stamp
// entries with the caller's time stamp so that the caller can purge whatever
// was not used since a given stamp. The cache has no lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/glyphs/core/DFRender.h"
#include "text/glyphs/core/DFShape.h"

namespace pellior {

enum : uint32_t {
    kDFCacheShapes = 0,
    kDFCacheImages = 1,
};

struct DFCacheSettings {
    uint32_t byteLimit;
    uint32_t entryLimit;
    uint32_t kind;
    uint32_t bucketBits;  // log2 of the bucket count, below 29
    uint32_t keyWords;    // key length in 32-bit words
};

struct DFCacheEntry {
    DFCacheEntry* next;   // first member: an entry's address is that of its `next` word
    DFCacheEntry** slot;  // the word that points to this entry
    DFCacheEntry* lruNewer;
    DFCacheEntry* lruOlder;
    void* item;
    uint32_t stamp;
    uint32_t key[1];      // keyWords words
};

struct DFCacheBucket {
    DFCacheEntry* head;
};

struct DFCache {
    size_t byteLimit;
    size_t bytesUsed;
    uint32_t entryLimit;
    uint32_t entryCount;
    uint32_t hits;
    uint32_t misses;
    uint32_t kind;
    uint32_t bucketBits;
    uint32_t keyWords;
    uint32_t bucketCount;
    uint32_t bucketMask;
    size_t entrySize;
    DFCacheBucket* buckets;
    DFCacheEntry* lruHead;  // most recently used
    DFCacheEntry* lruTail;  // least recently used
};

DFCache* dfCreateCache(DFContext* context, const DFCacheSettings* settings);
void dfDestroyCache(DFContext* context, DFCache* cache);
uint32_t dfHashKey(const uint32_t* key, uint32_t words);
// A hit answers the item and sets *found to 1; a miss sets it to 0 and
// answers the slot to hand to dfCacheInsert (null for a null cache).
void* dfCacheLookup(DFContext* context, DFCache* cache, const uint32_t* key, int32_t countIt, int32_t* found,
                    uint32_t stamp);
// 0 when stored; 1 when not (null item or cache, or an item that does not
// fit the whole budget), and the item then stays the caller's.
int32_t dfCacheInsert(DFContext* context, DFCache* cache, void* slot, const uint32_t* key, void* item, uint32_t stamp);
// 1 when removed; 0 for an image still used outside the cache.
int32_t dfCacheRemove(DFContext* context, DFCache* cache, DFCacheEntry* entry);
// 0 when it stopped at an entry that could not be removed, else 1.
int32_t dfCachePurgeOlderThan(DFContext* context, DFCache* cache, uint32_t stamp);
uint64_t dfCacheItemSize(DFContext* context, const DFCache* cache, const void* item);
void dfCacheReleaseItem(DFContext* context, DFCache* cache, void* item);

} // namespace pellior
