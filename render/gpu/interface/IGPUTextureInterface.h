// A source of GPU textures: something the renderer can bind to a texture
// unit, uploading its pixels on demand (bitmaps and their mip-map levels).
#pragma once

#include <cstdint>

class IGPURenderInterface;

class IGPUTextureInterface {
public:
    virtual ~IGPUTextureInterface() = default;

    // Binds the texture (or one of its smaller levels, levelsDown steps
    // down) to a unit, uploading it first when needed.
    virtual bool bindTexture(IGPURenderInterface* renderInterface, int32_t unit, int32_t levelsDown) = 0;
    virtual void unbindTexture(IGPURenderInterface* renderInterface, int32_t unit) = 0;
    // Drops the GPU copy, deleting the texture name unless keepName.
    virtual void discardTexture(IGPURenderInterface* renderInterface, bool keepName) = 0;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual uint32_t textureFormatFlags(IGPURenderInterface* renderInterface) = 0;
    // The size of the content, the texture's own size for every texture.
    virtual int32_t contentWidth() const { return width(); }
    virtual int32_t contentHeight() const { return height(); }
};
