// BM_TextureUpload: 1024 x 1024 uploads through the renderer's texture rep
// of format 11 (B, G, R, A bytes: passed to GL as they are), 8 (R5 G6 B5),
// 4 (R4 G4 B4 A4) and 3 (8-bit palette indices, converted to 11):
//  - Issue: the CPU time of the upload with the function table in
//    trace-only mode (the conversion, no driver);
//  - Llvmpipe: the upload into Mesa's llvmpipe through the surfaceless
//    context, glFinish included (wall time);
//  - Pixman: pixman_image_composite32 SRC of the same pixels into
//    a8b8g8r8, the conversion a peer does for the same layouts.
// Items are pixels.
#include <benchmark/benchmark.h>

#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/gpu/renderer/Opengles2Textures.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"
#include "tests/support/gpu/TraceOnlyDisplayContext.h"

#if ZINTH_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <memory>
#include <vector>

namespace {

constexpr int32_t kSide = 1024;

struct UploadSource {
    int32_t format;
    int32_t rowBytes;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> palette;
};

UploadSource uploadSource(int32_t format) {
    const int32_t bytesPerPixel = format == 11 ? 4 : format == 3 ? 1 : 2;
    UploadSource s{format, kSide * bytesPerPixel, {}, std::vector<uint32_t>(256)};
    s.pixels.resize(static_cast<size_t>(s.rowBytes) * kSide);
    uint32_t seed = 141;
    for (uint8_t& b : s.pixels) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    for (uint32_t i = 0; i < 256; ++i) {
        s.palette[i] = 0xFF000000u | (i * 0x010307u);
    }
    return s;
}

void runUploads(benchmark::State& state, GpuDisplayContext& display, bool finish) {
    const auto format = static_cast<int32_t>(state.range(0));
    const UploadSource source = uploadSource(format);
    Opengles2RenderInterface renderer(&display);
    renderer.initialize();
    if (renderer.maxTextureSize() < kSide) {
        renderer.setMaxTextureSize(4096);  // trace-only tables answer 0
    }
    std::unique_ptr<IGPUTextureRepInterface> rep(renderer.createTextureRep(nullptr));
    if (!rep->allocate(&renderer, kSide, kSide, format)) {
        state.SkipWithError("the texture could not be allocated");
        return;
    }
    for (auto _ : state) {
        const bool done = rep->upload(&renderer, 0, 0, kSide, kSide, source.pixels.data(), source.rowBytes, format,
                                      source.palette.data());
        if (finish) {
            display.gl()->glFinish();
        }
        benchmark::DoNotOptimize(done);
    }
    rep->release(&renderer, false);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_TextureUpload_Issue(benchmark::State& state) {
    gpu_test::TraceOnlyDisplayContext display;
    runUploads(state, display, false);
}
BENCHMARK(BM_TextureUpload_Issue)->Arg(11)->Arg(8)->Arg(4)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_TextureUpload_Llvmpipe(benchmark::State& state) {
    gpu_test::TestGpuDisplayContext display(16, 16);
    if (!display.ready()) {
        state.SkipWithError(display.skipReason().c_str());
        return;
    }
    display.bind();
    runUploads(state, display, true);
}
BENCHMARK(BM_TextureUpload_Llvmpipe)->Arg(11)->Arg(8)->Arg(4)->Arg(3)->UseRealTime()->Unit(benchmark::kMicrosecond);

#if ZINTH_BENCH_HAVE_PIXMAN
void BM_TextureUpload_Pixman(benchmark::State& state) {
    const auto format = static_cast<int32_t>(state.range(0));
    UploadSource source = uploadSource(format);
    pixman_format_code_t code = PIXMAN_a8r8g8b8;
    pixman_indexed_t indexed{};
    if (format == 8) {
        code = PIXMAN_r5g6b5;
    } else if (format == 4) {
        code = PIXMAN_a4r4g4b4;
    } else if (format == 3) {
        code = PIXMAN_c8;
        for (int i = 0; i < 256; ++i) {
            indexed.rgba[i] = source.palette[static_cast<size_t>(i)];
        }
    }
    pixman_image_t* from = pixman_image_create_bits(code, kSide, kSide,
                                                    reinterpret_cast<uint32_t*>(source.pixels.data()), source.rowBytes);
    if (format == 3) {
        pixman_image_set_indexed(from, &indexed);
    }
    std::vector<uint32_t> out(static_cast<size_t>(kSide) * kSide);
    pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8b8g8r8, kSide, kSide, out.data(), kSide * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(out.data());
    }
    pixman_image_unref(to);
    pixman_image_unref(from);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_TextureUpload_Pixman)->Arg(11)->Arg(8)->Arg(4)->Arg(3)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
