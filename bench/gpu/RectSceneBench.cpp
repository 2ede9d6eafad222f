// BM_RectScene: 200 opaque and translucent solid rectangles at whole-pixel
// positions on a 960 x 640 frame, drawn every way in one run:
//  - Gpu/Issue: the renderer's CPU time to issue the frame (begin, clear,
//    a colour uniform and fillRect per rectangle, end) with the GL function
//    table in trace-only mode, so no driver time is counted;
//  - Gpu/Llvmpipe: the same frame on Mesa's llvmpipe through the surfaceless
//    context, with glFinish and the read-back of the canvas texture (wall
//    time);
//  - Software/1 and /4: the software rasteriser's paint of the same
//    rectangles at factor 4 on 1 and 4 processors, what the CPU render mode
//    gives a user;
//  - Pixman: pixman_image_fill_rectangles OVER of the same rectangles, one
//    call per rectangle, after a white fill.
// Items are pixels of the frame.
#include <benchmark/benchmark.h>

#include "render/gpu/renderer/GpuDisplayContext.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/gpu/shaders/ShaderGLSL.h"
#include "render/software/RasterPaint.h"
#include "render/software/TargetFormats.h"
#include "tests/render/software/RasterSessions.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"
#include "tests/support/gpu/TestTextureCanvas.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#if ZINTH_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <memory>
#include <vector>

namespace {

constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 640;
constexpr int32_t kRectangles = 200;

struct Startup {
    Startup() { Krgc::GCHeap::initInstance(Krgc::GCHeapConfig()); }
} s_startup;

struct Rect {
    int32_t x0, y0, x1, y1;
    uint8_t red, green, blue, alpha;
};

uint32_t nextRandom(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

// The same overlapping rectangles in every run; every third is translucent.
const std::vector<Rect>& scene() {
    static const std::vector<Rect> rects = [] {
        std::vector<Rect> made;
        uint32_t seed = 2024;
        for (int32_t i = 0; i < kRectangles; ++i) {
            Rect r{};
            const int32_t w = 20 + static_cast<int32_t>(nextRandom(&seed) % 200);
            const int32_t h = 20 + static_cast<int32_t>(nextRandom(&seed) % 150);
            r.x0 = static_cast<int32_t>(nextRandom(&seed) % (kWidth - w));
            r.y0 = static_cast<int32_t>(nextRandom(&seed) % (kHeight - h));
            r.x1 = r.x0 + w;
            r.y1 = r.y0 + h;
            const uint32_t colour = nextRandom(&seed);
            r.red = static_cast<uint8_t>(colour);
            r.green = static_cast<uint8_t>(colour >> 8);
            r.blue = static_cast<uint8_t>(colour >> 16);
            r.alpha = i % 3 == 2 ? static_cast<uint8_t>(64 + colour % 128) : 255;
            made.push_back(r);
        }
        return made;
    }();
    return rects;
}

constexpr const char* kVertexDeclarations = "attribute vec2 a_position;\nuniform vec4 u_viewTransform;\n";
constexpr const char* kVertexBody =
    "gl_Position = vec4(u_viewTransform.xy * a_position + u_viewTransform.zw, 0.0, 1.0);\n";
constexpr const char* kFragmentDeclarations = "precision mediump float;\nuniform vec4 u_color;\n";
constexpr const char* kFragmentBody = "gl_FragColor = u_color;\n";
constexpr const char* kViewTransform = "u_viewTransform";
constexpr const char* kColor = "u_color";

// A display context whose function table reaches no driver.
class TraceOnlyDisplayContext final : public GpuDisplayContext {
public:
    host::GLFunctions* gl() override { return m_gl.get(); }
    bool makeCurrent() override { return true; }

private:
    std::unique_ptr<host::GLFunctions> m_gl = host::GLFunctions::traceOnly();
};

// The renderer, its solid program and an offscreen canvas, drawing frames.
struct GpuFrame {
    explicit GpuFrame(GpuDisplayContext& display) : renderer(&display), canvas(*display.gl(), kWidth, kHeight) {
        renderer.initialize();
        renderer.setUnitsPerPixel(20);
        shaders::ShaderBuilderGLSL builder(display.gl());
        builder.reset();
        builder.appendDeclarations(1, kVertexDeclarations);
        builder.appendBody(1, kVertexBody);
        builder.appendDeclarations(0, kFragmentDeclarations);
        builder.appendBody(0, kFragmentBody);
        builder.addAttribute(Opengles2RenderInterface::kPositionAttribute, "a_position");
        program.reset(builder.createShader());
    }
    bool draw() {
        if (!renderer.beginRender(&canvas, 0, 0, kWidth, kHeight)) {
            return false;
        }
        renderer.clear(0xFFFFFFFFu, true, false, false);
        program->use();
        float transform[4];
        renderer.viewTransform(transform);
        program->setVec4Array(kViewTransform, transform, 1);
        renderer.setBlending(true);
        for (const Rect& r : scene()) {
            const float a = r.alpha / 255.0f;
            const float colour[4] = {r.red / 255.0f * a, r.green / 255.0f * a, r.blue / 255.0f * a, a};
            program->setVec4Array(kColor, colour, 1);
            renderer.fillRect(static_cast<float>(r.x0 * 20), static_cast<float>(r.y0 * 20),
                              static_cast<float>(r.x1 * 20), static_cast<float>(r.y1 * 20));
        }
        renderer.endRender();
        return true;
    }

    Opengles2RenderInterface renderer;
    gpu_test::TestTextureCanvas canvas;
    std::unique_ptr<shaders::IShader> program;
};

void BM_RectScene_GpuIssue(benchmark::State& state) {
    TraceOnlyDisplayContext display;
    GpuFrame frame(display);
    if (!frame.draw()) {
        state.SkipWithError("the offscreen canvas could not be bound");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame.draw());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_RectScene_GpuIssue)->Unit(benchmark::kMicrosecond);

void BM_RectScene_GpuLlvmpipe(benchmark::State& state) {
    gpu_test::TestGpuDisplayContext display(kWidth, kHeight);
    if (!display.ready()) {
        state.SkipWithError(display.skipReason().c_str());
        return;
    }
    display.bind();
    GpuFrame frame(display);
    if (!frame.draw()) {
        state.SkipWithError("the offscreen canvas could not be bound");
        return;
    }
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        frame.draw();
        display.functions().glFinish();
        pixels = frame.canvas.readTexels();
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_RectScene_GpuLlvmpipe)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RectScene_Software(benchmark::State& state) {
    using namespace raster_test;
    const auto processors = static_cast<int32_t>(state.range(0));
    PaintingPlayer player(processors);
    PaintingSession s(player, kWidth, kHeight, kPixelFormatArgb32, 4);
    struct Shape {
        std::vector<REdge*> edges;
        RColor* colour;
    };
    std::vector<Shape> shapes;
    for (const Rect& r : scene()) {
        auto premultiply = [&](uint8_t c) { return static_cast<uint16_t>((c * (r.alpha + 1)) >> 8); };
        RColor* colour = s.builder->solid(premultiply(r.blue), premultiply(r.green), premultiply(r.red), r.alpha);
        shapes.push_back({s.builder->rectangle(r.x0 * 4, r.y0 * 4, r.x1 * 4, r.y1 * 4, colour), colour});
    }
    for (auto _ : state) {
        rasterFillBackground(&s.r, SRGB{0xFFFFFFFFu});
        for (const Shape& shape : shapes) {
            s.builder->add(shape.edges, shape.colour);
        }
        rasterFinishPass(&s.r);
        benchmark::DoNotOptimize(s.canvas.pixels());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.counters["threads"] = processors <= 2 ? 1 : processors - 1;
}
BENCHMARK(BM_RectScene_Software)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

#if ZINTH_BENCH_HAVE_PIXMAN
void BM_RectScene_Pixman(benchmark::State& state) {
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    pixman_image_t* image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, pixels.data(), kWidth * 4);
    const pixman_color_t white{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    const pixman_rectangle16_t whole{0, 0, kWidth, kHeight};
    std::vector<pixman_color_t> colours;
    for (const Rect& r : scene()) {
        // Premultiplied 16-bit channels.
        auto channel = [&](uint8_t c) { return static_cast<uint16_t>(c * r.alpha / 255 * 257); };
        colours.push_back({channel(r.red), channel(r.green), channel(r.blue), static_cast<uint16_t>(r.alpha * 257)});
    }
    for (auto _ : state) {
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, image, &white, 1, &whole);
        for (size_t i = 0; i < scene().size(); ++i) {
            const Rect& r = scene()[i];
            const pixman_rectangle16_t rect{static_cast<int16_t>(r.x0), static_cast<int16_t>(r.y0),
                                            static_cast<uint16_t>(r.x1 - r.x0), static_cast<uint16_t>(r.y1 - r.y0)};
            pixman_image_fill_rectangles(PIXMAN_OP_OVER, image, &colours[i], 1, &rect);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    pixman_image_unref(image);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_RectScene_Pixman)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
