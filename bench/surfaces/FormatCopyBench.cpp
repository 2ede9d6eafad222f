// Whole-canvas copies of 2048 x 2048 pixels between canvas formats through
// CanvasAccess::copyPixels, against pixman in the same run.
//
// BM_FormatCopy/<pair>/<workers>:
//   pair 0: 8 <- 8, source over (premultiplied, mixed alpha)
//   pair 1: 8 <- 4, 5-5-5 widened to 32 bits
//   pair 2: 4 <- 8, source over onto 5-5-5, ordered dither
//   pair 3: 5 <- 7, opaque 32 bits onto 5-6-5, ordered dither
//   workers 0: the calling thread alone; 1: shared with 15 render workers.
// BM_PixmanCopy/<pair>: pixman_image_composite32 of the same pixels:
//   0: OVER a8r8g8b8 onto a8r8g8b8; 1: SRC x1r5g5b5 onto a8r8g8b8;
//   2: OVER a8r8g8b8 onto x1r5g5b5; 3: SRC x8r8g8b8 onto r5g6b5.
// Pixman does not dither. Items are pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapCanvas.h"
#include "render/software/RasterGlobals.h"
#include "render/software/RenderWorkerPool.h"
#include "render/surfaces/bitmapdata/CanvasAccess.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"
#include "vm/gc/SpinLock.h"

#if ZINTH_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int32_t kSide = 2048;
constexpr int64_t kPixels = int64_t {kSide} * kSide;

struct Pair {
    int32_t destination;
    int32_t source;
    bool replace;
};

constexpr Pair kPairs[] = {{8, 8, false}, {8, 4, true}, {4, 8, false}, {5, 7, true}};

// The heap, and the rasteriser's tables as a player builds them (the
// vector forms of the converters included).
struct Startup {
    RasterGlobals globals {nullptr};
    Startup()
    {
        Krgc::GCHeap::initInstance(Krgc::GCHeapConfig());
        rasterBuildGlobalTables(&globals);
    }
};
Startup s_startup;

int32_t bytesOf(int32_t format)
{
    return format == 4 || format == 5 ? 2 : 4;
}

// Pixels of the format: 32-bit premultiplied words of mixed alpha (a
// quarter opaque, a quarter clear), opaque words, or 16-bit words.
void fillRandom(Canvas* canvas, uint32_t seed)
{
    std::mt19937 random(seed);
    canvas->lock(nullptr);
    uint8_t* base = canvas->pixels();
    const int32_t format = canvas->pixelFormat();
    for (int32_t y = 0; y < canvas->height(); ++y) {
        uint8_t* row = base + static_cast<ptrdiff_t>(y) * canvas->rowBytes();
        for (int32_t x = 0; x < canvas->width(); ++x) {
            const uint32_t v = random();
            if (bytesOf(format) == 2) {
                const auto word = static_cast<uint16_t>(format == 4 ? v & 0x7FFF : v & 0xFFFF);
                std::memcpy(row + x * 2, &word, 2);
                continue;
            }
            uint32_t pixel = v | 0xFF000000u;
            if (format == 8) {
                const uint32_t pick = v % 4;
                const uint32_t a = pick == 0 ? 255 : pick == 1 ? 0 : random() & 0xFF;
                auto scaled = [&](int shift) { return ((v >> shift & 0xFF) * a / 255) << shift; };
                pixel = a << 24 | scaled(16) | scaled(8) | scaled(0);
            }
            std::memcpy(row + x * 4, &pixel, 4);
        }
    }
    canvas->unlock(false);
}

struct Canvases {
    std::unique_ptr<Canvas> source;
    std::unique_ptr<Canvas> destination;

    explicit Canvases(const Pair& pair)
        : source(BitmapCanvas::create(nullptr, kSide, kSide, pair.source, 0)),
          destination(BitmapCanvas::create(nullptr, kSide, kSide, pair.destination, 0))
    {
        if (source && destination) {
            fillRandom(source.get(), 11);
            fillRandom(destination.get(), 23);
        }
    }
    // False, with the benchmark skipped, without the canvases' memory.
    bool ready(benchmark::State& state) const
    {
        if (source && destination)
            return true;
        state.SkipWithError("no canvas memory");
        return false;
    }
};

void setItems(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPixels);
}

void BM_FormatCopy(benchmark::State& state)
{
    const Pair& pair = kPairs[state.range(0)];
    Canvases canvases(pair);
    if (!canvases.ready(state))
        return;
    Krgc::SpinLock lock;
    std::unique_ptr<RenderWorkerPool> pool;
    if (state.range(1) != 0)
        pool = std::make_unique<RenderWorkerPool>(RenderWorkerPool::kMaxWorkerSlots, &lock);
    const SRECT whole {0, kSide, 0, kSide};
    CanvasAccess access(canvases.source.get());
    for (auto _ : state) {
        access.copyPixels(canvases.destination.get(), whole, {0, 0}, nullptr, nullptr, pair.replace, nullptr,
                          pool.get());
        benchmark::ClobberMemory();
    }
    setItems(state);
}
BENCHMARK(BM_FormatCopy)
    ->ArgNames({"pair", "workers"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if ZINTH_BENCH_HAVE_PIXMAN
pixman_format_code_t pixmanFormat(int32_t format)
{
    switch (format) {
    case 4:
        return PIXMAN_x1r5g5b5;
    case 5:
        return PIXMAN_r5g6b5;
    case 7:
        return PIXMAN_x8r8g8b8;
    default:
        return PIXMAN_a8r8g8b8;
    }
}

pixman_image_t* pixmanImageOf(Canvas* canvas)
{
    canvas->lock(nullptr);
    pixman_image_t* image =
        pixman_image_create_bits(pixmanFormat(canvas->pixelFormat()), canvas->width(), canvas->height(),
                                 reinterpret_cast<uint32_t*>(canvas->pixels()), canvas->rowBytes());
    return image;
}

void BM_PixmanCopy(benchmark::State& state)
{
    const Pair& pair = kPairs[state.range(0)];
    Canvases canvases(pair);
    if (!canvases.ready(state))
        return;
    pixman_image_t* source = pixmanImageOf(canvases.source.get());
    pixman_image_t* destination = pixmanImageOf(canvases.destination.get());
    const pixman_op_t op = pair.replace ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
    for (auto _ : state) {
        pixman_image_composite32(op, source, nullptr, destination, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(destination);
    pixman_image_unref(source);
    canvases.destination->unlock(false);
    canvases.source->unlock(false);
    setItems(state);
}
BENCHMARK(BM_PixmanCopy)->ArgName("pair")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
#else
void BM_PixmanCopy(benchmark::State& state)
{
    state.SkipWithError("pixman-1 not found at configure time");
}
BENCHMARK(BM_PixmanCopy);
#endif

}  // namespace
