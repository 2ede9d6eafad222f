// A render target: the screen, an offscreen canvas, a cached surface or a
// video frame.
//
// A canvas has a pixel size, a pixel format code (bits per pixel by code
// 0..10: 1, 2, 4, 8, 16, 16, 24, 32, 32, 32, 32; 4 and 5 are the 16-bit
// codes, 7 32-bit without and 8 32-bit with alpha, 0xAARRGGBB) and a flag
// word (below). It may have CPU pixel memory that callers lock for an area;
// GPU canvases keep their pixels in a texture instead and answer the texture
// and compositing queries. Locks nest: the first records the area and calls
// lockPixels, the last unlock calls unlockPixels with the discard flag. The
// lock count and area change under one process-wide spin lock, since
// canvases are locked from the renderer and from code that fills pixels.
//
// The base answers every query as a plain CPU canvas does; subclasses that
// keep their own size and pixels override the accessors.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "player/foundation/geometry/SRECT.h"
#include "vm/gc/SpinLock.h"

class Canvas;
class CorePlayer;
class IGPUTextureInterface;
class IVideoBuffer;
class IVideoCropper;
namespace coreplayer {
class View;
}

// Canvas flags, shared by every canvas kind; the renderer reads them too.
enum : uint32_t {
    kCanvasTexture4444 = 0x8,        // GPU texture with 16-bit 4-4-4-4 texels
    kCanvasOffscreenTarget = 0x10,   // drawn through the renderer's shared framebuffer; no CPU pixels
    kCanvasCpu = 0x100,              // CPU canvas (bitmap context)
    kCanvasScreen = 0x800,           // the screen: draws into the drawing surface's framebuffer
    kCanvasVideoTexture = 0x1000,    // video frame texture
    kCanvasBlendSource = 0x2000,     // the canvas's own texture serves as blend source
    kCanvasNeedsFramebuffer = 0x4000,
    kCanvasVideoAlpha = 0x8000,      // video frame with alpha
};

// Where a canvas's pixels lie for the rasteriser: format 4 (16-bit) or 5
// (32-bit), the first row's address and the step to the next row (negative
// for bottom-up memory).
struct PixelDescriptor {
    int32_t format = 0;
    uint8_t* base = nullptr;
    intptr_t rowStep = 0;
};

// Bits per pixel of a canvas format code (0 for unknown codes).
inline int32_t canvasBitsPerPixel(int32_t format) {
    static constexpr int32_t kBits[] = {1, 2, 4, 8, 16, 16, 24, 32, 32, 32, 32};
    return format >= 0 && format <= 10 ? kBits[format] : 0;
}

// The compositing side of a GPU canvas: how cached surfaces and bitmap
// operations of other layers composite into it. The compositing canvas gives
// every slot its meaning; the base answers as a canvas that takes part in no
// compositing.
class IGPUCompositing {
public:
    virtual ~IGPUCompositing() = default;

    // After a flush of the software rasteriser into the canvas: the
    // rectangle of pixels that changed, the value the rasteriser context
    // keeps for this interface, and three flags (the rasteriser passes 1, 0,
    // 0).
    virtual void changedRect(const SRECT* rect, uintptr_t value, int32_t flag0, int32_t flag1, int32_t flag2) = 0;
    // Copies an area of the canvas's framebuffer into the display context's
    // scratch texture.
    virtual void copyToScratch(const SRECT* /*area*/) {}
    virtual bool acceptsMode(int32_t mode) { return mode == 1; }
    virtual void reservedHook() {}
    // Clears the canvas to a colour (0xAARRGGBB) through the renderer.
    virtual bool clear(uint32_t /*argb*/) { return false; }
    // Capability queries the compositing canvas answers; nothing in this
    // system tells them apart beyond their answers.
    virtual bool capability1() { return false; }
    virtual bool capability2() { return false; }
    virtual bool capability3() { return false; }
    virtual bool capability4() { return false; }
    virtual bool capability5() { return false; }
    virtual bool capability6() { return false; }
    virtual bool capability7() { return false; }
    virtual void reservedHook2() {}
    virtual void clearDirty() { m_dirty = false; }
    // Records the canvas drawn into next and, for drawing without the
    // renderer, sets the viewport over an area of it (null: all of it).
    virtual void setTarget(Canvas* target, const SRECT* /*area*/ = nullptr) { m_compositingTarget = target; }
    // Reads w x h pixels at GL window position (x, y) into memory as BGRA
    // rows, bottom row last.
    virtual bool readPixels(uint8_t* /*destination*/, int32_t /*rowBytes*/, int32_t /*x*/, int32_t /*y*/,
                            int32_t /*width*/, int32_t /*height*/) {
        return false;
    }
    // Moves the width x height block at the origin by (dx, dy).
    virtual bool scroll(int32_t /*dx*/, int32_t /*dy*/, int32_t /*height*/, int32_t /*width*/) { return false; }
    // Fills a rectangle of the canvas with a pixel value (Canvas::clearRect
    // of a GPU canvas).
    virtual bool fillRect(const SRECT* /*rect*/, uint32_t /*value*/) { return false; }
    // After a software copy into the canvas's pixels: composites that
    // rectangle on the GPU side, over what is there when merge is set.
    virtual void compositeRect(const SRECT* /*rect*/, bool /*merge*/) {}
    virtual bool capability8() { return false; }
    virtual bool capability9() { return false; }

    bool isDirty() const { return m_dirty; }
    // The pixels changed (drawn into, cleared, scrolled): the next read-back
    // reads them again.
    void markDirty() { m_dirty = true; }
    Canvas* compositingTarget() const { return m_compositingTarget; }

protected:
    // Pixels changed since the last read-back.
    bool m_dirty = true;
    // Texture-coordinate scale of the compositing source (1/width, 1/height).
    float m_scaleX = 0;
    float m_scaleY = 0;
    Canvas* m_compositingTarget = nullptr;
    uintptr_t m_compositingWord = 0;
};

// An object a user of a canvas hangs on it; the canvas deletes it with
// itself.
class CanvasAttachment {
public:
    virtual ~CanvasAttachment() = default;
};

// The one spin lock under which every canvas's lock count and area change.
inline Krgc::SpinLock& canvasLockSpin() {
    static Krgc::SpinLock lock;
    return lock;
}

// The serial the next canvas takes (the first canvas of the process takes 0).
inline std::atomic<int32_t>& canvasSerialCounter() {
    static std::atomic<int32_t> counter{0};
    return counter;
}

class Canvas {
public:
    // A canvas whose subclass keeps its own size and pixels.
    Canvas() : m_serial(canvasSerialCounter().fetch_add(1, std::memory_order_relaxed)) {}
    Canvas(coreplayer::View* view, int32_t width, int32_t height, int32_t format, uint32_t flags,
           CorePlayer* player = nullptr)
        : m_serial(canvasSerialCounter().fetch_add(1, std::memory_order_relaxed)),
          m_height(height),
          m_width(width),
          m_format(format),
          m_view(view),
          m_player(player),
          m_flags(flags) {}
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    virtual ~Canvas() { delete m_attachment; }

    int32_t serial() const { return m_serial; }
    uint32_t flags() const { return m_flags; }
    coreplayer::View* view() const { return m_view; }
    CorePlayer* player() const { return m_player; }
    int32_t lockCount() const { return m_lockCount; }
    // The area of the outermost lock.
    const SRECT& lockedArea() const { return m_locked; }
    CanvasAttachment* attachment() const { return m_attachment; }
    // Replaces (and deletes) the attachment.
    void setAttachment(CanvasAttachment* attachment) {
        if (attachment != m_attachment) {
            delete m_attachment;
            m_attachment = attachment;
        }
    }

    // Address of the first pixel row while locked, else null.
    virtual uint8_t* pixels() { return m_lockCount > 0 ? m_pixels : nullptr; }
    virtual int32_t rowBytes() const { return m_rowBytes; }
    virtual int32_t width() const { return m_width; }
    virtual int32_t height() const { return m_height; }
    // The pixel format code.
    virtual int32_t pixelFormat() const { return m_format; }
    virtual int32_t byteSize() const { return rowBytes() * height(); }
    // Whether the canvas has its pixels (memory or texture).
    virtual bool hasStorage() const { return m_pixels != nullptr; }

    // The x at which a row's pixel 0 lies.
    virtual int32_t rowOrigin() const { return 0; }
    virtual void* auxiliaryHandle() const { return nullptr; }
    // Rows are stored bottom row first.
    virtual bool isBottomUp() const { return false; }

    // The pixels as the rasteriser addresses them (whole canvas, locked
    // while described); false when they cannot be locked.
    virtual bool describePixels(PixelDescriptor* descriptor) {
        if (!lock(nullptr)) {
            return false;
        }
        descriptor->format = pixelFormat() == 4 || pixelFormat() == 5 ? 4 : 5;
        descriptor->base = pixels();
        descriptor->rowStep = rowBytes();
        if (isBottomUp() && descriptor->base) {
            descriptor->base += static_cast<intptr_t>(rowBytes()) * (height() - 1);
            descriptor->rowStep = -static_cast<intptr_t>(rowBytes());
        }
        unlock(false);
        return true;
    }
    // Called by the first lock: true when pixel memory exists.
    virtual bool lockPixels() { return m_pixels != nullptr; }
    // Called by the last unlock with its discard flag.
    virtual void unlockPixels(bool /*discard*/) {}
    // GPU canvases: their texture part and their compositing part.
    virtual IGPUTextureInterface* textureInterface() { return nullptr; }
    virtual IGPUCompositing* compositingInterface() { return nullptr; }
    // Video frame textures: their buffer and cropper parts.
    virtual IVideoBuffer* videoBuffer() { return nullptr; }
    virtual IVideoCropper* videoCropper() { return nullptr; }

    // Left and right edges (right exclusive) of the locked area.
    virtual int32_t lockedLeft() const { return m_locked.xmin; }
    virtual int32_t lockedRight() const { return m_lockCount > 0 ? m_locked.xmax : width(); }

    // Locks the pixels of an area (null: the whole canvas); nested locks
    // count and keep the outermost area. False, with nothing locked, when
    // the area lies outside the canvas or the pixels cannot be had.
    virtual bool lock(const SRECT* area) {
        Krgc::SpinLockHolder hold(canvasLockSpin());
        if (m_lockCount > 0) {
            ++m_lockCount;
            return true;
        }
        SRECT locked = area ? *area : SRECT{0, width(), 0, height()};
        locked.xmin = locked.xmin < 0 ? 0 : locked.xmin;
        locked.ymin = locked.ymin < 0 ? 0 : locked.ymin;
        locked.xmax = locked.xmax > width() ? width() : locked.xmax;
        locked.ymax = locked.ymax > height() ? height() : locked.ymax;
        m_locked = locked;
        if (locked.xmin < locked.xmax && locked.ymin < locked.ymax && lockPixels()) {
            m_lockCount = 1;
            return true;
        }
        return false;
    }
    // Releases one lock. discard: the pixels written since the lock need not
    // be kept; otherwise they are committed (a GPU canvas uploads them).
    virtual void unlock(bool discard) {
        Krgc::SpinLockHolder hold(canvasLockSpin());
        if (m_lockCount <= 0) {
            return;
        }
        if (m_lockCount == 1) {
            unlockPixels(discard);
        }
        --m_lockCount;
    }
    // Moves the width x height block at the top-left by (dx, dy) pixels
    // (a cached surface's scroll); a GPU canvas moves it through its
    // compositing interface. False when the canvas cannot.
    virtual bool scroll(int32_t dx, int32_t dy, int32_t height, int32_t width) {
        IGPUCompositing* compositing = compositingInterface();
        return compositing && compositing->scroll(dx, dy, height, width);
    }
    // Fills a rectangle (xmax and ymax exclusive, clipped to the canvas)
    // with a 32-bit pixel value, 0 clearing it. A GPU canvas fills through
    // its compositing interface. In software only the 4-byte formats (7 and
    // 8) are filled: a 16- or 24-bit canvas is left as it is (its pixels
    // are zeroed by clearLockedArea).
    virtual void clearRect(const SRECT* rect, uint32_t value) {
        if (!rect || !hasStorage()) {
            return;
        }
        SRECT clip{rect->xmin < 0 ? 0 : rect->xmin, rect->xmax > width() ? width() : rect->xmax,
                   rect->ymin < 0 ? 0 : rect->ymin, rect->ymax > height() ? height() : rect->ymax};
        if (clip.xmax <= clip.xmin || clip.ymax <= clip.ymin) {
            return;
        }
        if (IGPUCompositing* compositing = compositingInterface()) {
            compositing->fillRect(&clip, value);
            return;
        }
        if ((pixelFormat() != 7 && pixelFormat() != 8) || !lock(&clip)) {
            return;
        }
        if (uint8_t* memory = pixels()) {
            const intptr_t step = isBottomUp() ? -static_cast<intptr_t>(rowBytes()) : rowBytes();
            const int32_t firstRow = isBottomUp() ? height() - 1 - clip.ymin : clip.ymin;
            uint8_t* row = memory + static_cast<intptr_t>(firstRow) * rowBytes() + static_cast<intptr_t>(clip.xmin) * 4;
            const int32_t count = clip.xmax - clip.xmin;
            for (int32_t y = clip.ymin; y < clip.ymax; ++y, row += step) {
                auto* words = reinterpret_cast<uint32_t*>(row);
                if (count == 1) {
                    words[0] = value;
                } else if (count == 2) {
                    words[0] = value;
                    words[1] = value;
                } else if (value == 0) {
                    std::memset(row, 0, static_cast<size_t>(count) * 4);
                } else {
                    fillWords(words, count, value);
                }
            }
        }
        unlock(false);
    }
    // Stores a word count times. A long row goes to the processor's string
    // store, which writes whole lines without reading them in first (as
    // fast as a byte fill); a short one takes four words a store.
    static void fillWords(uint32_t* words, int32_t count, uint32_t value) {
#if defined(__x86_64__)
        if (count >= 64) {
            void* to = words;
            size_t n = static_cast<size_t>(count);
            asm volatile("rep stosl" : "+D"(to), "+c"(n) : "a"(value) : "memory");
            return;
        }
#endif
        const __m128i fill = _mm_set1_epi32(static_cast<int>(value));
        int32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i), fill);
        }
        for (; i < count; ++i) {
            words[i] = value;
        }
    }
    // Zeroes the CPU pixels of an area (null: all that gets locked).
    void clearLockedArea(const SRECT* area) {
        fillArea(area, zeroRow);
    }
    // Locks the rectangle (clipped to the canvas), sets its bytes to 0 row
    // by row (formats of 8 or more bits per pixel) and unlocks, whatever
    // area an outer lock holds.
    void zeroRect(const SRECT& rect) {
        const SRECT clip{rect.xmin < 0 ? 0 : rect.xmin, rect.xmax > width() ? width() : rect.xmax,
                         rect.ymin < 0 ? 0 : rect.ymin, rect.ymax > height() ? height() : rect.ymax};
        if (clip.xmin >= clip.xmax || clip.ymin >= clip.ymax || !lock(&clip)) {
            return;
        }
        fillRows(clip, zeroRow);
        unlock(false);
    }

    // Called once before the software rasteriser paints a pass.
    virtual void prePaint() {}
    // The GL framebuffer of a canvas that has one of its own (0: none); the
    // renderer draws such a canvas through it.
    virtual uint32_t ownFramebuffer() const { return 0; }

protected:
    // Pixel memory and row step, for subclasses that keep them here.
    void setPixelMemory(uint8_t* pixels, int32_t rowBytes) {
        m_pixels = pixels;
        m_rowBytes = rowBytes;
    }
    uint8_t* pixelMemory() const { return m_pixels; }

private:
    // Locks an area, runs fill over each row's part of it (formats of 8 or
    // more bits per pixel), and unlocks without discarding.
    template <typename Fill>
    void fillArea(const SRECT* area, Fill fill) {
        if (!lock(area)) {
            return;
        }
        SRECT clip = m_locked;
        if (area) {
            clip.xmin = area->xmin > clip.xmin ? area->xmin : clip.xmin;
            clip.xmax = area->xmax < clip.xmax ? area->xmax : clip.xmax;
            clip.ymin = area->ymin > clip.ymin ? area->ymin : clip.ymin;
            clip.ymax = area->ymax < clip.ymax ? area->ymax : clip.ymax;
        }
        fillRows(clip, fill);
        unlock(false);
    }
    // Runs fill over each row's part of clip (within the canvas) of locked
    // pixels of 8 or more bits.
    template <typename Fill>
    void fillRows(const SRECT& clip, Fill fill) {
        uint8_t* memory = pixels();
        const int32_t bits = canvasBitsPerPixel(pixelFormat());
        if (!memory || bits < 8 || clip.xmin >= clip.xmax || clip.ymin >= clip.ymax) {
            return;
        }
        const int32_t first = isBottomUp() ? height() - clip.ymax : clip.ymin;
        const int32_t last = isBottomUp() ? height() - clip.ymin : clip.ymax;
        const int32_t bytesPerPixel = bits / 8;
        for (int32_t y = first; y < last; ++y) {
            uint8_t* row =
                memory + static_cast<intptr_t>(y) * rowBytes() + static_cast<intptr_t>(clip.xmin) * bytesPerPixel;
            fill(row, bytesPerPixel, clip.xmax - clip.xmin);
        }
    }
    static void zeroRow(uint8_t* row, int32_t bytesPerPixel, int32_t count) {
        std::memset(row, 0, static_cast<size_t>(bytesPerPixel) * static_cast<size_t>(count));
    }

    int32_t m_serial;
    int32_t m_height = 0;
    int32_t m_width = 0;
    int32_t m_format = 0;
    coreplayer::View* m_view = nullptr;
    CorePlayer* m_player = nullptr;
    uint32_t m_flags = 0;
    uint8_t* m_pixels = nullptr;
    int32_t m_rowBytes = 0;
    SRECT m_locked{0, 0, 0, 0};
    int32_t m_lockCount = 0;
    CanvasAttachment* m_attachment = nullptr;
};
