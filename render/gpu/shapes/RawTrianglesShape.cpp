// Triangle lists drawn as given: see RawTrianglesShape.h.
#include "render/gpu/shapes/RawTrianglesShape.h"

#include "render/gpu/context/OpenGLES2YUVTexture.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/gpu/tessellation/TriangulationScale9.h"
#include "render/software/VideoDecompressor.h"

#include <algorithm>
#include <new>

namespace {

// The texture coordinates of vertex i: (0, 0, 1) without uvt data, (u, v,
// 1) with two floats per vertex, (u, v, t) with three.
void copyVertex(const TriangleListData& data, int32_t i, float* out)
{
    // A vertex record is five floats: x, y, then the three texture values.
    out[0] = data.vertices[2 * i];
    out[1] = data.vertices[2 * i + 1];
    if (!data.uvtData) {
        out[2] = 0.0f;
        out[3] = 0.0f;
        out[4] = 1.0f;
        return;
    }
    const int32_t stride = data.uvtHasT ? 3 : 2;
    // The offset is computed in 64 bits, so a large vertex number cannot overflow it; vertex 4
    // with three floats each starts at 12.
    const float* uvt = data.uvtData + static_cast<int64_t>(stride) * i;
    out[2] = uvt[0];
    out[3] = uvt[1];
    out[4] = data.uvtHasT ? uvt[2] : 1.0f;
}

// How many indices from the start name vertices, cut back to whole
// triangles.
int32_t usableIndexCount(const TriangleListData& data)
{
    int32_t good = 0;
    // Counting stops at the first bad index, so valid triangles after it are dropped too. With 4
    // vertices and the indices 0 1 2 2 3 9 0 1 2, five are good and one triangle, three indices,
    // remains.
    while (good < data.indexCount && data.indices[good] >= 0 && data.indices[good] < data.vertexCount)
        ++good;
    return good / 3 * 3;
}

}  // namespace

// The caller's uvtData holds two or three floats for each of vertexCount
// vertices (the display list checks the count before it fills the data).
RawTrianglesShape* RawTrianglesShape::create(TriangleListData& data)
{
    RawTrianglesShape* shape = nullptr;
    if (data.vertexCount > 0 && data.vertices && data.bitmapFill) {
        shape = new RawTrianglesShape;
        const int32_t indexCount = data.indices && data.indexCount > 0 ? usableIndexCount(data) : 0;
        if (data.vertexCount < kIndexedVertexLimit) {
            if (data.indices && data.indexCount > 0) {
                // Indices given but none usable keep an empty list: nothing
                // is drawn.
                shape->indices = new uint16_t[static_cast<size_t>(std::max(indexCount, 1))];
                shape->indexCapacity = std::max(indexCount, 1);
                for (int32_t k = 0; k < indexCount; ++k)
                    shape->indices[k] = static_cast<uint16_t>(data.indices[k]);
                // The array exists even for a count of 0, which lets draw tell unusable indices
                // from a list that came without any.
                shape->indexCount = indexCount;
            }
            shape->vertices = new float[static_cast<size_t>(data.vertexCount) * kVertexFloats];
            shape->vertexCapacity = data.vertexCount;
            for (int32_t i = 0; i < data.vertexCount; ++i)
                copyVertex(data, i, shape->vertices + static_cast<size_t>(i) * kVertexFloats);
            shape->vertexCount = data.vertexCount;
        } else if (!data.indices || data.indexCount <= 0) {
            // Without indices the vertices are taken in order, so the 16-bit limit does not matter
            // and one copy of each is enough.
            shape->vertices = new float[static_cast<size_t>(data.vertexCount) * kVertexFloats];
            shape->vertexCapacity = data.vertexCount;
            for (int32_t i = 0; i < data.vertexCount; ++i)
                copyVertex(data, i, shape->vertices + static_cast<size_t>(i) * kVertexFloats);
            shape->vertexCount = data.vertexCount;
        } else {
            // 16-bit indices cannot reach these vertices: the triangles are
            // expanded, one vertex record per index.
            if (indexCount > 0) {
                // Record k is a copy of source vertex indices[k], so shared vertices are repeated
                // and the shape's own index array stays null.
                shape->vertices = new float[static_cast<size_t>(indexCount) * kVertexFloats];
                shape->vertexCapacity = indexCount;
                for (int32_t k = 0; k < indexCount; ++k)
                    copyVertex(data, data.indices[k], shape->vertices + static_cast<size_t>(k) * kVertexFloats);
            }
            // With no usable index this is 0, and draw returns before it would touch the null
            // vertices.
            shape->vertexCount = indexCount;
        }
        const GPUBitmapFillStyle& source = *data.bitmapFill;
        // The shape deletes its fill, so it needs an object of its own rather than the caller's
        // pointer.
        auto* fill = new GPUBitmapFillStyle;
        fill->bitmap = source.bitmap;
        fill->repeat = source.repeat;
        fill->smooth = source.smooth;
        fill->translucent = source.translucent;
        if (data.uvtData) {
            // The vertices carry their own coordinates, taken as they are.
            static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            fill->vertexUV = 1;
            fill->setMatrix3D(kIdentity);
        } else {
            // copyVertex wrote 0, 0, 1 for every vertex here, so the mapping has to come from the
            // source fill's matrix.
            fill->vertexUV = 0;
            fill->setMatrix(source.matrix[0], source.matrix[1], source.matrix[2], source.matrix[3], source.matrix[4],
                            source.matrix[5]);
        }
        fill->textureMatrixCached = 0;
        shape->fill = fill;
        shape->culling = data.culling;
    }
    // The caller's record is reset even when no shape was made; whatever is still needed from it
    // must be saved before the call.
    data = TriangleListData{};
    return shape;
}

RawTrianglesShape::~RawTrianglesShape()
{
    delete fill;
    delete[] vertices;
    delete[] indices;
}

int32_t RawTrianglesShape::draw(IGPURenderInterface* renderInterface, const DrawTransform* transform,
                                const Scale9Record* scale9)
{
    if (!renderInterface || vertexCount < 1)
        return 0;
    // Counts as drawn, unlike the 0 returned for a missing interface, an empty vertex list or a
    // fill that cannot be prepared.
    if (indices && indexCount == 0)
        return 1;
    // The render interface reads the grid in its own form.
    const GPUScale9Record grid = scale9 ? Triangulation::gpuScale9RecordOf(*scale9) : GPUScale9Record {};
    // The fill has to be set up before the triangles are issued; if that fails, nothing is drawn.
    if (!renderInterface->prepareFill(transform, scale9 ? &grid : nullptr, fill, false, 0, 0, 0, nullptr, false))
        return 0;
    renderInterface->drawUVTTriangles(vertices, vertexCount, indices, indexCount, culling);
    return 1;
}

bool isVideoKeyFrame(int32_t codecId, const uint8_t* data, int32_t size)
{
    // The top bit of the first byte marks a frame that depends on earlier ones: 0x7F passes, 0x80
    // does not. Empty or null data is no key frame.
    if (codecId == kVideoCodecVP6)
        return size >= 1 && data && (data[0] & 0x80) == 0;
    if (codecId == kVideoCodecSorenson) {
        if (size <= 4 || !data)
            return false;
        // The top three bits of data[3] choose the pair of bytes to test: 0x20 gives 1 and selects
        // bytes 5 and 6. The size check above covers reads up to byte 4, so only this case needs
        // its own check for 7 bytes.
        const int c = data[3] >> 5;
        uint8_t p = data[1];
        uint8_t q = data[2];
        if (c == 0) {
            p = data[3];
            q = data[4];
        } else if (c == 1) {
            if (size < 7)
                return false;
            p = data[5];
            q = data[6];
        }
        return p == 0 && (q & 0xE0) == 0;
    }
    // For any other codec each frame counts as a key frame, whatever its data and size.
    return true;
}

namespace {

OpenGLES2YUVTexture* frameTextureOf(const VideoDecompressor* decoder)
{
    // The cast also gives null for a missing canvas or one of another type, so the functions below
    // report 0 or none in those cases.
    return decoder ? dynamic_cast<OpenGLES2YUVTexture*>(decoder->frameCanvas) : nullptr;
}

}  // namespace

int32_t videoFrameWidth(const VideoDecompressor* decoder)
{
    const OpenGLES2YUVTexture* texture = frameTextureOf(decoder);
    // The qualified name calls the Canvas base's width directly, without virtual dispatch.
    return texture ? texture->Canvas::width() : 0;
}

int32_t videoFrameHeight(const VideoDecompressor* decoder)
{
    const OpenGLES2YUVTexture* texture = frameTextureOf(decoder);
    return texture ? texture->Canvas::height() : 0;
}

OpenGLES2YUVTexture* videoFrameTexture(const VideoDecompressor* decoder)
{
    OpenGLES2YUVTexture* texture = frameTextureOf(decoder);
    // A texture whose plane 0 has no texture name yet is withheld, although videoFrameWidth and
    // videoFrameHeight already report its size.
    return texture && texture->plane(0).texture != 0 ? texture : nullptr;
}
