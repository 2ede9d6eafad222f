// Canvases for the bitmap-data tests: a canvas that keeps the base canvas's
// own operations (clearRect, locking) over memory of any format, bottom-up
// or not, optionally compositing on the GPU side; and helpers that fill and
// read pixels by their place on screen.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "render/gpu/interface/Canvas.h"
#include "tests/support/raster/MemoryCanvas.h"
#include "tests/support/raster/PixelFormulas.h"

namespace surfaces_test {

class PlainCanvas final : public Canvas {
public:
    PlainCanvas(int32_t width, int32_t height, int32_t format, bool bottomUp = false, bool compositing = false,
                uint32_t flags = 0)
        : Canvas(nullptr, width, height, format, flags),
          m_memory(static_cast<size_t>(width) * raster_test::formulas::bytesOf(format) * height, 0xAB),
          m_bottomUp(bottomUp),
          m_compositing(compositing)
    {
        setPixelMemory(m_memory.data(), width * raster_test::formulas::bytesOf(format));
    }
    bool isBottomUp() const override { return m_bottomUp; }
    IGPUCompositing* compositingInterface() override { return m_compositing ? &compositing : nullptr; }

    // By place on screen.
    uint8_t* at(int32_t x, int32_t y)
    {
        const int32_t row = m_bottomUp ? height() - 1 - y : y;
        return m_memory.data() + static_cast<size_t>(row) * rowBytes() +
               static_cast<size_t>(x) * raster_test::formulas::bytesOf(pixelFormat());
    }
    uint32_t get(int32_t x, int32_t y) { return raster_test::formulas::readRaw(pixelFormat(), at(x, y)); }
    void set(int32_t x, int32_t y, uint32_t v) { raster_test::formulas::writeRaw(pixelFormat(), at(x, y), v); }
    const std::vector<uint8_t>& memory() const { return m_memory; }
    std::vector<uint8_t>& bytes() { return m_memory; }

    raster_test::RecordingCompositing compositing;

private:
    std::vector<uint8_t> m_memory;
    bool m_bottomUp;
    bool m_compositing;
};

// Every pixel of a canvas a random value valid for its format.
template <class CanvasType>
void fillRandom(CanvasType& canvas, std::mt19937& random)
{
    for (int32_t y = 0; y < canvas.height(); ++y) {
        for (int32_t x = 0; x < canvas.width(); ++x) {
            const uint32_t v = random();
            uint32_t pixel = v;
            switch (canvas.pixelFormat()) {
            case 7:
                pixel = v | 0xFF000000u;
                break;
            case 8: {
                const uint32_t pick = v % 4;
                const uint32_t a = pick == 0 ? 255 : pick == 1 ? 0 : (random() & 0xFF);
                pixel = raster_test::formulas::premultiplied(a, v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
                break;
            }
            default:
                break;
            }
            canvas.set(x, y, pixel);
        }
    }
}

}  // namespace surfaces_test
