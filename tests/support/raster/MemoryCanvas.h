// A canvas over memory in one of the software formats (3 8-bit, 4 RGB555, 5 RGB565, 6 24-bit,
// 7 and 8 32-bit), optionally with bottom-up rows or standing in for a canvas
// that composites on the GPU (its compositing interface records the changed
// rectangles it is told).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/gpu/interface/Canvas.h"

namespace raster_test {

struct ChangedRect {
    SRECT rect;
    uintptr_t value;
    int32_t flags[3];
};

class RecordingCompositing final : public IGPUCompositing {
public:
    void changedRect(const SRECT* rect, uintptr_t value, int32_t flag0, int32_t flag1, int32_t flag2) override
    {
        calls.push_back({*rect, value, {flag0, flag1, flag2}});
    }
    bool fillRect(const SRECT* rect, uint32_t value) override
    {
        fills.push_back({*rect, value, {0, 0, 0}});
        return true;
    }
    void compositeRect(const SRECT* rect, bool merge) override { composites.push_back({*rect, merge ? 1u : 0u, {0, 0, 0}}); }
    bool scroll(int32_t dx, int32_t dy, int32_t height, int32_t width) override
    {
        scrolls.push_back({{dx, dy, height, width}, 0, {0, 0, 0}});
        return true;
    }
    std::vector<ChangedRect> calls;
    // fillRect: the rectangle and value; compositeRect: the rectangle and
    // merge; scroll: (dx, dy, height, width) in the rectangle's fields.
    std::vector<ChangedRect> fills;
    std::vector<ChangedRect> composites;
    std::vector<ChangedRect> scrolls;
};

class MemoryCanvas final : public Canvas {
public:
    struct Options {
        bool bottomUp = false;
        bool gpuCompositing = false;
        // Extra bytes at the end of each row.
        int32_t rowPadding = 0;
        // Every lock fails.
        bool failLock = false;
        // The pixels are answered only while a lock is held, as a canvas
        // over a bitmap context's memory answers them.
        bool pixelsWhileLocked = false;
    };

    MemoryCanvas(int32_t width, int32_t height, int32_t format) : MemoryCanvas(width, height, format, Options{}) {}
    MemoryCanvas(int32_t width, int32_t height, int32_t format, Options options);
    // A canvas of the given creation flags (0x4000: its copies composite on
    // the GPU side).
    MemoryCanvas(int32_t width, int32_t height, int32_t format, Options options, uint32_t flags);

    uint8_t* pixels() override
    {
        return m_options.pixelsWhileLocked && lockCount <= unlockCount ? nullptr : m_pixels.data();
    }
    bool hasStorage() const override { return !m_pixels.empty(); }
    int32_t rowBytes() const override { return m_rowBytes; }
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    int32_t pixelFormat() const override { return m_format; }
    bool isBottomUp() const override { return m_options.bottomUp; }
    IGPUCompositing* compositingInterface() override { return m_options.gpuCompositing ? &compositing : nullptr; }
    int32_t lockedLeft() const override { return m_locked.xmin; }
    int32_t lockedRight() const override { return m_locked.xmax; }
    bool lock(const SRECT* area) override;
    void unlock(bool discard) override;
    void clearRect(const SRECT* rect, uint32_t value) override;
    void prePaint() override { ++prePaints; }

    static int32_t bytesPerPixel(int32_t format);

    // A canvas can start or stop compositing on the GPU between passes.
    void setGpuCompositing(bool on) { m_options.gpuCompositing = on; }

    // Pixels by their place on screen (x, y from the top left), whatever the
    // row order in memory.
    uint8_t* pixelAddress(int32_t x, int32_t y);
    uint32_t pixel32(int32_t x, int32_t y) { return *reinterpret_cast<uint32_t*>(pixelAddress(x, y)); }
    uint16_t pixel16(int32_t x, int32_t y) { return *reinterpret_cast<uint16_t*>(pixelAddress(x, y)); }
    void setPixel32(int32_t x, int32_t y, uint32_t value) { *reinterpret_cast<uint32_t*>(pixelAddress(x, y)) = value; }
    void setPixel16(int32_t x, int32_t y, uint16_t value) { *reinterpret_cast<uint16_t*>(pixelAddress(x, y)) = value; }
    // Every pixel of the canvas set to one value (the low bytes for 16 and 24 bits).
    void fill(uint32_t value);

    // FNV-1a 64 over the pixel bytes of the rows from the top of the screen
    // down (row padding excluded), and over a crop of them.
    uint64_t hashRows();
    uint64_t hashCrop(int32_t x, int32_t y, int32_t width, int32_t height);

    // The screen as 8-bit RGBA rows (alpha 255 for formats without alpha).
    std::vector<uint8_t> rgba8();
    // Writes the screen as a PNG file; false when the file cannot be written.
    bool writePngFrame(const std::string& path);

    RecordingCompositing compositing;
    int32_t lockCount = 0;
    int32_t unlockCount = 0;
    std::vector<SRECT> lockedAreas;
    int32_t prePaints = 0;
    std::vector<SRECT> clears;

private:
    int32_t m_width;
    int32_t m_height;
    int32_t m_format;
    int32_t m_rowBytes;
    Options m_options;
    SRECT m_locked;
    std::vector<uint8_t> m_pixels;
};

// FNV-1a 64 of a byte run, continuing from a hash.
constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
uint64_t fnv1a64(const uint8_t* bytes, size_t count, uint64_t hash = kFnvOffsetBasis);

}  // namespace raster_test
