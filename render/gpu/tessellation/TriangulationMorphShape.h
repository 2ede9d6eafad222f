// Morph shapes for the GPU: the builder records the paths of both ends as a
// compact command list (one byte per command, the coordinates of both ends
// in a list of their own); drawing at a ratio replays the list, every
// coordinate interpolated, into the shape builder and draws the transient
// shape it makes. The shape of the last ratio is kept until the ratio
// changes.
#pragma once

#include "render/gpu/interface/IGPUShapeBuilder.h"

#include <cstdint>
#include <vector>

namespace Triangulation {

class TriangulationMorphShape final : public IGPUMorphShape {
public:
    enum Command : uint8_t {
        kMoveTo = 0,
        kLineTo = 1,
        kCurveTo = 2,
        kFill0 = 3,
        kFill1 = 4,
        kLine = 5,
        kFill0Wide = 6,
        kFill1Wide = 7,
        kLineWide = 8,
    };

    explicit TriangulationMorphShape(IGPUShapeBuilder* replayBuilder) : replayBuilder(replayBuilder) {}
    // Releases the current shape (keeping the styles out of it) and
    // deletes every style of both tables.
    ~TriangulationMorphShape() override;
    TriangulationMorphShape(const TriangulationMorphShape&) = delete;
    TriangulationMorphShape& operator=(const TriangulationMorphShape&) = delete;

    int32_t draw(IGPURenderInterface* renderInterface, const DrawTransform* transform, const Scale9Record* scale9,
                 float ratio) override;
    int32_t fillStyleCount() const override { return static_cast<int32_t>(fillStyles.size()); }
    int32_t lineStyleCount() const override { return static_cast<int32_t>(lineStyles.size()); }
    bool setFillStyle(int32_t index, GPUFillStyle* style) override;
    bool setLineStyle(int32_t index, GPUStrokeStyle* style) override;
    int64_t byteSize() const override;

    // Makes sure the current shape is the one of the ratio (replaying the
    // commands when the ratio differs from the last one); whether a shape
    // exists.
    bool ensureShape(float ratio);

    // Recording.
    void appendCommand(uint8_t command) { commands.push_back(command); }
    void appendStyle(uint8_t narrow, uint8_t wide, int32_t index);
    void appendCoordinates(std::initializer_list<int32_t> values);

    std::vector<int32_t> coordinates;
    std::vector<uint8_t> commands;
    IGPUShape* currentShape = nullptr;
    IGPUShapeBuilder* replayBuilder;
    std::vector<GPUFillStyle*> fillStyles;
    std::vector<GPUStrokeStyle*> lineStyles;
    float lastRatio = 0.0f;
    // Replays made (each one a triangulation).
    int32_t replays = 0;

private:
    void releaseCurrentShape();
    void replay(float ratio);
};

class TriangulationMorphShapeBuilder final : public IGPUMorphShapeBuilder {
public:
    explicit TriangulationMorphShapeBuilder(IGPUShapeBuilder* replayBuilder) : m_replayBuilder(replayBuilder) {}
    ~TriangulationMorphShapeBuilder() override;
    TriangulationMorphShapeBuilder(const TriangulationMorphShapeBuilder&) = delete;
    TriangulationMorphShapeBuilder& operator=(const TriangulationMorphShapeBuilder&) = delete;

    void begin(int32_t fillStyleCount, int32_t lineStyleCount) override;
    IGPUMorphShape* finish() override;
    void setFillStyle0(int32_t index) override;
    void setFillStyle1(int32_t index) override;
    void setLineStyle(int32_t index) override;
    void moveTo(const SPOINT& start, const SPOINT& end) override;
    void lineTo(const SPOINT& start, const SPOINT& end) override;
    void curveTo(const GPUMorphCurve& start, const GPUMorphCurve& end) override;
    GPUMorphShapeList* buildMorphShapeList(ShapeParser* parser, bool variantFlag, bool largeCoordinates) override;

    TriangulationMorphShape* shape() const { return m_shape; }

private:
    TriangulationMorphShape* m_shape = nullptr;
    IGPUShapeBuilder* m_replayBuilder;
};

}  // namespace Triangulation
