// Tessellating shapes, and drawing cached ones.
//  - BM_Tessellate: the GPU shape builder from path calls to fill triangles
//    (edge filing, the region sweep, flattening at the tolerance of the
//    scene's drawing matrix, fill triangles) for every fill scene of the
//    real-use comparison and a 2,000-edge map outline.
//  - BM_TessellateGlu: GLU's tessellator (odd or non-zero winding) fed our
//    own flattened outline of the same shape at the same tolerance (the
//    contours rebuilt from the flattened edges), like for like.
//  - BM_TessellateStroke: the stroke scenes from path calls to the stroke
//    body (hairline choice as drawn at the scene's matrix); GLU has no
//    stroker, so there is no peer.
//  - BM_ShapeFrame: 500 cached shapes (stars, circles, squares, bow-ties,
//    curved stars) on a 960 x 640 frame at 4 units per pixel: the renderer's
//    CPU time to issue the frame with the GL function table in trace-only
//    mode, against the software rasteriser painting the same outlines at
//    factor 4 on one processor, edges built once, in the same run.
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/gpu/tessellation/TriangulationGeometry.h"
#include "render/gpu/tessellation/TriangulationShape.h"
#include "render/gpu/tessellation/TriangulationShapeBuilder.h"
#include "render/software/DrawTransform.h"
#include "render/software/RasterPaint.h"
#include "render/software/TargetFormats.h"
#include "tests/render/software/RasterSessions.h"
#include "tests/support/gpu/TessellationScenes.h"
#include "tests/support/gpu/TessellationSoftware.h"
#include "tests/support/gpu/TestTextureCanvas.h"
#include "tests/support/gpu/TraceOnlyDisplayContext.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#ifdef ZINTH_BENCH_HAVE_GLU
#include <GL/glu.h>
#endif

namespace {

using namespace gpu_test;
using Triangulation::TriangulationShape;
using Triangulation::TriangulationShapeBuilder;

constexpr double kPi = 3.14159265358979;
constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 640;
constexpr int32_t kUnitsPerPixel = 4;

// The constructor runs during static initialisation, ahead of the BENCHMARK lines further down
// this file. Their DenseRange arguments already build the scene lists at that time, so the heap is
// up before any shape code runs. Keep this object above them.
struct Startup {
    Startup() { Krgc::GCHeap::initInstance(Krgc::GCHeapConfig()); }
} s_startup;

// A coastline-like closed outline of 2,000 edges (twips at a twentieth).
Path benchMap()
{
    Path path;
    // There are 2,001 steps for 2,000 edges: step 0 is the move and the rest are lines. The modulo
    // gives step 2000 the angle of step 0, so the last line ends on exactly the integers the
    // outline started from.
    for (int32_t i = 0; i <= 2000; ++i) {
        const double a = (i % 2000) * 2 * kPi / 2000;
        // The three waves add up to at most 22,000, so the radius stays between 78,000 and
        // 122,000. Under the 0.01 matrix of the map scenes that is at most 1,220 units around
        // (1920, 1280), the middle of a 960 x 640 frame at 4 units per pixel, and the outline
        // stays inside it.
        const double r = 100000 + 12000 * std::sin(a * 17) + 7000 * std::sin(a * 53 + 1) + 3000 * std::sin(a * 211);
        path.push_back((i == 0 ? moveStep : lineStep)(static_cast<int32_t>(std::lround(r * std::cos(a))),
                                                      static_cast<int32_t>(std::lround(r * std::sin(a)))));
    }
    return path;
}

const std::vector<FillScene>& benchFillScenes()
{
    // Built on first use, which is the registration of BM_Tessellate during static initialisation.
    // Every later caller gets the same list, so an index from state.range(0) means the same scene
    // in both fill benchmarks and in their labels.
    static const std::vector<FillScene> scenes = [] {
        std::vector<FillScene> all = realUseFillScenes();
        // One path is entered twice, so these two rows differ in nothing but the winding rule.
        all.push_back({"map outline 2000 edges even-odd", benchMap(), true, {0.01, 0, 0, 0.01, 1920, 1280}});
        all.push_back({"map outline 2000 edges non-zero", benchMap(), false, {0.01, 0, 0, 0.01, 1920, 1280}});
        return all;
    }();
    return scenes;
}

// Files the scene's path as a single fill and hands the finished shape to the caller, who owns it.
// Nothing is flattened yet: the caller must run rebuildGeometry before it reads points or
// triangles. The builder can be used again after finish, as BM_Tessellate does on each pass.
std::unique_ptr<TriangulationShape> buildFill(TriangulationShapeBuilder& builder, const FillScene& scene)
{
    // The two counts are fill styles, then line styles; the stroke benchmark passes them the other
    // way round. Styles are numbered from 1, hence the 1 in the next call.
    builder.begin(1, 0);
    builder.setFillStyle0(1, scene.evenOdd ? 1 : 0);
    feedPath(&builder, scene.path);
    return std::unique_ptr<TriangulationShape>(static_cast<TriangulationShape*>(builder.finish()));
}

void BM_Tessellate(benchmark::State& state)
{
    const FillScene& scene = benchFillScenes()[static_cast<size_t>(state.range(0))];
    TriangulationShapeBuilder builder;
    const MATRIX matrix = sceneMatrixOf(scene.matrix);
    size_t triangles = 0;
    size_t trapezoids = 0;
    size_t points = 0;
    for (auto _ : state) {
        // The shape is built anew on each pass, so the path calls, the allocations and the freeing
        // at the end of the pass are all timed along with the sweep. Keeping one shape would
        // measure only the later stages.
        std::unique_ptr<TriangulationShape> shape = buildFill(builder, scene);
        shape->rebuildGeometry(shape->toleranceFor(matrix));
        // Reset on each pass so that the counters describe one shape, not the sum over however
        // many iterations the library chose.
        triangles = 0;
        trapezoids = 0;
        for (auto& context : shape->fillContexts) {
            Triangulation::buildFillTriangles(context.get());
            // The triangles array holds three vertex indexes per triangle. In the same way the
            // points array holds an x and a y per point, hence the halving below.
            triangles += context->triangles.size() / 3;
            trapezoids += context->trapezoids.size();
        }
        points = shape->points.size() / 2;
        benchmark::DoNotOptimize(triangles);
    }
    state.SetLabel(scene.name);
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["trapezoids"] = static_cast<double>(trapezoids);
    state.counters["points"] = static_cast<double>(points);
}
// DenseRange includes its upper end, so the last argument is the size less one. A scene added to
// the list gets its row without a change here.
BENCHMARK(BM_Tessellate)->DenseRange(0, static_cast<int>(benchFillScenes().size()) - 1);

#ifdef ZINTH_BENCH_HAVE_GLU
// Our flattened outline as GLU contours: the edges in filing order (path
// order, each in its path direction), a new contour wherever an edge does
// not start where the last one ended.
std::vector<std::vector<GLdouble>> flattenedContours(const TriangulationShape& shape)
{
    std::vector<std::vector<GLdouble>> contours;
    // NaN compares unequal to every number, so no first edge can be taken for the continuation of
    // an earlier one.
    double lastX = NAN, lastY = NAN;
    for (const Triangulation::Edge& e : shape.edges) {
        const int32_t n = e.pointCount;
        // A reversed edge has its points stored against the path direction, so they are read from
        // the back. With firstPoint 10 and four points, k = 0 reads point 13 and k = 3 reads point
        // 10. Without this, neighbouring edges would not meet and the outline would fall apart
        // into fragments.
        const bool reversed = (e.flags & Triangulation::Edge::kReversed) != 0;
        const auto point = [&](int32_t k, double* x, double* y) {
            const int32_t at = e.firstPoint + (reversed ? n - 1 - k : k);
            *x = shape.points[2 * static_cast<size_t>(at)];
            *y = shape.points[2 * static_cast<size_t>(at) + 1];
        };
        double x = 0, y = 0;
        point(0, &x, &y);
        // The comparison is exact: any difference at all between this start and the last end opens
        // a new contour.
        if (contours.empty() || x != lastX || y != lastY)
            contours.push_back({x, y, 0});
        // Starts at 1 because point 0 is already in the contour, either as the end of the previous
        // edge or as the point that opened it.
        for (int32_t k = 1; k < n; ++k) {
            point(k, &x, &y);
            contours.back().insert(contours.back().end(), {x, y, 0});
        }
        lastX = x;
        lastY = y;
    }
    for (auto& contour : contours) {
        // GLU closes every contour itself.
        const size_t n = contour.size();
        // Values come in threes, so n - 3 is the x of the last point, and n >= 6 asks for at least
        // two points. For (0,0) (5,0) (5,5) (0,0), n is 12, entries 0 and 1 equal entries 9 and
        // 10, and the contour is cut to 9 values. z is not compared, being 0 throughout.
        if (n >= 6 && contour[0] == contour[n - 3] && contour[1] == contour[n - 2])
            contour.resize(n - 3);
    }
    return contours;
}

// What the callbacks share, reached through the polygon data pointer. Each combined vertex is an
// allocation of its own, because GLU holds its address until the polygon ends; storing the
// coordinates directly in the vector would move them whenever it grew.
struct GluCount {
    size_t vertices = 0;
    std::vector<std::unique_ptr<GLdouble[]>> combined;
};

void gluVertexCount(void*, void* data)
{
    ++static_cast<GluCount*>(data)->vertices;
}
void gluBeginNothing(GLenum, void*) {}
void gluEndNothing(void*) {}
void gluEdgeFlag(GLboolean, void*) {}
// GLU calls this where outlines cross or points merge and a vertex is needed that no contour has.
// The neighbours and weights are ignored since only a position is wanted. The coordinates are
// copied because the array passed in belongs to GLU, and the copy stays in GluCount until the next
// polygon begins.
void gluCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
{
    auto* count = static_cast<GluCount*>(data);
    count->combined.emplace_back(new GLdouble[3] {coords[0], coords[1], coords[2]});
    *out = count->combined.back().get();
}

void BM_TessellateGlu(benchmark::State& state)
{
    const FillScene& scene = benchFillScenes()[static_cast<size_t>(state.range(0))];
    TriangulationShapeBuilder builder;
    std::unique_ptr<TriangulationShape> shape = buildFill(builder, scene);
    // The path calls and the flattening are done once, before the loop, so the time reported here
    // covers GLU's work alone, while BM_Tessellate's time includes those stages.
    shape->rebuildGeometry(shape->toleranceFor(sceneMatrixOf(scene.matrix)));
    std::vector<std::vector<GLdouble>> contours = flattenedContours(*shape);
    size_t points = 0;
    for (const auto& contour : contours)
        points += contour.size() / 3;
    GLUtesselator* tess = gluNewTess();
    // The _DATA forms of the callbacks receive the pointer given to gluTessBeginPolygon, which is
    // how the count reaches them without a global.
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<void (*)()>(gluBeginNothing));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<void (*)()>(gluVertexCount));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<void (*)()>(gluEndNothing));
    // An edge-flag callback makes GLU emit independent triangles, as ours.
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<void (*)()>(gluEdgeFlag));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<void (*)()>(gluCombine));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, scene.evenOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
    // The contours lie in the z = 0 plane, so the normal is known. Without this call GLU would
    // work one out from the vertices on every polygon.
    gluTessNormal(tess, 0, 0, 1);
    GluCount count;
    for (auto _ : state) {
        count.vertices = 0;
        // The previous polygon has ended, so GLU no longer holds pointers to these vertices.
        // Clearing them any earlier, between begin and end, would leave it with dangling ones.
        count.combined.clear();
        gluTessBeginPolygon(tess, &count);
        for (auto& contour : contours) {
            gluTessBeginContour(tess);
            for (size_t i = 0; i + 2 < contour.size(); i += 3)
                gluTessVertex(tess, &contour[i], &contour[i]);
            gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
        benchmark::DoNotOptimize(count.vertices);
    }
    gluDeleteTess(tess);
    state.SetLabel(scene.name);
    // With independent triangles every three vertex calls make one triangle. The count is that of
    // the last pass, as it is zeroed at the start of each.
    state.counters["triangles"] = static_cast<double>(count.vertices / 3);
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_TessellateGlu)->DenseRange(0, static_cast<int>(benchFillScenes().size()) - 1);
#else
// Keeps the benchmark's name in the results with the reason it did not run. It takes no range, so
// there is one row instead of one per scene.
void BM_TessellateGlu(benchmark::State& state)
{
    state.SkipWithError("GLU's tessellator (libglu1-mesa-dev) is not installed");
}
BENCHMARK(BM_TessellateGlu);
#endif

const std::vector<StrokeScene>& benchStrokeScenes()
{
    static const std::vector<StrokeScene> scenes = realUseStrokeScenes();
    return scenes;
}

void BM_TessellateStroke(benchmark::State& state)
{
    const StrokeScene& scene = benchStrokeScenes()[static_cast<size_t>(state.range(0))];
    std::unique_ptr<GPUStrokeStyle> style(strokeStyleOf(scene, 0xFF000000u));
    const MATRIX matrix = sceneMatrixOf(scene.matrix);
    // Hairline as drawn: the width at the normal scale (scale modes aside)
    // against twice the units per pixel.
    const double scale = std::sqrt((scene.matrix.a + scene.matrix.c) * (scene.matrix.a + scene.matrix.c) +
                                   (scene.matrix.b + scene.matrix.d) * (scene.matrix.b + scene.matrix.d)) *
                         0.70710677;
    // The scale is the length of the image of (1, 1) over the square root of 2, so the identity
    // gives 1. The limit is 2 x 4 = 8 units: at scale 1 a width of 8 is a hairline and a width of
    // 20 is not, while at scale 0.25 the 20 becomes 5 and is one.
    const bool hairline = scene.width * scale <= 2 * kUnitsPerPixel;
    TriangulationShapeBuilder builder;
    size_t indexes = 0;
    for (auto _ : state) {
        builder.begin(0, 1);
        builder.setLineStyle(1);
        feedPath(&builder, scene.path);
        std::unique_ptr<TriangulationShape> shape(static_cast<TriangulationShape*>(builder.finish()));
        // One tolerance serves both the flattening and the stroke body, so the joins and caps are
        // as fine as the curves they belong to.
        const int32_t tolerance = shape->toleranceFor(matrix);
        shape->rebuildGeometry(tolerance);
        for (auto& stroke : shape->strokeContexts)
            if (stroke) {
                Triangulation::buildStrokeBody(stroke.get(), *style, static_cast<float>(tolerance), hairline);
                // Raw indexes, not divided by three as the triangle counter of BM_Tessellate is.
                indexes = stroke->triangles.size();
            }
        benchmark::DoNotOptimize(indexes);
    }
    state.SetLabel(scene.name);
    state.counters["indexes"] = static_cast<double>(indexes);
}
BENCHMARK(BM_TessellateStroke)->DenseRange(0, static_cast<int>(benchStrokeScenes().size()) - 1);

// The 500 shapes of the frame: a path, its rule, its placement and colour.
struct FrameShape {
    Path path;
    bool evenOdd;
    SceneMatrix matrix;
    uint32_t colour;
};

// A linear congruential generator that relies on unsigned wrap-around. The state starts from a
// constant, so each run draws the same frame. The low eight bits, which repeat soonest in such a
// generator, are dropped, leaving a 24-bit result.
uint32_t nextRandom(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

const std::vector<FrameShape>& frameShapes()
{
    static const std::vector<FrameShape> shapes = [] {
        const Path kinds[] = {starPath(0, 0, 1000), circlePath(0, 0, 1000), rectanglePath(-1000, -800, 1000, 800),
                              Path {moveStep(-1000, -800), lineStep(1000, 800), lineStep(1000, -800),
                                    lineStep(-1000, 800), lineStep(-1000, -800)},
                              starPath(0, 0, 1000, 200)};
        std::vector<FrameShape> made;
        uint32_t seed = 142;
        for (int32_t i = 0; i < 500; ++i) {
            // 20 to 120 pixels across, anywhere on the frame.
            const double scale = (80 + nextRandom(&seed) % 400) / 2000.0 * kUnitsPerPixel / 4.0;
            // The scale runs from 0.04 to 0.2395, which makes a 2,000-unit shape 80 to 479 units
            // wide, or 20 to 120 pixels. Only the origin is kept on the frame, so shapes may hang
            // over its edges. A braced list is evaluated left to right, which fixes the order of
            // the random draws.
            SceneMatrix m {scale, 0, 0, scale, static_cast<int32_t>(nextRandom(&seed) % (kWidth * kUnitsPerPixel)),
                           static_cast<int32_t>(nextRandom(&seed) % (kHeight * kUnitsPerPixel))};
            const uint32_t colour = nextRandom(&seed);
            // The periods 5, 2 and 3 share no factor, so kind, rule and translucency meet in every
            // combination within 30 shapes. Shape 2, for example, is a rectangle, even-odd and
            // translucent. Translucent alphas run from 0x60 to 0xDF.
            made.push_back({kinds[i % 5], i % 2 == 0, m,
                            (i % 3 == 2 ? (0x60u + colour % 0x80u) << 24 : 0xFF000000u) | (colour & 0xFFFFFFu)});
        }
        return made;
    }();
    return shapes;
}

void BM_ShapeFrame_Gpu(benchmark::State& state)
{
    TraceOnlyDisplayContext display;
    Opengles2RenderInterface renderer(&display);
    renderer.initialize();
    renderer.setUnitsPerPixel(kUnitsPerPixel);
    TestTextureCanvas canvas(*display.gl(), kWidth, kHeight);
    IGPUShapeBuilder* builder = renderer.shapeBuilder();
    std::vector<std::unique_ptr<IGPUShape>> shapes;
    std::vector<DrawTransform> transforms;
    for (const FrameShape& s : frameShapes()) {
        builder->begin(1, 0);
        builder->setFillStyle0(1, s.evenOdd ? 1 : 0);
        feedPath(builder, s.path);
        shapes.emplace_back(builder->finish());
        auto* fill = new GPUSolidFillStyle;
        fill->setColor(s.colour);
        shapes.back()->setFillStyle(1, fill);
        DrawTransform t;
        t.matrix = sceneMatrixOf(s.matrix);
        t.colorTransform = kIdentityColorTransform;
        // Entry i belongs to shape i. The frame passes the addresses of these entries to draw, so
        // the vector must not grow once drawing has started.
        transforms.push_back(t);
    }
    const auto frame = [&] {
        if (!renderer.beginRender(&canvas, 0, 0, kWidth, kHeight))
            return false;
        renderer.clear(0xFFFFFFFFu, true, false, false);
        for (size_t i = 0; i < shapes.size(); ++i)
            shapes[i]->draw(&renderer, &transforms[i], nullptr);
        renderer.endRender();
        return true;
    };
    // The first frame flattens and uploads; the measured ones reuse it all.
    if (!frame()) {
        state.SkipWithError("the offscreen canvas could not be bound");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(frame());
    // The shapes are released while the renderer and the display they were drawn with still exist.
    // The order of declaration gives the same result on the early return above.
    shapes.clear();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frameShapes().size()));
}
BENCHMARK(BM_ShapeFrame_Gpu)->Unit(benchmark::kMicrosecond);

void BM_ShapeFrame_Software(benchmark::State& state)
{
    using namespace raster_test;
    PaintingPlayer player(1);
    PaintingSession s(player, kWidth, kHeight, kPixelFormatArgb32, kSoftwareFactor);
    // The edges and colour of one shape, made once before the loop and added again on every pass,
    // so the timing covers painting and not edge building.
    struct Queued {
        REdge* edges;
        RColor* colour;
    };
    std::vector<Queued> queued;
    for (const FrameShape& shape : frameShapes()) {
        const uint32_t alpha = shape.colour >> 24;
        // Adding 1 to alpha lets a shift stand in for a division by 255. Alpha 255 gives c * 256
        // >> 8, which is c unchanged; alpha 96 turns 200 into 200 * 97 >> 8 = 75. The channels go
        // to solid from the low byte up, with alpha last.
        const auto premultiply = [&](uint32_t c) { return static_cast<uint16_t>((c * (alpha + 1)) >> 8); };
        RColor* colour = s.builder->solid(premultiply(shape.colour & 0xFF), premultiply((shape.colour >> 8) & 0xFF),
                                          premultiply((shape.colour >> 16) & 0xFF), static_cast<uint16_t>(alpha));
        queued.push_back({softwareFillEdges(&player.player, &s.r, shape.path, shape.matrix, colour, shape.evenOdd),
                          colour});
    }
    for (auto _ : state) {
        rasterFillBackground(&s.r, SRGB {0xFFFFFFFFu});
        for (const Queued& q : queued)
            rasterAddShape(&s.r, q.edges, q.colour, nullptr, nullptr);
        rasterFinishPass(&s.r);
        benchmark::DoNotOptimize(s.canvas.pixels());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frameShapes().size()));
}
BENCHMARK(BM_ShapeFrame_Software)->Unit(benchmark::kMicrosecond);

}  // namespace
