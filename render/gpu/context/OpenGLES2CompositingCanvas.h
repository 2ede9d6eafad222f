// The GPU canvas the display context creates: a texture canvas with a
// framebuffer to draw into (its own over a colour texture, the drawing
// surface's for the screen, or none for offscreen targets the renderer draws
// through its shared framebuffer), the blend-texture answers and the
// read-back of its pixels.
#pragma once

#include "render/gpu/context/OpenGLES2Canvas.h"

class SBitmapCore;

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
    // Copies an area (clamped to the canvas) of the framebuffer into the
    // display context's scratch texture at the same place.
    void copyToScratch(const SRECT* area) override;
    // Clears the whole canvas, colour, depth and stencil, through the
    // renderer; true also when there is no renderer (nothing is drawn).
    bool clear(uint32_t argb) override;
    bool capability1() override { return true; }
    bool capability2() override { return true; }
    bool capability3() override { return false; }
    bool capability4() override { return true; }
    bool capability5() override { return true; }
    bool capability6() override { return true; }
    bool capability7() override { return true; }
    bool capability8() override { return true; }
    bool capability9() override { return false; }
    void setTarget(Canvas* target, const SRECT* area = nullptr) override;
    // Moves the width x height block at the canvas origin by (dx, dy),
    // both ways, clipped to the canvas, through the renderer.
    bool scroll(int32_t dx, int32_t dy, int32_t height, int32_t width) override;

    // The canvas's compositing part, while no other user holds it.
    IGPUCompositing* compositingInterface() override { return m_compositingWord == 0 ? this : nullptr; }
    uint32_t ownFramebuffer() const override;
    // Reads the canvas back into a bitmap, top row first; a bitmap without
    // pixels gets 32-bit ones. A bitmap that has pixels is read only when
    // the canvas changed since the last read.
    using Canvas::describePixels;
    bool describePixels(SBitmapCore* bitmap);
    // The projection of the last viewport set without a renderer (x scale,
    // y scale, x offset, y offset).
    void projection(float out[4]) const {
        out[0] = m_projectionScaleX;
        out[1] = m_projectionScaleY;
        out[2] = m_projectionOffsetX;
        out[3] = m_projectionOffsetY;
    }

    uint32_t framebuffer() const { return m_framebuffer; }
    uint32_t framebufferTexture() const { return m_framebufferTexture; }
    float compositingScaleX() const { return m_scaleX; }
    float compositingScaleY() const { return m_scaleY; }

private:
    // Whether the framebuffer is the drawing surface's (left to the surface).
    bool framebufferIsSurfaces() const;
    bool failStorage();
    // Rows as GL holds them: the screen's bottom row first (the renderer
    // flips it), every other canvas's top row first.
    bool storesBottomUp() const { return (flags() & kCanvasScreen) != 0; }
    bool readRows(uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y, int32_t width, int32_t height,
                  bool bottomRowLast);

    uint32_t m_framebuffer = 0;
    float m_invTextureWidth = 0;
    float m_invTextureHeight = 0;
    uint32_t m_framebufferTexture = 0;
};
