// GPU shapes cached on font characters: lookups refresh the item in the
// render interface's byte-bounded cache, duplicates are refused, eviction
// takes items out of their character's table, and freeing a character's
// table destroys its items without eviction callbacks.
#include "player/swf/GlyphShapeCacheItem.h"
#include "render/gpu/interface/IGPUShapeBuilder.h"
#include "tests/player/display/DisplayTest.h"
#include "tests/support/raster/RecordingGpu.h"

namespace glyph_shape_cache_test {

// A shape of a given size that counts its destruction.
class CountedShape final : public IGPUShape {
public:
    CountedShape(int64_t bytes, int32_t* destroyed) : m_bytes(bytes), m_destroyed(destroyed) {}
    ~CountedShape() override { ++*m_destroyed; }
    int32_t drawWithFill(IGPURenderInterface*, const DrawTransform*, const Scale9Record*, GPUFillStyle*) override
    {
        return 1;
    }
    int64_t byteSize() const override { return m_bytes; }

private:
    int64_t m_bytes;
    int32_t* m_destroyed;
};

class GlyphShapeCacheTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        movie = newMovie(10, true);
        font = newCharacter(movie, SCharacter::kFont, 1);
        other = newCharacter(movie, SCharacter::kFont, 2);
    }
    CountedShape* shape(int64_t bytes) { return new CountedShape(bytes, &destroyed); }
    // The keys of the cache's items from most to least recent.
    std::vector<uint32_t> order() const
    {
        std::vector<uint32_t> keys;
        for (const GPUCacheItem* i = gpu.cache.head; i; i = i->next)
            keys.push_back(static_cast<const GlyphShapeCacheItem*>(i)->key);
        return keys;
    }

    ScriptPlayer* movie = nullptr;
    SCharacter* font = nullptr;
    SCharacter* other = nullptr;
    raster_test::RecordingRenderInterface gpu;
    int32_t destroyed = 0;
};

TEST_F(GlyphShapeCacheTest, LookupsMakeTheItemMostRecentWithANewStamp)
{
    EXPECT_EQ(font->findCachedGPUShape(1), nullptr);
    CountedShape* a = shape(10);
    CountedShape* b = shape(20);
    ASSERT_TRUE(font->addCachedGPUShape(1, a, &gpu));
    ASSERT_TRUE(font->addCachedGPUShape(2, b, &gpu));
    EXPECT_EQ(gpu.cache.totalBytes, 30);
    EXPECT_EQ(order(), (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(font->u.font.gpuGlyphCache->size(), 127);

    // A lookup stamps the item with the counter, which counts it; the
    // head is stamped again without moving.
    const uint32_t counter = gpu.cache.useCounter;
    EXPECT_EQ(font->findCachedGPUShape(1), a);
    EXPECT_EQ(order(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(gpu.cache.head->lastUse, counter);
    EXPECT_EQ(gpu.cache.useCounter, counter + 1);
    EXPECT_EQ(font->findCachedGPUShape(1), a);
    EXPECT_EQ(order(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(gpu.cache.head->lastUse, counter + 1);
    EXPECT_EQ(gpu.cache.useCounter, counter + 2);
    // Keys belong to one character.
    EXPECT_EQ(other->findCachedGPUShape(1), nullptr);
    EXPECT_EQ(destroyed, 0);
}

TEST_F(GlyphShapeCacheTest, ADuplicateKeyDestroysTheNewShape)
{
    CountedShape* kept = shape(10);
    ASSERT_TRUE(font->addCachedGPUShape(7, kept, &gpu));
    EXPECT_FALSE(font->addCachedGPUShape(7, shape(99), &gpu));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(font->findCachedGPUShape(7), kept);
    EXPECT_EQ(gpu.cache.totalBytes, 10);
    EXPECT_EQ(order(), (std::vector<uint32_t>{7}));

    // A character that is not a font caches nothing, and owns the shape.
    SCharacter* text = newCharacter(movie, SCharacter::kText, 3);
    EXPECT_FALSE(text->addCachedGPUShape(1, shape(5), &gpu));
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(text->findCachedGPUShape(1), nullptr);
}

TEST_F(GlyphShapeCacheTest, EvictionLeavesTheTableAndKeepsAnOversizedItem)
{
    gpu.cache.limitBytes = 100;
    ASSERT_TRUE(font->addCachedGPUShape(1, shape(50), &gpu));
    ASSERT_TRUE(other->addCachedGPUShape(1, shape(40), &gpu));
    // 50 + 40 + 30 exceeds the limit: the least recent (font's 1) goes.
    ASSERT_TRUE(font->addCachedGPUShape(2, shape(30), &gpu));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(font->findCachedGPUShape(1), nullptr);
    EXPECT_EQ(font->u.font.gpuGlyphCache->numItems(), 1);
    EXPECT_EQ(gpu.cache.totalBytes, 70);

    // Larger than the whole limit: everything else goes, the new item stays.
    CountedShape* huge = shape(500);
    ASSERT_TRUE(font->addCachedGPUShape(3, huge, &gpu));
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(order(), (std::vector<uint32_t>{3}));
    EXPECT_EQ(gpu.cache.totalBytes, 500);
    EXPECT_EQ(font->findCachedGPUShape(3), huge);
    EXPECT_EQ(other->findCachedGPUShape(1), nullptr);
    EXPECT_EQ(other->u.font.gpuGlyphCache->numItems(), 0);

    // The renderer emptying its cache empties the tables too.
    gpu.cache.evictAll();
    EXPECT_EQ(destroyed, 4);
    EXPECT_EQ(font->findCachedGPUShape(3), nullptr);
    EXPECT_EQ(gpu.cache.totalBytes, 0);
}

int32_t unexpectedEvictions = 0;
void countEviction(void*, GPUCacheItem*)
{
    ++unexpectedEvictions;
}

TEST_F(GlyphShapeCacheTest, FreeingACharactersTableCallsNoEvictions)
{
    ASSERT_TRUE(font->addCachedGPUShape(1, shape(10), &gpu));
    ASSERT_TRUE(font->addCachedGPUShape(2, shape(20), &gpu));
    CountedShape* others = shape(40);
    ASSERT_TRUE(other->addCachedGPUShape(1, others, &gpu));
    // Watch the font's items' callbacks.
    for (GPUCacheItem* i = gpu.cache.head; i; i = i->next)
        if (i->callbackContext == font)
            i->releaseCallback = countEviction;
    unexpectedEvictions = 0;
    font->freeGPUShapeCache();
    EXPECT_EQ(unexpectedEvictions, 0);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(font->u.font.gpuGlyphCache, nullptr);
    EXPECT_EQ(gpu.cache.totalBytes, 40);
    EXPECT_EQ(order(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(other->findCachedGPUShape(1), others);
    // Freeing twice, or a character without a table, does nothing.
    font->freeGPUShapeCache();
    EXPECT_EQ(destroyed, 2);

    // Freeing the character's data frees its table.
    other->freeData();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(gpu.cache.head, nullptr);
}

} // namespace glyph_shape_cache_test
