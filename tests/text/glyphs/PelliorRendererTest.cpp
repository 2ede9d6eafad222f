// The player's renderer object: made once under the player lock with its
// construction values, deleted with the slot cleared; its two caches made
// on first use with their settings and made again on request; the frame's
// ageing by stamp (30 seconds, never below 0) and the release of images in
// use outside the cache.
#include <gtest/gtest.h>

#include <vector>

#include "tests/text/glyphs/FakeGlyphPlayer.h"
#include "text/glyphs/Pellior.h"

namespace pellior_renderer_test {

using namespace pellior;
using glyphs_test::FakeGlyphPlayer;

TEST(PelliorRenderer, IsMadeOnceUnderThePlayerLockAndDeletedWithItsSlot)
{
    FakeGlyphPlayer player;
    EXPECT_FALSE(hasPelliorInstance(&player));
    EXPECT_FALSE(hasPelliorInstance(nullptr));
    Pellior* renderer = getPelliorInstance(&player);
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(hasPelliorInstance(&player));
    EXPECT_EQ(player.lock.takes, 1);
    EXPECT_EQ(player.lock.held, 0);
    // Later uses find it without the lock.
    EXPECT_EQ(getPelliorInstance(&player), renderer);
    EXPECT_EQ(player.lock.takes, 1);

    EXPECT_NE(renderer->context(), nullptr);
    EXPECT_EQ(dfGetUserData(renderer->context()), nullptr);
    EXPECT_EQ(renderer->displayMode, Pellior::kDisplayGrey);
    EXPECT_EQ(renderer->defaultGridFit, Pellior::kNotSet);
    EXPECT_EQ(renderer->shapeBudget, 3145728u);
    EXPECT_EQ(renderer->imageBudget, 10480000u);
    EXPECT_FALSE(renderer->zoneAnalysis);
    EXPECT_EQ(renderer->stamp, 0u);
    EXPECT_EQ(renderer->m_shapeCache, nullptr);
    EXPECT_EQ(renderer->m_imageCache, nullptr);
    EXPECT_EQ(renderer->builtinTables().list().size(), 49u);
    EXPECT_EQ(renderer->player(), &player);
    // Loading again adds nothing.
    renderer->loadDefaultCSMTables();
    EXPECT_EQ(renderer->builtinTables().list().size(), 49u);

    deletePelliorInstance(&player);
    EXPECT_EQ(player.slot, nullptr);
    EXPECT_FALSE(hasPelliorInstance(&player));
    EXPECT_EQ(player.lock.takes, 2);
    EXPECT_EQ(player.lock.held, 0);
    // A player that never made one deletes nothing.
    deletePelliorInstance(&player);
    EXPECT_EQ(player.slot, nullptr);
}

TEST(PelliorRenderer, CachesAreMadeOnFirstUseWithTheirSettings)
{
    FakeGlyphPlayer player;
    Pellior* renderer = getPelliorInstance(&player);
    const struct {
        const char* what;
        DFCache* (Pellior::*get)();
        void (Pellior::*create)();
        size_t byteLimit;
        uint32_t kind;
        uint32_t keyWords;
    } cases[] = {
        {"shapes", &Pellior::shapeCache, &Pellior::createShapeCache, 0x300000, kDFCacheShapes, 3},
        {"images", &Pellior::glyphImageCache, &Pellior::createGlyphImageCache, 10480000, kDFCacheImages, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DFCache* cache = (renderer->*c.get)();
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ((renderer->*c.get)(), cache);
        EXPECT_EQ(cache->byteLimit, c.byteLimit);
        EXPECT_EQ(cache->entryLimit, 0xD00000u);
        EXPECT_EQ(cache->kind, c.kind);
        EXPECT_EQ(cache->bucketBits, 13u);
        EXPECT_EQ(cache->bucketCount, 8192u);
        EXPECT_EQ(cache->keyWords, c.keyWords);
        // Made again: the old one (with an entry) goes, the new one is empty.
        const uint32_t key[10] = {1, 2, 3};
        int32_t found = 0;
        void* slot = dfCacheLookup(renderer->context(), cache, key, 1, &found, 0);
        if (c.kind == kDFCacheImages) {
            DFImage* image = dfCreateImage(renderer->context(), 0, 4, 4, 0);
            ASSERT_EQ(dfCacheInsert(renderer->context(), cache, slot, key, image, 0), 0);
        } else {
            std::vector<DFPathElement> path(3, DFPathElement{kDFLineTo, 1, 1, 0, 0});
            path[0].type = kDFMoveTo;
            DFGlyphOutline outline{};
            outline.emSize = 1024;
            outline.elementCount = 3;
            outline.elements = path.data();
            ASSERT_EQ(dfCacheInsert(renderer->context(), cache, slot, key, dfCreateShape(renderer->context(), &outline),
                                    0),
                      0);
        }
        EXPECT_EQ(cache->entryCount, 1u);
        (renderer->*c.create)();
        DFCache* made = (renderer->*c.get)();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->entryCount, 0u);
    }
}

// A grey 2 x 2 image in the image cache under key k, stamped; the cache's
// own use is the count of 1.
DFImage* cacheImage(Pellior* renderer, uint32_t k, uint32_t stamp)
{
    const uint32_t key[10] = {k};
    int32_t found = 0;
    void* slot = dfCacheLookup(renderer->context(), renderer->glyphImageCache(), key, 1, &found, stamp);
    DFImage* image = dfCreateImage(renderer->context(), 0, 2, 2, 0);
    image->refCount = 1;
    EXPECT_EQ(dfCacheInsert(renderer->context(), renderer->glyphImageCache(), slot, key, image, stamp), 0);
    return image;
}

bool cached(Pellior* renderer, uint32_t k)
{
    const uint32_t key[10] = {k};
    int32_t found = 0;
    dfCacheLookup(renderer->context(), renderer->glyphImageCache(), key, 0, &found, 0);
    return found != 0;
}

TEST(PelliorRenderer, EachFrameAgesEntriesUnusedForThirtySeconds)
{
    FakeGlyphPlayer player;
    // No renderer: the frame does nothing (and makes none).
    pelliorAgeFrame(&player, 5000);
    EXPECT_FALSE(hasPelliorInstance(&player));

    Pellior* renderer = getPelliorInstance(&player);
    cacheImage(renderer, 1, 1000);
    cacheImage(renderer, 2, 20000);
    cacheImage(renderer, 3, 40000);
    const int32_t takes = player.lock.takes;
    // Early frames purge by stamp 0 at most (the clock minus 30 s is below 0).
    pelliorAgeFrame(&player, 10000);
    EXPECT_EQ(renderer->stamp, 10000u);
    EXPECT_TRUE(cached(renderer, 1));
    EXPECT_EQ(player.lock.takes, takes + 1);
    EXPECT_EQ(player.lock.held, 0);
    pelliorAgeFrame(&player, 50000);
    EXPECT_EQ(renderer->stamp, 50000u);
    EXPECT_FALSE(cached(renderer, 1));
    EXPECT_FALSE(cached(renderer, 2));
    EXPECT_TRUE(cached(renderer, 3));
    // A stamp of exactly 30 s ago goes too.
    renderer->ageCaches(&player, 40000);
    EXPECT_FALSE(cached(renderer, 3));
}

TEST(PelliorRenderer, AnImageInUseOutsideTheCacheOutlivesItsEntry)
{
    FakeGlyphPlayer player;
    Pellior* renderer = getPelliorInstance(&player);
    DFImage* image = cacheImage(renderer, 7, 100);
    // The rasteriser takes a use of the cached image.
    ++image->refCount;
    renderer->createGlyphImageCache();
    // The cache's use went with its entry; the rasteriser's is the last.
    EXPECT_EQ(image->refCount, 1u);
    renderer->releaseGlyphImage(image);  // destroyed here (asan: no leak, no double free)
    renderer->releaseGlyphImage(nullptr);
    // An image nobody counted is destroyed by its one release.
    DFImage* loose = dfCreateImage(renderer->context(), 1, 3, 3, 0);
    loose->refCount = 0;
    renderer->releaseGlyphImage(loose);
}

}  // namespace pellior_renderer_test
