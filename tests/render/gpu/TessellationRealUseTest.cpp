// Real use against the software rasteriser: every fill and stroke scene is
// drawn by the GPU renderer (its own shape builder, the headless context,
// a 960 x 640 offscreen canvas at 4 units per pixel) and by the software
// rasteriser (FillEdgeBuilder and SStroker into a memory canvas painted at
// factor 4). The offscreen canvas samples pixel centres where the software
// covers 4 x 4 subsamples, and flattening may stray half a pixel, so the
// frames may differ only within a pixel of an outline (the software frame's
// non-uniform 3 x 3 neighbourhoods, dilated by one pixel); elsewhere every
// channel agrees within 1, and the per-channel sums of the frames within
// 0.5%. A failing scene writes both frames as PNG files into the test's
// temporary folder.
//
// The coverage invariant (no GPU): the triangles a fill context draws do
// not overlap, and their area equals the area the software rasteriser
// covers at factor 4 within 0.5%, for every fill scene and for random paths.
#include "player/display/geometry/Scale9Record.h"
#include "player/foundation/geometry/MatrixFromShapes.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/gpu/shapes/RawTrianglesShape.h"
#include "render/gpu/tessellation/TriangulationShape.h"
#include "render/gpu/tessellation/TriangulationShapeBuilder.h"
#include "render/software/DrawTransform.h"
#include "render/software/TargetFormats.h"
#include "tests/support/gpu/TessellationRecorder.h"
#include "tests/support/gpu/TessellationScenes.h"
#include "tests/support/gpu/TessellationSoftware.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"
#include "tests/support/gpu/TestTextureCanvas.h"
#include "tests/support/raster/RasterTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace gpu_test {
namespace {

constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 640;
constexpr int32_t kUnitsPerPixel = 4;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kPaint = 0xFF2040C0u;

using Frame = std::vector<uint32_t>;

std::string fileNameOf(const std::string& name)
{
    std::string out;
    for (const char c : name)
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    return out;
}

void writeFrame(const Frame& frame, const std::string& path)
{
    std::vector<uint8_t> rgba(frame.size() * 4);
    for (size_t i = 0; i < frame.size(); ++i) {
        rgba[i * 4] = static_cast<uint8_t>(frame[i] >> 16);
        rgba[i * 4 + 1] = static_cast<uint8_t>(frame[i] >> 8);
        rgba[i * 4 + 2] = static_cast<uint8_t>(frame[i]);
        rgba[i * 4 + 3] = static_cast<uint8_t>(frame[i] >> 24);
    }
    TestGpuDisplayContext::writePng(path, rgba, kWidth, kHeight);
}

// The offscreen canvas as 0xAARRGGBB words, top row first.
Frame frameOf(TestTextureCanvas& canvas)
{
    const std::vector<uint8_t> texels = canvas.readTexels();
    Frame frame(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < frame.size() && i * 4 + 3 < texels.size(); ++i) {
        const uint8_t* t = texels.data() + i * 4;
        frame[i] = (uint32_t {t[3]} << 24) | (uint32_t {t[0]} << 16) | (uint32_t {t[1]} << 8) | t[2];
    }
    return frame;
}

int channelDifference(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

// Pixels within a pixel of an outline: the software frame's non-uniform
// 3 x 3 neighbourhoods, dilated by one pixel.
std::vector<uint8_t> outlineBand(const Frame& software)
{
    const auto at = [&](int32_t x, int32_t y) {
        x = std::clamp(x, 0, kWidth - 1);
        y = std::clamp(y, 0, kHeight - 1);
        return software[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
    };
    std::vector<uint8_t> rough(software.size(), 0);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t centre = at(x, y);
            bool uniform = true;
            for (int32_t dy = -1; dy <= 1 && uniform; ++dy)
                for (int32_t dx = -1; dx <= 1 && uniform; ++dx)
                    uniform = at(x + dx, y + dy) == centre;
            rough[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] = uniform ? 0 : 1;
        }
    }
    std::vector<uint8_t> band(software.size(), 0);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            bool near = false;
            for (int32_t dy = -1; dy <= 1 && !near; ++dy) {
                for (int32_t dx = -1; dx <= 1 && !near; ++dx) {
                    const int32_t nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < kWidth && ny < kHeight &&
                           rough[static_cast<size_t>(ny) * kWidth + static_cast<size_t>(nx)];
                }
            }
            band[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] = near ? 1 : 0;
        }
    }
    return band;
}

// Checks the two frames of one scene by the real-use rules; writes both
// frames when they fail.
void expectFramesAgree(const std::string& name, const Frame& software, const Frame& gpu)
{
    ASSERT_EQ(software.size(), gpu.size());
    const std::vector<uint8_t> band = outlineBand(software);
    size_t mismatches = 0;
    size_t painted = 0;
    for (size_t i = 0; i < software.size(); ++i) {
        painted += software[i] != kWhite ? 1 : 0;
        if (band[i] || channelDifference(software[i], gpu[i]) <= 1)
            continue;
        if (mismatches++ < 4)
            ADD_FAILURE() << name << ": pixel (" << i % kWidth << ", " << i / kWidth << ") software " << std::hex
                          << software[i] << " GPU " << gpu[i] << std::dec << ", away from every outline";
    }
    EXPECT_EQ(mismatches, 0u) << name;
    EXPECT_GT(painted, 2000u) << name << ": the software frame shows almost nothing";
    for (int shift = 0; shift < 32; shift += 8) {
        double softwareSum = 0, gpuSum = 0;
        for (size_t i = 0; i < software.size(); ++i) {
            softwareSum += (software[i] >> shift) & 0xFF;
            gpuSum += (gpu[i] >> shift) & 0xFF;
        }
        EXPECT_LE(std::abs(gpuSum - softwareSum), 0.005 * softwareSum)
            << name << ": channel at bit " << shift << " sums to " << gpuSum << " on the GPU, " << softwareSum
            << " in software";
    }
    if (::testing::Test::HasFailure()) {
        const std::string stem = ::testing::TempDir() + "tessellation-" + fileNameOf(name);
        writeFrame(software, stem + "-software.png");
        writeFrame(gpu, stem + "-gpu.png");
        ADD_FAILURE() << name << ": frames written to " << stem << "-software.png and -gpu.png";
    }
}

class TessellationRealUse : public raster_test::RasterTest {
protected:
    // The software frame of what queue adds (as 0xAARRGGBB words), painted
    // at factor 4 over white.
    Frame paintSoftware(const std::function<void(RColor*)>& queue)
    {
        raster_test::MemoryCanvas* canvas = attachCanvas(kWidth, kHeight, kPixelFormatArgb32, kSoftwareFactor);
        canvas->fill(kWhite);
        RColor* colour = solid(kPaint & 0xFF, (kPaint >> 8) & 0xFF, (kPaint >> 16) & 0xFF, 255);
        colour->setUp();
        queue(colour);
        rasterFinishPass(&r);
        Frame frame(static_cast<size_t>(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                frame[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] = canvas->pixel32(x, y);
        return frame;
    }

    // The GPU frame of a shape made by describe through the renderer's own
    // builder, given its styles by style, drawn at the matrix (through the
    // scale-9 grid when one is given).
    static Frame paintGpu(TestGpuDisplayContext& display, const MATRIX& matrix,
                          const std::function<void(IGPUShapeBuilder*)>& describe,
                          const std::function<void(IGPUShape*)>& style, const Scale9Record* grid = nullptr)
    {
        Opengles2RenderInterface renderer(&display);
        EXPECT_TRUE(renderer.initialize());
        renderer.setUnitsPerPixel(kUnitsPerPixel);
        IGPUShapeBuilder* builder = renderer.shapeBuilder();
        if (!builder)
            return {};
        describe(builder);
        std::unique_ptr<IGPUShape> shape(builder->finish());
        if (!shape)
            return {};
        style(shape.get());
        TestTextureCanvas canvas(display.functions(), kWidth, kHeight);
        if (!renderer.beginRender(&canvas, 0, 0, kWidth, kHeight))
            return {};
        renderer.clear(kWhite, true, false, false);
        DrawTransform transform;
        transform.matrix = matrix;
        transform.colorTransform = kIdentityColorTransform;
        EXPECT_EQ(shape->draw(&renderer, &transform, grid), 1);
        renderer.endRender();
        const Frame frame = frameOf(canvas);
        shape.reset();
        return frame;
    }
};

TEST_F(TessellationRealUse, FillsMatchTheSoftwareRasteriser)
{
    TestGpuDisplayContext display(kWidth, kHeight);
    if (!display.ready())
        GTEST_SKIP() << display.skipReason();
    display.bind();
    for (const FillScene& scene : realUseFillScenes()) {
        SCOPED_TRACE(scene.name);
        const Frame software = paintSoftware([&](RColor* colour) {
            queueSoftwareFill(&player, &r, scene.path, scene.matrix, colour, scene.evenOdd);
        });
        const Frame gpu = paintGpu(
            display, sceneMatrixOf(scene.matrix),
            [&](IGPUShapeBuilder* builder) {
                builder->begin(1, 0);
                builder->setFillStyle0(1, scene.evenOdd ? 1 : 0);
                feedPath(builder, scene.path);
            },
            [](IGPUShape* shape) {
                auto* fill = new GPUSolidFillStyle;
                fill->setColor(kPaint);
                shape->setFillStyle(1, fill);
            });
        expectFramesAgree(scene.name, software, gpu);
    }
}

TEST_F(TessellationRealUse, StrokesMatchTheSoftwareRasteriser)
{
    TestGpuDisplayContext display(kWidth, kHeight);
    if (!display.ready())
        GTEST_SKIP() << display.skipReason();
    display.bind();
    for (const StrokeScene& scene : realUseStrokeScenes()) {
        SCOPED_TRACE(scene.name);
        const Frame software =
            paintSoftware([&](RColor* colour) { queueSoftwareStroke(&player, &r, scene, colour); });
        const Frame gpu = paintGpu(
            display, sceneMatrixOf(scene.matrix),
            [&](IGPUShapeBuilder* builder) {
                builder->begin(0, 1);
                builder->setLineStyle(1);
                feedPath(builder, scene.path);
            },
            [&](IGPUShape* shape) { shape->setLineStyle(1, strokeStyleOf(scene, kPaint)); });
        expectFramesAgree(scene.name, software, gpu);
    }
}

// A rounded rectangle (quarter circles of one quadratic curve each) with a
// scale-9 grid at its corners' ends, drawn stretched: the display list's
// record of the grid as its node would make it (cells from each source
// cell to the cell the scale leaves for it, corners keeping their size).
struct Scale9Scene {
    static constexpr int32_t kWidthUnits = 1600;
    static constexpr int32_t kHeightUnits = 1000;
    static constexpr int32_t kRadius = 320;
    static constexpr int32_t kLeft = 200;
    static constexpr int32_t kTop = 120;

    static Path path()
    {
        const int32_t w = kWidthUnits, h = kHeightUnits, r = kRadius;
        return {moveStep(r, 0),         lineStep(w - r, 0),     curveStep(w, 0, w, r), lineStep(w, h - r),
                curveStep(w, h, w - r, h), lineStep(r, h),      curveStep(0, h, 0, h - r), lineStep(0, r),
                curveStep(0, 0, r, 0)};
    }

    // The record for drawing at scale (sx, sy) and the drawing matrix the
    // display list hands the shape with it.
    static Scale9Record record(double sx, double sy, MATRIX* drawing)
    {
        *drawing = sceneMatrixOf({sx, 0, 0, sy, kLeft, kTop});
        Scale9Record record;
        buildScale9Matrices(&record, sceneMatrixOf({1, 0, 0, 1, kLeft, kTop}), nullptr);
        const SRECT bounds {0, kWidthUnits, 0, kHeightUnits};
        record.grid = SRECT {kRadius, kWidthUnits - kRadius, kRadius, kHeightUnits - kRadius};
        const int32_t x3 = static_cast<int32_t>(std::lround(kWidthUnits * sx));
        const int32_t y3 = static_cast<int32_t>(std::lround(kHeightUnits * sy));
        const int32_t sourceX[4] = {bounds.xmin, record.grid.xmin, record.grid.xmax, bounds.xmax};
        const int32_t sourceY[4] = {bounds.ymin, record.grid.ymin, record.grid.ymax, bounds.ymax};
        const int32_t targetX[4] = {0, kRadius, x3 - kRadius, x3};
        const int32_t targetY[4] = {0, kRadius, y3 - kRadius, y3};
        for (int32_t row = 0; row < 3; ++row) {
            for (int32_t column = 0; column < 3; ++column) {
                const SRECT source {sourceX[column], sourceX[column + 1], sourceY[row], sourceY[row + 1]};
                const SRECT target {targetX[column], targetX[column + 1], targetY[row], targetY[row + 1]};
                matrixFromRectToRect(&source, &target, &record.cells[row * 3 + column], nullptr);
            }
        }
        return record;
    }

    // The path with every point (anchors and controls) mapped through the
    // grid, in drawing units: what the software shape reader draws.
    static Path mapped(const Scale9Record& record)
    {
        Path out;
        for (const PathStep& s : path()) {
            const SPOINT to = record.mapped(SPOINT {s.x, s.y});
            const SPOINT control = record.mapped(SPOINT {s.cx, s.cy});
            out.push_back({s.kind, to.x, to.y, control.x, control.y});
        }
        return out;
    }
};

TEST_F(TessellationRealUse, Scale9GridsKeepTheirCornersAtEveryScale)
{
    TestGpuDisplayContext display(kWidth, kHeight);
    if (!display.ready())
        GTEST_SKIP() << display.skipReason();
    display.bind();
    const struct {
        double sx, sy;
    } scales[] = {{1, 1}, {1.8, 2}};
    std::vector<Frame> frames;
    for (const auto& scale : scales) {
        const std::string name = "scale-9 at " + std::to_string(scale.sx) + " x " + std::to_string(scale.sy);
        SCOPED_TRACE(name);
        MATRIX drawing;
        const Scale9Record record = Scale9Scene::record(scale.sx, scale.sy, &drawing);
        const Frame software = paintSoftware([&](RColor* colour) {
            queueSoftwareFill(&player, &r, Scale9Scene::mapped(record), SceneMatrix {}, colour, true);
        });
        const Frame gpu = paintGpu(
            display, drawing,
            [](IGPUShapeBuilder* builder) {
                builder->begin(1, 0);
                builder->setFillStyle0(1, 1);
                feedPath(builder, Scale9Scene::path());
            },
            [](IGPUShape* shape) {
                auto* fill = new GPUSolidFillStyle;
                fill->setColor(kPaint);
                shape->setFillStyle(1, fill);
            },
            &record);
        expectFramesAgree(name, software, gpu);
        frames.push_back(gpu);
    }
    // The corner cells keep their size: the top-left corner is where it was,
    // the bottom-right one moved by what the scale added, pixel for pixel.
    const int32_t corner = Scale9Scene::kRadius / kUnitsPerPixel + 2;
    const int32_t left = Scale9Scene::kLeft / kUnitsPerPixel - 1, top = Scale9Scene::kTop / kUnitsPerPixel - 1;
    const int32_t addedX = static_cast<int32_t>(std::lround(Scale9Scene::kWidthUnits * 0.8)) / kUnitsPerPixel;
    const int32_t addedY = Scale9Scene::kHeightUnits / kUnitsPerPixel;
    const int32_t right = left + Scale9Scene::kWidthUnits / kUnitsPerPixel + 2 - corner;
    const int32_t bottom = top + Scale9Scene::kHeightUnits / kUnitsPerPixel + 2 - corner;
    size_t differing = 0, painted = 0;
    for (int32_t y = 0; y < corner; ++y) {
        for (int32_t x = 0; x < corner; ++x) {
            const auto at = [](int32_t px, int32_t py) { return static_cast<size_t>(py) * kWidth + static_cast<size_t>(px); };
            differing += frames[0][at(left + x, top + y)] != frames[1][at(left + x, top + y)] ? 1 : 0;
            differing += frames[0][at(right + x, bottom + y)] != frames[1][at(right + x + addedX, bottom + y + addedY)]
                             ? 1
                             : 0;
            painted += frames[1][at(right + x + addedX, bottom + y + addedY)] != kWhite ? 1 : 0;
        }
    }
    // Only pixels along the arc may differ: the larger scale flattens the
    // arc more finely.
    EXPECT_LE(differing, static_cast<size_t>(corner));
    EXPECT_GT(painted, static_cast<size_t>(corner * corner / 2));
}

// Translucent strokes are drawn in depth order, each a step above the one
// before, so that a stroke's own overlapping triangles colour a pixel once
// and the next stroke still lies over it. Two crossing translucent strokes
// (unscaled, as the grid draws strokes) drawn through a grid at scale 1
// give the frame they give without one: the second shows over the first
// where they cross.
TEST_F(TessellationRealUse, TranslucentStrokesThroughAGridCrossInDepthOrder)
{
    TestGpuDisplayContext display(kWidth, kHeight);
    if (!display.ready())
        GTEST_SKIP() << display.skipReason();
    display.bind();
    MATRIX drawing;
    const Scale9Record record = Scale9Scene::record(1, 1, &drawing);
    const auto describe = [](IGPUShapeBuilder* builder) {
        builder->begin(0, 2);
        builder->setLineStyle(1);
        feedPath(builder, {moveStep(200, 500), lineStep(1400, 500)});
        builder->setLineStyle(2);
        feedPath(builder, {moveStep(800, 100), lineStep(800, 900)});
    };
    const auto style = [](IGPUShape* shape) {
        const uint32_t colours[2] = {0x80E02020u, 0x802020E0u};
        for (int32_t i = 0; i < 2; ++i) {
            auto* line = new GPUStrokeStyle;
            auto* fill = new GPUSolidFillStyle;
            fill->setColor(colours[i]);
            line->setFill(fill);
            line->width = 400;
            line->scaleFlags = 6;
            shape->setLineStyle(i + 1, line);
        }
    };
    const Frame plain = paintGpu(display, drawing, describe, style);
    const Frame gridded = paintGpu(display, drawing, describe, style, &record);
    ASSERT_EQ(plain.size(), gridded.size());
    const auto at = [](int32_t x, int32_t y) { return static_cast<size_t>(y) * kWidth + static_cast<size_t>(x); };
    // The crossing, in pixels: the drawing's offset plus (800, 500) units.
    const int32_t cx = (Scale9Scene::kLeft + 800) / kUnitsPerPixel, cy = (Scale9Scene::kTop + 500) / kUnitsPerPixel;
    const int32_t alongFirst = (Scale9Scene::kLeft + 400) / kUnitsPerPixel;
    ASSERT_NE(plain[at(cx, cy)], kWhite);
    ASSERT_NE(plain[at(cx, cy)], plain[at(alongFirst, cy)]) << "the second stroke shows where they cross";
    size_t differing = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        differing += channelDifference(plain[i], gridded[i]) > 1 ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    EXPECT_LE(channelDifference(plain[at(cx, cy)], gridded[at(cx, cy)]), 1) << std::hex << plain[at(cx, cy)] << " "
                                                                             << gridded[at(cx, cy)];
}

// The grid a batch was prepared with, in the render interface's form:
// the record's grid, cells and the matrices into and out of the grid
// owner's space.
void expectGridOf(const TessellationRecorder::Batch& batch, const Scale9Record& record)
{
    ASSERT_TRUE(batch.grid);
    EXPECT_EQ(batch.gridRecord.xMin, record.grid.xmin);
    EXPECT_EQ(batch.gridRecord.xMax, record.grid.xmax);
    EXPECT_EQ(batch.gridRecord.yMin, record.grid.ymin);
    EXPECT_EQ(batch.gridRecord.yMax, record.grid.ymax);
    for (int32_t i = 0; i < Scale9Record::kCells; ++i)
        EXPECT_EQ(std::memcmp(&batch.gridRecord.slices[i], &record.cells[i], sizeof(MATRIX)), 0) << i;
    EXPECT_EQ(std::memcmp(&batch.gridRecord.toRoot, &record.outer, sizeof(MATRIX)), 0);
    EXPECT_EQ(std::memcmp(&batch.gridRecord.composite, &record.inner, sizeof(MATRIX)), 0);
}

// What the shape hands the render interface with a grid: the grid in the
// render interface's form, and a texture mapping that takes the corners of
// what a fill or stroke draws, as the grid places them, back to where the
// drawing matrix alone would put them; none while the two agree (at scale
// 1, or for a fill reaching the shape's bounds, which the grid keeps).
TEST(TessellationScale9Test, FillsAndStrokesPassTheGridAndTheirMapping)
{
    const SRECT inner {60, 260, 60, 260};
    const struct {
        double sx, sy;
        bool scaled;
    } cases[] = {{1, 1, false}, {1.8, 2, true}, {0.7, 1.5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sx);
        MATRIX drawing;
        const Scale9Record record = Scale9Scene::record(c.sx, c.sy, &drawing);
        Triangulation::TriangulationShapeBuilder builder;
        builder.begin(2, 1);
        builder.setFillStyle0(1, 1);
        feedPath(&builder, Scale9Scene::path());
        // A square inside the top-left cell, filled and stroked.
        builder.setFillStyle0(2, 1);
        builder.setLineStyle(1);
        feedPath(&builder, rectanglePath(inner.xmin, inner.ymin, inner.xmax, inner.ymax));
        std::unique_ptr<IGPUShape> shape(builder.finish());
        auto* whole = new GPUSolidFillStyle;
        auto* square = new GPUSolidFillStyle;
        shape->setFillStyle(1, whole);
        shape->setFillStyle(2, square);
        auto* line = new GPUStrokeStyle;
        line->setFill(new GPUSolidFillStyle);
        line->width = 40;
        shape->setLineStyle(1, line);
        TessellationRecorder recorder;
        recorder.units = kUnitsPerPixel;
        DrawTransform transform;
        transform.matrix = drawing;
        transform.colorTransform = kIdentityColorTransform;
        ASSERT_EQ(shape->draw(&recorder, &transform, &record), 1);
        ASSERT_GE(recorder.batches.size(), 3u);
        for (const auto& batch : recorder.batches) {
            SCOPED_TRACE(batch.stroke ? "stroke" : batch.fill == whole ? "whole fill" : "square fill");
            expectGridOf(batch, record);
            EXPECT_EQ(batch.mapped, c.scaled && batch.fill != whole);
            if (!batch.mapped)
                continue;
            // The square's corners (a stroke's bounds grow by half its width
            // on every side, which moves them by at most that much).
            const int32_t slack = batch.stroke ? 2 + static_cast<int32_t>(line->width) : 2;
            for (const SPOINT& p : {SPOINT {inner.xmin, inner.ymin}, SPOINT {inner.xmax, inner.ymax}}) {
                SPOINT gridded = record.mapped(p), back, drawn;
                matrixTransformPoint(&batch.mapping, &gridded, &back);
                matrixTransformPoint(&drawing, &p, &drawn);
                EXPECT_NEAR(back.x, drawn.x, slack) << p.x;
                EXPECT_NEAR(back.y, drawn.y, slack) << p.y;
            }
        }
    }
}

// A triangle list that content draws hands the grid on in the render
// interface's form too (not the display list's record).
TEST(TessellationScale9Test, TriangleListsPassTheGridInTheRenderInterfaceForm)
{
    MATRIX drawing;
    const Scale9Record record = Scale9Scene::record(1.8, 2, &drawing);
    const float xy[] = {0, 0, 1600, 0, 0, 1000};
    GPUBitmapFillStyle content;
    TriangleListData data;
    data.vertices = xy;
    data.vertexCount = 3;
    data.bitmapFill = &content;
    std::unique_ptr<RawTrianglesShape> shape(RawTrianglesShape::create(data));
    ASSERT_NE(shape, nullptr);
    TessellationRecorder recorder;
    DrawTransform transform;
    transform.matrix = drawing;
    transform.colorTransform = kIdentityColorTransform;
    ASSERT_EQ(shape->draw(&recorder, &transform, &record), 1);
    ASSERT_EQ(recorder.batches.size(), 1u);
    expectGridOf(recorder.batches[0], record);
    ASSERT_EQ(shape->draw(&recorder, &transform, nullptr), 1);
    ASSERT_EQ(recorder.batches.size(), 2u);
    EXPECT_FALSE(recorder.batches[1].grid);
}

// The coverage of one fill context: its triangles in pixels.
struct TriangleSet {
    std::vector<double> points;  // x0 y0 x1 y1 x2 y2 per triangle, pixels

    double area() const
    {
        double total = 0;
        for (size_t t = 0; t + 6 <= points.size(); t += 6)
            total += std::abs((points[t + 2] - points[t]) * (points[t + 5] - points[t + 1]) -
                              (points[t + 4] - points[t]) * (points[t + 3] - points[t + 1])) /
                     2;
        return total;
    }
};

// The triangles the shape's fills draw at the scene's matrix, mapped to
// pixels.
TriangleSet drawnTriangles(const Path& path, bool evenOdd, const SceneMatrix& m)
{
    Triangulation::TriangulationShapeBuilder builder;
    builder.begin(1, 0);
    builder.setFillStyle0(1, evenOdd ? 1 : 0);
    feedPath(&builder, path);
    std::unique_ptr<IGPUShape> shape(builder.finish());
    TriangleSet set;
    if (!shape)
        return set;
    shape->setFillStyle(1, new GPUSolidFillStyle);
    TessellationRecorder recorder;
    recorder.units = kUnitsPerPixel;
    DrawTransform transform;
    transform.matrix = sceneMatrixOf(m);
    transform.colorTransform = kIdentityColorTransform;
    shape->draw(&recorder, &transform, nullptr);
    for (const auto& batch : recorder.batches) {
        for (size_t i = 0; i + 1 < batch.positions.size(); i += 2) {
            const double x = batch.positions[i], y = batch.positions[i + 1];
            set.points.push_back((m.a * x + m.c * y + m.tx) / kUnitsPerPixel);
            set.points.push_back((m.b * x + m.d * y + m.ty) / kUnitsPerPixel);
        }
    }
    return set;
}

// Samples (2 x 2 a pixel) that lie in two or more triangles farther than a
// pixel from the path's outline. Flattening strays up to half a pixel from
// the true edges, and where two edges cross, their flattened forms may lie
// swapped for about as long, so triangles next to a crossing may overlap
// in a sliver along the outline; nowhere else.
int64_t overlappingSamples(const TriangleSet& set, const Path& path, const SceneMatrix& m)
{
    constexpr int32_t kPerPixel = 2;
    const int32_t columns = kWidth * kPerPixel, rows = kHeight * kPerPixel;
    std::vector<uint8_t> hits(static_cast<size_t>(columns) * rows, 0);
    const auto sampleX = [](int32_t i) { return (i + 0.5123) / kPerPixel; };
    const auto sampleY = [](int32_t j) { return (j + 0.4871) / kPerPixel; };
    for (size_t t = 0; t + 6 <= set.points.size(); t += 6) {
        const double* p = &set.points[t];
        const double minX = std::min({p[0], p[2], p[4]}), maxX = std::max({p[0], p[2], p[4]});
        const double minY = std::min({p[1], p[3], p[5]}), maxY = std::max({p[1], p[3], p[5]});
        const int32_t i0 = std::max(0, static_cast<int32_t>(std::floor(minX * kPerPixel)) - 1);
        const int32_t i1 = std::min(columns - 1, static_cast<int32_t>(std::ceil(maxX * kPerPixel)));
        const int32_t j0 = std::max(0, static_cast<int32_t>(std::floor(minY * kPerPixel)) - 1);
        const int32_t j1 = std::min(rows - 1, static_cast<int32_t>(std::ceil(maxY * kPerPixel)));
        for (int32_t j = j0; j <= j1; ++j) {
            const double y = sampleY(j);
            for (int32_t i = i0; i <= i1; ++i) {
                const double x = sampleX(i);
                const double d1 = (p[2] - p[0]) * (y - p[1]) - (p[3] - p[1]) * (x - p[0]);
                const double d2 = (p[4] - p[2]) * (y - p[3]) - (p[5] - p[3]) * (x - p[2]);
                const double d3 = (p[0] - p[4]) * (y - p[5]) - (p[1] - p[5]) * (x - p[4]);
                const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
                const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
                uint8_t& h = hits[static_cast<size_t>(j) * columns + static_cast<size_t>(i)];
                if (!(negative && positive) && (negative || positive) && h < 255)
                    ++h;
            }
        }
    }
    // The outline in pixels, finely flattened.
    Path device;
    for (const PathStep& s : path) {
        const SPOINT to = sceneMapped(m, s.x, s.y);
        const SPOINT control = sceneMapped(m, s.cx, s.cy);
        device.push_back({s.kind, to.x, to.y, control.x, control.y});
    }
    const auto rings = flattenFinely(device);
    int64_t overlaps = 0;
    for (int32_t j = 0; j < rows; ++j) {
        for (int32_t i = 0; i < columns; ++i) {
            if (hits[static_cast<size_t>(j) * columns + static_cast<size_t>(i)] < 2)
                continue;
            if (outlineDistance(rings, sampleX(i) * kUnitsPerPixel, sampleY(j) * kUnitsPerPixel) >
                kUnitsPerPixel)
                ++overlaps;
        }
    }
    return overlaps;
}

class TessellationCoverage : public raster_test::RasterTest {
protected:
    // The area (pixels) the software rasteriser covers with the fill at
    // factor 4: black over white, summed coverage.
    double softwareArea(const Path& path, bool evenOdd, const SceneMatrix& m)
    {
        raster_test::MemoryCanvas* canvas = attachCanvas(kWidth, kHeight, kPixelFormatArgb32, kSoftwareFactor);
        canvas->fill(kWhite);
        RColor* colour = solid(0, 0, 0, 255);
        colour->setUp();
        queueSoftwareFill(&player, &r, path, m, colour, evenOdd);
        rasterFinishPass(&r);
        double area = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                area += (255 - (canvas->pixel32(x, y) & 0xFF)) / 255.0;
        return area;
    }

    // Checks one path; false (nothing checked) when the software covers
    // less than minimumArea pixels.
    bool expectCoverage(const std::string& name, const Path& path, bool evenOdd, const SceneMatrix& m,
                        double minimumArea = 0)
    {
        const double software = softwareArea(path, evenOdd, m);
        if (software < minimumArea)
            return false;
        const TriangleSet triangles = drawnTriangles(path, evenOdd, m);
        EXPECT_EQ(overlappingSamples(triangles, path, m), 0) << name;
        EXPECT_NEAR(triangles.area(), software, 0.005 * software) << name;
        return true;
    }
};

TEST_F(TessellationCoverage, TrianglesCoverTheSoftwareAreaOnceForEveryScene)
{
    for (const FillScene& scene : realUseFillScenes())
        expectCoverage(scene.name, scene.path, scene.evenOdd, scene.matrix);
}

// Random paths inside the frame: several subpaths of lines and curves
// that cross one another, either rule.
TEST_F(TessellationCoverage, TrianglesCoverTheSoftwareAreaOnceForRandomPaths)
{
    int32_t iterations = 40;
    if (const char* text = std::getenv("ZINTH_GPU_TESS_FUZZ_ITERATIONS"))
        iterations = std::max(1, std::atoi(text) / 10);
    std::mt19937 random(1422);
    const auto coordinate = [&](int32_t limit) {
        return static_cast<int32_t>(200 + random() % static_cast<uint32_t>(limit - 400));
    };
    int32_t checked = 0;
    for (int32_t iteration = 0; iteration < iterations; ++iteration) {
        Path path;
        const int32_t subpaths = 1 + static_cast<int32_t>(random() % 2);
        for (int32_t s = 0; s < subpaths; ++s) {
            const int32_t x0 = coordinate(kWidth * kUnitsPerPixel), y0 = coordinate(kHeight * kUnitsPerPixel);
            path.push_back(moveStep(x0, y0));
            const int32_t segments = 3 + static_cast<int32_t>(random() % 5);
            for (int32_t k = 0; k < segments; ++k) {
                const int32_t x = coordinate(kWidth * kUnitsPerPixel), y = coordinate(kHeight * kUnitsPerPixel);
                if (random() % 3 == 0)
                    path.push_back(curveStep(coordinate(kWidth * kUnitsPerPixel),
                                             coordinate(kHeight * kUnitsPerPixel), x, y));
                else
                    path.push_back(lineStep(x, y));
            }
            path.push_back(lineStep(x0, y0));
        }
        const bool evenOdd = random() % 2 == 0;
        // A path covering less than 20,000 pixels has so much outline for
        // its area that the software's 4 x 4 subsamples alone miss 0.5%.
        checked += expectCoverage("random path " + std::to_string(iteration), path, evenOdd, SceneMatrix {},
                                  20000)
                       ? 1
                       : 0;
        if (HasFailure())
            return;
    }
    EXPECT_GE(checked, iterations / 2);
}

}  // namespace
}  // namespace gpu_test
