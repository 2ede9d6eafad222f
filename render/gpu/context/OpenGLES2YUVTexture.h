// The GPU canvas of a decoded video frame: planar YUV 4:2:0 rows written by
// the decoder into two CPU planes, a full-size luminance plane (with the
// alpha plane interleaved for video with alpha) and a half-size plane with
// the two chroma components interleaved, uploaded to their GL textures when
// the renderer binds the texture. The renderer's video program samples the
// luminance plane on the first unit and the chroma plane on the next one.
//
// Planes are one texel wider and higher than the frame when its width or
// height is odd: the padding column and row repeat the last ones so that
// linear filtering at the edge sees no garbage.
#pragma once

#include "media/streams/video/IVideoBuffer.h"
#include "player/foundation/geometry/SRECT.h"
#include "render/gpu/context/OpenGLES2CompositingCanvas.h"
#include "render/gpu/interface/Canvas.h"
#include "render/gpu/interface/IGPUTextureInterface.h"

#include <cstdint>

class GpuDisplayContext;

// Where a video frame is cropped: stored for the video drawing.
class IVideoCropper {
public:
    virtual ~IVideoCropper() = default;
    // The crop rectangle from two corners in any order.
    virtual void setCrop(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
};

// The texture side's size is the planes' (even) size while the canvas keeps
// the frame's: this step gives the texture's width and height their own
// names.
class EvenSizedTexture : public IGPUTextureInterface {
public:
    int32_t width() const final { return textureWidth(); }
    int32_t height() const final { return textureHeight(); }
    virtual int32_t textureWidth() const = 0;
    virtual int32_t textureHeight() const = 0;
};

class OpenGLES2YUVTexture final : public Canvas,
                                  public IGPUBlendTexture,
                                  public IVideoBuffer,
                                  public IVideoCropper,
                                  public EvenSizedTexture {
public:
    static constexpr int32_t kMaxPlanes = 4;
    // The format codes of the buffer: before and after the planes exist.
    static constexpr int32_t kNoPlanes = 0;
    static constexpr int32_t kUnusable = 2;
    static constexpr int32_t kPlanesReady = 3;

    struct Plane {
        uint32_t texture;
        int32_t rowBytes;
        uint8_t* allocation;
        uint8_t* data;
        uint16_t width;
        uint16_t height;
        int32_t glFormat;
    };

    OpenGLES2YUVTexture(GpuDisplayContext* displayContext, int32_t width, int32_t height, uint32_t flags);
    ~OpenGLES2YUVTexture() override;

    // The two planes and their textures; false (planes freed) when the
    // textures cannot be made.
    bool allocatePlanes();

    // Canvas.
    int32_t byteSize() const override { return Canvas::width() * Canvas::height() * 3 / 2; }
    bool hasStorage() const override { return m_planeCount > 0 && m_planes[0].texture != 0; }
    IGPUTextureInterface* textureInterface() override { return this; }
    IVideoBuffer* videoBuffer() override { return this; }
    IVideoCropper* videoCropper() override { return this; }

    // The texture: Y (with A) on unit firstUnit, the chroma plane on the next.
    bool bindTexture(IGPURenderInterface* renderInterface, int32_t firstUnit, int32_t levelsDown) override;
    void unbindTexture(IGPURenderInterface*, int32_t) override {}
    void discardTexture(IGPURenderInterface* renderInterface, bool keepName) override;
    int32_t textureWidth() const override { return m_evenWidth; }
    int32_t textureHeight() const override { return m_evenHeight; }
    uint32_t textureFormatFlags(IGPURenderInterface*) override { return hasAlpha() ? 16 : 8; }

    // The blend texture.
    int32_t blendKind() const override { return hasAlpha() ? 10 : 8; }
    void texelScale(float* scale) const override {
        scale[0] = m_invEvenWidth;
        scale[1] = m_invEvenHeight;
    }

    // The decoder's side. frame: the Y, U, V and A planes (A null without
    // alpha), each addressed from its row 0; r0 and n: the luminance rows
    // written. Rows outside the frame write nothing and answer true; false
    // only when the textures are missing and cannot be made.
    bool uploadRows(const uint8_t* const frame[4], int32_t r0, int32_t n, int32_t yStride, int32_t uvStride,
                    int32_t aStride);
    bool isUsable() const { return m_formatCode != kUnusable; }
    bool attachSource(void* source) {
        m_source = source;
        return true;
    }
    void detachSource() {
        m_source = nullptr;
        m_frameConsumed = false;
    }
    bool storeSource(void* source) {
        m_source = source;
        return false;
    }
    void* source() const { return m_source; }
    bool frameConsumed() const { return m_frameConsumed; }

    // The decoder interface of the media layer, on the operations above.
    bool isValid() override { return isUsable() && m_planeCount > 0; }
    bool acceptsAlpha() override { return hasAlpha(); }
    bool begin(const YUVImage* image) override;
    void uploadPlanes(const uint8_t* y, int32_t yStride, const uint8_t* u, const uint8_t* v, int32_t uvStride,
                      int32_t height) override;
    void end() override { m_pendingAlpha = nullptr; }

    // The cropper.
    void setCrop(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    const SRECT& crop() const { return m_crop; }

    // State the tests and the renderer read.
    bool hasAlpha() const { return (flags() & kCanvasVideoAlpha) != 0; }
    int32_t planeCount() const { return m_planeCount; }
    const Plane& plane(int32_t index) const { return m_planes[index]; }
    // The bytes of a plane's raw block after its data.
    int32_t planeSlack(int32_t index) const;
    bool dirty() const { return m_dirty; }
    bool texturesCreated() const { return m_texturesCreated; }
    int32_t evenWidth() const { return m_evenWidth; }
    int32_t evenHeight() const { return m_evenHeight; }
    int32_t formatCode() const { return m_formatCode; }

private:
    bool createTextures();
    void freePlanes();
    void releaseTextures(bool keepName);

    GpuDisplayContext* m_displayContext;
    int32_t m_formatCode = kNoPlanes;
    void* m_source = nullptr;
    bool m_frameConsumed = true;
    SRECT m_crop{0, 0, 0, 0};
    Plane m_planes[kMaxPlanes] = {};
    int32_t m_planeCount = 0;
    bool m_dirty = false;
    bool m_texturesCreated = false;
    int32_t m_evenWidth = 0;
    int32_t m_evenHeight = 0;
    float m_invEvenWidth = 0;
    float m_invEvenHeight = 0;
    // The alpha plane of the image given to begin, for uploadPlanes.
    const uint8_t* m_pendingAlpha = nullptr;
    int32_t m_pendingAlphaStride = 0;
};
