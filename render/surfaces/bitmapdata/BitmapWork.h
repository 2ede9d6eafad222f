// What the bitmap operations ask of a bitmap's player: the render workers
// large pixel passes share their rows with, canvases made through a view
// (temporaries and copies), and the content scale factor of drawing into
// bitmaps.
#pragma once

#include <cstdint>

class Canvas;
class RasterPlayerServices;
class RenderWorkerPool;
namespace coreplayer {
class View;
}

// The player's render worker pool; none without a player.
RenderWorkerPool* bitmapWorkers(RasterPlayerServices* player);

// A canvas through the view (null: the player's own), in system memory when
// there is no player; none when none can be had. The caller owns it.
Canvas* createBitmapCanvasFor(RasterPlayerServices* player, coreplayer::View* view, int32_t width, int32_t height,
                              int32_t format, uint32_t flags);

// Rasteriser units per pixel when drawing into bitmaps: the factor a
// display's render settings keep (displayFactor, 0 for no display), else
// defaultContentScaleFactor.
constexpr int32_t defaultContentScaleFactor = 2;
constexpr int32_t contentScaleFactor(int32_t displayFactor = 0) {
    return displayFactor > 0 ? displayFactor : defaultContentScaleFactor;
}
