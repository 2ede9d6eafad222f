// A bare GL texture name seen as a texture source, so that the renderer can
// draw it as a bitmap fill. The wrapper does not own the name: releasing it
// leaves the texture alone.
#pragma once

#include "render/gpu/interface/IGPUTextureInterface.h"

#include <cstdint>

class GLES2TextureWrapper final : public IGPUTextureInterface {
public:
    GLES2TextureWrapper(uint32_t name, int32_t width, int32_t height, uint32_t flags)
        : m_name(name), m_width(width), m_height(height), m_flags(flags) {}

    bool bindTexture(IGPURenderInterface* renderInterface, int32_t unit, int32_t levelsDown) override;
    void unbindTexture(IGPURenderInterface* renderInterface, int32_t unit) override;
    void discardTexture(IGPURenderInterface*, bool) override {}
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    uint32_t textureFormatFlags(IGPURenderInterface*) override { return m_flags; }

    uint32_t name() const { return m_name; }

private:
    uint32_t m_name;
    int32_t m_width;
    int32_t m_height;
    uint32_t m_flags;
};
