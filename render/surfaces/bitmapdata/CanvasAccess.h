// The canvas pixel primitives: the address of a rectangle, scrolling in
// place, the clipping of a copy's rectangles, and copies between canvases of
// any two formats (CanvasAccess: the source side, a canvas or a decoded
// image).
//
// Canvases may store rows bottom-up; every primitive addresses pixels by
// their place on screen, (0, 0) top left, so a bottom-up canvas gives the
// same result as a top-down one. Rectangles are pixel rectangles with xmax
// and ymax outside.
//
// A copy within one canvas whose rectangles overlap reads a snapshot of the
// source rectangle, so every pixel is read before it is overwritten.
//
// Copies of at least kCopyWorkerPixels pixels are shared, in bands of whole
// rows, between up to kCopyWorkers idle render workers (job kind 4,
// copyRows) and the calling thread, which locks the canvases once, copies
// the last band itself and waits for every worker before it unlocks: the
// workers never lock and each writes its own destination rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"

class Canvas;
class RenderWorkerPool;
class SBitmapCore;

constexpr int64_t kCopyWorkerPixels = 65537;
constexpr int32_t kCopyWorkers = 15;
// Canvas flag: a GPU canvas whose software copies are composited on the GPU
// side afterwards.
constexpr uint32_t kCanvasCompositesCopies = 0x4000;

// The address of the first pixel of rect in a locked canvas, and the signed
// byte step from one row to the next (negative for bottom-up rows) in
// outStep when given. Null without pixel memory or for a format that is not
// addressable.
uint8_t* pixelAddress(Canvas* canvas, const SRECT& rect, ptrdiff_t* outStep);

// Moves the width x height block at the origin of the canvas by (dx, dy);
// the pixels no part of the block covers keep their values. A GPU canvas
// scrolls through its compositing interface.
void scroll(Canvas* canvas, int32_t dx, int32_t dy, int32_t height, int32_t width);

// Clips a source rectangle (in a source of sourceWidth x sourceHeight) and
// a destination rectangle (in destination) together: each loses the margins
// the other lost, in proportion when their sizes differ (64-bit arithmetic).
// False, with the rectangles unspecified, when nothing is left or the two
// results differ in size; true when both lie inside their bounds and have
// the same size.
bool clipCopyRects(int32_t sourceWidth, int32_t sourceHeight, const Canvas* destination, SRECT* sourceRect,
                   SRECT* destRect);

class CanvasAccess {
public:
    // A canvas as source.
    explicit CanvasAccess(Canvas* source);
    // A decoded image as source: its pixels are locked until releaseBits.
    // Format 4 for a 16-bit image, 8 (with alpha) or 7 for 32-bit ones and
    // for video frames (8); palette images have no addressable format.
    explicit CanvasAccess(SBitmapCore* source);
    // Releases an image's pixels if releaseBits has not.
    ~CanvasAccess();
    CanvasAccess(const CanvasAccess&) = delete;
    CanvasAccess& operator=(const CanvasAccess&) = delete;

    // Whether the source's pixels can be had.
    bool hasPixels() const;
    // Locks the canvas over rect (an image is locked already).
    bool lock(const SRECT& rect);
    void unlock();
    // An image's pixels are unlocked; nothing for a canvas.
    void releaseBits();
    // The address of rect's first pixel and the signed row step.
    const uint8_t* address(const SRECT& rect, ptrdiff_t* outStep) const;

    // Copies sourceRect of this source to destPoint of destination, both
    // clipped. replace: the source pixels replace the destination's (alpha
    // included); otherwise a source with alpha is composited over it. With
    // an alpha canvas (it must have pixel memory) and alphaPoint, each
    // source pixel is first multiplied by the alpha of the matching alpha
    // pixel (the alpha rectangle starts at alphaPoint and is clipped with
    // the source). outDestRect receives the destination rectangle written
    // (when given; unchanged when nothing is). workers: the pool large copies
    // share their rows with (none: the calling thread copies all).
    void copyPixels(Canvas* destination, const SRECT& sourceRect, const SPOINT& destPoint, Canvas* alphaCanvas,
                    const SPOINT* alphaPoint, bool replace, SRECT* outDestRect, RenderWorkerPool* workers = nullptr);

    // One band of a clipped and locked copy: the rows of sourceBand into
    // destBand (same size), through alphaBand of the alpha canvas with
    // useAlpha. The body of render worker job kind 4.
    void copyRows(Canvas* destination, const SRECT& sourceBand, const SRECT& destBand, Canvas* alphaCanvas,
                  const SRECT& alphaBand, bool replace, bool useAlpha) const;

    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    Canvas* canvas = nullptr;
    SBitmapCore* image = nullptr;

private:
    bool m_imageLocked = false;
};
