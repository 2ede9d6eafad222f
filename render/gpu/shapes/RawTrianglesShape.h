// The GPU shape of a triangle list drawn as given (drawTriangles with a
// bitmap fill): the caller's vertices with their texture coordinates and
// 16-bit indices, drawn with one bitmap fill; no tessellation.
//
// isVideoKeyFrame: whether a frame of a video stream starts a key frame,
// by codec.
#pragma once

#include "render/gpu/interface/IGPUShapeBuilder.h"

#include <cstdint>

class RawTrianglesShape final : public IGPUShape {
public:
    // Floats per vertex record: x, y, u, v, t.
    static constexpr int32_t kVertexFloats = 5;
    // Vertex counts from here on cannot be reached by 16-bit indices.
    static constexpr int32_t kIndexedVertexLimit = 65535;

    // A new shape, or none when there are no vertices or no bitmap fill.
    // Every field of data is reset.
    static RawTrianglesShape* create(TriangleListData& data);

    ~RawTrianglesShape() override;
    RawTrianglesShape(const RawTrianglesShape&) = delete;
    RawTrianglesShape& operator=(const RawTrianglesShape&) = delete;

    int32_t draw(IGPURenderInterface* renderInterface, const DrawTransform* transform,
                 const Scale9Record* scale9) override;
    int32_t drawWithFill(IGPURenderInterface*, const DrawTransform*, const Scale9Record*, GPUFillStyle*) override
    {
        return 0;
    }
    int32_t fillStyleCount() const override { return fill ? 1 : 0; }
    int32_t lineStyleCount() const override { return 0; }
    bool setFillStyle(int32_t, GPUFillStyle*) override { return false; }
    bool setLineStyle(int32_t, GPUStrokeStyle*) override { return false; }
    bool isEmpty() const override { return vertexCount < 1; }
    int64_t byteSize() const override { return 20 * int64_t{vertexCount} + 2 * int64_t{indexCount}; }
    void makeTransient() override {}

    GPUBitmapFillStyle* fill = nullptr;
    int32_t culling = 0;
    float* vertices = nullptr;
    int32_t vertexCapacity = 0;
    int32_t vertexCount = 0;
    uint16_t* indices = nullptr;
    int32_t indexCapacity = 0;
    int32_t indexCount = 0;

private:
    RawTrianglesShape() = default;
};

// Codec ids of video streams.
constexpr int32_t kVideoCodecSorenson = 2;
constexpr int32_t kVideoCodecVP6 = 4;

bool isVideoKeyFrame(int32_t codecId, const uint8_t* data, int32_t size);

// The decoder's GPU YUV frame texture (its frame canvas, when that is one):
// its frame size, 0 without one; the texture itself, none without one or
// while its first plane has no texture.
class OpenGLES2YUVTexture;
class VideoDecompressor;
int32_t videoFrameWidth(const VideoDecompressor* decoder);
int32_t videoFrameHeight(const VideoDecompressor* decoder);
OpenGLES2YUVTexture* videoFrameTexture(const VideoDecompressor* decoder);
