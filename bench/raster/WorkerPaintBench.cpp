// A 1920 x 1080 format-7 frame of 500 overlapping shapes (solids, linear and
// radial gradients, bitmap fills) at factor 2, painted with processor counts
// 1, 3, 4, 5 and the machine's in the same run. Count 1 is the peer: the
// single-threaded paint. A count c paints on c - 1 threads (c - 2 workers
// and the caller; the last worker is kept back), so count 2 is left out.
//
// BandStartStepping measures the mend for exact curves: at factor 1 a band
// brings the edges above it to its first row by activating and stepping
// them row by row. The case runs those catch-ups for the first rows of 15
// bands of a frame of tall curves (no pixels painted); WholeCurveFrame
// paints the same frame once on one thread. Their ratio is the overhead.
//
// Items are pixels of the frame.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "render/software/RActiveEdgeAllocator.h"
#include "render/software/RRun.h"
#include "render/software/RasterPaint.h"
#include "render/software/TargetFormats.h"
#include "tests/render/software/RasterSessions.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

namespace {

using namespace raster_test;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

struct Startup {
    Startup() { Krgc::GCHeap::initInstance(Krgc::GCHeapConfig()); }
} s_startup;

struct Shape {
    std::vector<REdge*> edges;
    RColor* colour;
};

// A small linear congruential generator: the same scene in every run.
uint32_t nextRandom(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

std::vector<Shape> buildShapes(SceneBuilder& b) {
    static const std::vector<uint32_t> opaque = sceneOpaqueBitmap();
    static const std::vector<uint32_t> translucent = sceneTranslucentBitmap();
    const GradientStops linearStops{3, {0, 128, 255}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}};
    const GradientStops radialStops{2, {0, 255}, {0xFFFFFF00, 0x80FF00FF}};
    SBitmapCore* opaqueBitmap = b.bitmap(7, 5, opaque);
    SBitmapCore* glassBitmap = b.bitmap(6, 6, translucent);
    std::vector<Shape> shapes;
    uint32_t seed = 12345;
    for (int32_t i = 0; i < 500; ++i) {
        const int32_t w = 200 + static_cast<int32_t>(nextRandom(&seed) % 1600);
        const int32_t h = 200 + static_cast<int32_t>(nextRandom(&seed) % 1200);
        const int32_t x = static_cast<int32_t>(nextRandom(&seed) % (kWidth * 4 - w));
        const int32_t y = static_cast<int32_t>(nextRandom(&seed) % (kHeight * 4 - h));
        const uint32_t pick = nextRandom(&seed);
        RColor* c = nullptr;
        switch (i % 5) {
        case 0:
            c = b.solid(static_cast<uint16_t>(pick & 0xFF), static_cast<uint16_t>(pick >> 8 & 0xFF),
                        static_cast<uint16_t>(pick >> 16 & 0xFF), 255);
            break;
        case 1:
            c = b.solid(static_cast<uint16_t>(pick & 0x7F), static_cast<uint16_t>(pick >> 8 & 0x7F), 0x40, 0x80);
            break;
        case 2:
            c = b.gradient(linearStops, fixedMatrix(0x200000, 0, 0x80000, 0x200000, -(x * 0x2000), -(y * 0x2000)),
                           kSpreadReflect, true);
            break;
        case 3:
            c = b.gradient(radialStops, fixedMatrix(0x180000, 0, 0, 0x180000, -(x * 0x1800), -(y * 0x1800)), kSpreadPad,
                           false);
            break;
        default:
            c = pick & 1 ? b.bitmapFill(opaqueBitmap, fixedMatrix(0x2000, 0x800, -0x800, 0x2000, -(x * 0x800), 0), false,
                                        true)
                         : b.bitmapFill(glassBitmap, fixedMatrix(0x1800, 0, 0, 0x1800, 0, -(y * 0x600)), true, false);
            break;
        }
        shapes.push_back({i % 4 == 3 ? b.polygon(SceneBuilder::octagon(x + w / 2, y + h / 2, std::min(w, h) / 2), c)
                                     : b.rectangle(x, y, x + w, y + h, c),
                          c});
    }
    return shapes;
}

void queue(SceneBuilder& b, const std::vector<Shape>& shapes) {
    for (const Shape& shape : shapes)
        b.add(shape.edges, shape.colour);
}

void BM_Frame500Shapes(benchmark::State& state) {
    const auto processors = static_cast<int32_t>(state.range(0));
    PaintingPlayer player(processors);
    PaintingSession s(player, kWidth, kHeight, kPixelFormatArgb32, 2);
    const std::vector<Shape> shapes = buildShapes(*s.builder);
    for (auto _ : state) {
        rasterFillBackground(&s.r, SRGB{kSceneBackground});
        queue(*s.builder, shapes);
        rasterFinishPass(&s.r);
        benchmark::DoNotOptimize(s.canvas.pixels());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.counters["threads"] = processors <= 2 ? 1 : processors - 1;
}

void frameArguments(benchmark::internal::Benchmark* b) {
    for (int32_t count : {1, 3, 4, 5})
        b->Arg(count);
    const auto machine = static_cast<int32_t>(std::thread::hardware_concurrency());
    if (machine > 5)
        b->Arg(machine);
}
BENCHMARK(BM_Frame500Shapes)->Apply(frameArguments)->UseRealTime()->Unit(benchmark::kMillisecond);

// Tall translucent lenses of exact curves over the whole frame at factor 1
// (each curve at most 256 rows, stacked).
std::vector<Shape> buildCurveFrame(SceneBuilder& b) {
    std::vector<Shape> shapes;
    for (int32_t column = 0; column < 60; ++column) {
        RColor* c = b.solid(static_cast<uint16_t>(column * 4), 0x60, 0x90, 0xA0);
        std::vector<REdge*> edges;
        const int32_t x = 40 + column * 126;
        for (int32_t y = 0; y + 1000 <= kHeight * 4; y += 1000) {
            edges.push_back(b.curve({x, y}, {x - 60, y + 500}, {x, y + 1000}, c));
            edges.push_back(b.curve({x + 70, y}, {x + 150, y + 500}, {x + 70, y + 1000}, c));
        }
        shapes.push_back({edges, c});
    }
    return shapes;
}

void BM_WholeCurveFrame(benchmark::State& state) {
    PaintingPlayer player(1);
    PaintingSession s(player, kWidth, kHeight, kPixelFormatArgb32, 1);
    const std::vector<Shape> shapes = buildCurveFrame(*s.builder);
    for (auto _ : state) {
        rasterFillBackground(&s.r, SRGB{kSceneBackground});
        queue(*s.builder, shapes);
        rasterFinishPass(&s.r);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_WholeCurveFrame)->Unit(benchmark::kMillisecond);

void BM_BandStartStepping(benchmark::State& state) {
    PaintingPlayer player(1);
    PaintingSession s(player, kWidth, kHeight, kPixelFormatArgb32, 1);
    const std::vector<Shape> shapes = buildCurveFrame(*s.builder);
    rasterFillBackground(&s.r, SRGB{kSceneBackground});
    queue(*s.builder, shapes);
    rasterTakeThreadAllocators(&s.r, 0);
    constexpr int32_t kBands = 16;
    const int32_t band = kHeight / kBands;
    for (auto _ : state) {
        // The first rows of bands 1..15: what the clones and the caller of a
        // 16-way split do before painting.
        for (int32_t i = 1; i < kBands; ++i) {
            s.r.activeEdgeAllocator->reset();
            rasterPaintRows(&s.r, 0, i * band, i * band);
        }
    }
    s.r.activeEdgeAllocator->reset();
    rasterEnsureRowBuffers(&s.r);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BandStartStepping)->Unit(benchmark::kMillisecond);

}  // namespace
