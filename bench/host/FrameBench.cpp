// Frames of the front ends:
//   - a 960 × 640 frame written as PNG at zlib level 1 by host/cg's writer,
//     against libpng writing the same pixels at the same level (its default
//     filter choice, and its "up" filter as ours);
//   - headless ticks of the demo application at 480 × 320 (frames per
//     second), without writing frames and with a PNG file every tick.
#include "host/cg/Image.h"
#include "host/cg/PngWriter.h"
#include "host/frontend/Frontend.h"
#include "tests/host/TempFolder.h"
#include "tests/support/hostapp/HostApp.h"

#include <benchmark/benchmark.h>

#if ZINTH_BENCH_HAVE_LIBPNG
#include <png.h>
#endif

#include <cmath>
#include <random>
#include <vector>

namespace {

// A stage-like frame: a vertical gradient, flat rectangles of several
// colours, and a patch of noise where a photograph would be.
std::shared_ptr<const host::Image> stageFrame() {
    constexpr uint32_t w = 960, h = 640;
    std::vector<uint8_t> bytes(size_t{w} * h * 4);
    std::mt19937 random(7);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t argb = 0xFF000000u | (40 + y * 120 / h) << 16 | (60 + y * 100 / h) << 8 | (180 - y * 80 / h);
            for (uint32_t r = 0; r < 6; ++r) {
                const uint32_t rx = 60 + r * 140, ry = 80 + (r % 3) * 160;
                if (x >= rx && x < rx + 110 && y >= ry && y < ry + 120) {
                    argb = 0xFF000000u | (r * 40) << 16 | (255 - r * 30) << 8 | (r * 17);
                }
            }
            if (x >= 600 && x < 900 && y >= 420 && y < 600) {
                argb = 0xFF000000u | (random() & 0xFFFFFF);
            }
            host::writePixel(host::PixelLayout::Xrgb32Little, &bytes[(size_t{y} * w + x) * 4], argb);
        }
    }
    return host::Image::create(w, h, host::PixelLayout::Xrgb32Little, w * 4, std::move(bytes));
}

void BM_PngFrameHost(benchmark::State& state) {
    const auto frame = stageFrame();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> png = host::encodePng(*frame, 1);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PngFrameHost)->Unit(benchmark::kMillisecond);

#if ZINTH_BENCH_HAVE_LIBPNG
void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

// libpng writing the frame's pixels (B, G, R, x turned into R, G, B by libpng
// itself) at zlib level 1; `filters` 0 keeps libpng's default choice.
std::vector<uint8_t> libpngEncode(const host::Image& frame, int filters) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendToVector, flushNothing);
    png_set_compression_level(png, 1);
    if (filters) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    }
    png_set_IHDR(png, info, frame.width(), frame.height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (uint32_t y = 0; y < frame.height(); ++y) {
        png_write_row(png, const_cast<png_bytep>(frame.row(y)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

void BM_PngFrameLibpng(benchmark::State& state) {
    const auto frame = stageFrame();
    const int filters = static_cast<int>(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> png = libpngEncode(*frame, filters);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.SetLabel(filters ? "up filter" : "default filters");
}
BENCHMARK(BM_PngFrameLibpng)->Arg(0)->Arg(PNG_FILTER_UP)->Unit(benchmark::kMillisecond);
#else
void BM_PngFrameLibpng(benchmark::State& state) { state.SkipWithError("libpng is not installed: no peer"); }
BENCHMARK(BM_PngFrameLibpng);
#endif

// Ticks of the demo per second of wall time, headless at 480 × 320.
void BM_HeadlessDemoTicks(benchmark::State& state) {
    constexpr int64_t kTicks = 120;
    const bool dump = state.range(0) != 0;
    hosttest::TempFolder folder;
    for (auto _ : state) {
        host::FrontendOptions options;
        options.bundle = hostapp::demoBundlePath();
        options.ticks = kTicks;
        if (dump) {
            options.dumpFolder = folder.path();
        }
        // A tap every 10 ticks redraws the square's view.
        options.onTick = [](host::Frontend& frontend, int64_t tick) {
            if (tick % 10 == 5) {
                frontend.fingersDown({{0, {240, 160}}});
                frontend.fingersUp({{0, {240, 160}}});
            }
        };
        hostapp::DemoDelegate delegate;
        benchmark::DoNotOptimize(host::Frontend::create(options)->run(delegate));
    }
    state.SetItemsProcessed(state.iterations() * kTicks);
    state.SetLabel(dump ? "a PNG file every tick" : "no files");
}
BENCHMARK(BM_HeadlessDemoTicks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
