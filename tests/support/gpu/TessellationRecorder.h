// A render interface for tessellated shapes without a GL context: it keeps
// what the shapes hand it (fills prepared, triangle and line lists with the
// vertices they index, buffers made and uploads) so tests can check the
// geometry and the calling pattern.
#pragma once

#include "player/foundation/geometry/MATRIX.h"
#include "render/gpu/interface/GPUScale9.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/gpu/interface/IGPUVertexData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gpu_test {

// Holds either vertex floats or indices, copied from the caller, with m_components telling which:
// 1 marks an index buffer. Each upload also bumps a counter that belongs to the recorder, so the
// recorder must outlive any further uploads.
class RecordedBuffer final : public IGPUVertexData {
public:
    explicit RecordedBuffer(int32_t* uploads) : m_uploads(uploads) {}
    void setVertices(int32_t components, int32_t count, const float* vertices) override
    {
        m_components = components;
        // The length is in floats, not vertices: 2 components and a count of 4 copy 8 values.
        // assign replaces the earlier contents, so a second upload doesn't append.
        floats.assign(vertices, vertices + static_cast<size_t>(components) * static_cast<size_t>(count));
        ++*m_uploads;
    }
    void setIndices(int32_t count, const uint16_t* indices) override
    {
        m_components = 1;
        indexes.assign(indices, indices + count);
        ++*m_uploads;
    }
    void bindBuffer() override {}
    void unbindBuffer() override {}
    int32_t count() const override
    {
        // Indices are counted singly and vertices by dividing by the component count, so 8 floats
        // at 2 components give 4. Before any upload m_components is 0, and the max keeps that from
        // dividing by zero.
        return m_components == 1 ? static_cast<int32_t>(indexes.size())
                                 : static_cast<int32_t>(floats.size()) / std::max(m_components, 1);
    }
    int32_t components() const override { return m_components; }

    std::vector<float> floats;
    std::vector<uint16_t> indexes;

private:
    // Borrowed from the recorder, never freed here.
    int32_t* m_uploads;
    int32_t m_components = 0;
};

class TessellationRecorder final : public IGPURenderInterface {
public:
    // One draw call, with its vertices expanded through the indices and joined to the state the
    // latest prepareFill left behind.
    struct Batch {
        // The caller's style pointer, not a copy, so it may be dereferenced only while that style
        // is alive.
        GPUFillStyle* fill = nullptr;
        bool stroke = false;
        bool lines = false;
        // The triangles (or line pairs) as vertex positions, three (two)
        // points per primitive, and the offsets of the vertices.
        std::vector<float> positions;
        // Two floats per index, parallel to positions; empty when the draw passed no normals.
        std::vector<float> offsets;
        // The indices as submitted, which still show the vertex sharing that the expanded
        // positions lose.
        std::vector<uint16_t> indexes;
        bool fromBuffers = false;
        // The scale-9 grid and texture mapping prepareFill was given.
        bool grid = false;
        // Zeroed when grid is false, so check the flag before reading it; mapping follows mapped
        // in the same way.
        GPUScale9Record gridRecord {};
        bool mapped = false;
        MATRIX mapping {};
    };

    int32_t unitsPerPixel() override { return units; }
    // Latches the state that later draws copy into their batches, until the next call replaces it.
    // The untyped pointers must really point to a GPUScale9Record and a MATRIX; both are copied by
    // value, so the caller's objects need not last. With failPrepare set, the state and the
    // prepares count still change before false is returned.
    bool prepareFill(const DrawTransform*, const void* scale9, GPUFillStyle* fillStyle, bool stroke, float, int32_t,
                     int32_t, const void* mapping, bool lines) override
    {
        m_grid = scale9 != nullptr;
        m_gridRecord = scale9 ? *static_cast<const GPUScale9Record*>(scale9) : GPUScale9Record {};
        m_mapped = mapping != nullptr;
        m_mapping = mapping ? *static_cast<const MATRIX*>(mapping) : MATRIX {};
        m_fill = fillStyle;
        m_stroke = stroke;
        m_lines = lines;
        ++prepares;
        return !failPrepare;
    }
    bool drawIndexedTriangles(const float* positions, const float* normals, const uint16_t* indices,
                              int32_t indexCount) override
    {
        record(positions, normals, indices, indexCount, false);
        return true;
    }
    bool drawIndexedLines(const float* positions, const uint16_t* indices, int32_t indexCount) override
    {
        record(positions, nullptr, indices, indexCount, true);
        return true;
    }
    // Triangle lists as content gives them: records of x, y, u, v, t.
    bool drawUVTTriangles(const float* vertices, int32_t count, const uint16_t* indices, int32_t indexCount,
                          int32_t) override
    {
        std::vector<float> positions;
        std::vector<uint16_t> all;
        for (int32_t i = 0; i < count; ++i) {
            // Each record is five floats, so vertex 2 starts at element 10; only x and y are kept,
            // and u, v and t are dropped.
            positions.push_back(vertices[5 * static_cast<size_t>(i)]);
            positions.push_back(vertices[5 * static_cast<size_t>(i) + 1]);
            all.push_back(static_cast<uint16_t>(i));
        }
        // Given indices replace the running 0, 1, 2, ... list built above, which otherwise takes
        // the vertices in order, three to a triangle.
        if (indices)
            all.assign(indices, indices + indexCount);
        record(positions.data(), nullptr, all.data(), static_cast<int32_t>(all.size()), false);
        return true;
    }
    bool drawVertexBuffers(IGPUVertexData* positions, IGPUVertexData* normals, IGPUVertexData* indices) override
    {
        // The casts are unchecked, so the buffers must come from createVertexData. Normals may be
        // null, but positions and indices are dereferenced and may not be.
        auto* p = static_cast<RecordedBuffer*>(positions);
        auto* n = static_cast<RecordedBuffer*>(normals);
        auto* i = static_cast<RecordedBuffer*>(indices);
        record(p->floats.data(), n ? n->floats.data() : nullptr, i->indexes.data(),
               static_cast<int32_t>(i->indexes.size()), false);
        // record has just appended this draw's batch, so back() is that one.
        batches.back().fromBuffers = true;
        return true;
    }
    IGPUVertexData* createVertexData() override
    {
        ++buffersMade;
        // The caller receives ownership, as the recorder keeps no pointer to the buffer; all
        // buffers share the one uploads counter.
        return new RecordedBuffer(&uploads);
    }
    int32_t drawTexturedPolygon(IGPUTextureInterface*, const DrawTransform*, int32_t, const float*,
                                const float[9]) override
    {
        return 0;
    }
    IGPUTextureRepInterface* createTextureRep(IGPUTextureInterface*) override { return nullptr; }
    void registerResource(IGPUTextureInterface*) override {}
    void unregisterResource(IGPUTextureInterface*) override {}
    uint32_t formatSwapsRedBlue(int32_t) override { return 0; }
    bool isDrawingMask() override { return drawingMask; }
    IGPUShapeBuilder* shapeBuilder() override { return nullptr; }
    IGPUMorphShapeBuilder* morphShapeBuilder() override { return nullptr; }
    GlyphImageCache* glyphCache(const RDensityInfo*) override { return nullptr; }
    GPUCache* gpuCache() override { return nullptr; }
    RasterPlayerServices* corePlayer() override { return nullptr; }
    int32_t currentAntialiasFactor() override { return 4; }
    DisplayListLock* currentDisplayListLock() override { return nullptr; }
    void setTextBatchState(const MATRIX*, IGPUTextureInterface*) override {}
    void drawTextBatch(const float*, const float*, const uint32_t*, int32_t, const uint16_t*, int32_t) override {}
    void prepareShapeRelease() override {}

    // Matches the 20 units per pixel used by the rectangle scene; a test may change it, as with
    // the two flags below.
    int32_t units = 20;
    bool drawingMask = false;
    bool failPrepare = false;
    // This and the next two counters only grow, so a test covering several passes should compare
    // differences or reset them itself.
    int32_t prepares = 0;
    int32_t buffersMade = 0;
    int32_t uploads = 0;
    // Kept in the order of the draw calls.
    std::vector<Batch> batches;

private:
    // Every draw method ends up here. Several draws after one prepareFill each get a copy of the
    // same state, and a draw before any prepareFill records a null fill.
    void record(const float* positions, const float* normals, const uint16_t* indices, int32_t count, bool lines)
    {
        Batch batch;
        batch.fill = m_fill;
        batch.stroke = m_stroke;
        batch.lines = lines;
        batch.grid = m_grid;
        batch.gridRecord = m_gridRecord;
        batch.mapped = m_mapped;
        batch.mapping = m_mapping;
        batch.indexes.assign(indices, indices + count);
        for (int32_t k = 0; k < count; ++k) {
            // Positions are x, y pairs, so index 3 reads elements 6 and 7. A quad indexed 0, 1, 2,
            // 0, 2, 3 grows from 4 points to 6, or 12 floats, letting tests read primitives
            // without following indices.
            batch.positions.push_back(positions[2 * size_t {indices[k]}]);
            batch.positions.push_back(positions[2 * size_t {indices[k]} + 1]);
            if (normals) {
                batch.offsets.push_back(normals[2 * size_t {indices[k]}]);
                batch.offsets.push_back(normals[2 * size_t {indices[k]} + 1]);
            }
        }
        batches.push_back(std::move(batch));
    }

    GPUFillStyle* m_fill = nullptr;
    bool m_grid = false;
    GPUScale9Record m_gridRecord {};
    bool m_mapped = false;
    MATRIX m_mapping {};
    bool m_stroke = false;
    bool m_lines = false;
};

}  // namespace gpu_test
