// The render interface on OpenGL ES 2: one per display context, made on its
// first request, initialised, and deleted with it. Everything runs on the
// main thread with the display context's GL context current.
//
// The renderer caches GL state (enables, blend state, current program,
// vertex attribute arrays) in its own fields and skips redundant calls;
// beginRender puts GL and the caches into a known state once per frame.
// Depth and stencil are cleared lazily, when a draw needs them after a frame
// start or target change. Offscreen canvases (flag 0x10) are drawn through
// one shared framebuffer, sized to the largest target seen, and the clip
// rectangle is copied into the canvas's texture when the target finishes.
//
// Programs, fills, masks, textures and filter passes are built on this core
// by their own parts; until then their operations answer false or null.
//
// Besides fills the renderer prepares textured copies (prepareBlit), glyph
// quads (prepareText), whole textures at a scale and perspective polygons,
// and runs filter lists (applyFilters) through three scratch textures and a
// framebuffer of their own.
#pragma once

#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "render/gpu/interface/GPUCache.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/gpu/interface/IGPUShapeBuilder.h"
#include "render/gpu/interface/IGPUVertexData.h"
#include "render/gpu/renderer/Opengles2Textures.h"
#include "render/gpu/renderer/ShaderCache.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class Canvas;
class GLGPUGradientRamp;
class GpuDisplayContext;
class Opengles2VertexData;
namespace host {
class GLFunctions;
}
namespace shaders {
class IShader;
class IShaderBuilder;
}

class Opengles2RenderInterface : public IGPURenderInterface {
public:
    // The byte limit of the GPU cache.
    static constexpr int64_t kGpuCacheLimit = 20971520;
    // Vertex attribute locations every program binds.
    static constexpr uint32_t kPositionAttribute = 0;
    static constexpr uint32_t kNormalAttribute = 1;
    static constexpr uint32_t kTextureAttribute = 2;
    static constexpr uint32_t kColorAttribute = 3;

    explicit Opengles2RenderInterface(GpuDisplayContext* displayContext);
    ~Opengles2RenderInterface() override;
    Opengles2RenderInterface(const Opengles2RenderInterface&) = delete;
    Opengles2RenderInterface& operator=(const Opengles2RenderInterface&) = delete;

    // Frame and state.
    bool initialize() override;
    bool beginRender(Canvas* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    void endRender() override;
    void clear(uint32_t argb, bool clearColour, bool clearDepth, bool clearStencil) override;
    void setUnitsPerPixel(int32_t units) override;
    int32_t unitsPerPixel() override { return m_unitsPerPixel; }
    bool setRenderTarget(Canvas* target) override;
    void makeCurrent() override;
    void setTargetSize(int32_t width, int32_t height) override;
    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    // The "u_viewTransform" vector (x scale, y scale, x offset, y offset)
    // from the viewport and the units per pixel; rows flip for the screen.
    void viewTransform(float out[4]) const;

    // Draw calls.
    bool drawUnitQuad() override;
    bool drawIndexedTriangles(const float* positions, const float* normals, const uint16_t* indices,
                              int32_t indexCount) override;
    bool drawVertexBuffers(IGPUVertexData* positions, IGPUVertexData* normals, IGPUVertexData* indices) override;
    bool drawTexturedTriangles(const float* positions, const float* textureCoordinates, const uint32_t* colours,
                               const uint16_t* indices, int32_t indexCount) override;
    bool fillRect(float x0, float y0, float x1, float y1) override;
    bool drawRectOutline(float x0, float y0, float x1, float y1, bool lines) override;
    bool drawLine(const float* p0, const float* p1, bool lines) override;
    bool drawIndexedLines(const float* positions, const uint16_t* indices, int32_t indexCount) override;
    bool drawUVTTriangles(const float* vertices, int32_t count, const uint16_t* indices, int32_t indexCount,
                          int32_t culling) override;
    IGPUVertexData* createVertexData() override;

    // Resources.
    void registerResource(IGPUTextureInterface* texture) override;
    void unregisterResource(IGPUTextureInterface* texture) override;
    bool isResourceRegistered(IGPUTextureInterface* texture) override;
    void releaseResources() override;
    DisplayList* viewDisplayList() override;
    IGPUShapeBuilder* shapeBuilder() override { return m_shapeBuilder; }
    IGPUMorphShapeBuilder* morphShapeBuilder() override { return m_morphShapeBuilder; }
    TextImageCache* textImages() override { return m_textImages; }
    // The head of the list of text-image caches (render/gpu/context/TextImageCache.h).
    void setTextImages(TextImageCache* head) { m_textImages = head; }
    GPUCache* gpuCache() override { return &m_gpuCache; }
    bool isDrawingMask() override { return m_drawingMask; }
    int32_t maskDepth() override { return m_maskDepth; }
    void pushMask() override;
    void applyMask() override;
    void popMask() override;
    int32_t topStencilBit() const { return m_topStencilBit; }

    // Textures: the format records (17, the last all zero), a GL texture
    // for a texture source, the red/blue flag of a format code, the size
    // limit (the driver's, or one a test injects), and the gradient ramp
    // cache.
    struct TextureFormat {
        uint32_t internalFormat;
        uint32_t format;
        uint32_t type;
        int32_t uploadFormat;
        uint8_t bits;
        uint8_t swapsRedBlue;
        uint8_t spare[2];
    };
    static constexpr int32_t kTextureFormats = 17;
    static constexpr int32_t kRampSlots = 512;
    const TextureFormat& textureFormat(int32_t code) const;
    IGPUTextureRepInterface* createTextureRep(IGPUTextureInterface* texture) override;
    uint32_t formatSwapsRedBlue(int32_t code) override;
    void clampTextureSize(int32_t* width, int32_t* height) override;
    void setMaxTextureSize(int32_t size) { m_maxTextureSize = size; }
    // The ramp of a gradient record under a colour transform (null: the
    // identity), found or made in the 512-slot cache.
    GLGPUGradientRamp* rampFor(const GPUGradientRampRecord& record, const ColorTransform* transform);
    GLGPUGradientRamp* rampAt(int32_t slot) const { return m_gradientRamps[slot & (kRampSlots - 1)]; }

    // Copies, glyphs, whole textures and perspective polygons
    // (Opengles2Blits.cpp).
    //
    // A rectangle of a texture onto a rectangle of the bound target, drawn
    // by drawUnitQuad; the transform's own blend mode and colour transform
    // apply (none: normal, no transform).
    bool prepareBlit(IGPUTextureInterface* source, const SRECT* sourceRect, const SRECT* destRect,
                     const DrawTransform* transform) override;
    // Glyph quads drawn by drawTexturedTriangles: texture coordinates in
    // texels of the alpha glyph texture, a colour per vertex.
    bool prepareText(const DrawTransform* transform, IGPUTextureInterface* glyphTexture) override;
    bool drawTextureScaled(IGPUTextureInterface* texture, const DrawTransform* transform, float scale) override;
    // 3 to 16 vertices (x, y, z, w) with the 3 x 3 mapping (rows u, v, w)
    // to texture fractions u / w, v / w; 1 when drawn, 0 otherwise.
    int32_t drawTexturedPolygon(IGPUTextureInterface* texture, const DrawTransform* transform, int32_t count,
                                const float* vertices, const float matrix[9]) override;
    // The glyph image cache (render/gpu/shapes/GlesGlyphImageCache.h).
    GlyphImageCache* glyphCache(const RDensityInfo* run) override;

    // Filters (Opengles2Filters.cpp): the GPU counterpart of a filter
    // record (null for types without one), a filter list from a canvas's
    // texture into the bound target (renderSettings: the drawing's
    // DrawTransform, or null), and the filter framebuffer (make: bound, made
    // first when missing; else framebuffer 0 bound).
    IGPUFilterInterface* createGPUFilter(SurfaceFilter* filter) override;
    bool applyFilters(Canvas* canvas, const SRECT* sourceRect, const SRECT* destRect, SurfaceFilter* firstFilter,
                      const void* renderSettings, float scaleX, float scaleY) override;
    void bindFilterFramebuffer(bool make);
    uint32_t filterFramebuffer() const { return m_filterFramebuffer; }
    Opengles2Texture* filterSourceCopy() const { return m_filterSourceCopy; }
    Opengles2Texture* filterCurrent() const { return m_filterCurrent; }
    Opengles2Texture* filterSpare() const { return m_filterSpare; }
    void swapFilterTextures() { std::swap(m_filterCurrent, m_filterSpare); }
    // The final filter pass draws into the bound target again: the shared
    // offscreen framebuffer is taken as it is.
    void forgetOffscreenBinding() { m_offscreenBound = false; }
    // The model part of a drawing's matrix: a, b, c, d, tx, ty.
    static void modelOf(const DrawTransform& transform, float out[6]);
    RasterPlayerServices* corePlayer() override { return nullptr; }
    int32_t currentAntialiasFactor() override { return 1; }
    DisplayListLock* currentDisplayListLock() override { return nullptr; }
    // A text batch is drawn as coloured glyph quads: prepareText with the
    // batch's matrix and texture, then the indexed triangles.
    void setTextBatchState(const MATRIX* matrix, IGPUTextureInterface* texture) override;
    void drawTextBatch(const float* positions, const float* textureCoordinates, const uint32_t* colours,
                       int32_t vertexCount, const uint16_t* indices, int32_t indexCount) override;
    void prepareShapeRelease() override {}

    // Programs: the cache of every program this renderer built, its serial
    // (the owner word of its keys), and the building of fill programs (the
    // program is inserted into the cache).
    shaders::PHashForAll& programs() { return m_programs; }
    uint32_t owner() const { return m_owner; }
    shaders::IShader* buildFillProgram(const shaders::ShaderCacheHelper::Key& key);
    // The program a builder was filled for, inserted under key when it
    // linked; null (nothing kept) otherwise. The current program is
    // forgotten either way.
    shaders::IShader* adoptProgram(const shaders::ShaderCacheHelper::Key& key, shaders::IShaderBuilder& builder);
    // Makes the program current unless it is.
    void useProgram(shaders::IShader* program);

    // Fill preparation and blending.
    bool prepareFill(const DrawTransform* transform, const void* scale9, GPUFillStyle* fillStyle, bool stroke,
                     float lineWidth, int32_t strokeScaleMode, int32_t blendMode, const void* scale9Mapping,
                     bool lines) override;
    void setColorTransformUniforms(const ColorTransform* colorTransform) override;
    void setTextBlendMode(int32_t mode) override { m_textBlendMode = mode; }
    int32_t textBlendMode() override { return m_textBlendMode; }
    void setScale9Uniforms(const void* scale9, const void* mapping) override;
    // GL blending for a blend mode (none with framebuffer fetch, where the
    // program blends), skipping unchanged states; depth ordering for
    // translucent strokes.
    void setBlendState(int32_t mode);
    void setDepthOrdering(bool on);
    int32_t blendState() const { return m_blendState; }
    bool blendingEnabled() const { return m_blendEnabled; }
    bool depthTestEnabled() const { return m_depthTestCache; }
    static int32_t blendStateIdOf(int32_t mode);
    // The stroke scale of the last stroke, and the linear part of the last
    // gradient texture matrix (a, c, b, d), for the tests.
    float lastStrokeScale() const { return m_lastStrokeScale; }
    const float* lastGradientMatrix() const { return m_lastTextureMatrix; }
    GPUSolidFillStyle* defaultFillStyle() { return &m_defaultFillStyle; }

    // Render targets.
    void setScissor(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    bool bindTarget(Canvas* target);
    bool ensureOffscreen(Canvas* target);
    bool createOffscreen();
    void destroyOffscreen();
    void finishTarget();

    // State the tests and the later parts read.
    host::GLFunctions& gl() const { return *m_gl; }
    Canvas* target() const { return m_target; }
    bool offscreenBound() const { return m_offscreenBound; }
    const int32_t* scissor() const { return m_scissor; }
    int32_t offscreenWidth() const { return m_offscreenWidth; }
    int32_t offscreenHeight() const { return m_offscreenHeight; }
    uint32_t offscreenFramebuffer() const { return m_offscreenFramebuffer; }
    uint32_t colorRenderbuffer() const { return m_colorRenderbuffer; }
    uint32_t depthRenderbuffer() const { return m_depthRenderbuffer; }
    uint32_t stencilRenderbuffer() const { return m_stencilRenderbuffer; }
    const int32_t* viewport() const { return m_viewport; }
    int32_t targetWidth() const { return m_targetWidth; }
    int32_t targetHeight() const { return m_targetHeight; }
    bool hasFramebufferFetch() const { return m_hasFramebufferFetch; }
    int32_t maxTextureSize() const { return m_maxTextureSize; }
    int32_t unitsPerPixelLog2() const { return m_unitsPerPixelLog2; }
    float depthValue() const { return m_depthValue; }
    bool stencilDirty() const { return m_stencilDirty; }
    uint32_t stencilBitsSet() const { return m_stencilBitsSet; }
    bool depthDirty() const { return m_depthDirty; }
    const std::vector<IGPUTextureInterface*>& resources() const { return m_resources; }
    size_t pooledBufferNames() const { return m_bufferPool.size(); }
    int32_t liveVertexData() const { return m_liveVertexDataCount; }
    // The program in use: set by whoever calls use() on a program, null
    // after beginRender and after any program build.
    shaders::IShader* currentProgram() const { return m_currentProgram; }
    void setCurrentProgram(shaders::IShader* program) { m_currentProgram = program; }

    // Cached GL enables.
    void setDepthWrite(bool on);
    void setDepthTest(bool on);
    void setStencilWrite(bool on);
    void setBlending(bool on);

    // The buffer-name pool of vertex data: taking a name (popped, or made),
    // giving one back. Live vertex data are counted, and orphaned when the
    // renderer goes first.
    uint32_t takeBufferName();
    void returnBufferName(uint32_t name);
    void adoptVertexData(Opengles2VertexData* data);
    void forgetVertexData(Opengles2VertexData* data);

private:
    void initializeTextureFormats();
    void setStrokeUniforms(float ma, float mb, float mc, float md, float width, int32_t scaleMode, bool lines);
    bool setBitmapUniforms(GPUBitmapFillStyle& style, uint32_t textureFlags, const ColorTransform* ct, float ma,
                           float mb, float mc, float md, float mtx, float mty, bool world);
    void setGradientUniforms(GPUGradientFillStyle& style, const ColorTransform* ct, float ma, float mb, float mc,
                             float md, float mtx, float mty, bool world);

    struct AttributeState {
        uintptr_t pointer;
        int32_t components;
        int32_t stride;
        int32_t type;
        bool normalized;
        bool enabled;
    };

    void setAttribute(uint32_t index, const void* pointer, int32_t components, int32_t stride, uint32_t type,
                      bool normalized);
    void disableAttribute(uint32_t index);
    void clearAttributeCache();

    GpuDisplayContext* m_displayContext;
    host::GLFunctions* m_gl;

    uint32_t m_filterFramebuffer = 0;
    Opengles2Texture m_scratchTextures[3]{{this, false}, {this, false}, {this, false}};
    Opengles2Texture* m_filterSourceCopy = &m_scratchTextures[0];
    Opengles2Texture* m_filterCurrent = &m_scratchTextures[1];
    Opengles2Texture* m_filterSpare = &m_scratchTextures[2];
    Canvas* m_target = nullptr;
    bool m_offscreenBound = false;
    int32_t m_scissor[4] = {0, 0, 0, 0};
    uint32_t m_offscreenFramebuffer = 0;
    uint32_t m_colorRenderbuffer = 0;
    uint32_t m_stencilRenderbuffer = 0;
    uint32_t m_depthRenderbuffer = 0;
    int32_t m_offscreenWidth = 0;
    int32_t m_offscreenHeight = 0;
    bool m_drawingMask = false;
    bool m_stencilDirty = true;
    // The stencil bits that may be set anywhere under the scissor: none
    // after a stencil clear, a mask level's bit once it is pushed, all of
    // them (unknown) after the target or the scissor changes.
    uint32_t m_stencilBitsSet = 0xFFFFFFFFu;
    bool m_stencilWriteCache = false;
    bool m_depthDirty = true;
    bool m_depthWriteCache = false;
    bool m_depthTestCache = false;
    bool m_scissorEnabled = false;
    bool m_blendEnabled = false;
    int32_t m_targetWidth = 0;
    int32_t m_targetHeight = 0;
    int32_t m_viewport[4] = {0, 0, 0, 0};
    float m_depthValue = 0;
    int32_t m_maskDepth = 0;
    int32_t m_topStencilBit = 0;
    int32_t m_stencilBits = 8;
    int32_t m_blendState = -1;
    int32_t m_textBlendMode = 1;
    // The transform and texture of the next text batch.
    MATRIX m_textBatchMatrix{};
    IGPUTextureInterface* m_textBatchTexture = nullptr;
    int32_t m_unitsPerPixel = 0;
    int32_t m_unitsPerPixelLog2 = 0;
    shaders::IShader* m_currentProgram = nullptr;
    bool m_hasFramebufferFetch = false;
    int32_t m_maxTextureSize = 0;
    AttributeState m_attributes[4] = {};
    std::vector<IGPUTextureInterface*> m_resources;
    shaders::PHashForAll m_programs;
    float m_lastStrokeScale = 0;
    float m_lastTextureMatrix[4] = {};
    uint32_t m_owner;
    TextureFormat m_formats[kTextureFormats] = {};
    GLGPUGradientRamp* m_gradientRamps[kRampSlots] = {};
    ColorTransform m_identityColorTransform{0, 256, 0, 256, 0, 256, 0, 256, 0};
    GPUSolidFillStyle m_defaultFillStyle;
    IGPUShapeBuilder* m_shapeBuilder = nullptr;
    IGPUMorphShapeBuilder* m_morphShapeBuilder = nullptr;
    GPUCache m_gpuCache;
    TextImageCache* m_textImages = nullptr;
    class GlesGlyphImageCache* m_glyphCache = nullptr;
    bool m_destroying = false;
    std::vector<uint32_t> m_bufferPool;
    Opengles2VertexData* m_liveVertexData = nullptr;
    int32_t m_liveVertexDataCount = 0;
};

// A vertex or index buffer object whose name comes from, and goes back to,
// its renderer's pool. One that outlives its renderer is an orphan: its
// destructor touches no renderer (the GL context went with it).
class Opengles2VertexData final : public IGPUVertexData {
public:
    explicit Opengles2VertexData(Opengles2RenderInterface* renderer);
    ~Opengles2VertexData() override;
    Opengles2VertexData(const Opengles2VertexData&) = delete;
    Opengles2VertexData& operator=(const Opengles2VertexData&) = delete;

    void setVertices(int32_t components, int32_t count, const float* vertices) override;
    void setIndices(int32_t count, const uint16_t* indices) override;
    void bindBuffer() override;
    void unbindBuffer() override;
    int32_t count() const override { return m_count; }
    int32_t components() const override { return m_components; }

    uint32_t buffer() const { return m_buffer; }
    bool isIndexBuffer() const { return m_isIndexBuffer; }
    bool isOrphan() const { return m_renderer == nullptr; }

private:
    friend class Opengles2RenderInterface;

    Opengles2RenderInterface* m_renderer;
    uint32_t m_buffer;
    int32_t m_count = 0;
    int32_t m_components = 0;
    bool m_isIndexBuffer = false;
    // The renderer's list of live vertex data.
    Opengles2VertexData* m_previousLive = nullptr;
    Opengles2VertexData* m_nextLive = nullptr;
};
