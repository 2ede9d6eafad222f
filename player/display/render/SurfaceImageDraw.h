// SurfaceImageDraw: a cached surface's image being drawn. The render
// traversal starts it (Surface::render), draws the node's subtree into its
// pass with its own stack, and ends it (Surface::finishRender), which runs
// the filters and keeps the pixels in the surface.
#pragma once

#include "player/display/list/SubDisp.h"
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

// The surface's pixels as a drawing target: premultiplied ARGB (format 8),
// 32-bit RGB whose alpha byte is not kept (format 7) for an opaque image,
// or 16-bit 5-5-5 (format 4) for an opaque image over a 5-5-5 target, two
// pixels a word with each row starting on a word.
class SurfacePixelCanvas : public Canvas {
public:
    static constexpr int32_t kRgb555Format = 4;
    static constexpr int32_t kOpaqueFormat = 7;
    static constexpr int32_t kPremultipliedFormat = 8;

    // rowBytes 0: rows as wordsPerRow lays them out; else the rows of a
    // larger canvas the pixels lie in.
    SurfacePixelCanvas(uint32_t* pixels, int32_t width, int32_t height, int32_t format = kPremultipliedFormat,
                       int32_t rowBytes = 0)
        : m_pixels(pixels), m_width(width), m_height(height), m_format(format), m_rowBytes(rowBytes)
    {
    }
    // The words a row of width pixels takes in the format.
    static int32_t wordsPerRow(int32_t width, int32_t format)
    {
        return format == kRgb555Format ? (width + 1) / 2 : width;
    }
    uint8_t* pixels() override { return reinterpret_cast<uint8_t*>(m_pixels); }
    // The pixels are the caller's, and always there.
    bool hasStorage() const override { return m_pixels != nullptr; }
    int32_t rowBytes() const override
    {
        return m_rowBytes ? m_rowBytes : wordsPerRow(m_width, m_format) * static_cast<int32_t>(sizeof(uint32_t));
    }
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    int32_t pixelFormat() const override;
    bool lock(const SRECT*) override { return true; }
    void unlock(bool) override {}
    void clearRect(const SRECT* rect, uint32_t value) override;
    // Moves the width x height block at the top-left by (dx, dy) pixels;
    // what moves past the canvas's edges is lost, what it uncovers keeps
    // its old pixels.
    bool scroll(int32_t dx, int32_t dy, int32_t height, int32_t width) override;

private:
    uint32_t* m_pixels;
    int32_t m_width;
    int32_t m_height;
    int32_t m_format;
    int32_t m_rowBytes;
};

namespace surface_image_detail {
// The pixels of an image canvas, made before the canvas that points at them.
struct PixelStore {
    std::vector<uint32_t> store;
};
}  // namespace surface_image_detail

// A surface's image kept between frames: a canvas that owns its pixels
// (rows as SurfacePixelCanvas lays them out).
class SurfaceImageCanvas final : private surface_image_detail::PixelStore, public SurfacePixelCanvas {
public:
    SurfaceImageCanvas(std::vector<uint32_t> imagePixels, int32_t width, int32_t height,
                       int32_t format = kPremultipliedFormat)
        : PixelStore{std::move(imagePixels)}, SurfacePixelCanvas(store.data(), width, height, format)
    {
    }
    // A 32-bit image's row.
    const uint32_t* row(int32_t y) const { return store.data() + static_cast<intptr_t>(y) * width(); }
};

struct ColorTransform;

// Source over of an image (premultiplied ARGB, its top-left at (left, top)
// in device pixels; an image of format 7 is opaque whatever its alpha
// bytes hold) under a colour transform onto a target of format 7 or 8,
// within clip; answers the number of target pixels the image covers there.
int64_t compositeSurfacePixels(Canvas* target, const SRECT& clip, Canvas* image, int32_t left, int32_t top,
                               const ColorTransform& cx);

// A 16-bit image's painted area (its pixels) copied onto a target of the
// same format (its top-left at (left, top)), within clip; answers the
// pixels copied.
int64_t copySurfacePixels16(Canvas* target, const SRECT& clip, Canvas* image, const SRECT& painted, int32_t left,
                            int32_t top);

struct SurfaceImageDraw {
    // The kept canvas drawn into in place (it outlives the draw): the image
    // is its top-left width x height, rows rowBytes apart.
    SurfaceImageDraw(uint32_t* keptPixels, int32_t width, int32_t height, int32_t format, int32_t rowBytes);
    ~SurfaceImageDraw();
    SurfaceImageDraw(const SurfaceImageDraw&) = delete;
    SurfaceImageDraw& operator=(const SurfaceImageDraw&) = delete;

    // The kept canvas's image as the pass's target, and the pass that
    // draws into it.
    SurfacePixelCanvas canvas;
    // The pass: the list's kept image pass, or one of the draw's own.
    CanvasPass* pass = nullptr;
    std::unique_ptr<CanvasPass> ownPass;
    // The subtree's nodes, the root first, with the device bounds they
    // stood aside with.
    std::vector<coreplayer::SurfaceImageNode> nodes;
    // The drawings built stay on the image's own nodes.
    bool keepsDrawings = false;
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
    // The image's format, and the part of it the opaque colour covers.
    int32_t format = SurfacePixelCanvas::kPremultipliedFormat;
    SRECT painted{};
};
