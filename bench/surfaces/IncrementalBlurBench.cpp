// BM_IncrementalBlur: a 1024 x 1024 cached sprite under one blur (16 x 16,
// quality 1) with one 64 x 64 child moving 3 pixels a frame: each frame the
// image is drawn again in part and the blur runs again over that part alone
// into the kept filtered image. Against a full blur of an image of the same
// size by ImageMagick's BlurImage and by libvips' vips_gaussblur in the same
// run (peers linked into this benchmark only; each case is skipped with a
// message when its library is missing).
#include <benchmark/benchmark.h>

#include "player/display/list/SubDisp.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/player/display/RenderTest.h"

#ifdef ZINTH_BENCH_HAVE_MAGICK
#include <magick/MagickCore.h>
#endif
#ifdef ZINTH_BENCH_HAVE_VIPS
#include <vips/vips.h>
#endif

#include <string>
#include <vector>

namespace {

constexpr int32_t kSide = 1024;
constexpr double kBlur = 16;

class BlurScene final : public RenderTest {
public:
    BlurScene()
    {
        SetUp();
        attach(kSide + 64, kSide + 64);
        SObject* parent = parentIn(10);
        holder = sprite(parent, 1);
        rectangle(holder, 1, 0, 0, kSide, kSide, 0xFF30A050u);
        for (int i = 0; i < 40; ++i)
            rectangle(holder, i + 2, (i * 97) % (kSide - 40), (i * 61) % (kSide - 40), 30, 30,
                      0xFF000000u | static_cast<uint32_t>(i * 2654435761u) >> 8);
        moving = rectangle(holder, 100, 200, 200, 64, 64, kRed);
        surface = holder->ensureCachedSurface();
        SurfaceFilterList blur;
        auto* filter = new BlurFilter();
        filter->blurX = kBlur;
        filter->blurY = kBlur;
        filter->quality = 1;
        blur.append(filter);
        surface->setFilters(&blur);
        player->setSurfaceMode(surface, coreplayer::Surface::kCacheAsBitmap | coreplayer::Surface::kFilters);
        list->updateScreen();
    }
    ~BlurScene() override { TearDown(); }
    void TestBody() override {}
    void frame()
    {
        step = -step;
        moveBy(moving, step, 0);
        list->updateScreen();
    }
    coreplayer::Surface* surface = nullptr;

private:
    SObject* holder = nullptr;
    SObject* moving = nullptr;
    int32_t step = -3;
};

void BM_IncrementalBlur(benchmark::State& state)
{
    BlurScene scene;
    const uint32_t before = scene.surface->incrementalFilterPasses;
    for (auto _ : state)
        scene.frame();
    const uint32_t passes = scene.surface->incrementalFilterPasses - before;
    if (passes < state.iterations())
        state.SkipWithError("the blur did not run over the part alone");
    state.SetLabel("frame, " + std::to_string(scene.surface->filteredWidth) + " x " +
                   std::to_string(scene.surface->filteredHeight) + " filtered image");
}
BENCHMARK(BM_IncrementalBlur)->Unit(benchmark::kMicrosecond);

// The same image's pixels for the peers: the scene's opaque square with a
// pattern over it.
std::vector<uint8_t> peerPixels()
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4);
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * kSide + x) * 4];
            const bool square = ((x / 30) + (y / 30)) % 7 == 0;
            p[0] = square ? 0x20 : 0x50;
            p[1] = square ? 0x80 : 0xA0;
            p[2] = square ? 0xF0 : 0x30;
            p[3] = 0xFF;
        }
    }
    return pixels;
}

#ifdef ZINTH_BENCH_HAVE_MAGICK
void BM_MagickBlurImage(benchmark::State& state)
{
    MagickCoreGenesis(nullptr, MagickFalse);
    SetMagickResourceLimit(ThreadResource, 1);
    ExceptionInfo* error = AcquireExceptionInfo();
    std::vector<uint8_t> pixels = peerPixels();
    Image* image = ConstituteImage(kSide, kSide, "BGRA", CharPixel, pixels.data(), error);
    if (!image) {
        state.SkipWithError("ImageMagick made no image");
    } else {
        // A 16-pixel box blur spreads about as far as a Gaussian of sigma 16 / 3.
        for (auto _ : state) {
            Image* blurred = BlurImage(image, 0, kBlur / 3, error);
            benchmark::DoNotOptimize(blurred);
            if (blurred)
                DestroyImage(blurred);
        }
        DestroyImage(image);
    }
    DestroyExceptionInfo(error);
    state.SetLabel("1024 x 1024, sigma 16/3, one thread");
}
#else
void BM_MagickBlurImage(benchmark::State& state)
{
    for (auto _ : state) {
    }
    state.SkipWithError("ImageMagick's MagickCore is not installed: its peer case is skipped");
}
#endif
BENCHMARK(BM_MagickBlurImage)->Unit(benchmark::kMicrosecond);

#ifdef ZINTH_BENCH_HAVE_VIPS
void BM_VipsGaussBlur(benchmark::State& state)
{
    static bool started = false;
    if (!started) {
        VIPS_INIT("bench");
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        started = true;
    }
    std::vector<uint8_t> pixels = peerPixels();
    VipsImage* image = vips_image_new_from_memory(pixels.data(), pixels.size(), kSide, kSide, 4, VIPS_FORMAT_UCHAR);
    if (!image) {
        state.SkipWithError("libvips made no image");
        return;
    }
    std::vector<uint8_t> out(pixels.size());
    for (auto _ : state) {
        VipsImage* blurred = nullptr;
        if (vips_gaussblur(image, &blurred, kBlur / 3, nullptr) || !blurred) {
            state.SkipWithError("vips_gaussblur failed");
            break;
        }
        // The blur runs when its pixels are asked for.
        size_t size = 0;
        void* bytes = vips_image_write_to_memory(blurred, &size);
        benchmark::DoNotOptimize(bytes);
        g_free(bytes);
        g_object_unref(blurred);
    }
    g_object_unref(image);
    state.SetLabel("1024 x 1024, sigma 16/3, one thread");
}
#else
void BM_VipsGaussBlur(benchmark::State& state)
{
    for (auto _ : state) {
    }
    state.SkipWithError("libvips is not installed: its peer case is skipped");
}
#endif
BENCHMARK(BM_VipsGaussBlur)->Unit(benchmark::kMicrosecond);

}  // namespace
