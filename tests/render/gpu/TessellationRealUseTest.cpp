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
// temporary folder. Two fills sharing an edge, drawn turned and scaled in
// one colour, leave no pixel unpainted away from their outlines.
//
// The coverage invariant (no GPU): the triangles a fill context draws do
// not overlap, meet vertex to vertex (no vertex inside another's edge), and their area equals within 0.5% the area that the shape's
// own flattened edges enclose by the fill rule (measured apart from the
// sweep and the triangulation), which keeps within the flattening's reach
// of the path's true area (its lines and curves cut exactly by vertical
// lines); for every fill scene it also equals the area the software
// rasteriser covers at factor 4 within 0.5%. Random paths are not held to
// the software's area: the software splits curves at integer midpoints,
// which on a long, gently bent curve moves its outline by about a unit, so
// that on some paths the software's own shortfall nearly fills the 0.5%
// (a fixture below).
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
#include "tests/render/gpu/TriangleJunctions.h"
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

// Two fills sharing a long diagonal edge, in one colour: the first has a
// row of small square holes beside the edge, so that its regions along the
// edge end at every hole while the second's runs the whole length. Where
// their triangles meet only near each other's vertices, the GPU leaves
// pixels along the edge unpainted; away from the outlines (the frame's and
// the holes', 2 pixels and more) every pixel must be painted.
TEST_F(TessellationRealUse, FillsSharingAnEdgeLeaveNoCrack)
{
    TestGpuDisplayContext display(kWidth, kHeight);
    if (!display.ready())
        GTEST_SKIP() << display.skipReason();
    display.bind();
    constexpr int32_t kLeft = 40, kRight = 3800, kTop = 40, kBottom = 2520;
    constexpr int32_t kEdgeLeftY = 300, kEdgeRightY = 2300;
    constexpr int32_t kHoles = 58, kHoleSize = 20, kHoleGap = 100;
    const auto edgeY = [&](int32_t x) {
        return kEdgeLeftY + static_cast<int64_t>(kEdgeRightY - kEdgeLeftY) * (x - kLeft) / (kRight - kLeft);
    };
    std::vector<SRECT> holes;
    for (int32_t i = 0; i < kHoles; ++i) {
        const int32_t x = 150 + i * 63;
        const int32_t y = static_cast<int32_t>(edgeY(x)) + kHoleGap;
        holes.push_back({x, x + kHoleSize, y, y + kHoleSize});
    }
    // Turned and scaled a little, so that the vertices along the edge do
    // not land on whole device positions.
    const double angle = 0.05, scale = 0.93;
    const SceneMatrix m {scale * std::cos(angle), scale * std::sin(angle), -scale * std::sin(angle),
                         scale * std::cos(angle), 200, 0};
    const Frame gpu = paintGpu(
        display, sceneMatrixOf(m),
        [&](IGPUShapeBuilder* b) {
            b->begin(2, 0);
            b->setFillStyle0(1, 1);
            b->setFillStyle1(2, 1);
            b->moveTo(kLeft, kEdgeLeftY);
            b->lineTo(kRight, kEdgeRightY);
            b->setFillStyle0(0, 1);
            b->lineTo(kRight, kTop);
            b->lineTo(kLeft, kTop);
            b->lineTo(kLeft, kEdgeLeftY);
            b->setFillStyle0(1, 1);
            b->setFillStyle1(0, 1);
            b->moveTo(kRight, kEdgeRightY);
            b->lineTo(kRight, kBottom);
            b->lineTo(kLeft, kBottom);
            b->lineTo(kLeft, kEdgeLeftY);
            for (const SRECT& h : holes) {
                b->moveTo(h.xmin, h.ymin);
                b->lineTo(h.xmax, h.ymin);
                b->lineTo(h.xmax, h.ymax);
                b->lineTo(h.xmin, h.ymax);
                b->lineTo(h.xmin, h.ymin);
            }
        },
        [](IGPUShape* shape) {
            for (int32_t style = 1; style <= 2; ++style) {
                auto* fill = new GPUSolidFillStyle;
                fill->setColor(kPaint);
                shape->setFillStyle(style, fill);
            }
        });
    ASSERT_EQ(gpu.size(), static_cast<size_t>(kWidth) * kHeight);
    constexpr double kMargin = 2.0 * kUnitsPerPixel;
    size_t checked = 0, unpainted = 0;
    for (int32_t py = 0; py < kHeight; ++py) {
        for (int32_t px = 0; px < kWidth; ++px) {
            // The pixel centre in shape units.
            const double dx = (px + 0.5) * kUnitsPerPixel - m.tx, dy = (py + 0.5) * kUnitsPerPixel - m.ty;
            const double determinant = m.a * m.d - m.b * m.c;
            const double x = (m.d * dx - m.c * dy) / determinant, y = (m.a * dy - m.b * dx) / determinant;
            if (x < kLeft + kMargin || x > kRight - kMargin || y < kTop + kMargin || y > kBottom - kMargin)
                continue;
            const bool nearHole = std::any_of(holes.begin(), holes.end(), [&](const SRECT& h) {
                return x > h.xmin - kMargin && x < h.xmax + kMargin && y > h.ymin - kMargin && y < h.ymax + kMargin;
            });
            if (nearHole)
                continue;
            ++checked;
            const uint32_t pixel = gpu[static_cast<size_t>(py) * kWidth + static_cast<size_t>(px)];
            if (channelDifference(pixel, kPaint) > 1 && unpainted++ < 4)
                ADD_FAILURE() << "pixel (" << px << ", " << py << ") is " << std::hex << pixel << std::dec;
        }
    }
    EXPECT_GT(checked, static_cast<size_t>(kWidth) * kHeight / 3);
    EXPECT_EQ(unpainted, 0u);
}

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

double determinantOf(const SceneMatrix& m)
{
    return m.a * m.d - m.b * m.c;
}

// The area (square shape units) the shape's flattened edges enclose by the
// fill rule: each edge's polyline cuts the vertical lines with its winding
// (edges run left to right; a negative one winds the other way). Neither
// the sweep nor the chain triangulation has a part in it.
double flattenedArea(const Triangulation::TriangulationShape& shape, bool evenOdd)
{
    const std::vector<float>& p = shape.points;
    double x0 = 0, x1 = 0;
    bool first = true;
    for (const Triangulation::Edge& e : shape.edges) {
        for (int32_t i = 0; i < e.pointCount; ++i) {
            const double x = p[2 * static_cast<size_t>(e.firstPoint + i)];
            x0 = first ? x : std::min(x0, x);
            x1 = first ? x : std::max(x1, x);
            first = false;
        }
    }
    return areaByColumns(x0, x1, evenOdd, [&](double x, std::vector<ColumnCrossing>& out) {
        for (const Triangulation::Edge& e : shape.edges) {
            const int32_t winding = (e.flags & Triangulation::Edge::kNegative) ? -1 : 1;
            for (int32_t i = 0; i + 1 < e.pointCount; ++i) {
                const size_t a = 2 * static_cast<size_t>(e.firstPoint + i);
                const double ax = p[a], ay = p[a + 1], bx = p[a + 2], by = p[a + 3];
                if ((ax <= x) != (bx <= x))
                    out.push_back({ay + (x - ax) / (bx - ax) * (by - ay), winding});
            }
        }
    });
}

// What a shape's fill draws at the scene's matrix: its triangles mapped to
// pixels, and the area (pixels) its flattened edges enclose.
struct DrawnFill {
    TriangleSet triangles;
    double flattenedArea = 0;
};

DrawnFill drawnFill(const Path& path, bool evenOdd, const SceneMatrix& m)
{
    Triangulation::TriangulationShapeBuilder builder;
    builder.begin(1, 0);
    builder.setFillStyle0(1, evenOdd ? 1 : 0);
    feedPath(&builder, path);
    std::unique_ptr<IGPUShape> shape(builder.finish());
    DrawnFill drawn;
    if (!shape)
        return drawn;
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
            drawn.triangles.points.push_back((m.a * x + m.c * y + m.tx) / kUnitsPerPixel);
            drawn.triangles.points.push_back((m.b * x + m.d * y + m.ty) / kUnitsPerPixel);
        }
    }
    drawn.flattenedArea = flattenedArea(*static_cast<Triangulation::TriangulationShape*>(shape.get()), evenOdd) *
                          std::abs(determinantOf(m)) / (kUnitsPerPixel * kUnitsPerPixel);
    return drawn;
}

// The length (shape units) of the path's curves.
double curveLength(const Path& path)
{
    double length = 0, px = 0, py = 0;
    for (const PathStep& s : path) {
        if (s.kind == PathStep::kCurve) {
            double qx = px, qy = py;
            for (int32_t i = 1; i <= 64; ++i) {
                const double t = i / 64.0, u = 1 - t;
                const double x = u * u * px + 2 * u * t * s.cx + t * t * s.x;
                const double y = u * u * py + 2 * u * t * s.cy + t * t * s.y;
                length += std::hypot(x - qx, y - qy);
                qx = x;
                qy = y;
            }
        }
        px = s.x;
        py = s.y;
    }
    return length;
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

    // Checks one path (against the software too when asked); false
    // (nothing checked) when its true area is below minimumArea pixels.
    bool expectCoverage(const std::string& name, const Path& path, bool evenOdd, const SceneMatrix& m,
                        bool againstSoftware, double minimumArea = 0)
    {
        const double trueArea =
            pathArea(path, evenOdd) * std::abs(determinantOf(m)) / (kUnitsPerPixel * kUnitsPerPixel);
        if (trueArea < minimumArea)
            return false;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const ::testing::TestResult* result = info ? info->result() : nullptr;
        const int32_t partsBefore = result ? result->total_part_count() : 0;
        const DrawnFill drawn = drawnFill(path, evenOdd, m);
        const double area = drawn.triangles.area();
        EXPECT_EQ(overlappingSamples(drawn.triangles, path, m), 0) << name;
        // Neighbouring triangles meet vertex to vertex (a thousandth of a
        // pixel off an edge counts as on it).
        const std::vector<TriangleJunction> junctions = findTriangleJunctions(drawn.triangles.points, 1e-3);
        EXPECT_TRUE(junctions.empty()) << name << ": " << describeJunctions(junctions);
        EXPECT_NEAR(area, drawn.flattenedArea, 0.005 * drawn.flattenedArea)
            << name << ": the outline of the flattened edges";
        // Flattening keeps within half a pixel of a curve: the sliver
        // between a curve and its chords is at most two thirds of that
        // times the curve's length.
        const double flattening = 2.0 / 3 * 0.5 * curveLength(path) * std::sqrt(std::abs(determinantOf(m))) /
                                  kUnitsPerPixel;
        EXPECT_NEAR(area, trueArea, 0.005 * trueArea + flattening) << name << ": the true area";
        if (againstSoftware) {
            const double software = softwareArea(path, evenOdd, m);
            EXPECT_NEAR(area, software, 0.005 * software) << name << ": the software rasteriser";
        }
        // The path of a case that failed, ready to become a fixture.
        if (result && result->total_part_count() != partsBefore)
            ADD_FAILURE() << name << (evenOdd ? ", even-odd: " : ", non-zero: ") << describePath(path);
        return true;
    }
};

TEST_F(TessellationCoverage, TrianglesCoverTheSoftwareAreaOnceForEveryScene)
{
    for (const FillScene& scene : realUseFillScenes())
        expectCoverage(scene.name, scene.path, scene.evenOdd, scene.matrix, true);
}

// Random paths inside the frame: several subpaths of lines and curves
// that cross one another, either rule.
TEST_F(TessellationCoverage, TrianglesCoverTheTrueAreaOnceForRandomPaths)
{
    int32_t iterations = 40;
    if (const char* text = std::getenv("ZINTH_GPU_TESS_FUZZ_ITERATIONS"))
        iterations = std::max(1, std::atoi(text) / 10);
    std::mt19937 random(fuzzSeed(1422));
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
        // its area that flattening (half a pixel off the curves) alone may
        // miss 0.5% of it.
        checked += expectCoverage("random path " + std::to_string(iteration), path, evenOdd, SceneMatrix {}, false,
                                  20000)
                       ? 1
                       : 0;
        if (HasFailure())
            return;
    }
    EXPECT_GE(checked, iterations / 2);
}

// Paths the random cases found, cut down to what still shows each fault.
// The first: two long curves folding back to their x extremes, a third
// closing the outline with them and two lines, by the non-zero rule. Its
// triangles cover exactly the outline its flattened edges enclose, 0.25%
// more than the true area (the flattening), while the software rasteriser
// falls 0.44% short of it (its integer midpoint splits move the first
// curve's outline by about a unit), so that the two differed by 0.69%. The
// second is that first curve closed by its chord, where the software's
// shortfall is 8.7% of the sliver, and the GPU must still keep to the true
// area. The others each led the sweep to a pair of edges the wrong way
// round, missed crossings and trapezoids folded over their neighbours.
TEST_F(TessellationCoverage, TrianglesCoverTheTrueAreaOfFoundPaths)
{
    const struct {
        const char* name;
        Path path;
        bool evenOdd;
    } cases[] = {
        {"two folded curves", {moveStep(2386, 1407), curveStep(3193, 710, 3368, 486), curveStep(978, 1613, 3570, 1457),
                               curveStep(349, 1683, 3057, 2216), lineStep(1596, 1890), lineStep(2386, 1407)},
         false},
        {"a gentle curve and its chord",
         {moveStep(2386, 1407), curveStep(3193, 710, 3368, 486), lineStep(2386, 1407)},
         true},
        // A line starts a quarter unit beside a long curve, whose y there
        // the whole-unit bisection put three units off.
        {"a line starting beside a long curve",
         {moveStep(816, 1183), lineStep(3353, 526), lineStep(2460, 1650), lineStep(708, 1836),
          curveStep(2148, 1750, 3613, 1441), lineStep(816, 1183)},
         true},
        // A curve leaves its vertical tangent and crosses another curve
        // 3e-5 units later: in float the crossing lay at its start.
        {"a curve leaving its vertical tangent across another",
         {moveStep(1620, 1111), curveStep(632, 1868, 1551, 1806), lineStep(2549, 982),
          curveStep(3229, 2103, 378, 1554), lineStep(2628, 1236), lineStep(1620, 1111)},
         true},
        // A curve crosses a long, strongly bent one on the near side of
        // that one's chord, where neither chord crosses the other.
        {"a curve crossing another inside its chord",
         {moveStep(537, 736), lineStep(2297, 2154), lineStep(1974, 2141), curveStep(393, 1485, 1351, 855),
          lineStep(537, 736), moveStep(2873, 210), lineStep(3360, 988), curveStep(276, 989, 516, 2143),
          lineStep(2873, 210)},
         false},
        // Nearly parallel lines crossing where a slab's re-sort had put
        // them back the way round the crossing's event named.
        {"nearly parallel lines crossing after a re-sort",
         {moveStep(3148, 1055), curveStep(726, 1440, 1019, 245), lineStep(1008, 2093), lineStep(329, 2208),
          lineStep(3148, 1055), moveStep(1918, 225), lineStep(632, 568), curveStep(2387, 2313, 2873, 2208),
          lineStep(3483, 1109), lineStep(355, 2070), lineStep(1918, 225)},
         true},
        // A crossing in the second half of a slab, undone by the re-sort
        // at the slab's middle.
        {"a crossing late in a slab",
         {moveStep(1856, 1169), lineStep(743, 1699), lineStep(1271, 672), lineStep(1696, 2213), lineStep(1510, 263),
          lineStep(1594, 1530), lineStep(1856, 1169), moveStep(2885, 564), lineStep(3158, 1971),
          lineStep(262, 1380), lineStep(3164, 1041), curveStep(1556, 648, 574, 571), lineStep(2885, 564)},
         false},
        // A curve and a line from one point, the curve's tangent a little
        // shallower: its chord to t = 1/16 cut to whole units was steeper.
        {"a curve starting beside a line",
         {moveStep(2889, 1337), lineStep(246, 1241), lineStep(1949, 2283), curveStep(1840, 1701, 1000, 1981),
          lineStep(2889, 1337)},
         true},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(expectCoverage(c.name, c.path, c.evenOdd, SceneMatrix {}, false)) << c.name;
}

}  // namespace
}  // namespace gpu_test
