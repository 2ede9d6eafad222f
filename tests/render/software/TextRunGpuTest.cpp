// Text runs on the GPU: glyph images as indexed quads in batches (one per
// cache filling, at most 16384 glyphs each), and vector glyphs built once,
// cached on their font character and drawn with a solid fill.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/software/RDensityInfo.h"
#include "render/software/TextRunGpu.h"
#include "tests/support/raster/RasterTest.h"
#include "tests/support/raster/RecordingGpu.h"

namespace raster_test {
namespace {

// Fills a glyph run, draws it with drawTextRunGpu and checks what the recording interface
// collected. Glyph images enter through addGlyph and show up as batches of vertices and indices;
// vector glyphs enter through appendSecondary and show up as builder steps and shape draws. SetUp
// ties the run to the player and the interface to a glyph cache, which single tests replace with a
// smaller one or with null. The fixture owns the images, and the run holds plain pointers to them.
class TextRunGpuTest : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        run = std::make_unique<RDensityInfo>();
        run->init();
        run->owner = &player;
        gpu.glyphImages = &cache;
        // The scale that comes back in the batch matrix as 4 * 0x10000, which is 4 in 16.16 fixed
        // point.
        gpu.antialias = 4;
    }
    void TearDown() override
    {
        // The run is freed while the player it names as owner is still set up, so this comes
        // before the base class tears down.
        run->freeRun();
        run.reset();
        RasterTest::TearDown();
    }

    RGlyphImage* image(uint16_t width, uint16_t height)
    {
        // Each image has its own allocation, so the pointers handed to glyphs stay valid when the
        // vector grows. The pixel pointer is null: these tests use the size alone.
        m_images.push_back(std::make_unique<RGlyphImage>(RGlyphImage{width, height, kGlyphImageGrey, nullptr}));
        return m_images.back().get();
    }

    // Derives the rectangle from the image size. A null image gives an empty rectangle and
    // hasImage 0, the state of a glyph not yet rendered.
    void addGlyph(int16_t left, int16_t top, RGlyphImage* glyphImage, uint32_t colour = 0xFF112233u)
    {
        RGlyphRecord glyph{};
        glyph.left = left;
        glyph.top = top;
        glyph.right = static_cast<int16_t>(left + (glyphImage ? glyphImage->width : 0));
        glyph.bottom = static_cast<int16_t>(top + (glyphImage ? glyphImage->height : 0));
        glyph.colour = colour;
        glyph.image = glyphImage;
        glyph.hasImage = glyphImage ? 1 : 0;
        run->appendGlyph(&glyph, 0);
    }

    std::unique_ptr<RDensityInfo> run;
    RecordingGlyphCache cache{64};
    RecordingRenderInterface gpu;

private:
    std::vector<std::unique_ptr<RGlyphImage>> m_images;
};

TEST_F(TextRunGpuTest, ThreeGlyphsMakeTwelveVerticesInOneBatch)
{
    addGlyph(10, 20, image(3, 5), 0xFF0000FFu);
    addGlyph(14, 20, image(2, 5), 0xFF00FF00u);
    addGlyph(17, 21, image(4, 4), 0xFFFF0000u);
    drawTextRunGpu(run.get(), &gpu);
    ASSERT_EQ(gpu.batches.size(), 1u);
    const auto& batch = gpu.batches[0];
    EXPECT_EQ(batch.vertexCount, 12);
    // A glyph takes four vertices and six indices. Its two triangles share the middle vertices, so
    // glyph n uses 4n to 4n + 3, with 4n + 1 and 4n + 2 appearing twice.
    EXPECT_EQ(batch.indices, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7, 8, 9, 10, 9, 10, 11}));
    // Positions are the glyph rectangles in edge units, scaled by the
    // factor through the batch transform.
    EXPECT_EQ(batch.matrix._fixed.a, 4 * 0x10000);
    EXPECT_EQ(batch.matrix._fixed.d, 4 * 0x10000);
    EXPECT_EQ(batch.texture, &cache.atlas);
    // Corners go top left, top right, bottom left, bottom right. The 3 x 5 image at (10, 20)
    // therefore ends at (13, 25).
    EXPECT_EQ(std::vector<float>(batch.positions.begin(), batch.positions.begin() + 8),
              (std::vector<float>{10, 20, 13, 20, 10, 25, 13, 25}));
    // Texture corners upside down: the images are stored bottom-up. The
    // second image lies after the first in the atlas.
    EXPECT_EQ(std::vector<float>(batch.textureCoordinates.begin() + 8, batch.textureCoordinates.begin() + 16),
              (std::vector<float>{3, 5, 5, 5, 3, 0, 5, 0}));
    // Colours are stored per vertex: entry 4 is the first corner of the second glyph and entry 11
    // the last corner of the third.
    EXPECT_EQ(batch.colours[4], 0xFF00FF00u);
    EXPECT_EQ(batch.colours[11], 0xFFFF0000u);
    EXPECT_EQ(cache.uploads, 3);
}

TEST_F(TextRunGpuTest, GlyphsWithoutImagesLeaveNoHoleInTheIndices)
{
    addGlyph(0, 0, image(2, 2));
    addGlyph(3, 0, nullptr);
    // An image of zero width counts as nothing to draw, just like a missing one.
    addGlyph(5, 0, image(0, 3));
    addGlyph(8, 0, image(2, 2));
    drawTextRunGpu(run.get(), &gpu);
    ASSERT_EQ(gpu.batches.size(), 1u);
    EXPECT_EQ(gpu.batches[0].vertexCount, 8);
    // Indices follow the glyphs drawn, not their place in the run: the fourth glyph uses vertices
    // 4 to 7 instead of 12 to 15.
    EXPECT_EQ(gpu.batches[0].indices, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}));
    EXPECT_EQ(gpu.batches[0].positions[8], 8.0f);
}

TEST_F(TextRunGpuTest, AFullCacheEndsTheBatchAndRoomIsMade)
{
    // Holds two images, and the three glyphs below have an image each, so the third one finds the
    // cache full.
    RecordingGlyphCache small(2);
    gpu.glyphImages = &small;
    for (int16_t i = 0; i < 3; ++i)
        addGlyph(static_cast<int16_t>(4 * i), 0, image(2, 2));
    drawTextRunGpu(run.get(), &gpu);
    ASSERT_EQ(gpu.batches.size(), 2u);
    EXPECT_EQ(gpu.batches[0].vertexCount, 8);
    EXPECT_EQ(gpu.batches[1].vertexCount, 4);
    EXPECT_EQ(gpu.batches[1].indices, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3}));
    // The second batch starts with the third glyph, at x 4 * 2 = 8. The glyph that did not fit is
    // neither lost nor drawn twice, and its indices start again at 0.
    EXPECT_EQ(gpu.batches[1].positions[0], 8.0f);
    EXPECT_EQ(small.makeRoomCalls, 1);
    // When no room can be made the rest is dropped.
    gpu.batches.clear();
    RecordingGlyphCache stubborn(2);
    stubborn.refuseRoom = true;
    gpu.glyphImages = &stubborn;
    drawTextRunGpu(run.get(), &gpu);
    EXPECT_EQ(gpu.batches.size(), 1u);
    // One refusal is enough to give up; asking again would loop without end on a cache that cannot
    // make room.
    EXPECT_EQ(stubborn.makeRoomCalls, 1);
}

TEST_F(TextRunGpuTest, ABatchEndsAt16384Glyphs)
{
    // All glyphs share one image, so the cache does not fill up and the glyph limit alone ends the
    // batch.
    RGlyphImage* pixel = image(1, 1);
    run->reserveGlyphs(20000);
    for (int32_t i = 0; i < 20000; ++i)
        addGlyph(static_cast<int16_t>(i % 1000), static_cast<int16_t>(i / 1000), pixel);
    drawTextRunGpu(run.get(), &gpu);
    ASSERT_EQ(gpu.batches.size(), 2u);
    // 16384 glyphs make 65536 vertices, the most that 16-bit indices can address, the highest
    // being 65535.
    EXPECT_EQ(gpu.batches[0].vertexCount, 4 * kMaxGlyphsPerBatch);
    // The remaining 3616 glyphs make 14464 vertices.
    EXPECT_EQ(gpu.batches[1].vertexCount, 4 * (20000 - kMaxGlyphsPerBatch));
    for (const auto& batch : gpu.batches) {
        EXPECT_EQ(batch.indices.size(), 6u * static_cast<size_t>(batch.vertexCount / 4));
        EXPECT_EQ(batch.indices.front(), 0);
        EXPECT_EQ(*std::max_element(batch.indices.begin(), batch.indices.end()), batch.vertexCount - 1);
    }
    EXPECT_EQ(cache.makeRoomCalls, 0);
}

TEST_F(TextRunGpuTest, MissingImagesAreRenderedFirst)
{
    // Stands in for the glyph renderer and hands out a ready image. Retain and release do nothing
    // because the fixture owns that image.
    struct Renderer final : DistanceFieldGlyphRenderer {
        void releaseGlyphImage(RGlyphImage*) override {}
        void retainGlyphImage(RGlyphImage*) override {}
        void renderGlyphImage(RDensityInfo*, RGlyphRecord* glyph) override
        {
            glyph->image = rendered;
            glyph->hasImage = 1;
        }
        RGlyphImage* rendered = nullptr;
    } renderer;
    renderer.rendered = image(3, 3);
    run->renderer = &renderer;
    addGlyph(0, 0, nullptr);
    drawTextRunGpu(run.get(), &gpu);
    ASSERT_EQ(gpu.batches.size(), 1u);
    // The record was added with an empty rectangle and still gives a quad, so whether a glyph is
    // drawn depends on its image after rendering.
    EXPECT_EQ(gpu.batches[0].vertexCount, 4);
    // The renderer is local to this test, while TearDown frees the run later, so the run must not
    // keep a pointer to it.
    run->renderer = nullptr;
}

TEST_F(TextRunGpuTest, VectorGlyphsAreBuiltOnceAndDrawnWithTheirColour)
{
    // The player's address serves as a unique font key; there is no SCharacter behind it.
    auto* font = reinterpret_cast<SCharacter*>(&player);
    GlyphPathElement move{{0, 0}, {0, 0}, 0};
    GlyphPathElement line{{100, 0}, {50, 0}, 1};
    // The first point is the end and the second the control point. The last field is 1 for a
    // straight segment, so this one becomes a curve by way of (100, 100) to (0, 100).
    GlyphPathElement curve{{0, 100}, {100, 100}, 0};
    player.outlines[{font, 7}] = {{kGlyphPathMove, move}, {kGlyphPathSegment, line}, {kGlyphPathSegment, curve}};
    RGlyphShapeRecord record{};
    record.colour[0] = 0x33;  // blue
    record.colour[1] = 0x22;
    record.colour[2] = 0x11;
    record.colour[3] = 0x80;
    record.font = font;
    record.glyphIndex = 7;
    record.matrix._fixed = {0x20000, 0, 0, 0x20000};
    record.matrix.tx = 40;
    run->appendSecondary(&record);
    drawTextRunGpu(run.get(), &gpu);
    EXPECT_EQ(gpu.builder.steps,
              (std::vector<std::string>{"begin 1 0", "fill0 1 1", "move 0,0", "line 100,0", "curve 100,100 0,100", "finish"}));
    ASSERT_EQ(player.preparedOutlines.size(), 1u);
    EXPECT_EQ(player.preparedOutlines[0]._fixed.a, 0x4000000);
    auto* shape = static_cast<RecordingShape*>(player.findCachedGPUShape(font, 7));
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->draws.size(), 1u);
    // The record's colour bytes lie blue, green, red, alpha and combine to 0x80112233.
    EXPECT_EQ(shape->draws[0].colour, 0x80112233u);
    // The offset of 40 appears in the draw matrix and not in the builder steps above, so one
    // cached shape can serve glyphs at different places.
    EXPECT_EQ(shape->draws[0].matrix.tx, 40);
    EXPECT_EQ(shape->draws[0].colorTransform, kIdentityColorTransform);
    // Enters and leaves have to match, or the lock would still be held after the draw.
    EXPECT_EQ(gpu.lock.enters, 1);
    EXPECT_EQ(gpu.lock.leaves, 1);
    EXPECT_EQ(gpu.lock.nesting, 0);
    // Cached now: drawn again without building anything.
    drawTextRunGpu(run.get(), &gpu);
    EXPECT_EQ(gpu.builder.finished, 1);
    EXPECT_EQ(shape->draws.size(), 2u);
    // No glyph images: no batch.
    EXPECT_TRUE(gpu.batches.empty());
}

TEST_F(TextRunGpuTest, ShapesThatCannotBeBuiltOrCachedAreNotDrawn)
{
    auto* font = reinterpret_cast<SCharacter*>(&player);
    RGlyphShapeRecord record{};
    record.font = font;
    record.glyphIndex = 3;
    run->appendSecondary(&record);
    gpu.builder.failing = true;
    drawTextRunGpu(run.get(), &gpu);
    EXPECT_EQ(player.findCachedGPUShape(font, 3), nullptr);
    gpu.builder.failing = false;
    player.refuseShapeCache = true;
    drawTextRunGpu(run.get(), &gpu);
    // The shape was built this time but the player refused to keep it, and a shape that is not
    // cached is not drawn either.
    EXPECT_EQ(player.findCachedGPUShape(font, 3), nullptr);
    // Both draws went to the builder: the failure left nothing in the cache, so the second draw
    // tried again.
    EXPECT_EQ(gpu.builder.finished, 2);
}

TEST_F(TextRunGpuTest, WithoutACacheOnlyShapesAreDrawn)
{
    addGlyph(0, 0, image(2, 2));
    gpu.glyphImages = nullptr;
    drawTextRunGpu(run.get(), &gpu);
    EXPECT_TRUE(gpu.batches.empty());
    // A null interface has to be accepted as well, with nothing drawn.
    drawTextRunGpu(run.get(), nullptr);
    QuadList list{nullptr, 0, 0};
    float floats[8];
    list.data = floats;
    // Capacity and count are in floats, not in corners: one rectangle is four x, y pairs and fills
    // the buffer exactly.
    list.capacity = 8;
    quadListAppendRect(&list, 1, 2, 3, 4);
    EXPECT_EQ(list.count, 8);
    EXPECT_EQ(std::vector<float>(floats, floats + 8), (std::vector<float>{1, 2, 3, 2, 1, 4, 3, 4}));
}

}  // namespace
}  // namespace raster_test
