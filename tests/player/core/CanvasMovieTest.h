// A block movie test whose player draws its main display list into a memory
// canvas of a square stage at every screen step: the fixture of the tests
// that check a played movie's pixels.
#pragma once

#include "tests/player/core/BlockMovieTest.h"

#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "render/software/RRaster.h"
#include "render/software/RasterGlobals.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "vm/abc/AbcLoader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace coreplayer_test {

class CanvasMovieTest : public BlockMovieTest {
protected:
    // stubPath: the block's stub file, which the movie's DoABC tag carries.
    CanvasMovieTest(const tolvane::AotAbcInfo* block, const char* stubPath, int32_t stageSide)
        : BlockMovieTest(block), m_stubPath(stubPath), m_stageSide(stageSide)
    {
    }
    void SetUp() override
    {
        BlockMovieTest::SetUp();
        stub = fileBytes(m_stubPath);
        ASSERT_EQ(stub.size(), tolvane::AbcLoader::kStubBytes);
        // The player's own rasteriser, made on first use.
        player->rasterThreadAllocators(0);
        ASSERT_NE(globals.renderGlobals(), nullptr);
        rasterInit(&raster, globals.renderGlobals());
        raster.player = player.get();
        list = player->mainDisplayList();
        state.pixelScale = 1;
        state.raster = &raster;
        list->renderState = &state;
        context = std::make_unique<MemoryDisplayContext>(&view, m_stageSide, m_stageSide);
        matrixSetScaleFloat(1.0f / 20.0f, 1.0f / 20.0f, &list->stageMatrix);
        list->setDisplayContext(context.get());
        // The screen step of every tick draws the main display list.
        player->onScreen = [this] {
            ++screens;
            list->updateScreen();
        };
    }
    void TearDown() override
    {
        player->onScreen = nullptr;
        // Colours name their context: they go before it.
        list->refreshTree();
        list->setDisplayContext(nullptr);
        list->renderState = nullptr;
        rasterDestroy(&raster);
        BlockMovieTest::TearDown();
    }
    raster_test::MemoryCanvas* canvas() { return static_cast<raster_test::MemoryCanvas*>(list->mainSurface->target); }

    std::vector<uint8_t> stub;
    RRaster raster{};
    DisplayRenderState state;
    TestContextView view;
    std::unique_ptr<MemoryDisplayContext> context;
    DisplayList* list = nullptr;
    int screens = 0;

private:
    const char* m_stubPath;
    int32_t m_stageSide;
};

}  // namespace coreplayer_test
