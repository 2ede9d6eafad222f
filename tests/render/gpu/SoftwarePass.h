// One pass of the software rasteriser into a memory canvas, for the tests
// that compare the GPU's pixels with the software renderer's: the page heap,
// a fake player at one processor, a context attached to the canvas at one
// sample per pixel, and a colour painted over the whole canvas on a
// background.
#pragma once

#include "render/software/PixelFormats.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPaint.h"
#include "tests/support/raster/FakeRasterPlayer.h"
#include "tests/support/raster/MemoryCanvas.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace gpu_test {

// paint(r) makes the colour of the context (and keeps what it needs alive
// until the pass is painted); the canvas holds the result.
inline std::unique_ptr<raster_test::MemoryCanvas> paintInSoftware(
    int32_t width, int32_t height, uint32_t background, const std::function<RColor*(RRaster*)>& colourOf,
    const std::function<void()>& afterPaint = {}) {
    auto canvas = std::make_unique<raster_test::MemoryCanvas>(width, height, kPixelFormatArgb32);
    Krgc::GCHeapConfig config;
    config.heapLimit = Krgc::kNoHardLimit;
    config.heapSoftLimit = 0;
    EXPECT_TRUE(Krgc::GCHeap::initInstance(config));
    {
        raster_test::FakeRasterPlayer player;
        player.processors = 1;
        player.version = 10;
        RasterGlobals globals{&player};
        player.globals = &globals;
        RRaster r{};
        rasterInit(&r, &globals);
        r.player = &player;
        r.version = 10;
        rasterAttachCanvas(&r, canvas.get(), nullptr, 1);
        rasterEnsureRowBuffers(&r);
        RColor* colour = colourOf(&r);
        const auto w = static_cast<int16_t>(width);
        const auto h = static_cast<int16_t>(height);
        REdge edges[2] = {REdge{nullptr, nullptr, colour, nullptr, 0, 0, 0, 0, 0, h, 1, 1, 1, 0},
                          REdge{nullptr, nullptr, colour, nullptr, w, 0, w, 0, w, h, 1, 1, 1, 0}};
        edges[0].next = &edges[1];
        colour->setUp();
        rasterFillBackground(&r, SRGB{background});
        rasterAddShape(&r, &edges[0], colour, nullptr, nullptr);
        rasterFinishPass(&r);
        if (afterPaint) {
            afterPaint();
        }
        rasterDestroy(&r);
        globals.destroyWorkerPool();
    }
    Krgc::GCHeap::destroyInstance();
    return canvas;
}

}  // namespace gpu_test
