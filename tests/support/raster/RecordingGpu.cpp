#include "tests/support/raster/RecordingGpu.h"

#include <algorithm>

namespace raster_test {

GlyphCacheRegion* RecordingGlyphCache::find(const RGlyphImage* image)
{
    const auto found = m_byImage.find(image);
    return found == m_byImage.end() ? nullptr : found->second;
}

GlyphCacheRegion* RecordingGlyphCache::allocate(int32_t width, int32_t height)
{
    if (static_cast<int32_t>(m_regions.size()) >= capacity)
        return nullptr;
    m_regions.push_back(std::make_unique<GlyphCacheRegion>(GlyphCacheRegion{m_nextX, 0, width, height}));
    m_nextX += width;
    m_pending = m_regions.back().get();
    return m_pending;
}

void RecordingGlyphCache::upload(GlyphCacheRegion* region, const RGlyphImage* image)
{
    ++uploads;
    m_byImage[image] = region;
}

int32_t RecordingGlyphCache::makeRoom(int32_t, int32_t)
{
    ++makeRoomCalls;
    if (refuseRoom)
        return 0;
    m_byImage.clear();
    m_regions.clear();
    m_nextX = 0;
    return 1;
}

RawTrianglesShape* RecordingShapeBuilder::finish()
{
    ++finished;
    steps.push_back("finish");
    return failing ? nullptr : new RecordingShape;
}

int32_t RecordingRenderInterface::drawTexturedPolygon(IGPUTextureInterface* texture, const DrawTransform* transform,
                                                      int32_t count, const float* vertices, const float matrix[9])
{
    Polygon polygon{texture, *transform, std::vector<float>(vertices, vertices + 4 * count), {}};
    std::copy(matrix, matrix + 9, polygon.matrix);
    polygons.push_back(std::move(polygon));
    return polygonResult;
}

void RecordingRenderInterface::drawTextBatch(const float* positions, const float* textureCoordinates,
                                             const uint32_t* colours, int32_t vertexCount, const uint16_t* indices,
                                             int32_t indexCount)
{
    batches.push_back(Batch{batchMatrix,
                            batchTexture,
                            std::vector<float>(positions, positions + 2 * vertexCount),
                            std::vector<float>(textureCoordinates, textureCoordinates + 2 * vertexCount),
                            std::vector<uint32_t>(colours, colours + vertexCount),
                            vertexCount,
                            std::vector<uint16_t>(indices, indices + indexCount)});
}

}  // namespace raster_test
