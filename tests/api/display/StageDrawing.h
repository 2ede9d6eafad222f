// The main display list of a core player drawn by the software rasteriser
// into a memory canvas of side × side pixels, one pixel per 20 twips, on a
// background colour; read back pixel by pixel.
#pragma once

#include "player/core/CorePlayer.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "render/software/RRaster.h"
#include "render/software/RasterGlobals.h"
#include "tests/support/display/MemoryDisplayContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace tolvane {

class StageDrawing {
public:
    // Returns the list drawn (null when the player has no render globals).
    // The canvas is 32-bit unless another format is asked; the list draws
    // at unit render units a pixel (the rasteriser's oversampling).
    DisplayList* start(CorePlayer* player, CoreGlobals& globals, int32_t side, uint32_t background,
                       int32_t format = MemoryDisplayContext::kFormat, int32_t unit = 1)
    {
        player->rasterThreadAllocators(0);
        EXPECT_NE(globals.renderGlobals(), nullptr);
        if (!globals.renderGlobals())
            return nullptr;
        rasterInit(&m_raster, globals.renderGlobals());
        m_raster.player = player;
        m_list = player->mainDisplayList();
        m_state.pixelScale = unit;
        m_state.raster = &m_raster;
        m_list->renderState = &m_state;
        m_context = std::make_unique<MemoryDisplayContext>(&m_view, side, side, format);
        matrixSetScaleFloat(static_cast<float>(unit) / 20.0f, static_cast<float>(unit) / 20.0f, &m_list->stageMatrix);
        m_list->setDisplayContext(m_context.get());
        m_list->setBackgroundColor(background, -1);
        return m_list;
    }
    void stop()
    {
        if (!m_list)
            return;
        m_list->refreshTree();
        m_list->setDisplayContext(nullptr);
        m_list->renderState = nullptr;
        rasterDestroy(&m_raster);
        m_list = nullptr;
    }
    // The view's display context (it makes the cached surfaces' canvases).
    MemoryDisplayContext* context() const { return m_context.get(); }
    uint32_t pixel(int32_t x, int32_t y) const
    {
        return static_cast<raster_test::MemoryCanvas*>(m_list->mainSurface->target)->pixel32(x, y);
    }

private:
    DisplayList* m_list = nullptr;
    RRaster m_raster{};
    DisplayRenderState m_state;
    TestContextView m_view;
    std::unique_ptr<MemoryDisplayContext> m_context;
};

}  // namespace tolvane
