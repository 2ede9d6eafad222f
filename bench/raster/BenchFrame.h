// What the frame benchmarks share: the page heap started before any case runs,
// and a 480 x 320 32-bit canvas over a caller's pixels.
#pragma once

#include <cstdint>

#include "render/gpu/interface/Canvas.h"
#include "render/software/TargetFormats.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

namespace bench_frame {

constexpr int32_t kWidth = 480;
constexpr int32_t kHeight = 320;
constexpr int32_t kPixels = kWidth * kHeight;

struct Startup {
    Startup() { Krgc::GCHeap::initInstance(Krgc::GCHeapConfig()); }
};

class BenchCanvas final : public Canvas {
public:
    explicit BenchCanvas(uint32_t* pixels) : m_pixels(pixels) {}
    uint8_t* pixels() override { return reinterpret_cast<uint8_t*>(m_pixels); }
    int32_t rowBytes() const override { return kWidth * 4; }
    int32_t width() const override { return kWidth; }
    int32_t height() const override { return kHeight; }
    int32_t pixelFormat() const override { return kPixelFormatArgb32; }
    bool lock(const SRECT*) override { return true; }
    void unlock(bool) override {}
    void clearRect(const SRECT*, uint32_t) override {}

private:
    uint32_t* m_pixels;
};

}  // namespace bench_frame
