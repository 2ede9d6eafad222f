// An offscreen canvas (flag 0x10) whose pixels live in a GL texture of its
// own, as the renderer's offscreen targets do: the renderer copies what it
// drew into the texture when the target finishes, and the test reads the
// texture back through a framebuffer of its own.
#pragma once

#include "host/gl/GLFunctions.h"
#include "render/gpu/interface/Canvas.h"
#include "render/gpu/interface/IGPUTextureInterface.h"

#include <cstdint>
#include <vector>

namespace gpu_test {

// A GL texture's texels (level 0, colour-renderable formats) as RGBA bytes
// in GL's row order, read through a framebuffer of its own.
std::vector<uint8_t> readTextureTexels(host::GLFunctions& gl, uint32_t texture, int32_t width, int32_t height);

class TestTextureCanvas final : public Canvas, public IGPUTextureInterface {
public:
    TestTextureCanvas(host::GLFunctions& gl, int32_t width, int32_t height, uint32_t flags = kCanvasOffscreenTarget);
    ~TestTextureCanvas() override;

    // Canvas: no CPU pixels; the texture is the storage. A render target
    // locks without pixel memory, as the renderer's own targets do, so that
    // the display list's render driver draws into it.
    bool hasStorage() const override { return m_texture != 0; }
    bool lockPixels() override { return (flags() & (kCanvasScreen | kCanvasOffscreenTarget)) != 0; }
    IGPUTextureInterface* textureInterface() override { return this; }
    int32_t width() const override { return Canvas::width(); }
    int32_t height() const override { return Canvas::height(); }

    // IGPUTextureInterface.
    bool bindTexture(IGPURenderInterface* renderInterface, int32_t unit, int32_t levelsDown) override;
    void unbindTexture(IGPURenderInterface* renderInterface, int32_t unit) override;
    void discardTexture(IGPURenderInterface* renderInterface, bool keepName) override;
    uint32_t textureFormatFlags(IGPURenderInterface*) override { return 0; }

    uint32_t texture() const { return m_texture; }
    // The texture's texels as RGBA bytes in GL's row order: row 0 holds what
    // was drawn at framebuffer row 0.
    std::vector<uint8_t> readTexels();
    int32_t binds = 0;
    int32_t discards = 0;

private:
    host::GLFunctions& m_gl;
    uint32_t m_texture = 0;
};

}  // namespace gpu_test
