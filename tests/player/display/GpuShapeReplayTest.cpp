// The GPU conversion of drawPath and drawTriangles records: the builder
// calls of path and triangle conversions, per-triangle bitmap styles, raw
// triangle shapes, and the growth of the style list.
#include "player/display/shapes/DrawingPathStore.h"
#include "player/display/shapes/GpuShapeReplay.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "tests/support/raster/RecordingGpu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace drawing;

namespace {

// The last record of a recorder.
const Word* lastRecord(const ShapeDrawer& d)
{
    const Word* r = d.firstCommand();
    for (int32_t i = 1; i < d.commandCount(); ++i)
        r = nextRecord(r);
    return r;
}

struct PathCase {
    const char* name;
    std::vector<int32_t> commands;
    std::vector<double> coords;  // pixels
    int32_t fill;
    int32_t line;
    std::vector<std::string> steps;
};

TEST(GpuShapeReplayTest, PathsBecomeBuilderCalls)
{
    const PathCase cases[] = {
        // One segment is stroked, never filled: the given fill is cleared.
        {"single segment", {1, 2}, {1, 1, 5, 1}, 3, 2, {"move 20,20", "fill0 0 1", "line 100,20", "move 0,0"}},
        // A fill left open closes with an unstroked line.
        {"open fill",
         {1, 2, 2},
         {1, 1, 5, 1, 5, 5},
         3,
         2,
         {"move 20,20", "line 100,20", "line 100,100", "linestyle 0", "line 20,20", "linestyle 2", "move 0,0",
          "fill0 0 1"}},
        // Without a line the closing line needs no style change.
        {"open fill without line",
         {1, 2, 3},
         {1, 1, 5, 1, 5, 5, 1, 5},
         3,
         0,
         {"move 20,20", "line 100,20", "curve 100,100 20,100", "line 20,20", "move 0,0", "fill0 0 1"}},
        // Without fill or line segments are not emitted, only moves.
        {"nothing to draw", {1, 2, 2}, {1, 1, 5, 1, 5, 5}, 0, 0, {"move 20,20", "move 0,0"}},
        // A wide line skips a pair; a closed fill needs no closing line.
        {"wide line closed",
         {1, 5, 2, 2},
         {1, 1, 9, 9, 5, 1, 5, 5, 1, 1},
         3,
         0,
         {"move 20,20", "line 100,20", "line 100,100", "line 20,20", "move 0,0", "fill0 0 1"}},
        // A second sub-path fills again after a single-segment one.
        {"fill again",
         {1, 2, 1, 2, 2},
         {0, 0, 1, 0, 1, 1, 2, 1, 2, 2},
         3,
         0,
         {"move 0,0", "fill0 0 1", "move 20,20", "fill0 3 1", "line 40,20", "line 40,40", "line 20,20", "move 0,0",
          "fill0 0 1"}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeDrawer d(nullptr);
        d.drawPath(c.commands.data(), c.commands.size(), c.coords.data(), c.coords.size(), 1);
        raster_test::RecordingShapeBuilder builder;
        SPOINT current{0, 0};
        GpuShapeReplay::convertPath(*d.pathStore(), &builder, lastRecord(d), c.fill, 1, c.line, &current);
        EXPECT_EQ(builder.steps, c.steps);
        EXPECT_EQ(current, (SPOINT{0, 0}));
    }
}

TEST(GpuShapeReplayTest, APathShortOfDataEndsWithThePointZero)
{
    // The curve lacks its anchor: it is taken with (0, 0) and ends the walk.
    ShapeDrawer d(nullptr);
    const int32_t commands[4] = {1, 2, 3, 2};
    const double coords[7] = {1, 1, 5, 1, 9, 9, 9};
    d.drawPath(commands, 4, coords, 7, 1);
    // Drop the recorder's closing pair so that the curve runs short.
    const Word* record = lastRecord(d);
    std::vector<Word> copy(record, record + ShapeDrawer::commandWords(kCommandPath));
    writeField<uint32_t>(copy.data(), field::kPathEndCoordinate,
                         readField<uint32_t>(record, field::kPathEndCoordinate) - 2);
    raster_test::RecordingShapeBuilder builder;
    SPOINT current{0, 0};
    GpuShapeReplay::convertPath(*d.pathStore(), &builder, copy.data(), 0, 1, 1, &current);
    EXPECT_EQ(builder.steps, (std::vector<std::string>{"move 20,20", "line 100,20", "curve 0,0 0,0"}));
    EXPECT_EQ(current, (SPOINT{0, 0}));
}

struct TriangleCase {
    const char* name;
    std::vector<int32_t> indices;
    size_t uvtCount;
    int32_t culling;
    std::vector<std::string> steps;
    size_t styles;
};

TEST(GpuShapeReplayTest, TrianglesBecomeClosedPathsWithTheirOwnStyles)
{
    // Six vertices: (0, 0), (1, 0), (0, 1) clockwise on screen, then
    // (2, 0), (2, 1), (3, 0) the other way round.
    const double vertices[12] = {0, 0, 1, 0, 0, 1, 2, 0, 2, 1, 3, 0};
    const std::vector<std::string> first = {"move 0,0", "line 20,0", "line 0,20", "line 0,0"};
    const std::vector<std::string> second = {"move 40,0", "line 40,20", "line 60,0", "line 40,0"};
    auto joined = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto styled = [](int n, std::vector<std::string> steps) {
        steps.insert(steps.begin(), "fill0 " + std::to_string(n) + " 1");
        return steps;
    };
    const TriangleCase cases[] = {
        {"12 uvt values: textured", {}, 12, 0, joined(styled(1, first), styled(2, second)), 2},
        {"18 uvt values: textured", {}, 18, 0, joined(styled(1, first), styled(2, second)), 2},
        {"13 uvt values: plain", {}, 13, 0, joined(first, second), 0},
        {"index equal to the count", {0, 1, 2, 3, 4, 6}, 0, 0, first, 0},
        {"culling 1", {}, 0, 1, second, 0},
        {"culling -1", {}, 0, -1, first, 0},
    };
    for (const TriangleCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeDrawer d(nullptr);
        std::vector<double> uvt(c.uvtCount, 0.5);
        d.drawTriangles(vertices, 12, c.indices.empty() ? nullptr : c.indices.data(), c.indices.size(),
                        uvt.empty() ? nullptr : uvt.data(), uvt.size(), c.culling);
        raster_test::RecordingShapeBuilder builder;
        GPUBitmapFillStyle bitmap;
        bitmap.smooth = true;
        GpuStyleList styles;
        GpuShapeReplay::convertTrianglesAsPaths(*d.pathStore(), &builder, lastRecord(d), true, &bitmap, &styles, 1);
        EXPECT_EQ(builder.steps, c.steps);
        ASSERT_EQ(styles.size(), c.styles);
        for (size_t i = 0; i < styles.size(); ++i)
            EXPECT_TRUE(styles.at(i)->smooth);
    }
}

TEST(GpuShapeReplayTest, PerTriangleStylesMapCornersToTheirValues)
{
    const float corners[6] = {10, 20, 110, 30, 40, 220};
    const float uvt[9] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.5f, 0.0f, 1.0f, 2.0f};
    GPUBitmapFillStyle base;
    base.repeat = true;
    std::unique_ptr<GPUBitmapFillStyle> style(GpuShapeReplay::perTriangleBitmapStyle(base, corners, uvt));
    EXPECT_TRUE(style->repeat);
    for (int k = 0; k < 3; ++k) {
        for (int row = 0; row < 3; ++row) {
            const float* r = style->mapping[row];
            const double value = r[0] * corners[2 * k] + r[1] * corners[2 * k + 1] + r[3];
            EXPECT_NEAR(value, uvt[3 * k + row], 1e-4) << "corner " << k << " row " << row;
        }
    }
    EXPECT_EQ(style->mapping[3][3], 1.0f);
    // A triangle without area keeps finite values.
    const float flat[6] = {0, 0, 10, 10, 20, 20};
    std::unique_ptr<GPUBitmapFillStyle> degenerate(GpuShapeReplay::perTriangleBitmapStyle(base, flat, uvt));
    for (const auto& row : degenerate->mapping)
        for (float v : row)
            EXPECT_TRUE(std::isfinite(v));
}

TEST(GpuShapeReplayTest, RawTrianglesCarryTheirStride)
{
    const double vertices[6] = {0, 0, 1, 0, 0, 1};
    const int32_t indices[3] = {0, 2, 1};
    struct Case {
        size_t uvtCount;
        int32_t stride;
    };
    for (const Case& c : {Case{6, 2}, Case{9, 3}, Case{7, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.uvtCount);
        ShapeDrawer d(nullptr);
        std::vector<double> uvt(c.uvtCount, 0.25);
        d.drawTriangles(vertices, 6, indices, 3, uvt.empty() ? nullptr : uvt.data(), uvt.size(), -1);
        raster_test::RecordingShapeBuilder builder;
        GPUBitmapFillStyle style;
        std::unique_ptr<IGPUShape> shape(
            GpuShapeReplay::rawTriangles(*d.pathStore(), &builder, lastRecord(d), &style));
        EXPECT_NE(shape, nullptr);
        ASSERT_EQ(builder.steps.size(), 1u);
        EXPECT_EQ(builder.steps[0], "raw 3 3 stride " + std::to_string(c.stride) + " cull -1 v 0 0 20 0 0 20 i 0 2 1");
    }
    raster_test::RecordingShapeBuilder failing;
    failing.failing = true;
    ShapeDrawer d(nullptr);
    d.drawTriangles(vertices, 6, nullptr, 0, nullptr, 0, 0);
    EXPECT_EQ(GpuShapeReplay::rawTriangles(*d.pathStore(), &failing, lastRecord(d), nullptr), nullptr);
}

TEST(GpuShapeReplayTest, StyleListsGrowFrom128ByHalves)
{
    GpuStyleList list;
    std::vector<size_t> capacities;
    for (int i = 0; i < 300; ++i) {
        list.append(new GPUBitmapFillStyle());
        if (capacities.empty() || capacities.back() != list.capacity())
            capacities.push_back(list.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{128, 192, 288, 432}));
    EXPECT_EQ(list.size(), 300u);
}

}  // namespace
