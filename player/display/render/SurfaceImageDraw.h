// SurfaceImageDraw: a cached surface's image being drawn. The render
// traversal starts it (SObject::beginSurfaceImage), draws the node's subtree
// into its pass with its own stack, and ends it (SObject::finishSurfaceImage),
// which runs the filters and keeps the pixels in the surface.
#pragma once

#include "player/display/render/CanvasPass.h"
#include "player/foundation/geometry/SRECT.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/DrawTransform.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class DisplayList;
class SObject;

// The surface's pixels as a drawing target.
class SurfacePixelCanvas : public Canvas {
public:
    SurfacePixelCanvas(uint32_t* pixels, int32_t width, int32_t height)
        : m_pixels(pixels), m_width(width), m_height(height)
    {
    }
    uint8_t* pixels() override { return reinterpret_cast<uint8_t*>(m_pixels); }
    int32_t rowBytes() const override { return m_width * static_cast<int32_t>(sizeof(uint32_t)); }
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    int32_t pixelFormat() const override;
    bool lock(const SRECT*) override { return true; }
    void unlock(bool) override {}
    void clearRect(const SRECT* rect, uint32_t value) override;

private:
    uint32_t* m_pixels;
    int32_t m_width;
    int32_t m_height;
};

namespace surface_image_detail {
// The pixels of an image canvas, made before the canvas that points at them.
struct PixelStore {
    std::vector<uint32_t> store;
};
}  // namespace surface_image_detail

// A surface's image kept between frames: a canvas that owns its pixels
// (premultiplied ARGB, width pixels a row).
class SurfaceImageCanvas final : private surface_image_detail::PixelStore, public SurfacePixelCanvas {
public:
    SurfaceImageCanvas(std::vector<uint32_t> imagePixels, int32_t width, int32_t height)
        : PixelStore{std::move(imagePixels)}, SurfacePixelCanvas(store.data(), width, height)
    {
    }
    const uint32_t* row(int32_t y) const { return store.data() + static_cast<intptr_t>(y) * width(); }
};

struct ColorTransform;

// Source over of an image (premultiplied ARGB, its top-left at (left, top)
// in device pixels) under a colour transform onto a target of format 7 or
// 8, within clip; answers the number of target pixels the image covers
// there.
int64_t compositeSurfacePixels(Canvas* target, const SRECT& clip, Canvas* image, int32_t left, int32_t top,
                               const ColorTransform& cx);

struct SurfaceImageDraw {
    // A fresh image drawn into its own pixels.
    SurfaceImageDraw(std::vector<uint32_t> imagePixels, int32_t width, int32_t height);
    // The kept image drawn again in part, in place (its canvas outlives the
    // draw).
    SurfaceImageDraw(uint32_t* keptPixels, int32_t width, int32_t height);
    ~SurfaceImageDraw();
    SurfaceImageDraw(const SurfaceImageDraw&) = delete;
    SurfaceImageDraw& operator=(const SurfaceImageDraw&) = delete;

    // The image's pixels (empty when the kept image is drawn in place) and
    // the pass that draws into them.
    std::vector<uint32_t> pixels;
    SurfacePixelCanvas canvas;
    std::unique_ptr<CanvasPass> pass;
    // The subtree's nodes and the device bounds they stood aside with.
    std::vector<SObject*> nodes;
    std::vector<SRECT> savedBounds;
    // The list whose render state the pass's stood in for.
    DisplayList* list = nullptr;
    DisplayRenderState* listState = nullptr;
    // The node's transform into the image (blend levels freed at the end).
    DrawTransform transform{};
    // The image's area in device pixels and with the filters' reach.
    SRECT content{};
    SRECT whole{};
    SRECT grown{};
    // Render units per device pixel of the target.
    int32_t factor = 1;
    bool filtering = false;
    // Only the dirty part (redrawn, device pixels of the image) is drawn
    // again, into the kept image itself.
    bool partial = false;
    SRECT redrawn{};
};
