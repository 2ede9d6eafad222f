// A canvas of 32-bit pixels in memory, the form the software filter passes
// work on: a bitmap's pixels borrowed for one filter application, or a
// temporary the pass owns (zeroed at creation). Format 8 holds premultiplied
// ARGB, format 7 opaque pixels whose alpha byte is 0xFF. Locks always
// succeed unless a test refuses them.
#pragma once

#include "render/gpu/interface/Canvas.h"
#include "render/surfaces/bitmapdata/CanvasAccess.h"

#include <cstdint>
#include <memory>

class FilterCanvas final : public Canvas {
public:
    static constexpr int32_t kOpaqueFormat = 7;
    static constexpr int32_t kPremultipliedFormat = 8;

    // Borrowed pixels: rowPixels pixels from one row to the next.
    FilterCanvas(uint32_t* pixels, int32_t rowPixels, int32_t width, int32_t height, int32_t format);
    // Owned, zeroed pixels; null when the size is not positive or the memory
    // cannot be had.
    static std::unique_ptr<FilterCanvas> create(int32_t width, int32_t height, int32_t format);

    uint8_t* pixels() override { return reinterpret_cast<uint8_t*>(m_pixels); }
    bool hasStorage() const override { return m_pixels != nullptr; }
    int32_t rowBytes() const override { return m_rowPixels * static_cast<int32_t>(sizeof(uint32_t)); }
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    int32_t pixelFormat() const override { return m_format; }
    bool lock(const SRECT* area) override;
    void unlock(bool discard) override;
    // Clipped to the canvas; xmax and ymax exclusive.
    void clearRect(const SRECT* rect, uint32_t value) override;

    uint32_t* row(int32_t y) const { return m_pixels + static_cast<intptr_t>(y) * m_rowPixels; }
    int32_t rowPixels() const { return m_rowPixels; }
    int32_t lockCount() const { return m_locks; }
    // Every later lock fails (a canvas whose pixels cannot be had).
    void refuseLocks(bool refuse) { m_refuseLocks = refuse; }

private:
    uint32_t* m_pixels;
    std::unique_ptr<uint32_t[]> m_owned;
    int32_t m_rowPixels;
    int32_t m_width;
    int32_t m_height;
    int32_t m_format;
    int32_t m_locks = 0;
    bool m_refuseLocks = false;
};

// Helpers over 32-bit canvases that every pass shares. Rectangles are pixel
// rectangles with xmax and ymax exclusive; empty when either side is not
// positive.
namespace filter_pixels {

bool isEmptyArea(const SRECT& r);
SRECT intersectArea(const SRECT& a, const SRECT& b);
SRECT movedArea(const SRECT& r, int32_t dx, int32_t dy);
SRECT canvasArea(const Canvas* canvas);
bool is32Bit(const Canvas* canvas);
bool hasPixels(Canvas* canvas);
uint32_t* pixelRow(Canvas* canvas, int32_t y);

// The copies of the passes (sources of any format, rectangles clipped
// together) are CanvasAccess::copyPixels and clipCopyRects
// (render/surfaces/bitmapdata/CanvasAccess.h).
// A new canvas of the same size and format holding a copy of canvas.
std::unique_ptr<FilterCanvas> duplicateCanvas(Canvas* canvas);
// Writes the alpha of every pixel of rect (255 - alpha when invert), row by
// row, into buffer (bufferRowBytes apart); the canvas is locked meanwhile.
// Nothing without pixels or a lock.
void extractAlpha(Canvas* canvas, uint8_t* buffer, const SRECT& rect, intptr_t bufferRowBytes, bool invert);
// The canvas a pass reads: source itself, or, when the pass writes the same
// canvas, a copy of it kept in holder. Null when the copy cannot be had.
Canvas* readableSource(Canvas* source, Canvas* dest, std::unique_ptr<FilterCanvas>* holder);
// rect with each edge moved as far as the same edge moved from before to
// after (a rectangle paired with one that was clipped, clipped alike).
SRECT remapArea(const SRECT& before, const SRECT& after, const SRECT& rect);
// The parts of r outside keep as up to four rectangles: the left strip, the
// right strip, then the top and bottom strips between them. r alone when the
// two do not overlap or touch.
int32_t rectSubtract(const SRECT& keep, const SRECT& r, SRECT out[4]);

}  // namespace filter_pixels
