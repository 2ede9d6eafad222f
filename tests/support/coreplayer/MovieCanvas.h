// A memory canvas on a core player's main display list: the player's own
// rasteriser draws the list into a width x height pixel canvas at one
// render unit a pixel, and every screen step of a tick draws the list.
// The fixtures of the tests that check a played movie's pixels hold one.
#pragma once

#include "player/core/CoreGlobals.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "render/software/RRaster.h"
#include "render/software/RasterGlobals.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/display/MemoryDisplayContext.h"

#include <cstdint>
#include <memory>

namespace coreplayer_test {

class MovieCanvas {
public:
    // False when the player's rasteriser globals could not be made.
    bool attach(HeadlessCorePlayer* player, CoreGlobals& globals, int32_t width, int32_t height)
    {
        m_player = player;
        player->rasterThreadAllocators(0);
        if (!globals.renderGlobals())
            return false;
        rasterInit(&raster, globals.renderGlobals());
        raster.player = player;
        list = player->mainDisplayList();
        state.pixelScale = 1;
        state.raster = &raster;
        list->renderState = &state;
        context = std::make_unique<MemoryDisplayContext>(&view, width, height);
        matrixSetScaleFloat(1.0f / 20.0f, 1.0f / 20.0f, &list->stageMatrix);
        list->setDisplayContext(context.get());
        player->onScreen = [this] {
            ++screens;
            list->updateScreen();
        };
        return true;
    }
    void detach()
    {
        if (!list)
            return;
        m_player->onScreen = nullptr;
        // Colours name their context: they go before it.
        list->refreshTree();
        list->setDisplayContext(nullptr);
        list->renderState = nullptr;
        rasterDestroy(&raster);
        list = nullptr;
    }
    raster_test::MemoryCanvas* canvas() { return static_cast<raster_test::MemoryCanvas*>(list->mainSurface->target); }

    RRaster raster{};
    DisplayRenderState state;
    TestContextView view;
    std::unique_ptr<MemoryDisplayContext> context;
    DisplayList* list = nullptr;
    int screens = 0;

private:
    HeadlessCorePlayer* m_player = nullptr;
};

}  // namespace coreplayer_test
