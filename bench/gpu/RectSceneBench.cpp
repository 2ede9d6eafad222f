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
// BM_FillScene/0, /1, /2: the same rectangles through prepareFill and two
// indexed triangles each, with a solid style each (0), a linear, radial or
// focal gradient across each in turn (1), or a smoothed 32 x 32 bitmap
// stretched over each (2); issued in trace-only mode and drawn on
// llvmpipe, against the software rasteriser painting the same fills
// (BM_FillScene_Software) and the same pixman peer.
// Items are pixels of the frame.
#include <benchmark/benchmark.h>

#include "bench/gpu/BenchFills.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/renderer/GpuDisplayContext.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/software/RasterPaint.h"
#include "render/software/TargetFormats.h"
#include "tests/render/software/RasterSessions.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"
#include "tests/support/gpu/SolidRectScene.h"
#include "tests/support/gpu/TestBitmapTexture.h"
#include "tests/support/gpu/TestTextureCanvas.h"
#include "tests/support/gpu/TraceOnlyDisplayContext.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#if ZINTH_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Paints one fixed list of rectangles, built once by scene(), through a GL renderer, a software
// rasteriser and pixman, so that the timings compare like with like. The GPU benchmarks reach
// SolidRectScene through GpuFrame for plain colours or GpuFills for fill styles; the software ones
// turn the list into edges and colours that paintFrames replays. placementOf supplies the gradient
// and bitmap matrices for both sides, so a change there moves both together. Scene, styles and
// shapes are prepared before the timed loop, and an iteration is one whole frame, counted as 960 *
// 640 = 614400 items however much the rectangles overlap.
constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 640;
constexpr int32_t kRectangles = 200;

// The constructor of the static object runs before main, so the heap instance exists by the time a
// benchmark body in this file runs.
struct Startup {
    Startup() { Krgc::GCHeap::initInstance(Krgc::GCHeapConfig()); }
} s_startup;

using gpu_test::SolidRect;

// A linear congruential generator that relies on unsigned wrap-around at 32 bits. The low bits of
// such a generator repeat after short periods, so the bottom 8 are dropped and the result has 24
// bits, just enough for three colour bytes.
uint32_t nextRandom(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

// The same overlapping rectangles in every run; every third is translucent.
const std::vector<SolidRect>& scene() {
    // Made on the first call and shared from then on. The seed is fixed and the draws come in a
    // set order (width, height, x, y, colour), so an extra or reordered draw changes the
    // rectangles that follow and makes timings incomparable with earlier runs.
    static const std::vector<SolidRect> rects = [] {
        std::vector<SolidRect> made;
        uint32_t seed = 2024;
        for (int32_t i = 0; i < kRectangles; ++i) {
            SolidRect r{};
            // Widths run from 20 to 219 and heights from 20 to 169, so the moduli below stay
            // positive and x1 and y1 stay inside the frame: with w = 219, x0 is at most 740 and x1
            // at most 959.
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
            // Indices 2, 5, ... 197 are translucent, 66 of the 200, with alpha from 64 to 191. The
            // alpha comes from the low bits of the same draw as the colour, so it takes no further
            // number from the sequence.
            r.alpha = i % 3 == 2 ? static_cast<uint8_t>(64 + colour % 128) : 255;
            made.push_back(r);
        }
        return made;
    }();
    return rects;
}



// The renderer, its solid program and an offscreen canvas, drawing frames.
struct GpuFrame {
    // The renderer keeps a pointer to the display, so the display has to outlive the frame;
    // callers declare it first.
    explicit GpuFrame(GpuDisplayContext& display)
        : renderer(&display), canvas(*display.gl(), kWidth, kHeight), drawer(display.gl()) {
        renderer.initialize();
        renderer.setUnitsPerPixel(20);
    }
    bool draw() { return drawer.draw(renderer, &canvas, kWidth, kHeight, scene()); }

    // Members are built in this order and destroyed in reverse, so the canvas and the drawer go
    // while the renderer still exists.
    Opengles2RenderInterface renderer;
    gpu_test::TestTextureCanvas canvas;
    gpu_test::SolidRectScene drawer;
};

void BM_RectScene_GpuIssue(benchmark::State& state) {
    gpu_test::TraceOnlyDisplayContext display;
    GpuFrame frame(display);
    // One frame is drawn before timing starts, which proves that the canvas can be bound and keeps
    // first-frame work out of the measurement.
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
    // The context must be current before GpuFrame is built, because its constructor already
    // creates GL objects.
    display.bind();
    GpuFrame frame(display);
    if (!frame.draw()) {
        state.SkipWithError("the offscreen canvas could not be bound");
        return;
    }
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        frame.draw();
        // GL calls may return before the drawing is done; glFinish waits for it, so the frame's
        // rasterising falls inside the iteration that issued it.
        display.functions().glFinish();
        pixels = frame.canvas.readTexels();
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
// llvmpipe rasterises on worker threads, whose work the default CPU time of the benchmark thread
// would miss; hence real time.
BENCHMARK(BM_RectScene_GpuLlvmpipe)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The fills of BM_FillScene, by kind: solid colours, gradients across the
// rectangles (linear, radial, focal in turn), or the bitmap stretched over
// them, smoothed.
enum FillKind { kSolidFills, kGradientFills, kBitmapFills };
constexpr int32_t kImageSide = 32;

// The software frame of rectangles with their colours: white, then each.
struct SoftwareRect {
    // The edges and the colour come from the painting session's builder and are not freed here, so
    // the session must outlive the shapes.
    std::vector<REdge*> edges;
    RColor* colour;
};
// Times only the painting: the caller has built the shapes, and each iteration adds them again in
// scene order over a fresh white background. Order matters, since later rectangles cover or blend
// with earlier ones.
void paintFrames(benchmark::State& state, raster_test::PaintingSession& s, const std::vector<SoftwareRect>& shapes) {
    for (auto _ : state) {
        rasterFillBackground(&s.r, SRGB{0xFFFFFFFFu});
        for (const SoftwareRect& shape : shapes) {
            s.builder->add(shape.edges, shape.colour);
        }
        // The pass has to be finished before the canvas pixels are read.
        rasterFinishPass(&s.r);
        benchmark::DoNotOptimize(s.canvas.pixels());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Both ends are opaque, and the gradient styles don't use a rectangle's own alpha, so the scene's
// translucency shows only with solid fills.
const uint32_t kStops[2] = {0xFFE04020u, 0xFF2040E0u};
const uint8_t kRatios[2] = {0, 255};

// Returns the matrix from gradient or image space to the frame's twips. The GPU styles use it as
// it is, while the software path passes it through softwareInverse.
gpu_bench::PlacedMatrix placementOf(const SolidRect& r, FillKind kind) {
    const double x0 = r.x0 * gpu_bench::kTwipsPerPixel, y0 = r.y0 * gpu_bench::kTwipsPerPixel;
    const double w = (r.x1 - r.x0) * gpu_bench::kTwipsPerPixel, h = (r.y1 - r.y0) * gpu_bench::kTwipsPerPixel;
    if (kind == kBitmapFills) {
        gpu_bench::PlacedMatrix m = gpu_bench::bitmapPlacement(1, x0, y0);
        // The scale is twips per image pixel, set for each axis so that the whole image covers the
        // rectangle. At 20 twips a pixel, a width of 100 pixels is 2000 twips and gives 2000 / 32
        // = 62.5.
        m.a = w / kImageSide;
        m.d = h / kImageSide;
        return m;
    }
    gpu_bench::PlacedMatrix m = gpu_bench::gradientPlacement(w, 0, x0 + w / 2, y0 + h / 2);
    // The gradient square spans 32768 units, from -16384 to 16384, around the rectangle's centre.
    // The helper is given only the width, so the vertical scale is set here: a height of 2000
    // twips gives 2000 / 32768, which takes 16384 to 1000, the bottom edge.
    m.d = h / 32768.0;
    return m;
}

// The renderer's styles of the scene's rectangles.
struct GpuFills {
    // Builds one style per rectangle, in scene order. The bitmap texture is made for all kinds,
    // though only the bitmap styles refer to it.
    GpuFills(FillKind kind, IGPURenderInterface* renderer)
        : bitmap(kImageSide, kImageSide, 11, imageBytes(), kImageSide * 4), m_renderer(renderer) {
        int32_t i = 0;
        for (const SolidRect& r : scene()) {
            const gpu_bench::PlacedMatrix m = placementOf(r, kind);
            if (kind == kSolidFills) {
                auto style = std::make_unique<GPUSolidFillStyle>();
                // Each byte is widened to uint32_t before its shift; as a plain int, an alpha of
                // 128 or more shifted by 24 would not fit.
                style->setColor(uint32_t{r.alpha} << 24 | uint32_t{r.red} << 16 | uint32_t{r.green} << 8 | r.blue);
                styles.push_back(std::move(style));
            } else if (kind == kGradientFills) {
                // The index modulo 3 picks linear, radial or focal, and only the focal one gets an
                // off-centre focus. BM_FillScene_Software repeats this rotation and must change
                // with it.
                auto style = std::make_unique<GPUGradientFillStyle>(i % 3);
                style->setStops(2, kStops, kRatios);
                style->setFocalPoint(i % 3 == 2 ? 0.5f : 0.0f);
                // Scales become 16.16 fixed point: 2000 / 32768 turns into 4000. The translation
                // below stays in whole twips and is not multiplied.
                const auto fixed = [](double v) { return static_cast<int32_t>(v * 65536); };
                style->setMatrix(GPUFixedMatrix{fixed(m.a), fixed(m.b), fixed(m.c), fixed(m.d),
                                                static_cast<int32_t>(m.tx), static_cast<int32_t>(m.ty)});
                styles.push_back(std::move(style));
            } else {
                auto style = std::make_unique<GPUBitmapFillStyle>();
                // The style points at this object's own member, so the GpuFills must stay where it
                // was built while its styles are in use.
                style->bitmap = &bitmap;
                style->smooth = 1;
                style->setMatrix(static_cast<float>(m.a), 0, 0, static_cast<float>(m.d), static_cast<float>(m.tx),
                                 static_cast<float>(m.ty));
                styles.push_back(std::move(style));
            }
            ++i;
        }
    }
    // The texture is released through the renderer, so the renderer must still be alive; the
    // benchmarks declare it before the fills, which are then destroyed first.
    ~GpuFills() { bitmap.release(m_renderer); }

    static std::vector<uint8_t> imageBytes() {
        // The words are copied in the machine's byte order, so on a little-endian host the low
        // byte of a pixel comes first.
        const std::vector<uint32_t> words = gpu_bench::benchImage(kImageSide);
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        return bytes;
    }

    // One frame: white, then every rectangle through prepareFill.
    bool draw(Opengles2RenderInterface& renderer, Canvas* target) {
        // The pointers are borrowed from the styles and stay in their order, because the i-th
        // style belongs to the i-th rectangle. This small list is rebuilt per frame and so counts
        // towards the timing.
        std::vector<GPUFillStyle*> each;
        for (const auto& style : styles) {
            each.push_back(style.get());
        }
        return gpu_test::SolidRectScene::drawWithStyles(renderer, target, kWidth, kHeight, scene(), each);
    }

    gpu_test::TestBitmapTexture bitmap;
    std::vector<std::unique_ptr<GPUFillStyle>> styles;

private:
    IGPURenderInterface* m_renderer;
};

void BM_FillScene_GpuIssue(benchmark::State& state) {
    gpu_test::TraceOnlyDisplayContext display;
    Opengles2RenderInterface renderer(&display);
    renderer.initialize();
    renderer.setUnitsPerPixel(20);
    gpu_test::TestTextureCanvas canvas(*display.gl(), kWidth, kHeight);
    // Declared last on purpose: it is destroyed before the canvas, the renderer and the display it
    // depends on.
    GpuFills fills(static_cast<FillKind>(state.range(0)), &renderer);
    if (!fills.draw(renderer, &canvas)) {
        state.SkipWithError("the scene could not be drawn");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(fills.draw(renderer, &canvas));
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_FillScene_GpuIssue)->Arg(kSolidFills)->Arg(kGradientFills)->Arg(kBitmapFills)->Unit(benchmark::kMicrosecond);

void BM_FillScene_GpuLlvmpipe(benchmark::State& state) {
    gpu_test::TestGpuDisplayContext display(kWidth, kHeight);
    if (!display.ready()) {
        state.SkipWithError(display.skipReason().c_str());
        return;
    }
    display.bind();
    Opengles2RenderInterface renderer(&display);
    renderer.initialize();
    renderer.setUnitsPerPixel(20);
    gpu_test::TestTextureCanvas canvas(display.functions(), kWidth, kHeight);
    GpuFills fills(static_cast<FillKind>(state.range(0)), &renderer);
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        fills.draw(renderer, &canvas);
        display.functions().glFinish();
        pixels = canvas.readTexels();
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_FillScene_GpuLlvmpipe)
    ->Arg(kSolidFills)
    ->Arg(kGradientFills)
    ->Arg(kBitmapFills)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The software rasteriser painting the same fills at factor 4 on one
// processor.
void BM_FillScene_Software(benchmark::State& state) {
    using namespace raster_test;
    const auto kind = static_cast<FillKind>(state.range(0));
    PaintingPlayer player(1);
    PaintingSession s(player, kWidth, kHeight, kPixelFormatArgb32, 4);
    // One bitmap is shared by the bitmap fills, with the same image that GpuFills uploads as its
    // texture.
    SBitmapCore* bitmap = s.builder->bitmap(kImageSide, kImageSide, gpu_bench::benchImage(kImageSide));
    const GradientStops stops{2, {kRatios[0], kRatios[1]}, {kStops[0], kStops[1]}};
    std::vector<SoftwareRect> shapes;
    int32_t i = 0;
    for (const SolidRect& r : scene()) {
        RColor* colour = nullptr;
        const gpu_bench::PlacedMatrix m = placementOf(r, kind);
        if (kind == kGradientFills) {
            // Linear for indices 0, 3, 6 and so on, otherwise radial, with the focus moved only
            // for every third one; 128 is the counterpart of the 0.5 given to the GPU style.
            colour = s.builder->gradient(stops, gpu_bench::softwareInverse(m, true), 0, i % 3 == 0, i % 3 == 2 ? 128 : 0);
        } else if (kind == kBitmapFills) {
            colour = s.builder->bitmapFill(bitmap, gpu_bench::softwareInverse(m, false), true, true);
        } else {
            // Adding 1 to alpha lets a shift replace the division and leaves opaque colours exact:
            // 200 at alpha 255 stays 200, and at alpha 127 becomes 200 * 128 >> 8 = 100.
            auto premultiply = [&](uint8_t c) { return static_cast<uint16_t>((c * (r.alpha + 1)) >> 8); };
            colour = s.builder->solid(premultiply(r.blue), premultiply(r.green), premultiply(r.red), r.alpha);
        }
        // Edge coordinates are in subpixels of the session's factor 4, so pixel 10 becomes 40. The
        // two fours must change together.
        shapes.push_back({s.builder->rectangle(r.x0 * 4, r.y0 * 4, r.x1 * 4, r.y1 * 4, colour), colour});
        ++i;
    }
    paintFrames(state, s, shapes);
}
BENCHMARK(BM_FillScene_Software)
    ->Arg(kSolidFills)
    ->Arg(kGradientFills)
    ->Arg(kBitmapFills)
    ->Unit(benchmark::kMicrosecond);

void BM_RectScene_Software(benchmark::State& state) {
    using namespace raster_test;
    const auto processors = static_cast<int32_t>(state.range(0));
    PaintingPlayer player(processors);
    PaintingSession s(player, kWidth, kHeight, kPixelFormatArgb32, 4);
    std::vector<SoftwareRect> shapes;
    for (const SolidRect& r : scene()) {
        auto premultiply = [&](uint8_t c) { return static_cast<uint16_t>((c * (r.alpha + 1)) >> 8); };
        RColor* colour = s.builder->solid(premultiply(r.blue), premultiply(r.green), premultiply(r.red), r.alpha);
        shapes.push_back({s.builder->rectangle(r.x0 * 4, r.y0 * 4, r.x1 * 4, r.y1 * 4, colour), colour});
    }
    paintFrames(state, s, shapes);
    // Reports the painting threads for the processor count: 1 processor gives 1 and 4 give 3.
    state.counters["threads"] = processors <= 2 ? 1 : processors - 1;
}
BENCHMARK(BM_RectScene_Software)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

#if ZINTH_BENCH_HAVE_PIXMAN
void BM_RectScene_Pixman(benchmark::State& state) {
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    // The image draws straight into the vector's memory without owning it, so the vector must live
    // until the image is released. The stride is in bytes.
    pixman_image_t* image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, pixels.data(), kWidth * 4);
    const pixman_color_t white{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    const pixman_rectangle16_t whole{0, 0, kWidth, kHeight};
    std::vector<pixman_color_t> colours;
    for (const SolidRect& r : scene()) {
        // Premultiplied 16-bit channels.
        auto channel = [&](uint8_t c) { return static_cast<uint16_t>(c * r.alpha / 255 * 257); };
        // Multiplying by 257 spreads 8 bits over 16, so 255 becomes 65535. The division comes
        // first and truncates to 8 bits: 200 at alpha 100 gives 78, then 20046.
        colours.push_back({channel(r.red), channel(r.green), channel(r.blue), static_cast<uint16_t>(r.alpha * 257)});
    }
    for (auto _ : state) {
        // SRC overwrites the previous frame, so the translucent rectangles blend over the same
        // white in each iteration.
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, image, &white, 1, &whole);
        for (size_t i = 0; i < scene().size(); ++i) {
            const SolidRect& r = scene()[i];
            const pixman_rectangle16_t rect{static_cast<int16_t>(r.x0), static_cast<int16_t>(r.y0),
                                            static_cast<uint16_t>(r.x1 - r.x0), static_cast<uint16_t>(r.y1 - r.y0)};
            // A call takes a single colour for its rectangles, so each rectangle needs its own, in
            // scene order for the overlaps to blend correctly.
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
