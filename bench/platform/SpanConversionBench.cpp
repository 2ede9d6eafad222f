// The dithered 15-bit span converters over a 1920 x 1080 frame, row by row,
// beside pixman's pixman_image_composite32 into PIXMAN_x1r5g5b5 of the same
// pixels in the same run: SRC from x8r8g8b8 for the opaque converter, OVER
// from premultiplied a8r8g8b8 for the blend. pixman does not dither: the
// comparison is of time only (target: at most 1.5x pixman).
#include "platform/util/SpanConversion.h"

#include <benchmark/benchmark.h>

#ifdef ZINTH_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Builds one frame of random pixels on first use and has each case work on it, so the converters
// and pixman read identical sources. A flag picks the opaque or the translucent source, and with
// it the matching converter or pixman operator. All cases write to the same destination, which is
// not reset between iterations or cases, so a blend goes over whatever the last pass left there.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Frame {
    std::vector<uint32_t> opaque;
    std::vector<uint32_t> translucent;
    std::vector<uint16_t> destination;
    // The later vectors take their size from opaque, so opaque must stay the first member. The
    // starting value 0x4210 is 16 in each five-bit channel, a middle grey.
    Frame() : opaque(size_t(kWidth) * kHeight), translucent(opaque.size()), destination(opaque.size(), 0x4210)
    {
        std::mt19937 random(30170);
        for (size_t i = 0; i < opaque.size(); ++i) {
            opaque[i] = random() | 0xFF000000u;
            // Premultiplied: each channel at most the alpha.
            const uint32_t a = random() & 0xFF;
            // The modulus a + 1 makes the alpha itself reachable: with a = 255 a channel runs from
            // 0 to 255. An alpha of 0 gives black without drawing further numbers.
            const uint32_t r = a ? random() % (a + 1) : 0, g = a ? random() % (a + 1) : 0,
                           b = a ? random() % (a + 1) : 0;
            translucent[i] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
};

Frame& frame()
{
    static Frame f;
    return f;
}

void convertFrame(bool blend)
{
    Frame& f = frame();
    for (int y = 0; y < kHeight; ++y) {
        // Both pointers advance by whole rows, counted in pixels: row 2 starts at element 3840.
        // The conditional picks one of two vectors by reference, so no pixels are copied.
        SpanConversion span{f.destination.data() + size_t(y) * kWidth,
                            (blend ? f.translucent : f.opaque).data() + size_t(y) * kWidth, kWidth, y, 0};
        blend ? blendRowARGB32Over15(&span) : convertRowXRGB32To15(&span);
    }
}

void BM_ConvertRowXRGB32To15(benchmark::State& state)
{
    for (auto _ : state) {
        convertFrame(false);
        benchmark::DoNotOptimize(frame().destination.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ConvertRowXRGB32To15)->Unit(benchmark::kMillisecond);

void BM_BlendRowARGB32Over15(benchmark::State& state)
{
    for (auto _ : state) {
        convertFrame(true);
        benchmark::DoNotOptimize(frame().destination.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BlendRowARGB32Over15)->Unit(benchmark::kMillisecond);

#ifdef ZINTH_BENCH_HAVE_PIXMAN
void pixmanFrame(benchmark::State& state, bool blend)
{
    Frame& f = frame();
    // pixman wraps the caller's memory and takes strides in bytes: 7680 for the source and 3840
    // for the 16-bit destination. Both images are made before the loop, so their creation is not
    // timed.
    pixman_image_t* source = pixman_image_create_bits(blend ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, kWidth, kHeight,
                                                      (blend ? f.translucent : f.opaque).data(), kWidth * 4);
    pixman_image_t* destination =
        pixman_image_create_bits(PIXMAN_x1r5g5b5, kWidth, kHeight, reinterpret_cast<uint32_t*>(f.destination.data()),
                                 kWidth * 2);
    for (auto _ : state) {
        pixman_image_composite32(blend ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, source, nullptr, destination, 0, 0, 0, 0, 0,
                                 0, kWidth, kHeight);
        benchmark::DoNotOptimize(f.destination.data());
    }
    // Drops the image objects only; the pixels stay with the shared frame.
    pixman_image_unref(source);
    pixman_image_unref(destination);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
void BM_PixmanSrcToX1R5G5B5(benchmark::State& state) { pixmanFrame(state, false); }
void BM_PixmanOverToX1R5G5B5(benchmark::State& state) { pixmanFrame(state, true); }
BENCHMARK(BM_PixmanSrcToX1R5G5B5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanOverToX1R5G5B5)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

// Supplies main(), which runs the cases registered above.
BENCHMARK_MAIN();
