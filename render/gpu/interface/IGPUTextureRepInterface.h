// The renderer's side of one texture: the GPU object made for a texture
// source by IGPURenderInterface::createTextureRep.
#pragma once

#include <cstdint>

class IGPURenderInterface;

class IGPUTextureRepInterface {
public:
    virtual ~IGPUTextureRepInterface() = default;

    // Whether a GPU texture exists.
    virtual bool hasTexture() const = 0;
    // Drops the GPU texture, deleting its name unless keepName.
    virtual void release(IGPURenderInterface* renderInterface, bool keepName) = 0;
    virtual bool bind(IGPURenderInterface* renderInterface, int32_t unit) = 0;
    virtual void unbind(IGPURenderInterface* renderInterface, int32_t unit) = 0;
    // Fails for format indices of 16 or more and for sizes below 1.
    virtual bool allocate(IGPURenderInterface* renderInterface, int32_t width, int32_t height, int32_t formatIndex) = 0;
    // Copies pixels of the given format index (with the colour-table entries
    // of indexed formats, else null) into the rectangle at (x, y).
    virtual bool upload(IGPURenderInterface* renderInterface, int32_t x, int32_t y, int32_t width, int32_t height,
                        const uint8_t* pixels, int32_t rowBytes, int32_t formatIndex, const uint32_t* colorTable) = 0;
};
