// Painting contexts for tests that paint on several players: one player
// with its own globals (and so its own render worker pool) per processor
// count, and a context of a player with a memory canvas and a scene builder.
#pragma once

#include <memory>

#include "render/software/RRaster.h"
#include "render/software/RasterGlobals.h"
#include "tests/render/software/RasterScenes.h"
#include "tests/support/raster/FakeRasterPlayer.h"
#include "tests/support/raster/MemoryCanvas.h"

namespace raster_test {

// Kept as long as its pool's threads are wanted: they are made once.
struct PaintingPlayer {
    explicit PaintingPlayer(int32_t processors)
    {
        player.processors = processors;
        player.globals = &globals;
    }
    FakeRasterPlayer player;
    RasterGlobals globals{&player};
};

// A context of a player with a canvas and a scene builder.
struct PaintingSession {
    PaintingSession(PaintingPlayer& owner, int32_t width, int32_t height, int32_t format, int32_t factor)
        : canvas(width, height, format)
    {
        rasterInit(&r, &owner.globals);
        r.player = &owner.player;
        rasterAttachCanvas(&r, &canvas, nullptr, factor);
        rasterEnsureRowBuffers(&r);
        builder = std::make_unique<SceneBuilder>(r, factor);
    }
    ~PaintingSession()
    {
        builder.reset();
        rasterDestroy(&r);
    }

    RRaster r{};
    MemoryCanvas canvas;
    std::unique_ptr<SceneBuilder> builder;
};

}  // namespace raster_test
