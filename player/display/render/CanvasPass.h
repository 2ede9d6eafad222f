// A rasteriser pass of its own over a canvas, made like an outer pass (its
// rasteriser's owner, player, version and anti-aliasing, its render state's
// scale and depth): what a cached image or a text field's temporary canvas
// is drawn with before it is composited into the outer target. The canvas's
// pixels (cleared or filled by the caller) are what translucent colours are
// drawn over. The rasteriser goes with the pass.
#pragma once

#include "player/display/draw/DisplayRenderState.h"
#include "render/software/RRaster.h"

class Canvas;

struct CanvasPass {
    CanvasPass(const DisplayRenderState& outer, Canvas* canvas, const SRECT& whole);
    ~CanvasPass();
    // The pass made again over another canvas (or the same one), its
    // rasteriser kept: colour sources bound to it stay valid.
    void reattach(const DisplayRenderState& outer, Canvas* canvas, const SRECT& whole);
    // The pass's queued shapes painted; the rasteriser's row state is then
    // as a fresh attach leaves it, and the next reattach keeps it as it is
    // (clearing the row buckets of a large canvas costs as much as painting
    // a small part of it).
    void finish();
    CanvasPass(const CanvasPass&) = delete;
    CanvasPass& operator=(const CanvasPass&) = delete;

    RRaster raster{};
    DisplayRenderState state;

private:
    // Set by finish while nothing has been added since.
    bool rowsAtRest = false;
};
