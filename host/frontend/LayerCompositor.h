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
// (bytes B, G, R, x; the x byte is not part of the picture).
//
// What lies under the last layer that sets every pixel of the frame (opaque
// contents or an opaque colour, drawn whole) is never drawn, nor is the
// black under it; when that layer is the last one drawn and shows its
// image one pixel for one, the frame is that image itself.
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
    // The same, drawn in one of the compositor's own frame buffers, which
    // are kept from one frame to the next: a front end that shows a frame
    // every tick does not make (and fault in) a new buffer for each. A
    // frame never changes while anyone holds it: a buffer is drawn again
    // only once every copy of the frame drawn in it is gone; while the last
    // frame is held the next one is drawn in a second buffer, and while
    // both are held in a new one.
    std::shared_ptr<const Image> compositeFrame(const CompositorInput& input);

private:
    // A buffer of that size no one else holds.
    std::shared_ptr<Image> takeBuffer(uint32_t width, uint32_t height);

    std::vector<std::shared_ptr<Image>> m_buffers;
};

}  // namespace host
