// A GPU canvas: its pixels live in a GL texture.
//
// CPU code locks an area into a staging buffer that is uploaded into the
// texture at unlock; the renderer binds the texture through the canvas's
// IGPUTextureInterface part. The screen canvas (flag 0x800) has no texture:
// it draws into the drawing surface. An offscreen target (flag 0x10) has no
// CPU pixels and locks without memory. GL objects are made by
// createStorage and deleted by releaseStorage, which follow the display
// context's restore and release; the GL calls need the display context's GL
// context current.
#pragma once

#include "render/gpu/interface/Canvas.h"
#include "render/gpu/interface/IGPUTextureInterface.h"

#include <cstdint>
#include <memory>

class GpuDisplayContext;

class OpenGLES2Canvas : public Canvas, public IGPUTextureInterface {
public:
    // The pixel format of every GPU canvas: 32 bits with alpha.
    static constexpr int32_t kFormat = 8;
    // The texture flag of a texture whose size differs from the canvas's.
    static constexpr uint32_t kTextureSizeDiffers = 0x40;

    OpenGLES2Canvas(GpuDisplayContext* displayContext, int32_t width, int32_t height, uint32_t flags,
                    coreplayer::View* view = nullptr);
    ~OpenGLES2Canvas() override;

    bool hasStorage() const override;
    bool lockPixels() override;
    void unlockPixels(bool discard) override;
    IGPUTextureInterface* textureInterface() override { return this; }

    virtual bool createStorage();
    virtual void releaseStorage();

    // The texture side. width and height serve the canvas and the texture
    // alike: the texture always has the canvas's size.
    bool bindTexture(IGPURenderInterface* renderInterface, int32_t unit, int32_t levelsDown) override;
    void unbindTexture(IGPURenderInterface* renderInterface, int32_t unit) override;
    // A renderer's release leaves the texture alone (the canvas follows the
    // display context's release); without a renderer the storage goes.
    void discardTexture(IGPURenderInterface* renderInterface, bool keepName) override;
    int32_t width() const override { return Canvas::width(); }
    int32_t height() const override { return Canvas::height(); }
    uint32_t textureFormatFlags(IGPURenderInterface* renderInterface) override;
    int32_t contentWidth() const override { return Canvas::width(); }
    int32_t contentHeight() const override { return Canvas::height(); }

    uint32_t texture() const { return m_texture; }
    int32_t textureWidth() const { return m_textureWidth; }
    int32_t textureHeight() const { return m_textureHeight; }
    // The context that made the canvas, null once it has gone (a cached
    // surface may keep the canvas longer): its GL names are then forgotten.
    GpuDisplayContext* displayContext() const;

protected:
    // Whether GL names may be deleted: not while the player shuts down or
    // is asked to quit (its context may be gone; the names are forgotten).
    bool mayDeleteNames() const;

    float m_projectionScaleX = 0;
    float m_projectionScaleY = 0;
    float m_projectionOffsetX = 0;
    float m_projectionOffsetY = 0;

private:
    GpuDisplayContext* m_displayContext;
    uint64_t m_contextSerial = 0;
    uint32_t m_texture = 0;
    int32_t m_textureWidth = 0;
    int32_t m_textureHeight = 0;
    std::unique_ptr<uint8_t[]> m_staging;
};
