/*
 * Sets up and takes down the surroundings a raster context needs, and makes the objects tests draw
 * with. The heap comes up before the context and goes last. Colours, edges and canvases are handed
 * out as raw pointers while the fixture keeps ownership, so tests must not delete them.
 */
#include "tests/support/raster/RasterTest.h"

#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

namespace raster_test {

RasterTest::RasterTest()
{
    player.globals = &globals;
}

RasterTest::~RasterTest() = default;

void RasterTest::SetUp()
{
    Krgc::GCHeapConfig config;
    config.heapLimit = Krgc::kNoHardLimit;
    config.heapSoftLimit = 0;
    // A failed assertion returns from SetUp at once, leaving m_rasterMade false, so TearDown will
    // not destroy a context that was never initialised.
    ASSERT_TRUE(Krgc::GCHeap::initInstance(config));
    rasterInit(&r, &globals);
    r.player = &player;
    m_rasterMade = true;
}

void RasterTest::TearDown()
{
    // The colours were made for this context, so they are deleted while it still exists.
    for (RColor* colour : m_colours)
        delete colour;
    m_colours.clear();
    if (m_rasterMade)
        rasterDestroy(&r);
    m_rasterMade = false;
    // Render workers run inside the heap: they stop before it goes.
    globals.destroyWorkerPool();
    if (Krgc::GCHeap::instance())
        Krgc::GCHeap::destroyInstance();
}

MemoryCanvas* RasterTest::attachCanvas(int32_t width, int32_t height, int32_t format, int32_t factor,
                                       const SRECT* clip, MemoryCanvas::Options options)
{
    // Each canvas has its own allocation, so pointers returned earlier stay valid when the list
    // grows.
    m_canvases.push_back(std::make_unique<MemoryCanvas>(width, height, format, options));
    MemoryCanvas* canvas = m_canvases.back().get();
    rasterAttachCanvas(&r, canvas, clip, factor);
    rasterEnsureRowBuffers(&r);
    return canvas;
}

RColor* RasterTest::solid(uint16_t blue, uint16_t green, uint16_t red, uint16_t alpha)
{
    auto* colour = new RColor(&r, false);
    colour->setColorType(kColorSolid);
    colour->rgba = RPixel{blue, green, red, alpha};
    // Only alpha 255 is marked opaque; 254 already takes the blending mode.
    colour->blendMode = alpha == 255 ? kColorOpaque : kColorNormalAlpha;
    m_colours.push_back(colour);
    return colour;
}

RColor* RasterTest::clipColour()
{
    auto* colour = new RColor(&r, false);
    colour->setColorType(kColorClipRegion);
    m_colours.push_back(colour);
    return colour;
}

REdge* RasterTest::line(int16_t x0, int16_t y0, int16_t x1, int16_t y1, RColor* color0, RColor* color1,
                        uint8_t fillRule)
{
    // A deque does not move its elements when it grows at the end, so edges already handed out or
    // linked stay valid.
    REdge& edge = m_edges.emplace_back();
    // A straight edge repeats its start as the control point; the 1 after the end point is 0 in
    // curve().
    edge = REdge{nullptr, nullptr, color0, color1, x0, y0, x0, y0, x1, y1, 1, fillRule, 1, 0};
    return &edge;
}

REdge* RasterTest::curve(int16_t x0, int16_t y0, int16_t cx, int16_t cy, int16_t x1, int16_t y1, RColor* color0)
{
    REdge& edge = m_edges.emplace_back();
    edge = REdge{nullptr, nullptr, color0, nullptr, x0, y0, cx, cy, x1, y1, 0, 1, 1, 0};
    return &edge;
}

RColor* RasterTest::adopt(RColor* colour)
{
    // The colour must come from new and be adopted once, because TearDown deletes every entry.
    m_colours.push_back(colour);
    return colour;
}

REdge* RasterTest::chain(std::initializer_list<REdge*> edges)
{
    REdge* previous = nullptr;
    for (REdge* edge : edges) {
        if (previous)
            previous->next = edge;
        previous = edge;
    }
    // Cuts any link the last edge kept from an earlier chain. An edge listed twice would make the
    // list loop or lose its tail.
    if (previous)
        previous->next = nullptr;
    return edges.size() ? *edges.begin() : nullptr;
}

}  // namespace raster_test
