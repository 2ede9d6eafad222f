// Span compositing over the 320 rows of a 480 x 320 format-7 target, each row
// in two spans of 256 and 224 pixels (the longest span the paint loop hands
// over is 256 pixels), with source pixels all opaque, all transparent, or of
// mixed alpha (random, premultiplied).
//
// OntoTarget - compositeSpanOntoTarget: the target's 32-bit pixels read into
//              8-byte pixels, the source composited over them, written back.
// Over       - compositeSpanOver onto a target of 8-byte pixels.
// Memcpy     - memcpy of the target's rows: the physical limit.
// Pixman     - pixman's OVER of a premultiplied a8r8g8b8 image of the same
//              pixels onto the same target.
//
// Every iteration covers the whole target; items are pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/raster/BenchFrame.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/RRaster.h"
#include "render/software/RasterGlobals.h"
#include "render/software/SpanCompositing.h"
#include "render/software/TargetFormats.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#if ZINTH_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int32_t kSpans[] = {256, 224};

enum Alpha { kOpaque = 0, kTransparent = 1, kMixed = 2 };

using bench_frame::BenchCanvas;
using bench_frame::kHeight;
using bench_frame::kPixels;
using bench_frame::kWidth;

bench_frame::Startup s_startup;

// The source image as 8-byte pixels and as premultiplied 32-bit words.
struct Source {
    std::vector<RPixel> pixels;
    std::vector<uint32_t> words;
};

Source makeSource(Alpha alpha)
{
    std::mt19937 random(17);
    Source source;
    source.pixels.resize(kPixels);
    for (RPixel& p : source.pixels) {
        const uint16_t a = alpha == kOpaque ? 255 : alpha == kTransparent ? 0 : static_cast<uint16_t>(random() % 256);
        const auto lane = [&] { return static_cast<uint16_t>(random() % (a + 1u)); };
        p = RPixel{lane(), lane(), lane(), a};
    }
    source.words.resize(kPixels);
    pixelsPack32(source.words.data(), source.pixels.data(), kPixels);
    return source;
}

std::vector<uint32_t> makeTarget()
{
    std::vector<uint32_t> target(kPixels);
    std::mt19937 random(23);
    for (uint32_t& p : target)
        p = 0xFF000000u | (random() & 0xFFFFFF);
    return target;
}

void setItems(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPixels);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPixels * 4);
}

void OntoTarget(benchmark::State& state)
{
    const Source source = makeSource(static_cast<Alpha>(state.range(0)));
    std::vector<uint32_t> target = makeTarget();
    BenchCanvas canvas(target.data());
    RasterGlobals globals(nullptr);
    RRaster r{};
    rasterInit(&r, &globals);
    rasterAttachCanvas(&r, &canvas, nullptr, 2);
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) {
            rasterSelectRow(&r, y);
            const RPixel* row = source.pixels.data() + static_cast<ptrdiff_t>(y) * kWidth;
            int32_t x = 0;
            for (int32_t span : kSpans) {
                compositeSpanOntoTarget(&r, x, x + span, row + x);
                x += span;
            }
        }
        benchmark::ClobberMemory();
    }
    rasterDestroy(&r);
    setItems(state);
}

void Over(benchmark::State& state)
{
    const Source source = makeSource(static_cast<Alpha>(state.range(0)));
    std::vector<RPixel> target(kPixels);
    const std::vector<uint32_t> words = makeTarget();
    pixelsUnpack32(target.data(), words.data(), kPixels);
    RasterGlobals globals(nullptr);
    rasterBuildGlobalTables(&globals);
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) {
            const ptrdiff_t row = static_cast<ptrdiff_t>(y) * kWidth;
            int32_t x = 0;
            for (int32_t span : kSpans) {
                compositeSpanOver(source.pixels.data() + row + x, target.data() + row + x, span);
                x += span;
            }
        }
        benchmark::ClobberMemory();
    }
    setItems(state);
}

void Memcpy(benchmark::State& state)
{
    const Source source = makeSource(kOpaque);
    std::vector<uint32_t> target = makeTarget();
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) {
            const ptrdiff_t row = static_cast<ptrdiff_t>(y) * kWidth;
            std::memcpy(target.data() + row, source.words.data() + row, kWidth * 4);
        }
        benchmark::ClobberMemory();
    }
    setItems(state);
}

void Pixman(benchmark::State& state)
{
#if ZINTH_BENCH_HAVE_PIXMAN
    Source source = makeSource(static_cast<Alpha>(state.range(0)));
    std::vector<uint32_t> target = makeTarget();
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, source.words.data(), kWidth * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, target.data(), kWidth * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    setItems(state);
#else
    state.SkipWithError("pixman-1 is not installed: the pixman peer is skipped");
#endif
}

void alphaArguments(benchmark::internal::Benchmark* b)
{
    b->ArgName("alpha")->Arg(kOpaque)->Arg(kTransparent)->Arg(kMixed);
}

BENCHMARK(OntoTarget)->Apply(alphaArguments);
BENCHMARK(Over)->Apply(alphaArguments);
BENCHMARK(Memcpy);
BENCHMARK(Pixman)->Apply(alphaArguments);

}  // namespace
