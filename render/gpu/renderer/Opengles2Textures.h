// The renderer's GL textures:
//  - IGPUTextureRepOpengles2, the GL side of a texture whose pixels live
//    elsewhere (a bitmap, a gradient ramp): allocated with a format code,
//    filled by uploads of rectangles in any of the sixteen layouts,
//    converted and, when the texture had to be smaller than its content,
//    scaled;
//  - Opengles2Texture, a plain RGBA texture with no pixel source (scratch
//    targets of filter passes);
//  - GLGPUGradientRamp, the 256 x 1 colour ramp of a gradient, kept in the
//    renderer's ramp cache.
#pragma once

#include "player/foundation/geometry/ColorTransform.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/interface/IGPUTextureInterface.h"
#include "render/gpu/interface/IGPUTextureRepInterface.h"

#include <cstdint>

class Opengles2RenderInterface;
namespace host {
class GLFunctions;
}

// Format code 16: no format.
constexpr int32_t kNoTextureFormat = 16;

class IGPUTextureRepOpengles2 final : public IGPUTextureRepInterface {
public:
    // The rep calls GL through its renderer's function table.
    explicit IGPUTextureRepOpengles2(Opengles2RenderInterface* renderer);
    // Forgets the GL name without deleting it: the owner releases while the
    // GL context is usable.
    ~IGPUTextureRepOpengles2() override;
    IGPUTextureRepOpengles2(const IGPUTextureRepOpengles2&) = delete;
    IGPUTextureRepOpengles2& operator=(const IGPUTextureRepOpengles2&) = delete;

    bool hasTexture() const override { return m_name != 0; }
    void release(IGPURenderInterface* renderer, bool keepName) override;
    bool bind(IGPURenderInterface* renderer, int32_t unit) override;
    void unbind(IGPURenderInterface* renderer, int32_t unit) override;
    bool allocate(IGPURenderInterface* renderer, int32_t width, int32_t height, int32_t format) override;
    bool upload(IGPURenderInterface* renderer, int32_t x, int32_t y, int32_t width, int32_t height,
                const uint8_t* pixels, int32_t rowBytes, int32_t format, const uint32_t* palette) override;

    uint32_t glName() const { return m_name; }
    int32_t uploadFormat() const { return m_uploadFormat; }
    int32_t textureWidth() const { return m_textureWidth; }
    int32_t textureHeight() const { return m_textureHeight; }
    int32_t contentWidth() const { return m_contentWidth; }
    int32_t contentHeight() const { return m_contentHeight; }

private:
    Opengles2RenderInterface* m_renderer;
    uint32_t m_name = 0;
    int32_t m_uploadFormat = kNoTextureFormat;
    int32_t m_textureWidth = 0;
    int32_t m_textureHeight = 0;
    int32_t m_contentWidth = 0;
    int32_t m_contentHeight = 0;
};

class Opengles2Texture final : public IGPUTextureInterface {
public:
    Opengles2Texture(Opengles2RenderInterface* renderer, bool smooth);
    // Deletes the GL texture.
    ~Opengles2Texture() override;
    Opengles2Texture(const Opengles2Texture&) = delete;
    Opengles2Texture& operator=(const Opengles2Texture&) = delete;

    // Grows a dimension that is too small to the smallest power of two that
    // holds it (at most GL's maximum); a change makes the storage again on
    // next use.
    void ensureSize(int32_t width, int32_t height);
    // The GL name, the storage made first when missing or dirty.
    uint32_t glName();
    // Colour attachment 0 of the bound framebuffer, viewport over the
    // texture; false (framebuffer 0 bound) when incomplete.
    bool attachToFramebuffer();

    bool bindTexture(IGPURenderInterface* renderer, int32_t unit, int32_t level) override;
    void unbindTexture(IGPURenderInterface* renderer, int32_t unit) override;
    void discardTexture(IGPURenderInterface* renderer, bool keepName) override;
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    uint32_t textureFormatFlags(IGPURenderInterface*) override { return 0; }
    bool isDirty() const { return m_dirty; }

private:
    host::GLFunctions& gl() const;

    Opengles2RenderInterface* m_renderer;
    bool m_dirty = true;
    bool m_smooth;
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_name = 0;
};

class GLGPUGradientRamp final : public IGPUTextureInterface {
public:
    static constexpr int32_t kTexels = 256;

    GLGPUGradientRamp(const GPUGradientRampRecord& record, const ColorTransform& transform);
    // Deletes the rep and leaves the renderer's resource registry.
    ~GLGPUGradientRamp() override;
    GLGPUGradientRamp(const GLGPUGradientRamp&) = delete;
    GLGPUGradientRamp& operator=(const GLGPUGradientRamp&) = delete;

    // Takes another request: the texture is kept and filled again on bind.
    void reuse(const GPUGradientRampRecord& record, const ColorTransform& transform);

    bool bindTexture(IGPURenderInterface* renderer, int32_t unit, int32_t level) override;
    void unbindTexture(IGPURenderInterface* renderer, int32_t unit) override;
    void discardTexture(IGPURenderInterface* renderer, bool keepName) override;
    int32_t width() const override { return kTexels; }
    int32_t height() const override { return 1; }
    uint32_t textureFormatFlags(IGPURenderInterface*) override { return 0; }

    // The 256 premultiplied RGBA texels of a record under a transform.
    static void buildTexels(const GPUGradientRampRecord& record, const ColorTransform& transform,
                            uint8_t texels[kTexels * 4]);

    const GPUGradientRampRecord& record() const { return m_record; }
    const ColorTransform& transform() const { return m_transform; }
    int32_t tag = 0;
    bool isDirty() const { return m_dirty; }
    IGPUTextureRepOpengles2* rep() const { return m_rep; }

private:
    GPUGradientRampRecord m_record;
    ColorTransform m_transform;
    IGPUTextureRepOpengles2* m_rep = nullptr;
    IGPURenderInterface* m_renderer = nullptr;
    bool m_dirty = true;
};
