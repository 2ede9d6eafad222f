// BM_StageFrame: the GPU tests' stage movie (tests/render/gpu/StageScene.h)
// at frame 15, 960 x 640 at antialiasing factor 4, drawn whole by the
// display list's screen update, every way in one run:
//  - Gpu: the frame issued into the GL compositing context on the headless
//    context (4 samples); the time counted is the calling thread's CPU, the
//    renderer's share (Mesa's llvmpipe rasterises on threads of its own,
//    and the frame is finished outside the timing);
//    run with GALLIUM_NOOP=1, Mesa's state tracker takes the same calls
//    and draws nothing: the renderer's own share without llvmpipe's per-draw
//    copy of its rasteriser state into the scene at every draw;
//  - GpuPresent: the same with present (the multisample resolve and the
//    read-back of the drawable's frame), in wall time: llvmpipe stands in
//    for a GPU;
//  - Software/1 and Software/4: the software rasteriser at factor 4 with
//    one and four render workers (wall time; the CPU of every thread);
//  - Cairo: the same shapes as paths into an ARGB32 image surface (its
//    antialiasing), gradients, clips and translucency as the frame has
//    them (a peer linked into this benchmark only; skipped when missing).
// Items are frames.
#include <benchmark/benchmark.h>

#include "host/gl/GLFunctions.h"
#include "tests/render/gpu/StageScene.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#if ZINTH_BENCH_HAVE_CAIRO
#include <cairo.h>
#endif

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>

namespace {

constexpr int kFrame = 15;

struct Collector {
    Collector()
    {
        Krgc::GCHeapConfig config;
        config.heapLimit = Krgc::kNoHardLimit;
        config.heapSoftLimit = 0;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental);
    }
    Krgc::GC* gc = nullptr;
};

Collector& collector()
{
    // Never torn down: the benchmarks' scenes come and go on it.
    static Collector* const made = new Collector;
    return *made;
}

gpu_test::TestGpuDisplayContext& display()
{
    static gpu_test::TestGpuDisplayContext* const made = new gpu_test::TestGpuDisplayContext(8, 8);
    return *made;
}

// The scene at the benchmark's frame; none (with the reason) when it
// cannot be had.
std::unique_ptr<gpu_test::StageScene> sceneAtFrame(bool withGpu, int32_t processors, std::string* problem)
{
    host::GLContext* context = nullptr;
    if (withGpu) {
        if (!display().ready()) {
            *problem = display().skipReason();
            return nullptr;
        }
        display().bind();
        context = display().context();
    }
    auto scene = std::make_unique<gpu_test::StageScene>(collector().gc, context, processors);
    if (withGpu && !scene->gpu) {
        *problem = "the GL display context cannot be restored";
        return nullptr;
    }
    for (int f = 0; f <= kFrame; ++f) {
        if (!scene->advance(problem))
            return nullptr;
    }
    return scene;
}

void BM_StageFrame_Gpu(benchmark::State& state)
{
    std::string problem;
    std::unique_ptr<gpu_test::StageScene> scene = sceneAtFrame(true, 4, &problem);
    if (!scene) {
        state.SkipWithError(problem.c_str());
        return;
    }
    host::GLFunctions& gl = display().functions();
    scene->drawGpu(true);
    gl.glFinish();
    // What one frame issues (the same with any driver), and which driver
    // takes it: under GALLIUM_NOOP=1 Mesa keeps its state tracker but draws
    // nothing, so the time is the renderer's own with a driver front end
    // and no software rasteriser's set-up on this thread.
    gl.setTracing(true);
    scene->drawGpu(false);
    gl.setTracing(false);
    state.counters["gl_calls"] = static_cast<double>(gl.trace().size());
    state.counters["draws"] = static_cast<double>(gl.countCalls("glDrawElements"));
    gl.clearTrace();
    const char* noop = std::getenv("GALLIUM_NOOP");
    state.SetLabel(noop && *noop && std::string(noop) != "0" ? "noop driver" : "llvmpipe");
    gl.glFinish();
    for (auto _ : state) {
        scene->drawGpu(false);
        state.PauseTiming();
        gl.glFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StageFrame_Gpu)->Unit(benchmark::kMillisecond);

void BM_StageFrame_GpuPresent(benchmark::State& state)
{
    std::string problem;
    std::unique_ptr<gpu_test::StageScene> scene = sceneAtFrame(true, 4, &problem);
    if (!scene) {
        state.SkipWithError(problem.c_str());
        return;
    }
    scene->drawGpu(true);
    for (auto _ : state) {
        scene->drawGpu(true);
        benchmark::DoNotOptimize(scene->services.drawable->presentCount());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StageFrame_GpuPresent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StageFrame_Software(benchmark::State& state)
{
    std::string problem;
    std::unique_ptr<gpu_test::StageScene> scene =
        sceneAtFrame(false, static_cast<int32_t>(state.range(0)), &problem);
    if (!scene) {
        state.SkipWithError(problem.c_str());
        return;
    }
    scene->drawSoftware();
    for (auto _ : state)
        scene->drawSoftware();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StageFrame_Software)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

#if ZINTH_BENCH_HAVE_CAIRO
constexpr double kPi = 3.14159265358979323846;

void setColour(cairo_t* cr, uint32_t rgb, double alpha = 1)
{
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                          alpha);
}

void addStop(cairo_pattern_t* p, double at, uint32_t rgb)
{
    cairo_pattern_add_color_stop_rgb(p, at, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                                     (rgb & 0xFF) / 255.0);
}

void polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> corners)
{
    cairo_new_path(cr);
    bool first = true;
    for (const auto& [x, y] : corners) {
        first ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
        first = false;
    }
    cairo_close_path(cr);
}

// A disc of eight quadratic curves, as the movie writes it (each as the
// cubic cairo takes).
void disc(cairo_t* cr, double radius)
{
    cairo_new_path(cr);
    const double control = radius / std::cos(kPi / 8);
    double px = radius;
    double py = 0;
    cairo_move_to(cr, px, py);
    for (int i = 0; i < 8; ++i) {
        const double mid = (i + 0.5) * kPi / 4;
        const double end = (i + 1) * kPi / 4;
        const double cx = control * std::cos(mid), cy = control * std::sin(mid);
        const double ex = radius * std::cos(end), ey = radius * std::sin(end);
        cairo_curve_to(cr, px + 2.0 / 3 * (cx - px), py + 2.0 / 3 * (cy - py), ex + 2.0 / 3 * (cx - ex),
                       ey + 2.0 / 3 * (cy - ey), ex, ey);
        px = ex;
        py = ey;
    }
    cairo_close_path(cr);
}

void star(cairo_t* cr)
{
    cairo_new_path(cr);
    for (int i = 0; i < 10; ++i) {
        const double angle = i * kPi / 5;
        const double radius = i % 2 ? 28 : 70;
        const double x = std::lround(radius * std::sin(angle));
        const double y = std::lround(-radius * std::cos(angle));
        i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

void square(cairo_t* cr, double half)
{
    polygon(cr, {{-half, -half}, {half, -half}, {half, half}, {-half, half}});
}

void place(cairo_t* cr, double x, double y, double degrees = 0, double scale = 1)
{
    cairo_translate(cr, x, y);
    cairo_rotate(cr, degrees * kPi / 180);
    cairo_scale(cr, scale, scale);
}

void cairoStageFrame(cairo_t* cr, int f)
{
    const double r = f / 29.0;
    setColour(cr, 0x336699);
    cairo_paint(cr);
    // Sky and ground.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 420);
    addStop(sky, 0, 0x2050A0);
    addStop(sky, 1, 0xC0E0FF);
    cairo_rectangle(cr, 0, 0, 960, 420);
    cairo_set_source(cr, sky);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);
    polygon(cr, {{0, 400}, {960, 380}, {960, 640}, {0, 640}});
    setColour(cr, 0x4A8A3A);
    cairo_fill(cr);
    // The sun.
    cairo_save(cr);
    place(cr, 800, 160);
    cairo_pattern_t* sun = cairo_pattern_create_radial(0, 0, 0, 0, 0, 130);
    addStop(sun, 0, 0xFFF080);
    addStop(sun, 1, 0xF0A030);
    disc(cr, 130);
    cairo_set_source(cr, sun);
    cairo_fill(cr);
    cairo_pattern_destroy(sun);
    cairo_restore(cr);
    // The morph at its ratio.
    const double mx = 700 + 60 * r, my = 440 + 30 * r, side = 120 + 40 * r;
    cairo_rectangle(cr, mx, my, side, side);
    cairo_set_source_rgb(cr, (0xF0 + (0x80 - 0xF0) * r) / 255.0, (0xD0 + (0x20 - 0xD0) * r) / 255.0,
                         (0x20 + (0xC0 - 0x20) * r) / 255.0);
    cairo_fill(cr);
    // The outer sprite: its circle clip over a square and the inner sprite
    // with its own clip, and a square outside the clip's reach.
    cairo_save(cr);
    place(cr, 560 - 6 * f, 80 + 3 * f);
    cairo_save(cr);
    disc(cr, 120);
    cairo_clip(cr);
    cairo_save(cr);
    place(cr, -60, -50, 0, 1.5);
    square(cr, 40);
    setColour(cr, 0x3060F0);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_save(cr);
    place(cr, 30, 20);
    cairo_save(cr);
    place(cr, 0, 0, 20);
    polygon(cr, {{-70, -90}, {70, -90}, {70, 90}, {-70, 90}});
    cairo_restore(cr);
    cairo_clip(cr);
    cairo_pattern_t* stripes = cairo_pattern_create_linear(-150, 0, 150, 0);
    addStop(stripes, 0, 0xFF4080);
    addStop(stripes, 0.5, 0x40FF80);
    addStop(stripes, 1, 0x4080FF);
    polygon(cr, {{-150, -20}, {150, -60}, {150, 20}, {-150, 60}});
    cairo_set_source(cr, stripes);
    cairo_fill(cr);
    cairo_pattern_destroy(stripes);
    cairo_restore(cr);
    cairo_restore(cr);
    place(cr, 150, 100, 45, 0.5);
    square(cr, 40);
    setColour(cr, 0x3060F0);
    cairo_fill(cr);
    cairo_restore(cr);
    // The outlined star.
    cairo_save(cr);
    place(cr, 120 + 22 * f, 420 - 4 * f, 9.0 * f);
    star(cr);
    setColour(cr, 0xE04040);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 4);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColour(cr, 0x202020);
    cairo_stroke(cr);
    cairo_restore(cr);
    // The squares under colour transforms.
    for (const auto& [y, rgb, alpha] : {std::tuple{520.0, 0x7237F0u, 1.0}, std::tuple{590.0, 0x3088F0u, 150 / 256.0}}) {
        cairo_save(cr);
        place(cr, 80 + 9 * f, y, 3.0 * f);
        square(cr, 40);
        setColour(cr, rgb, alpha);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // The discs, the later ones translucent.
    for (const auto& [x, rgb, alpha] :
         {std::tuple{300.0, 0xC08040u, 1.0}, std::tuple{380.0, 0xC080A0u, 0.5}, std::tuple{460.0, 0x948040u, 0.62}}) {
        cairo_save(cr);
        place(cr, x, 300 + 5 * f, -4.0 * f);
        disc(cr, 60);
        setColour(cr, rgb, alpha);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // The star under its script mask.
    cairo_save(cr);
    cairo_save(cr);
    place(cr, 400 + 3 * f, 510 - 2 * f);
    disc(cr, 45);
    cairo_restore(cr);
    cairo_clip(cr);
    place(cr, 420, 520, 0, 1.4);
    star(cr);
    setColour(cr, 0xE04040);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 4);
    setColour(cr, 0x202020);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void BM_StageFrame_Cairo(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gpu_test::kStageWidth,
                                                          gpu_test::kStageHeight);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        cairoStageFrame(cr, kFrame);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    if (const char* path = std::getenv("ZINTH_BENCH_CAIRO_PNG"))
        cairo_surface_write_to_png(surface, path);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StageFrame_Cairo)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
