// The shape and image caches: lookups and the insertion slot, LRU order
// under hits, both limits, images in use, purging by stamp, chain removal,
// refused settings and the 64-bit charge of huge images.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "text/glyphs/core/DFCache.h"

namespace {

using namespace pellior;

struct CacheFixture : ::testing::Test {
    DFContext* context = dfCreateContext(nullptr);
    ~CacheFixture() override { dfDestroyContext(context); }

    DFShape* shape(int elements)
    {
        std::vector<DFPathElement> path(size_t(elements), DFPathElement{kDFLineTo, 1, 1, 0, 0});
        DFGlyphOutline outline{};
        outline.emSize = 1024;
        outline.elementCount = elements;
        outline.elements = path.data();
        return dfCreateShape(context, &outline);
    }

    DFCache* cache(uint32_t byteLimit, uint32_t entryLimit, uint32_t kind = kDFCacheShapes, uint32_t bucketBits = 4,
                   uint32_t keyWords = 2)
    {
        const DFCacheSettings settings{byteLimit, entryLimit, kind, bucketBits, keyWords};
        return dfCreateCache(context, &settings);
    }

    // Looks `key` up (counted) and inserts `item` on a miss; answers the insert's result.
    int32_t put(DFCache* c, uint32_t k, void* item, uint32_t stamp)
    {
        const uint32_t key[2] = {k, 7};
        int32_t found = -1;
        void* slot = dfCacheLookup(context, c, key, 1, &found, stamp);
        EXPECT_EQ(found, 0);
        return dfCacheInsert(context, c, slot, key, item, stamp);
    }
    void* get(DFCache* c, uint32_t k, uint32_t stamp, int32_t countIt = 1)
    {
        const uint32_t key[2] = {k, 7};
        int32_t found = -1;
        void* item = dfCacheLookup(context, c, key, countIt, &found, stamp);
        return found ? item : nullptr;
    }
};

TEST_F(CacheFixture, RefusedSettings)
{
    struct Case {
        DFCacheSettings settings;
        bool made;
    } cases[] = {
        {{1000, 10, 0, 4, 2}, true},  {{1000, 10, 1, 0, 1}, true},  {{1000, 10, 2, 4, 2}, false},
        {{0, 10, 0, 4, 2}, false},    {{1000, 0, 0, 4, 2}, false},  {{1000, 10, 0, 4, 0}, false},
        {{1000, 10, 0, 29, 2}, false},
    };
    for (const Case& c : cases) {
        DFCache* made = dfCreateCache(context, &c.settings);
        EXPECT_EQ(made != nullptr, c.made) << c.settings.kind << " " << c.settings.byteLimit;
        if (made) {
            EXPECT_EQ(made->bucketCount, 1u << c.settings.bucketBits);
            EXPECT_EQ(made->bucketMask, made->bucketCount - 1);
        }
        dfDestroyCache(context, made);
    }
}

TEST_F(CacheFixture, MissGivesTheSlotAndTheInsertIsFoundAgain)
{
    DFCache* c = cache(100000, 10);
    const uint32_t key[2] = {42, 7};
    int32_t found = -1;
    void* slot = dfCacheLookup(context, c, key, 1, &found, 1);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(c->misses, 1u);
    EXPECT_EQ(slot, &c->buckets[dfHashKey(key, 2) & c->bucketMask].head);
    DFShape* s = shape(3);
    ASSERT_EQ(dfCacheInsert(context, c, slot, key, s, 1), 0);
    EXPECT_EQ(c->entryCount, 1u);
    EXPECT_EQ(c->bytesUsed, c->entrySize + s->byteSize);
    EXPECT_EQ(dfCacheLookup(context, c, key, 1, &found, 2), s);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(c->hits, 1u);
    EXPECT_EQ(c->lruHead->stamp, 2u);
    // An uncounted lookup changes neither counts nor the stamp.
    EXPECT_EQ(get(c, 42, 9, 0), s);
    EXPECT_EQ(c->hits, 1u);
    EXPECT_EQ(c->lruHead->stamp, 2u);
    EXPECT_EQ(dfCacheLookup(context, nullptr, key, 1, &found, 1), nullptr);
    EXPECT_EQ(found, 0);
    dfDestroyCache(context, c);
}

TEST_F(CacheFixture, EntryLimitEvictsTheLeastRecentlyUsed)
{
    for (bool touchFirst : {false, true}) {
        DFCache* c = cache(100000, 2);
        DFShape* a = shape(1);
        DFShape* b = shape(1);
        ASSERT_EQ(put(c, 1, a, 1), 0);
        ASSERT_EQ(put(c, 2, b, 2), 0);
        if (touchFirst) {
            EXPECT_EQ(get(c, 1, 3), a);
        }
        ASSERT_EQ(put(c, 3, shape(1), 4), 0);
        EXPECT_EQ(c->entryCount, 2u);
        EXPECT_EQ(get(c, 1, 5, 0) != nullptr, touchFirst);
        EXPECT_EQ(get(c, 2, 5, 0) != nullptr, !touchFirst);
        EXPECT_NE(get(c, 3, 5, 0), nullptr);
        dfDestroyCache(context, c);
    }
}

TEST_F(CacheFixture, ByteBudgetEvictsFromTheOldEndAndOversizedItemsAreRefused)
{
    DFShape* probe = shape(10);
    DFCache* c = cache(3 * 300, 100);
    const uint64_t each = c->entrySize + probe->byteSize;
    dfDestroyShape(context, probe);
    dfDestroyCache(context, c);
    c = cache(uint32_t(3 * each), 100);
    for (uint32_t k = 0; k < 5; ++k)
        ASSERT_EQ(put(c, k, shape(10), k), 0);
    EXPECT_EQ(c->entryCount, 3u);
    EXPECT_LE(c->bytesUsed, c->byteLimit);
    EXPECT_EQ(get(c, 0, 9, 0), nullptr);
    EXPECT_EQ(get(c, 1, 9, 0), nullptr);
    EXPECT_NE(get(c, 4, 9, 0), nullptr);
    // Larger than the whole budget: refused, the cache unchanged, the shape still ours.
    DFShape* big = shape(1000);
    const size_t used = c->bytesUsed;
    EXPECT_EQ(put(c, 77, big, 10), 1);
    EXPECT_EQ(c->bytesUsed, used);
    EXPECT_EQ(c->entryCount, 3u);
    EXPECT_EQ(get(c, 77, 11, 0), nullptr);
    EXPECT_EQ(big->magic, kDFShapeMagic);
    dfDestroyShape(context, big);
    EXPECT_EQ(dfCacheInsert(context, c, &c->buckets[0].head, nullptr, nullptr, 1), 1);
    dfDestroyCache(context, c);
}

TEST_F(CacheFixture, HugeImageChargeIsComputedIn64Bits)
{
    // 40,000 x 40,000 x 4 bytes wraps to about 2.1 GB in 32 bits, under a
    // 4 GB budget; the true 6.4 GB is not. Only the header is real.
    DFCache* c = cache(0xFFFFFFFFu, 100, kDFCacheImages, 4, 1);
    DFImage claim{};
    claim.format = 1;
    claim.width = 40000;
    claim.height = 40000;
    claim.refCount = 1;
    EXPECT_EQ(dfCacheItemSize(context, c, &claim), sizeof(DFImage) + 6400000000ull);
    const uint32_t key = 5;
    int32_t found;
    void* slot = dfCacheLookup(context, c, &key, 1, &found, 1);
    EXPECT_EQ(dfCacheInsert(context, c, slot, &key, &claim, 1), 1);
    EXPECT_EQ(c->entryCount, 0u);
    EXPECT_EQ(c->bytesUsed, 0u);
    EXPECT_EQ(claim.refCount, 1u);  // untouched: still the caller's
    dfDestroyCache(context, c);
}

TEST_F(CacheFixture, ImagesInUseStopPurgesAndEviction)
{
    DFCache* c = cache(1000000, 100, kDFCacheImages);
    std::vector<DFImage*> images;
    for (uint32_t k = 0; k < 4; ++k) {
        DFImage* image = dfCreateImage(context, 0, 4, 4, 12);
        image->refCount = 1;
        images.push_back(image);
        ASSERT_EQ(put(c, k, image, 10 + k), 0);
    }
    images[1]->refCount = 2;  // drawn somewhere right now
    // Purge everything not used since stamp 12: entry 0 goes, entry 1 stops it.
    EXPECT_EQ(dfCachePurgeOlderThan(context, c, 12), 0);
    EXPECT_EQ(c->entryCount, 3u);
    EXPECT_EQ(get(c, 0, 20, 0), nullptr);
    EXPECT_NE(get(c, 1, 20, 0), nullptr);
    EXPECT_NE(get(c, 2, 20, 0), nullptr);  // older than 12 but behind the one in use
    images[1]->refCount = 1;
    EXPECT_EQ(dfCachePurgeOlderThan(context, c, 12), 1);
    EXPECT_EQ(c->entryCount, 1u);
    EXPECT_NE(get(c, 3, 20, 0), nullptr);
    // Destroying the cache leaves an image in use to its other user.
    images[3]->refCount = 2;
    dfDestroyCache(context, c);
    EXPECT_EQ(images[3]->refCount, 1u);
    dfDestroyImage(context, images[3]);
}

TEST_F(CacheFixture, RemovingFromChainsRelinksNeighbours)
{
    // One bucket: every entry shares the chain.
    DFCache* c = cache(1000000, 100, kDFCacheShapes, 0, 2);
    for (uint32_t k = 0; k < 3; ++k)
        ASSERT_EQ(put(c, k, shape(1), k), 0);
    DFCacheEntry* first = c->buckets[0].head;
    DFCacheEntry* middle = first->next;
    DFCacheEntry* last = middle->next;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(dfCacheRemove(context, c, middle), 1);
    EXPECT_EQ(first->next, last);
    EXPECT_EQ(last->slot, &first->next);
    EXPECT_NE(get(c, 2, 5), nullptr);
    EXPECT_EQ(get(c, 1, 5), nullptr);
    EXPECT_EQ(dfCacheRemove(context, c, c->buckets[0].head), 1);
    EXPECT_EQ(dfCacheRemove(context, c, c->buckets[0].head), 1);
    EXPECT_EQ(c->buckets[0].head, nullptr);
    EXPECT_EQ(c->lruHead, nullptr);
    EXPECT_EQ(c->lruTail, nullptr);
    EXPECT_EQ(c->bytesUsed, 0u);
    dfDestroyCache(context, c);
}

TEST(DFCacheHash, SpreadsKeysOverBuckets)
{
    // 512 keys of one to seven words, counting in one word at a time, land
    // in most of 256 buckets (random placement fills about 221), and every
    // word of the key matters.
    for (uint32_t words = 1; words <= 7; ++words) {
        std::set<uint32_t> buckets;
        for (uint32_t i = 0; i < 512; ++i) {
            std::vector<uint32_t> key(words, 0x01020304u);
            key[i % words] = i;
            buckets.insert(dfHashKey(key.data(), words) & 0xFF);
        }
        EXPECT_GT(buckets.size(), 150u) << words;
        std::vector<uint32_t> a(words, 9), b(words, 9);
        b[words - 1] = 10;
        EXPECT_NE(dfHashKey(a.data(), words), dfHashKey(b.data(), words));
        EXPECT_EQ(dfHashKey(a.data(), words), dfHashKey(a.data(), words));
    }
}

} // namespace
