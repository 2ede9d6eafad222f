// BM_FilterChain/0, /1, /2: a blur (8 x 8, quality 2), a drop shadow (blur
// 8, quality 2, distance 4) and a colour matrix (grey) over a 512 x 512
// object (a ring with a colour ramp around a hole), every way in one run:
//  - Gpu/Issue: the renderer's CPU time to run the filter's passes through
//    applyFilters with the GL function table in trace-only mode (no driver
//    time);
//  - Gpu/Llvmpipe: the same passes on Mesa's llvmpipe through the
//    surfaceless context, with glFinish (wall time);
//  - Software: the software filter passes over the same pixels
//    (applyFilterList into a canvas of the grown size);
//  - Pixman (blur only): pixman's separable-convolution filter, a Gaussian
//    sized for the same blur, composited over the same pixels.
// Items are pixels of the object.
#include <benchmark/benchmark.h>

#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/surfaces/filters/FilterCanvas.h"
#include "render/surfaces/filters/FilterChain.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"
#include "tests/support/gpu/TestTextureCanvas.h"
#include "tests/support/gpu/TraceOnlyDisplayContext.h"

#if ZINTH_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kSide = 512;
constexpr int32_t kPad = 32;

// Premultiplied ARGB, rows from the top: an opaque ring whose red rises
// along x and blue along y.
std::vector<uint32_t> ringObject() {
    std::vector<uint32_t> out(static_cast<size_t>(kSide) * kSide, 0);
    const double c = kSide * 0.5;
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            const double r = std::hypot(x + 0.5 - c, y + 0.5 - c) / kSide;
            if (r >= 0.15 && r <= 0.4) {
                out[static_cast<size_t>(y) * kSide + x] = 0xFF000000u |
                                                          static_cast<uint32_t>(40 + 200 * x / kSide) << 16 |
                                                          0x7800u | static_cast<uint32_t>(30 + 200 * y / kSide);
            }
        }
    }
    return out;
}

std::unique_ptr<SurfaceFilter> filterOf(int64_t kind) {
    if (kind == 0) {
        auto f = std::make_unique<BlurFilter>();
        f->blurX = f->blurY = 8;
        f->quality = 2;
        return f;
    }
    if (kind == 1) {
        auto f = std::make_unique<DropShadowFilter>();
        f->blurX = f->blurY = 8;
        f->quality = 2;
        f->distance = 4;
        return f;
    }
    auto f = std::make_unique<ColorMatrixFilter>();
    const float grey[20] = {0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0,
                            0.3f, 0.59f, 0.11f, 0, 0, 0,    0,     0,     1, 0};
    std::copy_n(grey, 20, f->matrix);
    f->prepare();
    return f;
}

// The object's texture (GL rows from the bottom) and a target with room
// for the filter's growth.
struct GpuScene {
    explicit GpuScene(GpuDisplayContext* context, host::GLFunctions& gl)
        : renderer(context), source(gl, kSide, kSide), target(gl, kSide + 2 * kPad, kSide + 2 * kPad) {
        renderer.initialize();
        renderer.setUnitsPerPixel(20);
        const std::vector<uint32_t> object = ringObject();
        std::vector<uint8_t> texels(object.size() * 4);
        for (int32_t y = 0; y < kSide; ++y) {
            for (int32_t x = 0; x < kSide; ++x) {
                const uint32_t v = object[static_cast<size_t>(y) * kSide + x];
                uint8_t* t = &texels[(static_cast<size_t>(kSide - 1 - y) * kSide + x) * 4];
                t[0] = static_cast<uint8_t>(v >> 16), t[1] = static_cast<uint8_t>(v >> 8);
                t[2] = static_cast<uint8_t>(v), t[3] = static_cast<uint8_t>(v >> 24);
            }
        }
        gl.glBindTexture(GL_TEXTURE_2D, source.texture());
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        gl.glBindTexture(GL_TEXTURE_2D, 0);
    }
    bool draw(SurfaceFilter* filter) {
        if (!renderer.beginRender(&target, 0, 0, target.width(), target.height())) {
            return false;
        }
        renderer.clear(0, true, false, false);
        const SRECT from{0, kSide, 0, kSide};
        const SRECT to{kPad, kPad + kSide, kPad, kPad + kSide};
        const bool done = renderer.applyFilters(&source, &from, &to, filter, nullptr, 1, 1);
        renderer.endRender();
        return done;
    }
    Opengles2RenderInterface renderer;
    gpu_test::TestTextureCanvas source;
    gpu_test::TestTextureCanvas target;
};

void BM_FilterChain_GpuIssue(benchmark::State& state) {
    gpu_test::TraceOnlyDisplayContext context;
    std::unique_ptr<SurfaceFilter> filter = filterOf(state.range(0));
    {
        GpuScene scene(&context, *context.gl());
        if (!scene.draw(filter.get())) {
            state.SkipWithError("applyFilters refused the filter");
            return;
        }
        for (auto _ : state) {
            benchmark::DoNotOptimize(scene.draw(filter.get()));
        }
        filter.reset();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_FilterChain_GpuIssue)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_FilterChain_GpuLlvmpipe(benchmark::State& state) {
    gpu_test::TestGpuDisplayContext display(kSide + 2 * kPad, kSide + 2 * kPad);
    if (!display.ready()) {
        state.SkipWithError(display.skipReason().c_str());
        return;
    }
    display.bind();
    std::unique_ptr<SurfaceFilter> filter = filterOf(state.range(0));
    {
        GpuScene scene(&display, display.functions());
        if (!scene.draw(filter.get())) {
            state.SkipWithError("applyFilters refused the filter");
            return;
        }
        for (auto _ : state) {
            scene.draw(filter.get());
            display.functions().glFinish();
        }
        filter.reset();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_FilterChain_GpuLlvmpipe)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_FilterChain_Software(benchmark::State& state) {
    SurfaceFilterList list;
    list.append(filterOf(state.range(0)).release());
    const std::vector<uint32_t> object = ringObject();
    auto content = FilterCanvas::create(kSide, kSide, FilterCanvas::kPremultipliedFormat);
    for (int32_t y = 0; y < kSide; ++y) {
        std::copy_n(object.data() + static_cast<size_t>(y) * kSide, kSide, content->row(y));
    }
    const SRECT grown = filteredBoundsOf(list, {0, kSide, 0, kSide}, FilterScale{});
    auto out = FilterCanvas::create(grown.xmax - grown.xmin, grown.ymax - grown.ymin,
                                    FilterCanvas::kPremultipliedFormat);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            applyFilterList(list, content.get(), kSide, kSide, out.get(), FilterScale{}, FilterContext{}));
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_FilterChain_Software)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

#if ZINTH_BENCH_HAVE_PIXMAN
void BM_FilterChain_PixmanBlur(benchmark::State& state) {
    std::vector<uint32_t> object = ringObject();
    const int32_t w = kSide + 2 * kPad;
    std::vector<uint32_t> out(static_cast<size_t>(w) * w, 0);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, object.data(), kSide * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, w, out.data(), w * 4);
    // A Gaussian sampling kernel sized for an 8-pixel blur.
    int n = 0;
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &n, pixman_int_to_fixed(8), pixman_int_to_fixed(8), PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE,
        PIXMAN_KERNEL_GAUSSIAN, PIXMAN_KERNEL_GAUSSIAN, 0, 0);
    pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    free(params);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, -kPad, -kPad, 0, 0, 0, 0, w, w);
        benchmark::DoNotOptimize(out.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_FilterChain_PixmanBlur)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
