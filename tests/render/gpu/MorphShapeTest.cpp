// Morph shapes: the recorded command list, replay at a ratio through the
// shape builder, the shape kept for the last ratio, and its styles.
#include "render/gpu/tessellation/TriangulationMorphShape.h"

#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/interface/GPUShapeList.h"
#include "render/gpu/tessellation/TriangulationShapeBuilder.h"
#include "tests/support/raster/RecordingGpu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace morph_shape_test {

using Steps = std::vector<std::string>;
using Triangulation::TriangulationMorphShape;
using Triangulation::TriangulationMorphShapeBuilder;

class MorphShapeTest : public ::testing::Test {
protected:
    // A triangle from (0, 0) whose corners move from the start to the end
    // geometry, with a curve, fill 1 on the left and line 1.
    std::unique_ptr<TriangulationMorphShape> triangle(int32_t fillIndex = 1)
    {
        morphs.begin(1, 1);
        morphs.setFillStyle0(fillIndex);
        morphs.setLineStyle(1);
        morphs.moveTo({0, 0}, {10, -10});
        morphs.lineTo({100, 0}, {300, 0});
        morphs.curveTo({100, 50, 50, 100}, {300, 150, 150, 300});
        morphs.lineTo({0, 0}, {10, -10});
        return std::unique_ptr<TriangulationMorphShape>(static_cast<TriangulationMorphShape*>(morphs.finish()));
    }
    // The replay builder's steps from the last "transient 1".
    Steps lastReplay() const
    {
        const auto& s = replay.steps;
        auto at = s.end();
        for (auto i = s.begin(); i != s.end(); ++i)
            if (*i == "transient 1")
                at = i;
        return Steps(at, s.end());
    }

    raster_test::RecordingShapeBuilder replay;
    TriangulationMorphShapeBuilder morphs{&replay};
    raster_test::RecordingRenderInterface gpu;
    DrawTransform transform{};
};

TEST_F(MorphShapeTest, RatiosZeroAndOneReplayTheEndsExactly)
{
    auto shape = triangle();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->fillStyleCount(), 2);
    EXPECT_EQ(shape->lineStyleCount(), 2);
    struct Case {
        float ratio;
        Steps steps;
    };
    const Case cases[] = {
        {0.0f, {"transient 1", "begin 2 2", "fill0 1 1", "linestyle 1", "move 0,0", "line 100,0",
                "curve 100,50 50,100", "line 0,0", "finish", "transient 0"}},
        {1.0f, {"transient 1", "begin 2 2", "fill0 1 1", "linestyle 1", "move 10,-10", "line 300,0",
                "curve 300,150 150,300", "line 10,-10", "finish", "transient 0"}},
        // s + trunc(r x (e - s)): 0 + trunc(0.3 x 10) = 3, 0 + trunc(0.3 x -10) = -3.
        {0.3f, {"transient 1", "begin 2 2", "fill0 1 1", "linestyle 1", "move 3,-3", "line 160,0",
                "curve 160,80 80,160", "line 3,-3", "finish", "transient 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        EXPECT_EQ(shape->draw(&gpu, &transform, nullptr, c.ratio), 1);
        EXPECT_EQ(lastReplay(), c.steps);
    }
}

TEST_F(MorphShapeTest, TheShapeIsKeptForTheLastRatioOnly)
{
    auto shape = triangle();
    const float ratios[] = {0.5f, 0.5f, 0.25f, 0.5f};
    const int replays[] = {1, 1, 2, 3};
    for (size_t i = 0; i < 4; ++i) {
        shape->draw(&gpu, &transform, nullptr, ratios[i]);
        EXPECT_EQ(shape->replays, replays[i]) << i;
        EXPECT_EQ(replay.finished, replays[i]) << i;
    }
    // The shape of the last replay was drawn once; a further draw at the
    // same ratio draws it again.
    auto* current = static_cast<raster_test::RecordingShape*>(shape->currentShape);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->draws.size(), 1u);
    shape->draw(&gpu, &transform, nullptr, 0.5f);
    EXPECT_EQ(shape->currentShape, current);
    EXPECT_EQ(current->draws.size(), 2u);
}

TEST_F(MorphShapeTest, StylesAreSetToTheRatioAndStayTheMorphs)
{
    auto shape = triangle();
    auto* fill = new GPUSolidMorphFillStyle;
    fill->startColor = 0xFF000000u;
    fill->endColor = 0xFF0000FFu;
    auto* stroke = new GPUMorphStrokeStyle;
    stroke->startWidth = 20;
    stroke->endWidth = 60;
    EXPECT_TRUE(shape->setFillStyle(1, fill));
    EXPECT_TRUE(shape->setLineStyle(1, stroke));
    EXPECT_FALSE(shape->setFillStyle(2, fill));
    shape->draw(&gpu, &transform, nullptr, 1.0f);
    EXPECT_EQ(fill->color(), 0xFF0000FFu);
    EXPECT_EQ(stroke->width, 60.0f);
    auto* current = static_cast<raster_test::RecordingShape*>(shape->currentShape);
    ASSERT_EQ(current->fills.size(), 2u);
    EXPECT_EQ(current->fills[1], fill);
    EXPECT_EQ(current->lines[1], stroke);
    ASSERT_EQ(current->draws.size(), 1u);
    EXPECT_EQ(current->draws[0].colour, 0xFF0000FFu);
    // A new ratio drops the old shape without its styles (asan sees a
    // double delete otherwise), and the morph deletes them at the end.
    shape->draw(&gpu, &transform, nullptr, 0.0f);
    EXPECT_EQ(fill->color(), 0xFF000000u);
    EXPECT_EQ(stroke->width, 20.0f);
    // Bytes: commands + 4 per coordinate + 4 per table slot + the shape.
    const int64_t expected = static_cast<int64_t>(shape->commands.capacity()) +
                             4 * static_cast<int64_t>(shape->coordinates.capacity()) + 4 * 2 + 4 * 2 +
                             shape->currentShape->byteSize();
    EXPECT_EQ(shape->byteSize(), expected);
}

TEST_F(MorphShapeTest, WideStyleIndicesAndEmptyMorphs)
{
    auto shape = triangle(300);
    EXPECT_EQ(shape->commands[0], TriangulationMorphShape::kFill0Wide);
    EXPECT_EQ(shape->commands[1], 300 & 0xFF);
    EXPECT_EQ(shape->commands[2], 300 >> 8);
    EXPECT_EQ(shape->commands[5], TriangulationMorphShape::kLine);
    shape->draw(&gpu, &transform, nullptr, 0.5f);
    EXPECT_EQ(lastReplay()[2], "fill0 300 1");

    // No commands: a shape without edges, drawn as nothing, answering 1
    // (through the real tessellator).
    Triangulation::TriangulationShapeBuilder tessellator;
    TriangulationMorphShapeBuilder real(&tessellator);
    real.begin(0, 0);
    std::unique_ptr<IGPUMorphShape> empty(real.finish());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->fillStyleCount(), 0);
    EXPECT_EQ(empty->draw(&gpu, &transform, nullptr, 0.5f), 1);
    // Recording without a morph under construction does nothing.
    real.lineTo({1, 1}, {2, 2});
    EXPECT_EQ(real.finish(), nullptr);

    // A morph list draws every morph shape at the ratio and is touched.
    GPUMorphShapeList list;
    GPUCache cache;
    list.addShape(triangle().release());
    EXPECT_GT(list.byteSize, 0);
    cache.add(&list);
    list.draw(&gpu, &transform, nullptr, 1.0f);
    EXPECT_EQ(lastReplay()[4], "move 10,-10");
    EXPECT_EQ(cache.useCounter, 1u);
    cache.remove(&list);
}

}  // namespace morph_shape_test
