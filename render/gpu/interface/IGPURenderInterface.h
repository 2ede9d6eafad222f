// The GPU renderer as everything that draws on the GPU sees it: the display
// list, the canvases, tessellated shapes, fill styles, glyph caches and
// filters. Operations are in the renderer's order; those the renderer does
// not build yet answer false or null by default, as do the few a caller may
// leave to the renderer. Extra operations after them serve the software
// rasteriser's GPU side (the player, the display list being drawn, text
// batches, shape release).
#pragma once

#include <cstdint>

class Canvas;
class DisplayList;
class DisplayListLock;
class GPUCache;
class GPUFillStyle;
class GlyphImageCache;
class IGPUFilterInterface;
class IGPUMorphShapeBuilder;
class IGPUShapeBuilder;
class IGPUTextureInterface;
class IGPUTextureRepInterface;
class IGPUVertexData;
class RDensityInfo;
class RasterPlayerServices;
class SurfaceFilter;
class TextImageCache;
struct ColorTransform;
struct DrawTransform;
struct MATRIX;
struct SRECT;

class IGPURenderInterface {
public:
    virtual ~IGPURenderInterface() = default;

    // Capabilities and tables; false when the renderer cannot be used.
    virtual bool initialize() { return false; }
    // Binds a target and sets the clip (target pixels, origin at the top);
    // false when nothing can be drawn.
    virtual bool beginRender(Canvas* /*target*/, int32_t /*x0*/, int32_t /*y0*/, int32_t /*x1*/, int32_t /*y1*/) {
        return false;
    }
    virtual void endRender() {}
    // Clears colour (to 0xAARRGGBB), depth and stencil as asked.
    virtual void clear(uint32_t /*argb*/, bool /*clearColour*/, bool /*clearDepth*/, bool /*clearStencil*/) {}
    // Drawing units per device pixel (20 for twips).
    virtual void setUnitsPerPixel(int32_t /*units*/) {}
    virtual int32_t unitsPerPixel() { return 20; }
    virtual bool setRenderTarget(Canvas* /*target*/) { return false; }
    virtual void makeCurrent() {}
    virtual bool prepareBlit(IGPUTextureInterface* /*source*/, const SRECT* /*sourceRect*/, const SRECT* /*destRect*/,
                             const DrawTransform* /*transform*/) {
        return false;
    }
    virtual bool applyFilters(Canvas* /*canvas*/, const SRECT* /*sourceRect*/, const SRECT* /*destRect*/,
                              SurfaceFilter* /*firstFilter*/, const void* /*renderSettings*/, float /*scaleX*/,
                              float /*scaleY*/) {
        return false;
    }
    virtual bool prepareFill(const DrawTransform* /*transform*/, const void* /*scale9*/, GPUFillStyle* /*fillStyle*/,
                             bool /*stroke*/, float /*lineWidth*/, int32_t /*strokeScaleMode*/, int32_t /*blendMode*/,
                             const void* /*scale9Mapping*/, bool /*lines*/) {
        return false;
    }
    virtual bool prepareText(const DrawTransform* /*transform*/, IGPUTextureInterface* /*glyphTexture*/) {
        return false;
    }
    virtual void setTextBlendMode(int32_t /*mode*/) {}
    // The blend mode glyphs are drawn in (1, normal, unless set).
    virtual int32_t textBlendMode() { return 1; }

    // Draw calls, after a preparing operation chose the program; coordinates
    // are floats in drawing units before the model transform.
    virtual bool drawUnitQuad() { return false; }
    virtual bool drawIndexedTriangles(const float* /*positions*/, const float* /*normals*/, const uint16_t* /*indices*/,
                                      int32_t /*indexCount*/) {
        return false;
    }
    virtual bool drawVertexBuffers(IGPUVertexData* /*positions*/, IGPUVertexData* /*normals*/,
                                   IGPUVertexData* /*indices*/) {
        return false;
    }
    // colours: four bytes (r, g, b, a) per vertex, or null.
    virtual bool drawTexturedTriangles(const float* /*positions*/, const float* /*textureCoordinates*/,
                                       const uint32_t* /*colours*/, const uint16_t* /*indices*/,
                                       int32_t /*indexCount*/) {
        return false;
    }
    virtual bool fillRect(float /*x0*/, float /*y0*/, float /*x1*/, float /*y1*/) { return false; }
    virtual bool drawRectOutline(float /*x0*/, float /*y0*/, float /*x1*/, float /*y1*/, bool /*lines*/) {
        return false;
    }
    virtual bool drawLine(const float* /*p0*/, const float* /*p1*/, bool /*lines*/) { return false; }
    virtual bool drawIndexedLines(const float* /*positions*/, const uint16_t* /*indices*/, int32_t /*indexCount*/) {
        return false;
    }
    // Interleaved (x, y, u, v, t) vertices; indices may be null. culling: 0
    // none, > 0 back faces, < 0 front faces.
    virtual bool drawUVTTriangles(const float* /*vertices*/, int32_t /*count*/, const uint16_t* /*indices*/,
                                  int32_t /*indexCount*/, int32_t /*culling*/) {
        return false;
    }
    virtual bool drawTextureScaled(IGPUTextureInterface* /*texture*/, const DrawTransform* /*transform*/,
                                   float /*scale*/) {
        return false;
    }
    // Draws a perspective-textured polygon: count vertices of four floats
    // (x, y, z, w) and the 3 x 3 matrix (rows u, v, w) from device
    // positions to texture coordinates u / w, v / w.
    virtual int32_t drawTexturedPolygon(IGPUTextureInterface* texture, const DrawTransform* transform, int32_t count,
                                        const float* vertices, const float matrix[9]) = 0;
    // A new representation for a texture source, owned by the caller.
    virtual IGPUTextureRepInterface* createTextureRep(IGPUTextureInterface* texture) = 0;

    // The registry of GPU resources, told when the renderer's GL objects go
    // away: adding (no duplicates), removing, membership.
    virtual void registerResource(IGPUTextureInterface* texture) = 0;
    virtual void unregisterResource(IGPUTextureInterface* texture) = 0;
    virtual bool isResourceRegistered(IGPUTextureInterface* /*texture*/) { return false; }
    // The renderer's flags for a GPU format index (bit 0: red and blue
    // exchanged).
    virtual uint32_t formatSwapsRedBlue(int32_t formatIndex) = 0;

    // Stencil masks: whether a mask shape is being drawn now, the masks
    // pushed, and pushing, applying and popping one.
    virtual bool isDrawingMask() = 0;
    virtual int32_t maskDepth() { return 0; }
    virtual void pushMask() {}
    virtual void applyMask() {}
    virtual void popMask() {}

    // Frees every GL object the renderer made.
    virtual void releaseResources() {}
    // The display list of the display context's view, null without one.
    virtual DisplayList* viewDisplayList() { return nullptr; }
    // Limits both to the largest texture size.
    virtual void clampTextureSize(int32_t* /*width*/, int32_t* /*height*/) {}
    virtual IGPUFilterInterface* createGPUFilter(SurfaceFilter* /*filter*/) { return nullptr; }
    // The renderer's tessellating shape builder, and the one for morph
    // shapes.
    virtual IGPUShapeBuilder* shapeBuilder() = 0;
    virtual IGPUMorphShapeBuilder* morphShapeBuilder() = 0;
    // A new GPU vertex or index buffer, owned by the caller.
    virtual IGPUVertexData* createVertexData() { return nullptr; }
    // The cache that holds a text run's glyph images on the GPU, or none.
    virtual GlyphImageCache* glyphCache(const RDensityInfo* run) = 0;
    virtual TextImageCache* textImages() { return nullptr; }
    // The byte-bounded cache of the renderer's GPU resources.
    virtual GPUCache* gpuCache() = 0;
    virtual void setColorTransformUniforms(const ColorTransform* /*colorTransform*/) {}
    virtual void setTargetSize(int32_t /*width*/, int32_t /*height*/) {}
    virtual void setViewport(int32_t /*x*/, int32_t /*y*/, int32_t /*width*/, int32_t /*height*/) {}
    virtual void setScale9Uniforms(const void* /*scale9*/, const void* /*mapping*/) {}

    // The player the renderer draws for (its bitmap cache is touched on
    // upload and receives the mip-map items).
    virtual RasterPlayerServices* corePlayer() = 0;
    // Through the display object being drawn: the anti-aliasing factor of
    // its display list's rasteriser context, and the display list's lock.
    virtual int32_t currentAntialiasFactor() = 0;
    virtual DisplayListLock* currentDisplayListLock() = 0;
    // The transform and texture of the next text batch, and the batch:
    // indexed triangles with a colour per vertex.
    virtual void setTextBatchState(const MATRIX* matrix, IGPUTextureInterface* texture) = 0;
    virtual void drawTextBatch(const float* positions, const float* textureCoordinates, const uint32_t* colours,
                               int32_t vertexCount, const uint16_t* indices, int32_t indexCount) = 0;
    // Called before the cached GPU shapes of a drawing-API recorder are
    // deleted.
    virtual void prepareShapeRelease() = 0;
};
