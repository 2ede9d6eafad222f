// The glyph image cache: size classes and cell places, block opening and
// least-recently-used recycling, the large-glyph mode, references held on
// stored images, uploads into the shared texture, and the text-run drawing
// through the renderer's cache (a repeated frame uploads nothing).
#include "tests/render/gpu/RendererFixture.h"

#include "render/gpu/renderer/Opengles2Textures.h"
#include "render/gpu/shapes/GlesGlyphImageCache.h"
#include "render/software/RDensityInfo.h"
#include "render/software/TextRunGpu.h"
#include "tests/render/gpu/TextureQuad.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace gpu_test {
namespace {

// Counts the references the cache takes and drops, per image.
class CountingGlyphRenderer final : public DistanceFieldGlyphRenderer {
public:
    void releaseGlyphImage(RGlyphImage* image) override { ++released[image]; }
    void retainGlyphImage(RGlyphImage* image) override { ++retained[image]; }
    void renderGlyphImage(RDensityInfo*, RGlyphRecord*) override {}
    int32_t held(RGlyphImage* image) { return retained[image] - released[image]; }

    std::map<RGlyphImage*, int32_t> retained;
    std::map<RGlyphImage*, int32_t> released;
};

class GlyphImageCacheTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        if (!display.ready()) {
            return;
        }
        cache = std::make_unique<GlesGlyphImageCache>(&owner, renderer.get());
    }
    void TearDown() override {
        if (cache) {
            cache.reset();
            // Destruction drops every reference the cache took.
            for (const auto& [image, count] : owner.retained) {
                EXPECT_EQ(owner.held(image), 0) << image->width << " x " << image->height;
            }
        }
        RendererTest::TearDown();
    }

    // An image whose texels are a pattern of its serial.
    RGlyphImage* image(int32_t width, int32_t height) {
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
        pixels.push_back(std::make_unique<uint8_t[]>(bytes));
        const uint8_t seed = static_cast<uint8_t>(images.size() * 37 + 11);
        for (size_t i = 0; i < bytes; ++i) {
            pixels.back()[i] = static_cast<uint8_t>(seed + i * 7);
        }
        images.push_back(std::make_unique<RGlyphImage>(RGlyphImage{static_cast<uint16_t>(width),
                                                                   static_cast<uint16_t>(height), kGlyphImageGrey,
                                                                   pixels.back().get()}));
        return images.back().get();
    }
    // findGlyph, else allocateSlot and storeGlyph: the cell, or none.
    GlyphCell* place(RGlyphImage* glyph) {
        if (GlyphCell* cell = cache->findGlyph(glyph)) {
            return cell;
        }
        GlyphCell* cell = cache->allocateSlot(glyph->width, glyph->height);
        if (cell) {
            cache->storeGlyph(cell, glyph);
        }
        return cell;
    }
    std::pair<int32_t, int32_t> positionOf(const GlyphCell* cell) {
        int32_t x = -1;
        int32_t y = -1;
        cache->cellPosition(cell, &x, &y);
        return {x, y};
    }

    CountingGlyphRenderer owner;
    std::unique_ptr<GlesGlyphImageCache> cache;
    std::vector<std::unique_ptr<RGlyphImage>> images;
    std::vector<std::unique_ptr<uint8_t[]>> pixels;
};

TEST_F(GlyphImageCacheTest, GlyphsGoToTheSmallestCellThatHoldsThem) {
    struct Case {
        int32_t width, height, sizeClass, cellSize, cellsPerBlock;
    };
    const Case cases[] = {{10, 3, 5, 10, 36}, {11, 11, 6, 12, 25}, {4, 4, 0, 4, 256}, {64, 10, 10, 64, 1},
                          {1, 1, 0, 4, 256},  {3, 21, 8, 21, 9},   {22, 2, 9, 32, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(sizeClassFor(std::max(c.width, c.height)), c.sizeClass) << c.width << " x " << c.height;
        GlesGlyphImageCache fresh(&owner, renderer.get());
        // Fill the first block: every cell lies in it, cellSize apart.
        const int32_t perRow = kGlyphClassCellsPerRow[c.sizeClass];
        for (int32_t n = 0; n < c.cellsPerBlock; ++n) {
            GlyphCell* cell = fresh.allocateSlot(c.width, c.height);
            ASSERT_NE(cell, nullptr);
            int32_t x = -1;
            int32_t y = -1;
            fresh.cellPosition(cell, &x, &y);
            EXPECT_EQ(x, c.cellSize * (n % perRow)) << c.width << " x " << c.height << " cell " << n;
            EXPECT_EQ(y, c.cellSize * (n / perRow)) << c.width << " x " << c.height << " cell " << n;
            int32_t w = 0;
            int32_t h = 0;
            fresh.cellSize(cell, &w, &h);
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        }
        EXPECT_EQ(fresh.blockCount(), 1) << c.width << " x " << c.height;
        EXPECT_EQ(fresh.currentBlock(c.sizeClass), nullptr) << "a full block is no class's current block";
        // The next glyph of the class opens the second block, at (64, 0).
        const auto [x, y] = [&] {
            int32_t px = -1;
            int32_t py = -1;
            fresh.cellPosition(fresh.allocateSlot(c.width, c.height), &px, &py);
            return std::pair{px, py};
        }();
        EXPECT_EQ(fresh.blockCount(), 2);
        EXPECT_EQ(x, 64);
        EXPECT_EQ(y, 0);
    }
    EXPECT_EQ(sizeClassFor(65), -1);
}

TEST_F(GlyphImageCacheTest, StoredGlyphsAreUploadedIntoTheirCellsOnceAndFound) {
    RGlyphImage* a = image(11, 11);
    RGlyphImage* b = image(9, 12);
    GlyphCell* cellA = place(a);
    GlyphCell* cellB = place(b);
    ASSERT_NE(cellA, nullptr);
    ASSERT_NE(cellB, nullptr);
    EXPECT_EQ(cache->findGlyph(a), cellA);
    EXPECT_EQ(cache->findGlyph(b), cellB);
    EXPECT_EQ(positionOf(cellB), (std::pair{12, 0}));
    EXPECT_EQ(owner.held(a), 1);
    EXPECT_EQ(cache->storedGlyphs(), 2);

    // One allocation of the 512 x 512 texture, one upload per glyph at its cell.
    ASSERT_EQ(gl().countCalls("glTexSubImage2D"), 2u);
    const auto* upload = call("glTexSubImage2D", 1);
    EXPECT_EQ(upload->arguments[2], 12);
    EXPECT_EQ(upload->arguments[3], 0);
    EXPECT_EQ(upload->arguments[4], 9);
    EXPECT_EQ(upload->arguments[5], 12);
    auto* rep = static_cast<IGPUTextureRepOpengles2*>(cache->textureRep());
    EXPECT_EQ(rep->textureWidth(), 512);
    EXPECT_EQ(rep->textureHeight(), 512);
    EXPECT_EQ(rep->uploadFormat(), renderer->textureFormat(kGlyphTextureFormat).uploadFormat);
    EXPECT_TRUE(renderer->isResourceRegistered(cache.get()));

    // A found glyph uploads nothing and does not move its block.
    gl().clearTrace();
    EXPECT_EQ(place(a), cellA);
    EXPECT_EQ(gl().countCalls("glTexSubImage2D"), 0u);
    EXPECT_EQ(owner.held(a), 1);

    EXPECT_TRUE(cache->bindTexture(renderer.get(), 0, 0));
    EXPECT_EQ(cache->currentTexture(), cache.get());
}

// The shared texture holds every image's coverage in its cell: the first
// 256 x 256 texels drawn as a bitmap over white show white less the
// coverage.
TEST_F(GlyphImageCacheTest, CellsHoldTheirImagesCoverage) {
    std::vector<std::pair<RGlyphImage*, GlyphCell*>> stored;
    for (const auto& [w, h] : {std::pair{11, 11}, {9, 12}, {5, 3}, {64, 10}, {2, 7}}) {
        RGlyphImage* glyph = image(w, h);
        stored.emplace_back(glyph, place(glyph));
        ASSERT_NE(stored.back().second, nullptr);
    }
    constexpr int32_t kSide = 256;
    const std::vector<uint8_t> texels =
        drawTextureQuad(*renderer, offscreen(kSide, kSide), cache.get(), 0xFFFFFFFFu, false);
    for (const auto& [glyph, cell] : stored) {
        const auto [x0, y0] = positionOf(cell);
        ASSERT_LT(x0 + glyph->width, kSide + 1);
        for (int32_t y = 0; y < glyph->height; ++y) {
            for (int32_t x = 0; x < glyph->width; ++x) {
                const uint8_t cover = glyph->pixels[y * glyph->width + x];
                const uint8_t* p = &texels[static_cast<size_t>((y0 + y) * kSide + x0 + x) * 4];
                ASSERT_NEAR(p[0], 255 - cover, 1) << glyph->width << " x " << glyph->height << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(GlyphImageCacheTest, AFullCacheRecyclesItsLeastRecentlyUsedBlock) {
    // Block 0 takes a 4 x 4 glyph, blocks 1..63 one 64 x 10 glyph each; a
    // second 4 x 4 glyph then moves block 0 to the front, so block 1 is the
    // least recently used.
    RGlyphImage* small = image(4, 4);
    ASSERT_NE(place(small), nullptr);
    std::vector<RGlyphImage*> wide;
    for (int32_t b = 1; b < kGlyphBlockCount; ++b) {
        wide.push_back(image(64, 10));
        ASSERT_NE(place(wide.back()), nullptr) << b;
    }
    RGlyphImage* small2 = image(3, 4);
    ASSERT_NE(place(small2), nullptr);
    EXPECT_EQ(cache->blockCount(), 64);
    EXPECT_EQ(cache->blockHead()->index, 0);
    EXPECT_EQ(cache->blockTail()->index, 1);

    // No class-5 block and no block left: the slot is refused.
    RGlyphImage* medium = image(10, 3);
    EXPECT_EQ(cache->allocateSlot(10, 3), nullptr);
    // A glyph of a class with a free cell still finds room.
    EXPECT_NE(cache->allocateSlot(2, 2), nullptr);

    ASSERT_TRUE(cache->makeRoom(10, 3));
    EXPECT_EQ(cache->findGlyph(wide[0]), nullptr) << "the recycled block's glyph is gone";
    EXPECT_EQ(owner.held(wide[0]), 0);
    EXPECT_NE(cache->findGlyph(wide[1]), nullptr);
    EXPECT_NE(cache->findGlyph(small), nullptr);
    EXPECT_EQ(cache->blockHead()->index, 1);
    EXPECT_EQ(cache->blockHead()->cellsPerRow, 6);
    EXPECT_EQ(cache->blockTail()->index, 2);

    GlyphCell* cell = place(medium);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->block, 1);
    EXPECT_EQ(positionOf(cell), (std::pair{64, 0}));
    EXPECT_EQ(cache->blockCount(), 64);
}

TEST_F(GlyphImageCacheTest, LargeGlyphsAreDrawnOneAtATimeFromTheirOwnTexture) {
    RGlyphImage* small = image(8, 8);
    ASSERT_NE(place(small), nullptr);
    RGlyphImage* large = image(65, 20);
    RGlyphImage* large2 = image(20, 70);

    // Small mode refuses a large glyph; makeRoom switches to large mode.
    EXPECT_EQ(cache->allocateSlot(65, 20), nullptr);
    ASSERT_TRUE(cache->makeRoom(65, 20));
    EXPECT_TRUE(cache->largeMode());
    GlyphCell* marker = place(large);
    ASSERT_EQ(marker, cache->largeMarker());
    EXPECT_EQ(cache->findGlyph(large), marker);
    EXPECT_EQ(positionOf(marker), (std::pair{0, 0}));
    int32_t w = 0;
    int32_t h = 0;
    cache->cellSize(marker, &w, &h);
    EXPECT_EQ(w, 65);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(owner.held(large), 1);
    EXPECT_EQ(cache->largeImage(), large);
    EXPECT_EQ(cache->largeWidth(), 65);
    EXPECT_EQ(cache->largeHeight(), 20);
    ASSERT_NE(cache->largeTexture(), nullptr);
    EXPECT_EQ(cache->currentTexture(), cache->largeTexture());
    EXPECT_EQ(cache->largeTexture()->width(), 65);

    // The large texture uploads on every bind and deletes its texture on unbind.
    gl().clearTrace();
    for (int32_t frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(cache->largeTexture()->bindTexture(renderer.get(), 0, 0));
        cache->largeTexture()->unbindTexture(renderer.get(), 0);
    }
    EXPECT_EQ(gl().countCalls("glTexSubImage2D"), 2u);
    EXPECT_EQ(gl().countCalls("glDeleteTextures"), 2u);

    // In large mode small glyphs are not found, and a second large glyph is
    // refused until makeRoom has released the first.
    EXPECT_EQ(cache->findGlyph(small), nullptr);
    EXPECT_EQ(cache->allocateSlot(8, 8), nullptr);
    EXPECT_EQ(cache->allocateSlot(20, 70), nullptr);
    ASSERT_TRUE(cache->makeRoom(20, 70));
    EXPECT_EQ(owner.held(large), 0);
    EXPECT_EQ(cache->findGlyph(large), nullptr);
    EXPECT_EQ(cache->largeTexture()->width(), 0);
    EXPECT_EQ(place(large2), cache->largeMarker());

    // A small glyph returns the cache to small mode: the large image is
    // released and the earlier small glyphs are still there.
    ASSERT_TRUE(cache->makeRoom(8, 8));
    EXPECT_FALSE(cache->largeMode());
    EXPECT_EQ(owner.held(large2), 0);
    EXPECT_NE(cache->findGlyph(small), nullptr);
    EXPECT_EQ(cache->currentTexture(), cache.get());
    EXPECT_FALSE(cache->largeTexture()->bindTexture(renderer.get(), 0, 0)) << "no image";
}

TEST_F(GlyphImageCacheTest, ReleasingTheTextureEmptiesTheCache) {
    RGlyphImage* a = image(5, 5);
    RGlyphImage* b = image(30, 2);
    ASSERT_NE(place(a), nullptr);
    ASSERT_NE(place(b), nullptr);
    renderer->releaseResources();
    EXPECT_EQ(cache->glyphTable().numItems(), 0);
    EXPECT_EQ(cache->blockCount(), 0);
    EXPECT_EQ(cache->findGlyph(a), nullptr);
    EXPECT_EQ(owner.held(a), 0);
    EXPECT_EQ(owner.held(b), 0);
    EXPECT_FALSE(cache->textureRep()->hasTexture());
    EXPECT_FALSE(cache->bindTexture(renderer.get(), 0, 0));

    // The next use makes the texture again and uploads the glyph anew.
    gl().clearTrace();
    GlyphCell* cell = place(a);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(positionOf(cell), (std::pair{0, 0}));
    EXPECT_EQ(gl().countCalls("glTexSubImage2D"), 1u);
    EXPECT_EQ(owner.held(a), 1);
}

TEST_F(GlyphImageCacheTest, AFailedUploadStoresNothing) {
    RGlyphImage* a = image(6, 6);
    // A texture that cannot be made (no renderer to make it with).
    GlesGlyphImageCache orphan(&owner, nullptr);
    GlyphCell* cell = orphan.allocateSlot(6, 6);
    ASSERT_NE(cell, nullptr);
    orphan.storeGlyph(cell, a);
    EXPECT_EQ(cell->image, nullptr);
    EXPECT_EQ(orphan.findGlyph(a), nullptr);
    EXPECT_EQ(owner.held(a), 0);
}

// The text-run drawing with the renderer's own cache: every glyph is stored
// once; the second frame finds them all and uploads nothing.
TEST_F(GlyphImageCacheTest, ARepeatedRunUploadsNothing) {
    CountingGlyphRenderer runRenderer;
    auto run = std::make_unique<RDensityInfo>();
    run->init();
    run->renderer = &runRenderer;
    std::vector<RGlyphImage*> glyphs;
    for (int32_t i = 0; i < 300; ++i) {
        const int32_t size = 3 + (i % 30);
        glyphs.push_back(image(size, size / 2 + 1));
        RGlyphRecord record{};
        record.left = static_cast<int16_t>(i);
        record.right = static_cast<int16_t>(i + size);
        record.top = 0;
        record.bottom = static_cast<int16_t>(size / 2 + 1);
        record.colour = 0xFF000000u;
        record.image = glyphs.back();
        record.hasImage = 1;
        run->appendGlyph(&record, 0);
    }
    auto* rendererCache = static_cast<GlesGlyphImageCache*>(renderer->glyphCache(run.get()));
    ASSERT_NE(rendererCache, nullptr);
    EXPECT_EQ(renderer->glyphCache(run.get()), rendererCache) << "one cache per renderer";
    gl().clearTrace();
    drawTextRunGpu(run.get(), renderer.get());
    EXPECT_EQ(gl().countCalls("glTexSubImage2D"), glyphs.size());
    EXPECT_EQ(rendererCache->storedGlyphs(), static_cast<int32_t>(glyphs.size()));
    gl().clearTrace();
    drawTextRunGpu(run.get(), renderer.get());
    EXPECT_EQ(gl().countCalls("glTexSubImage2D"), 0u);
    EXPECT_EQ(runRenderer.held(glyphs[0]), 1);

    // The test owns the images (the run holds no references without its
    // renderer); the cache keeps its one until the renderer drops its
    // resources.
    run->renderer = nullptr;
    run->freeRun();
    renderer->releaseResources();
    EXPECT_EQ(runRenderer.held(glyphs[0]), 0);
    EXPECT_EQ(rendererCache->storedGlyphs(), 0);
}

}  // namespace
}  // namespace gpu_test
