// The GPU renderer as the layers below it see it. Operations are added here
// as the layers that call them are built; the GPU renderer implements them.
#pragma once

#include <cstdint>

class IGPUTextureInterface;
class IGPUTextureRepInterface;
class RasterPlayerServices;

class IGPURenderInterface {
public:
    virtual ~IGPURenderInterface() = default;

    // A new representation for a texture source, owned by the caller.
    virtual IGPUTextureRepInterface* createTextureRep(IGPUTextureInterface* texture) = 0;
    // Adds a texture to the renderer's list (no duplicates).
    virtual void registerTexture(IGPUTextureInterface* texture) = 0;
    // Removes a texture from the list.
    virtual void releaseTexture(IGPUTextureInterface* texture) = 0;
    // The renderer's flags for a GPU format index.
    virtual uint32_t textureFormatFlags(int32_t formatIndex) = 0;
    // The player the renderer draws for (its bitmap cache is touched on
    // upload and receives the mip-map items).
    virtual RasterPlayerServices* corePlayer() = 0;
};
