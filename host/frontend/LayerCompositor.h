// The front ends' compositor: draws layer trees into one frame.
//
// Each root layer (a window's) is placed by its own transform to the
// screen; `screenToFrame` then maps screen points to frame pixels (the turn
// that shows the interface upright, and the screen's scale). Every visible
// layer draws its background colour over its bounds, then its contents
// (the image, or the last image its GL contents presented) stretched to its
// bounds, then its sublayers in order; opacity multiplies down the tree and
// a layer that masks to its bounds clips its sublayers. Pixels are sampled
// at the nearest point, so a layer placed at whole pixels with its contents'
// size draws its contents unchanged. The frame starts black and is opaque
// (bytes B, G, R, x).
//
// The walk keeps its own stack: a deep layer tree does not reach the
// machine's stack.
#pragma once

#include "host/cg/Color.h"
#include "host/cg/Geometry.h"
#include "host/cg/Image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace host {

class Layer;

struct CompositorInput {
    std::vector<std::shared_ptr<Layer>> roots;
    AffineTransform screenToFrame;
    uint32_t width = 0;
    uint32_t height = 0;
    // Drawn last, in screen coordinates, when not empty (the status bar).
    Rect overlay;
    Color overlayColor;
};

class LayerCompositor {
public:
    // None for a zero size.
    static std::shared_ptr<const Image> composite(const CompositorInput& input);
    // The same, drawn in the compositor's own frame buffer, which is kept
    // from one frame to the next: a front end that shows a frame every tick
    // does not make (and fault in) a new buffer for each.
    std::shared_ptr<const Image> compositeFrame(const CompositorInput& input);

private:
    std::vector<uint32_t> m_pixels;
};

}  // namespace host
