// Tessellating filled paths: our sweep, fill triangles and flattening from
// builder calls to triangles, against GLU's tessellator fed the same
// outlines as points (odd and non-zero winding), in one run.
#include "render/gpu/tessellation/TriangulationGeometry.h"
#include "render/gpu/tessellation/TriangulationShape.h"
#include "render/gpu/tessellation/TriangulationShapeBuilder.h"
#include "tests/support/gpu/TessellationScenes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#ifdef ZINTH_BENCH_HAVE_GLU
#include <GL/glu.h>
#endif

namespace {

using namespace gpu_test;

constexpr double kPi = 3.14159265358979;

Path benchCircle(int32_t r)
{
    Path path {moveStep(r, 0)};
    for (int32_t i = 1; i <= 8; ++i) {
        const double a = i * kPi / 4, mid = a - kPi / 8, reach = r / std::cos(kPi / 8);
        path.push_back(curveStep(static_cast<int32_t>(std::lround(reach * std::cos(mid))),
                                 static_cast<int32_t>(std::lround(reach * std::sin(mid))),
                                 static_cast<int32_t>(std::lround(r * std::cos(a))),
                                 static_cast<int32_t>(std::lround(r * std::sin(a)))));
    }
    return path;
}

Path benchStar()
{
    Path path;
    for (int32_t i = 0; i <= 5; ++i) {
        const double angle = i * 4 * kPi / 5;
        path.push_back((i == 0 ? moveStep : lineStep)(static_cast<int32_t>(std::lround(4000 * std::sin(angle))),
                                                      static_cast<int32_t>(std::lround(-4000 * std::cos(angle)))));
    }
    return path;
}

// A coastline-like closed outline of 2,000 edges.
Path benchMap()
{
    Path path;
    for (int32_t i = 0; i <= 2000; ++i) {
        const double a = (i % 2000) * 2 * kPi / 2000;
        const double r = 100000 + 12000 * std::sin(a * 17) + 7000 * std::sin(a * 53 + 1) + 3000 * std::sin(a * 211);
        path.push_back((i == 0 ? moveStep : lineStep)(static_cast<int32_t>(std::lround(r * std::cos(a))),
                                                      static_cast<int32_t>(std::lround(r * std::sin(a)))));
    }
    return path;
}

Path sceneFor(int64_t index)
{
    switch (index) {
    case 0:
        return benchStar();
    case 1:
        return benchCircle(20000);
    default:
        return benchMap();
    }
}

const char* sceneName(int64_t index)
{
    return index == 0 ? "star" : index == 1 ? "circle" : "map2000";
}

void BM_Tessellate(benchmark::State& state)
{
    const Path path = sceneFor(state.range(0));
    const bool evenOdd = state.range(1) != 0;
    Triangulation::TriangulationShapeBuilder builder;
    size_t triangles = 0;
    size_t trapezoids = 0;
    for (auto _ : state) {
        builder.begin(1, 0);
        builder.setFillStyle0(1, evenOdd ? 1 : 0);
        feedPath(&builder, path);
        std::unique_ptr<Triangulation::TriangulationShape> shape(
            static_cast<Triangulation::TriangulationShape*>(builder.finish()));
        shape->rebuildGeometry(400);
        for (auto& context : shape->fillContexts) {
            Triangulation::buildFillTriangles(context.get());
            triangles = context->triangles.size() / 3;
            trapezoids = context->trapezoids.size();
        }
        benchmark::DoNotOptimize(triangles);
    }
    state.SetLabel(std::string(sceneName(state.range(0))) + (evenOdd ? " even-odd" : " non-zero"));
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["trapezoids"] = static_cast<double>(trapezoids);
}
BENCHMARK(BM_Tessellate)->ArgsProduct({{0, 1, 2}, {1, 0}});

#ifdef ZINTH_BENCH_HAVE_GLU
struct GluCount {
    size_t vertices = 0;
};

void gluVertexCount(void*, void* data)
{
    ++static_cast<GluCount*>(data)->vertices;
}
void gluBeginNothing(GLenum, void*) {}
void gluEndNothing(void*) {}
void gluEdgeFlag(GLboolean, void*) {}
void gluCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
{
    // Intersections reuse a slot of the caller's storage.
    static thread_local GLdouble scratch[4096][3];
    static thread_local size_t next = 0;
    GLdouble* v = scratch[next++ % 4096];
    v[0] = coords[0];
    v[1] = coords[1];
    v[2] = coords[2];
    *out = v;
    (void)data;
}

void BM_TessellateGlu(benchmark::State& state)
{
    const Path path = sceneFor(state.range(0));
    const bool evenOdd = state.range(1) != 0;
    // The same outline with every curve cut into 64 chords (finer than our
    // flattening at tolerance 400 for the circle; the star and the map are
    // straight and identical for both).
    std::vector<std::vector<GLdouble>> rings;
    for (const auto& ring : flattenFinely(path)) {
        std::vector<GLdouble> points;
        for (size_t i = 0; i + 1 < ring.size(); i += 2) {
            points.push_back(ring[i]);
            points.push_back(ring[i + 1]);
            points.push_back(0);
        }
        rings.push_back(std::move(points));
    }
    GLUtesselator* tess = gluNewTess();
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<void (*)()>(gluBeginNothing));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<void (*)()>(gluVertexCount));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<void (*)()>(gluEndNothing));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<void (*)()>(gluEdgeFlag));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<void (*)()>(gluCombine));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, evenOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0, 0, 1);
    GluCount count;
    for (auto _ : state) {
        count.vertices = 0;
        gluTessBeginPolygon(tess, &count);
        for (auto& ring : rings) {
            gluTessBeginContour(tess);
            for (size_t i = 0; i + 2 < ring.size(); i += 3)
                gluTessVertex(tess, &ring[i], &ring[i]);
            gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
        benchmark::DoNotOptimize(count.vertices);
    }
    gluDeleteTess(tess);
    state.SetLabel(std::string(sceneName(state.range(0))) + (evenOdd ? " even-odd" : " non-zero"));
    state.counters["triangles"] = static_cast<double>(count.vertices / 3);
}
BENCHMARK(BM_TessellateGlu)->ArgsProduct({{0, 1, 2}, {1, 0}});
#else
void BM_TessellateGlu(benchmark::State& state)
{
    state.SkipWithError("GLU's tessellator (libglu1-mesa-dev) is not installed");
}
BENCHMARK(BM_TessellateGlu);
#endif

}  // namespace
