// The software render state of a display list: the rasteriser context its
// nodes' edges are made for, with the oversampling factor and the clamping
// rule the node drawers follow. The render driver makes one per list; the
// node drawers reach it through SObject::getSurfaceRenderState.
#pragma once

#include <cstdint>

#include "render/software/FillEdgeBuilder.h"
#include "render/software/RRaster.h"

class Canvas;

struct DisplayRenderState : FillEdgeTarget {
    // Render units per device pixel (the oversampling factor).
    int32_t pixelScale = 1;
    // Rectangle corners are kept to the 16-bit edge range.
    uint8_t clampCoordinates = 0;
    // A 3D projection is in force: the pass draws a 3D node's flat image.
    uint8_t projecting = 0;
    // 3D nodes are drawn flat (a display object drawn into a bitmap).
    uint8_t flat3D = 0;
    // A surface of the target that solid rectangles may be filled into
    // directly (none: everything goes through the rasteriser).
    Canvas* directSurface = nullptr;
    // The anti-aliasing bits the stage layout chose (1: oversampled edges,
    // 4: the extra setting) and the mode (1 at one render unit per pixel,
    // else 2).
    uint8_t antialiasBits = 0;
    uint8_t antialiasMode = 1;
    // Above 0 while the render traversal draws a node's content into this
    // state (the nesting of the nodes being drawn; a cached image's pass
    // starts at its outer pass's count).
    int32_t renderDepth = 0;
    // Set on the pass that draws a cached image: the drawing it builds on
    // the nodes is in the image's space and kept there for its next draw.
    uint8_t imagePass = 0;
    // Set on the layout walk that draws the cached images of the GPU frame
    // into their canvases before the frame is drawn.
    uint8_t gpuSurfacePass = 0;

    // Bitmap nodes at unit scale may be copied straight onto the target
    // (SObject::drawBitmapDirect); cleared, every bitmap is rasterised.
    // Where the copies are counted (none: not counted). The passes of cached
    // images take both from the pass they are drawn for.
    uint8_t copyBitmapsDirectly = 1;
    uint32_t* directBitmapCopies = nullptr;

    // Colour sources are set up for painting only when there is a target.
    bool hasTarget() const { return raster != nullptr && raster->canvas != nullptr; }
};
