// BitmapData pixel natives on 1024 x 1024 bitmaps against pixman on copies
// of the same pixels, in the same run:
//
// BM_CopyPixelsMergeAlpha/0 - copyPixels(source, whole, (0, 0), null, null,
//                             true) of a premultiplied source with mixed
//                             alpha onto a transparent bitmap;
// BM_CopyPixelsMergeAlpha/1 - pixman_image_composite32 OVER of the same
//                             a8r8g8b8 pixels.
// BM_FillRect/0             - fillRect of the whole bitmap with a half
//                             transparent colour (stored premultiplied);
// BM_FillRect/1             - pixman_image_fill_rectangles SRC of the same
//                             colour.
// BM_ApplyFilterBlur/0      - applyFilter(source, whole, (0, 0),
//                             BlurFilter(8, 8, 1)) of the mixed-alpha
//                             pixels into the other bitmap (reported in
//                             absolute time);
// BM_ApplyFilterBlur/1      - pixman's separable convolution of an 8-tap
//                             box along x and y (a reference point of
//                             similar work, composited SRC).
//
// Items are pixels.
#include "api.ids.h"
#include "bench/PlayerBenchCore.h"
#include "api/display/BitmapDataObject.h"
#include "api/filters/FilterObjects.h"
#include "api/geom/GeometryClasses.h"

#include "vm/gc/GC.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#if ZINTH_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace tolvane;

constexpr int32_t kSide = 1024;
constexpr int64_t kPixels = int64_t {kSide} * kSide;
constexpr uint32_t kFillColour = 0x80FF8040;

// Premultiplied pixels with mixed alpha: a quarter opaque, a quarter clear,
// the rest anywhere between.
std::vector<uint32_t> mixedPixels(uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels(static_cast<size_t>(kPixels));
    for (uint32_t& p : pixels) {
        const uint32_t pick = random() % 4;
        const uint32_t alpha = pick == 0 ? 255 : (pick == 1 ? 0 : random() & 0xFF);
        p = bitmap_pixels::premultiply((alpha << 24) | (random() & 0xFFFFFF));
    }
    return pixels;
}

struct Held {
    PlayerToplevel* toplevel = nullptr;
    BitmapDataObject* source = nullptr;
    BitmapDataObject* dest = nullptr;
    RectangleObject* whole = nullptr;
    PointObject* origin = nullptr;
    ScriptObject* blur = nullptr;
};

struct Runtime : benchcore::PlayerBenchCore<Held> {
    Runtime()
    {
        PlayerToplevel* top = held.toplevel;
        held.source = bitmap();
        held.dest = bitmap();
        held.whole = static_cast<RectangleObject*>(top->constructWithSignature(
            top->resolveClassById(PlayerToplevel::kRectangleClassId), "nnnn", 0.0, 0.0, double(kSide), double(kSide)));
        held.origin = static_cast<PointObject*>(
            top->constructWithSignature(top->resolveClassById(PlayerToplevel::kPointClassId), "nn", 0.0, 0.0));
        held.blur = top->constructWithSignature(top->resolveClassById(kBlurFilterClassId), "nni", 8.0, 8.0, 1);
    }

    BitmapDataObject* bitmap()
    {
        ClassClosure* cls = held.toplevel->resolveClassById(PlayerToplevel::kBitmapDataClassId);
        auto* b = static_cast<BitmapDataObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
        b->ctor(kSide, kSide, true, 0);
        return b;
    }
    static void load(BitmapDataObject* b, const std::vector<uint32_t>& pixels)
    {
        const bitmap_pixels::PixelView v = b->view();
        for (int32_t y = 0; y < kSide; ++y)
            std::copy(pixels.begin() + int64_t {y} * kSide, pixels.begin() + int64_t {y + 1} * kSide, v.row(y));
    }
};

Runtime& runtime()
{
    static Runtime* r = new Runtime();
    return *r;
}

#if !ZINTH_BENCH_HAVE_PIXMAN
// Stand-ins so that the peer's cases compile and skip without pixman.
using pixman_image_t = void;
enum { PIXMAN_OP_OVER, PIXMAN_OP_SRC };
#endif

// The peer: copies of the pixels as a8r8g8b8 images, the source set up by
// prepare, composited whole with op on every iteration.
template <class Prepare>
void compositeWithPixman(benchmark::State& state, int op, std::vector<uint32_t> s, std::vector<uint32_t> d,
                         Prepare prepare)
{
#if ZINTH_BENCH_HAVE_PIXMAN
    pixman_image_t* si = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, s.data(), kSide * 4);
    pixman_image_t* di = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, d.data(), kSide * 4);
    prepare(si);
    for (auto _ : state) {
        pixman_image_composite32(static_cast<pixman_op_t>(op), si, nullptr, di, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(si);
    pixman_image_unref(di);
#else
    (void)s;
    (void)d;
    (void)op;
    (void)prepare;
    state.SkipWithError("pixman-1 is not installed: no peer");
#endif
}

void BM_CopyPixelsMergeAlpha(benchmark::State& state)
{
    Runtime& r = runtime();
    const std::vector<uint32_t> source = mixedPixels(1);
    const std::vector<uint32_t> dest = mixedPixels(2);
    if (state.range(0) == 0) {
        Runtime::load(r.held.source, source);
        Runtime::load(r.held.dest, dest);
        for (auto _ : state) {
            r.held.dest->copyPixels(r.held.source, r.held.whole, r.held.origin, nullptr, nullptr, true);
            benchmark::ClobberMemory();
        }
    } else {
        compositeWithPixman(state, PIXMAN_OP_OVER, source, dest, [](pixman_image_t*) {});
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_CopyPixelsMergeAlpha)->ArgName("pixman")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FillRect(benchmark::State& state)
{
    Runtime& r = runtime();
    if (state.range(0) == 0) {
        for (auto _ : state) {
            r.held.dest->fillRect(r.held.whole, kFillColour);
            benchmark::ClobberMemory();
        }
    } else {
#if ZINTH_BENCH_HAVE_PIXMAN
        std::vector<uint32_t> d(static_cast<size_t>(kPixels));
        pixman_image_t* di = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, d.data(), kSide * 4);
        const auto channel = [](int shift) { return static_cast<uint16_t>(((kFillColour >> shift) & 0xFF) * 0x101); };
        const pixman_color_t colour {channel(16), channel(8), channel(0), channel(24)};
        const pixman_rectangle16_t box {0, 0, kSide, kSide};
        for (auto _ : state) {
            pixman_image_fill_rectangles(PIXMAN_OP_SRC, di, &colour, 1, &box);
            benchmark::ClobberMemory();
        }
        pixman_image_unref(di);
#else
        state.SkipWithError("pixman-1 is not installed: no peer");
#endif
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_FillRect)->ArgName("pixman")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ApplyFilterBlur(benchmark::State& state)
{
    Runtime& r = runtime();
    const std::vector<uint32_t> source = mixedPixels(3);
    if (state.range(0) == 0) {
        Runtime::load(r.held.source, source);
        for (auto _ : state) {
            r.held.dest->applyFilter(r.held.source, r.held.whole, r.held.origin, r.held.blur);
            benchmark::ClobberMemory();
        }
    } else {
        compositeWithPixman(state, PIXMAN_OP_SRC, source, std::vector<uint32_t>(static_cast<size_t>(kPixels)),
                            [](pixman_image_t* si) {
#if ZINTH_BENCH_HAVE_PIXMAN
                                // Width, height, no sub-pixel phases, then the x
                                // and the y weights.
                                constexpr int kTaps = 8;
                                std::vector<pixman_fixed_t> params {pixman_int_to_fixed(kTaps),
                                                                    pixman_int_to_fixed(kTaps), 0, 0};
                                for (int i = 0; i < 2 * kTaps; ++i)
                                    params.push_back(pixman_double_to_fixed(1.0 / kTaps));
                                pixman_image_set_filter(si, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params.data(),
                                                        static_cast<int>(params.size()));
#else
                                (void)si;
#endif
                            });
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_ApplyFilterBlur)->ArgName("pixman")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
