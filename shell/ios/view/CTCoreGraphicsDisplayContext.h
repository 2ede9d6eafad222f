// The CPU display context of the shell: the software rasteriser draws the
// stage into the pixels of a bitmap context (CTCoreGraphicsCanvas), and
// presenting asks the stage view's layer to redisplay, whereupon the layer's
// delegate turns the bitmap into the layer's contents.
#pragma once

#include "host/cg/BitmapContext.h"
#include "player/display/context/DisplayContext.h"
#include "render/gpu/interface/Canvas.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {
class Layer;
}

// A canvas whose pixels a bitmap context draws over.
class CTCanvas : public Canvas {
public:
    CTCanvas(coreplayer::View* view, int32_t width, int32_t height, int32_t format, uint32_t flags);
    ~CTCanvas() override;

    bool hasStorage() const override { return pixelMemory() != nullptr; }
    bool isBottomUp() const override { return false; }
    int32_t pixelFormat() const override { return m_format; }

    // Makes the bitmap context over newly allocated pixels; whether it
    // exists. 16-bit formats become format 4.
    virtual bool createBitmapContext();
    virtual void releaseBitmapContext();
    // The pixel block for the rows; null when none can be had.
    virtual uint8_t* allocatePixels(int32_t width, int32_t height, int32_t bits, size_t rowBytes) = 0;

    host::BitmapContext* bitmapContext() const { return m_context.get(); }
    size_t rowBytesWide() const { return m_rowBytes; }

protected:
    int32_t m_format;
    size_t m_rowBytes = 0;
    std::unique_ptr<host::BitmapContext> m_context;
};

class CTCoreGraphicsCanvas final : public CTCanvas {
public:
    // Framebuffer, screen and CPU: the flags of the main canvas.
    static constexpr uint32_t kMainCanvasFlags = 0x4900;

    using CTCanvas::CTCanvas;
    ~CTCoreGraphicsCanvas() override;
    // height x rowBytes bytes on a 16-byte boundary (refused when the count
    // does not fit).
    uint8_t* allocatePixels(int32_t width, int32_t height, int32_t bits, size_t rowBytes) override;

private:
    std::unique_ptr<uint8_t[]> m_allocation;
};

// The display-context base of the shell: CPU canvases for flag 0x100.
class CTDisplayContext : public DisplayContext {
public:
    using DisplayContext::DisplayContext;
    Canvas* renderTarget() override { return nullptr; }
    int32_t contextKind() const override { return 0; }
    bool resize(const Size&, const Size&) override { return false; }
    void invalidateRect(int32_t, int32_t, int32_t, int32_t) override {}
    void present(int32_t) override {}
    Canvas* createCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags) override;
    virtual void releaseResources() {}
    virtual bool restoreResources() { return true; }
};

class CTCoreGraphicsDisplayContext final : public CTDisplayContext {
public:
    // A context whose main canvas is width x height in the format; its
    // bitmap context is made by the first restoreResources.
    CTCoreGraphicsDisplayContext(DisplayContextView* view, int32_t width, int32_t height, int32_t format);
    ~CTCoreGraphicsDisplayContext() override;

    Canvas* renderTarget() override { return m_canvas.get(); }
    CTCoreGraphicsCanvas* mainCanvas() const { return m_canvas.get(); }
    // Always a new canvas of the size (the surface size is not used).
    bool resize(const Size& size, const Size& stageSize) override;
    // The layer shows the canvas: it is marked and displayed.
    void present(int32_t flags) override;
    void releaseResources() override;
    bool restoreResources() override;

    // The layer presenting redisplays (the stage view's).
    void setPresentLayer(std::weak_ptr<host::Layer> layer) { m_layer = std::move(layer); }
    // Expires when the context is destroyed (whoever keeps a pointer to the
    // context without owning it checks it).
    std::weak_ptr<void> lifeToken() const { return m_alive; }

private:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::unique_ptr<CTCoreGraphicsCanvas> m_canvas;
    std::weak_ptr<host::Layer> m_layer;
};
