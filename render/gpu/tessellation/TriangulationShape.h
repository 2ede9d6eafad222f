// The GPU form of one vector shape: its monotone edges, the fill contexts
// with their trapezoids, the stroke contexts, and (once drawn) the
// flattened points and triangles at the current drawing scale.
#pragma once

#include "render/gpu/interface/IGPUShapeBuilder.h"
#include "render/gpu/tessellation/TriangulationTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class IGPUVertexData;
struct GPUScale9Record;
struct MATRIX;
struct SRECT;

namespace Triangulation {

class TriangulationShape final : public IGPUShape {
public:
    // Indexes into the point array are 16-bit.
    static constexpr int32_t kMaxPoints = 65534;
    static constexpr int32_t kCoarsestResolution = 16777216;

    TriangulationShape() = default;
    ~TriangulationShape() override;
    TriangulationShape(const TriangulationShape&) = delete;
    TriangulationShape& operator=(const TriangulationShape&) = delete;

    int32_t drawWithFill(IGPURenderInterface* renderInterface, const DrawTransform* transform,
                         const Scale9Record* scale9, GPUFillStyle* overrideFill) override;
    int32_t fillStyleCount() const override { return static_cast<int32_t>(fillStyles.size()); }
    int32_t lineStyleCount() const override { return static_cast<int32_t>(lineStyles.size()); }
    bool setFillStyle(int32_t index, GPUFillStyle* style) override;
    bool setLineStyle(int32_t index, GPUStrokeStyle* style) override;
    bool isEmpty() const override { return edges.empty(); }
    int64_t byteSize() const override;
    void makeTransient() override;

    // The fill context of a style index, appended when none has it yet
    // (with the given rule; an existing context keeps its own).
    FillContext* fillContextFor(int32_t styleIndex, bool evenOdd);
    // The stroke context at a line style index, made when missing.
    StrokeContext* strokeContextFor(int32_t styleIndex);
    bool hasStrokes() const;
    SRECT strokeBounds(const StrokeContext& stroke) const;

    // The tolerance (a squared distance in shape units) for drawing at a
    // matrix: 4 over the smaller squared axis length, at most 16777216
    // (also for a NaN or infinite matrix), at least the minimum resolution.
    int32_t toleranceFor(const MATRIX& matrix) const;
    // Flattens every edge and the chain corners at the tolerance; false
    // when the points would not fit 16-bit indexes.
    bool rebuildGeometry(int32_t tolerance);
    // Whether rebuilding at any tolerance gives the same points and
    // triangles: only straight edges and no strokes.
    bool flattensAlikeAtEveryTolerance() const;
    // Draws the strokes (after the fills) at the transform, through the
    // scale-9 grid when one is given (grid: its render-interface form).
    void drawStrokes(IGPURenderInterface* renderInterface, const DrawTransform* transform, const Scale9Record* scale9,
                     const GPUScale9Record* grid, bool geometryRebuilt);

    std::vector<GPUFillStyle*> fillStyles;
    std::vector<GPUStrokeStyle*> lineStyles;
    std::vector<Edge> edges;
    std::vector<std::unique_ptr<FillContext>> fillContexts;
    std::vector<std::unique_ptr<StrokeContext>> strokeContexts;
    // Flattened vertices (x, y) and, with strokes, their offset directions.
    std::vector<float> points;
    std::vector<float> offsets;
    IGPUVertexData* vertexBuffer = nullptr;
    IGPUVertexData* offsetBuffer = nullptr;
    uint8_t transient = 0;
    // The tolerance of the flattened geometry (-1: none) and the finest
    // tolerance that may be used.
    int32_t builtResolution = -1;
    int32_t minimumResolution = 1;

private:
    void releaseBuffers();
};

}  // namespace Triangulation
