// The shape builder that turns moves, lines and quadratic curves with two
// fill styles and one line style per edge into a TriangulationShape: edges
// are normalised, split into x- and y-monotone pieces and filed per style;
// finish sweeps every fill into trapezoids.
#pragma once

#include "render/gpu/interface/IGPUShapeBuilder.h"
#include "render/gpu/tessellation/TriangulationTypes.h"

#include <cstdint>

namespace Triangulation {

class TriangulationShape;

class TriangulationShapeBuilder : public IGPUShapeBuilder {
public:
    TriangulationShapeBuilder() = default;
    ~TriangulationShapeBuilder() override;
    TriangulationShapeBuilder(const TriangulationShapeBuilder&) = delete;
    TriangulationShapeBuilder& operator=(const TriangulationShapeBuilder&) = delete;

    void begin(int32_t fillStyleCount, int32_t lineStyleCount) override;
    IGPUShape* finish() override;
    void setFillStyle0(int32_t index, int32_t evenOdd) override;
    void setFillStyle1(int32_t index, int32_t evenOdd) override;
    void setLineStyle(int32_t index) override;
    void moveTo(int32_t x, int32_t y) override;
    void lineTo(int32_t x, int32_t y) override;
    void curveTo(int32_t controlX, int32_t controlY, int32_t anchorX, int32_t anchorY) override;
    void setMergeFills(bool on) override { m_mergeFills = on ? 1 : 0; }
    void setMergedFillRule(bool override, int32_t evenOdd) override
    {
        m_mergedRuleOverride = override ? 1 : 0;
        m_mergedRule = evenOdd ? 1 : 0;
    }
    void setTransient(bool on) override { m_transient = on ? 1 : 0; }
    // A RawTrianglesShape of the data (reset), or none.
    IGPUShape* buildRawTriangles(TriangleListData& data) override;
    // Through the shape converter, with this builder.
    GPUShapeList* buildShapeList(ShapeParser* parser, bool variantFlag, bool largeCoordinates) override;
    IGPUShape* buildGlyphShape(ShapeParser* parser, bool largeCoordinates) override;

    // The shape under construction (null while idle).
    TriangulationShape* shape() const { return m_shape; }

    // Files one segment as monotone edges (the builder's filing step, open
    // for the edge-list tables): normalising, the flatness test and the
    // extremum splits.
    void fileSegment(Edge edge);

private:
    void setFillSide(int32_t side, int32_t index, int32_t evenOdd);
    void closeSubpath();
    void emitPending();
    void appendJoin(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void fileMonotone(const Edge& edge);

    int32_t m_fillIndex[2] = {0, 0};
    int32_t m_lineIndex = 0;
    TriangulationShape* m_shape = nullptr;
    FillContext* m_fill[2] = {nullptr, nullptr};
    StrokeContext* m_stroke = nullptr;
    int32_t m_currentX = 0;
    int32_t m_currentY = 0;
    int32_t m_curveStartX = 0;
    int32_t m_curveStartY = 0;
    int32_t m_approachX = 0;
    int32_t m_approachY = 0;
    int32_t m_subpathX = 0;
    int32_t m_subpathY = 0;
    int32_t m_firstLeaveX = 0;
    int32_t m_firstLeaveY = 0;
    uint8_t m_pendingIsLine = 0;
    uint8_t m_noPending = 1;
    uint8_t m_mergeFills = 0;
    uint8_t m_mergedRuleOverride = 0;
    uint8_t m_mergedRule = 1;
    uint8_t m_transient = 0;
    uint16_t m_pendingFlags = Edge::kStartCap;
    // Reused by the sweep of every fill context of every shape.
    SweepWorkspace m_sweepWorkspace;
};

}  // namespace Triangulation
