// A built movie with one gradient shape placed twice, played by the core
// player and drawn by the software rasteriser with the player's own ramp
// cache: both placements share one ramp, the frame's pixels equal the same
// frame drawn with the rasteriser's stand-in player, and removing both
// placements frees the ramp.
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "render/software/REdge.h"
#include "render/software/RRaster.h"
#include "render/software/RasterGlobals.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "tests/support/raster/FakeRasterPlayer.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"

#include <gtest/gtest.h>

#include <set>

namespace gradient_movie_render_test {

constexpr uint16_t kShapeId = 1;
constexpr int32_t kStageSide = 64;  // pixels
constexpr int32_t kSquare = 24;     // pixels

// A square of side kSquare pixels at the origin filled with a three-stop
// linear gradient that runs across it.
swftest::SwfTag gradientSquare()
{
    swftest::Matrix across = swftest::Matrix::scaling(kSquare * 20 / 32768.0, kSquare * 20 / 32768.0);
    across.translateX = kSquare * 10;
    across.translateY = kSquare * 10;
    return swftest::squareShape(
        kShapeId, kSquare,
        swftest::FillStyle::linear(across, {{0, {255, 0, 0, 255}}, {128, {0, 255, 0, 255}}, {255, {0, 0, 255, 255}}}));
}

// Frame 1 places the square at depth 1 and, moved right and down, at
// depth 2; frame 2 removes both.
std::vector<uint8_t> twoPlacementMovie()
{
    swftest::SwfMovieBuilder b;
    b.version(9);
    b.add(swftest::setBackgroundColor({0x10, 0x20, 0x30}));
    b.add(gradientSquare());
    swftest::PlaceObject2 first;
    first.depth = 1;
    first.characterId = kShapeId;
    first.matrix = swftest::Matrix::translation(4 * 20, 4 * 20);
    b.add(swftest::placeObject2(first));
    swftest::PlaceObject2 second;
    second.depth = 2;
    second.characterId = kShapeId;
    second.matrix = swftest::Matrix::translation(36 * 20, 30 * 20);
    b.add(swftest::placeObject2(second)).add(swftest::showFrame());
    b.add(swftest::removeObject2(1)).add(swftest::removeObject2(2)).add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class GradientMovieRenderTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // The player's own rasteriser globals (made on first use) and the
        // stand-in player's.
        player->rasterThreadAllocators(0);
        ASSERT_NE(globals.renderGlobals(), nullptr);
        rasterInit(&coreRaster, globals.renderGlobals());
        coreRaster.player = player.get();
        fakeGlobals = std::make_unique<RasterGlobals>(&fake);
        fake.globals = fakeGlobals.get();
        rasterInit(&fakeRaster, fakeGlobals.get());
        fakeRaster.player = &fake;
        list = player->mainDisplayList();
        state.pixelScale = 1;
        list->renderState = &state;
        context = std::make_unique<MemoryDisplayContext>(&view, kStageSide, kStageSide);
        matrixSetScaleFloat(1.0f / 20.0f, 1.0f / 20.0f, &list->stageMatrix);
        list->setDisplayContext(context.get());
    }
    void TearDown() override
    {
        // Colours name their context: they go before it.
        list->refreshTree();
        list->setDisplayContext(nullptr);
        list->renderState = nullptr;
        rasterDestroy(&fakeRaster);
        rasterDestroy(&coreRaster);
        fakeGlobals->destroyWorkerPool();
        CoreTest::TearDown();
    }
    // Draws the whole stage with a rasteriser and answers the frame's hash.
    uint64_t drawWith(RRaster* raster)
    {
        list->refreshTree();
        state.raster = raster;
        list->invalidateAll();
        list->updateScreen();
        return canvas()->hashRows();
    }
    raster_test::MemoryCanvas* canvas()
    {
        return static_cast<raster_test::MemoryCanvas*>(list->mainSurface->target);
    }

    raster_test::FakeRasterPlayer fake;
    std::unique_ptr<RasterGlobals> fakeGlobals;
    RRaster coreRaster{};
    RRaster fakeRaster{};
    DisplayRenderState state;
    TestContextView view;
    std::unique_ptr<MemoryDisplayContext> context;
    DisplayList* list = nullptr;
};

TEST_F(GradientMovieRenderTest, TwoPlacementsShareOneRampThatTheirRemovalFrees)
{
    const std::vector<uint8_t> file = twoPlacementMovie();
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_EQ(movie->m_currentFrame, 0) << "the intake shows the first frame";

    // The stand-in's run: its ramps are released when the caches are.
    const uint64_t expected = drawWith(&fakeRaster);
    EXPECT_GE(fake.rampRequests, 2) << "both placements asked for their ramp";
    EXPECT_EQ(fake.rampBuilds, 1);
    list->refreshTree();
    EXPECT_EQ(fake.rampReferences(), 0);

    const int32_t before = player->gradientRampCount();
    const uint64_t drawn = drawWith(&coreRaster);
    EXPECT_EQ(drawn, expected) << "the player's ramps paint what the builder's ramps paint";
    EXPECT_EQ(player->gradientRampCount(), before + 1) << "one ramp entry for both placements";
    EXPECT_GE(player->liveEdgeCount(), 4u) << "both squares (their upright sides at least)' edges come from the player's allocator";

    // The gradient really is on the stage: distinct colours across the
    // first square, the background outside both.
    const uint32_t left = canvas()->pixel32(5, 16);
    const uint32_t right = canvas()->pixel32(26, 16);
    EXPECT_NE(left, right);
    EXPECT_EQ(canvas()->pixel32(5, 16), canvas()->pixel32(37, 42)) << "the second placement is the same gradient";
    EXPECT_EQ(canvas()->pixel32(1, 1), 0xFF102030u);

    // Frame 2 removes both placements; the last release frees the ramp.
    coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_EQ(movie->m_currentFrame, 1);
    EXPECT_EQ(player->gradientRampCount(), before);
    EXPECT_EQ(player->liveEdgeCount(), 0u) << "the removed placements gave their edges back";
    EXPECT_EQ(drawWith(&coreRaster), drawWith(&fakeRaster)) << "an empty stage both ways";
    EXPECT_EQ(canvas()->pixel32(5, 16), 0xFF102030u);
}

TEST_F(GradientMovieRenderTest, EdgesComeFromThePlayersAllocatorAcrossBlocks)
{
    // Enough edges to fill several blocks: each is distinct, writable, and
    // counted until it is given back; a null edge given back changes nothing.
    std::set<REdge*> edges;
    for (int i = 0; i < 2000; ++i) {
        REdge* edge = player->allocateEdge();
        ASSERT_NE(edge, nullptr);
        *edge = REdge{};
        EXPECT_TRUE(edges.insert(edge).second) << "edge " << i << " handed out twice";
    }
    EXPECT_EQ(player->liveEdgeCount(), edges.size());
    player->freeEdge(nullptr);
    EXPECT_EQ(player->liveEdgeCount(), edges.size());
    for (REdge* edge : edges)
        player->freeEdge(edge);
    EXPECT_EQ(player->liveEdgeCount(), 0u);
    // Edges still held when the player goes are freed with it (the sanitizer
    // run finds a leak otherwise).
    ASSERT_NE(player->allocateEdge(), nullptr);
}

}  // namespace gradient_movie_render_test
