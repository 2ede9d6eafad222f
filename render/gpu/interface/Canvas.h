// A render target as the software rasteriser and the display list see it.
//
// A canvas hands out the address and pitch of its pixels (while locked for
// canvases that need it), its size and pixel format code (4 RGB555, 6 24-bit
// BGR, 7 and 8 32-bit 0xAARRGGBB; the rasteriser lists them), and answers a
// few queries whose answers are the same for every canvas kind of this
// system: rows start at x 0, there is no auxiliary handle and rows run top
// down. A canvas that composites on the GPU answers the compositing query
// with its compositing interface; the software rasteriser then draws into it
// only when it flushes.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/SRECT.h"

// The compositing side of a canvas that composites on the GPU.
class ICanvasCompositing {
public:
    // After a flush: the rectangle of pixels that changed, the value the
    // rasteriser context keeps for this interface, and three flags (the
    // rasteriser passes 1, 0, 0).
    virtual void changedRect(const SRECT* rect, uintptr_t value, int32_t flag0, int32_t flag1, int32_t flag2) = 0;

protected:
    ~ICanvasCompositing() = default;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // Address of the first pixel row and bytes per row (of the locked area
    // for canvases that lock).
    virtual uint8_t* pixels() = 0;
    virtual int32_t rowBytes() const = 0;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // The pixel format code.
    virtual int32_t pixelFormat() const = 0;

    // The x at which a row's pixel 0 lies.
    virtual int32_t rowOrigin() const { return 0; }
    virtual void* auxiliaryHandle() const { return nullptr; }
    virtual bool isBottomUp() const { return false; }
    // The compositing interface when the canvas composites on the GPU.
    virtual ICanvasCompositing* gpuCompositing() { return nullptr; }

    // Left and right edges (right exclusive) of the locked area.
    virtual int32_t lockedLeft() const { return 0; }
    virtual int32_t lockedRight() const { return width(); }

    // Locks the pixels of an area (nested locks count); false when they
    // cannot be had.
    virtual bool lock(const SRECT* area) = 0;
    // Releases one lock; changed tells whether pixels were written.
    virtual void unlock(bool changed) = 0;
    // Sets every pixel of a rectangle (xmax and ymax exclusive) to a value.
    virtual void clearRect(const SRECT* rect, uint32_t value) = 0;

    // Called once before the software rasteriser paints a pass.
    virtual void prePaint() {}
};
