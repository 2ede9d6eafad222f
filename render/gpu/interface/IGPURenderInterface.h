// The GPU renderer as the layers below it see it. Operations are added here
// as the layers that call them are built; the GPU renderer implements them.
#pragma once

#include <cstdint>

class DisplayListLock;
class GPUCache;
class GlyphImageCache;
class IGPUShapeBuilder;
class IGPUTextureInterface;
class IGPUTextureRepInterface;
class RDensityInfo;
class RasterPlayerServices;
struct DrawTransform;
struct MATRIX;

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

    // Draws a perspective-textured polygon: count vertices of four floats
    // (x, y, z, w) and the 3 x 3 matrix (rows u, v, w) from device
    // positions to texture coordinates u / w, v / w.
    virtual int32_t drawTexturedPolygon(IGPUTextureInterface* texture, const DrawTransform* transform, int32_t count,
                                        const float* vertices, const float matrix[9]) = 0;

    // Text runs. The cache that holds a run's glyph images on the GPU, or
    // none.
    virtual GlyphImageCache* glyphImageCacheFor(const RDensityInfo* run) = 0;
    // Through the display object being drawn: the anti-aliasing factor of
    // its display list's rasteriser context, and the display list's lock.
    virtual int32_t currentAntialiasFactor() = 0;
    virtual DisplayListLock* currentDisplayListLock() = 0;
    // The transform and texture of the next text batch, and the batch:
    // indexed triangles with a colour per vertex.
    virtual void setTextBatchState(const MATRIX* matrix, IGPUTextureInterface* texture) = 0;
    virtual void drawTextBatch(const float* positions, const float* textureCoordinates, const uint32_t* colours,
                               int32_t vertexCount, const uint16_t* indices, int32_t indexCount) = 0;
    // The renderer's tessellating shape builder, and the one for morph
    // shapes.
    virtual IGPUShapeBuilder* shapeBuilder() = 0;
    virtual IGPUShapeBuilder* morphShapeBuilder() = 0;
    // Whether a stencil mask is being recorded now.
    virtual bool isRecordingStencilMask() = 0;
    // The byte-bounded cache of the renderer's GPU resources.
    virtual GPUCache* gpuCache() = 0;
    // Called before the cached GPU shapes of a drawing-API recorder are
    // deleted.
    virtual void prepareShapeRelease() = 0;
};
