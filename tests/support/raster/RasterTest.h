// The base fixture of the rasteriser's tests: the page heap (the sentinel
// edges come from its fixed heap), a fake player with its globals, one
// context, and makers of canvases, colours and edges that the fixture owns.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/RRaster.h"
#include "tests/support/raster/FakeRasterPlayer.h"
#include "tests/support/raster/MemoryCanvas.h"

namespace raster_test {

class RasterTest : public ::testing::Test {
protected:
    RasterTest();
    ~RasterTest() override;

    void SetUp() override;
    void TearDown() override;

public:
    // A new memory canvas attached to the context with the factor (and clip),
    // row buffers ensured.
    MemoryCanvas* attachCanvas(int32_t width, int32_t height, int32_t format, int32_t factor,
                               const SRECT* clip = nullptr, MemoryCanvas::Options options = {});

    // A solid colour of the context, premultiplied rgba given as stored.
    RColor* solid(uint16_t blue, uint16_t green, uint16_t red, uint16_t alpha);
    RColor* clipColour();

    // Edges owned by the fixture (straight ones toggle their first colour
    // unless a fill rule is given).
    REdge* line(int16_t x0, int16_t y0, int16_t x1, int16_t y1, RColor* color0, RColor* color1 = nullptr,
                uint8_t fillRule = 1);
    REdge* curve(int16_t x0, int16_t y0, int16_t cx, int16_t cy, int16_t x1, int16_t y1, RColor* color0);
    // Links the edges into one list in the given order and answers its head.
    static REdge* chain(std::initializer_list<REdge*> edges);
    // A colour made elsewhere, deleted by the fixture before the context.
    RColor* adopt(RColor* colour);

    FakeRasterPlayer player;
    RasterGlobals globals{&player};
    RRaster r{};

private:
    std::vector<std::unique_ptr<MemoryCanvas>> m_canvases;
    std::vector<RColor*> m_colours;
    std::deque<REdge> m_edges;
    bool m_rasterMade = false;
};

}  // namespace raster_test
