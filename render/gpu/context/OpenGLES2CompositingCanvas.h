// The GPU canvas the display context creates: a texture canvas with a
// framebuffer to draw into (its own over a colour texture, the drawing
// surface's for the screen, or none for offscreen targets the renderer draws
// through its shared framebuffer), the blend-texture answers and the
// read-back of its pixels.
#pragma once

#include "render/gpu/context/OpenGLES2Canvas.h"

class IGPUBlendTexture {
public:
    virtual ~IGPUBlendTexture() = default;
    // What kind of blend source the texture is (0: a canvas's texture).
    virtual int32_t blendKind() const = 0;
    // The size of one texel in texture coordinates, x then y.
    virtual void texelScale(float* scale) const = 0;
};

class OpenGLES2CompositingCanvas final : public OpenGLES2Canvas, public IGPUBlendTexture, public IGPUCompositing {
public:
    OpenGLES2CompositingCanvas(GpuDisplayContext* displayContext, int32_t width, int32_t height, uint32_t flags,
                               coreplayer::View* view = nullptr);
    ~OpenGLES2CompositingCanvas() override;

    int32_t byteSize() const override { return width() * height() * 4; }
    bool createStorage() override;
    void releaseStorage() override;

    // The blend-texture side.
    int32_t blendKind() const override { return 0; }
    void texelScale(float* scale) const override;

    // Reads a w x h area at GL window coordinates (x, y) (origin at the
    // bottom left) into destination rows, top row first, as BGRA.
    bool readPixels(uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y, int32_t width,
                    int32_t height) override;
    // Nothing to do when an area of the canvas changes.
    void changedRect(const SRECT*, uintptr_t, int32_t, int32_t, int32_t) override {}
    bool acceptsMode(int32_t) override { return false; }

    uint32_t framebuffer() const { return m_framebuffer; }
    uint32_t framebufferTexture() const { return m_framebufferTexture; }
    float compositingScaleX() const { return m_scaleX; }
    float compositingScaleY() const { return m_scaleY; }

private:
    // Whether the framebuffer is the drawing surface's (left to the surface).
    bool framebufferIsSurfaces() const;
    bool failStorage();

    uint32_t m_framebuffer = 0;
    float m_invTextureWidth = 0;
    float m_invTextureHeight = 0;
    uint32_t m_framebufferTexture = 0;
};
