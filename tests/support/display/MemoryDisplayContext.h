// A display context over the test memory canvas, with a view whose
// full-screen state, screen size and source rectangle a test sets. Without a
// render interface it draws in software; GpuMemoryDisplayContext hands out a
// recording render interface instead.
#pragma once

#include "player/display/context/DisplayContext.h"
#include "tests/support/raster/MemoryCanvas.h"
#include "tests/support/raster/RecordingGpu.h"

#include <memory>

class TestContextView final : public DisplayContextView {
public:
    bool isFullScreen() const override { return fullScreen; }
    void screenPixelSize(int32_t* width, int32_t* height) const override
    {
        *width = screenWidth;
        *height = screenHeight;
    }
    SRECT fullScreenSourceRect() const override { return source; }

    bool fullScreen = false;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    SRECT source{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
};

class MemoryDisplayContext : public DisplayContext {
public:
    // The 32-bit pixel format of the memory canvas, unless another is asked.
    static constexpr int32_t kFormat = 8;

    MemoryDisplayContext(DisplayContextView* view, int32_t width, int32_t height, int32_t format = kFormat);

    Canvas* renderTarget() override { return m_canvas.get(); }
    int32_t contextKind() const override { return 0; }
    // Makes a new canvas of the size.
    bool resize(const Size& size, const Size& stageSize) override;
    void invalidateRect(int32_t, int32_t, int32_t, int32_t) override { ++invalidated; }
    void present(int32_t) override { ++presented; }
    // A new memory canvas (the caller owns it) for flag 0x100.
    Canvas* createCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags) override;

    int32_t invalidated = 0;
    int32_t presented = 0;
    int32_t canvasesMade = 0;
    // The options of the canvases createCanvas makes.
    raster_test::MemoryCanvas::Options canvasOptions;

private:
    int32_t m_format;
    std::unique_ptr<raster_test::MemoryCanvas> m_canvas;
};

class GpuMemoryDisplayContext final : public MemoryDisplayContext {
public:
    using MemoryDisplayContext::MemoryDisplayContext;
    int32_t contextKind() const override { return 2; }
    IGPURenderInterface* renderInterface() override { return &gpu; }

    raster_test::RecordingRenderInterface gpu;
};
