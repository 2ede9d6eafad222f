// A cacheAsBitmap sprite of 200 vector children on a 960 x 640 memory
// canvas, one child moving 3 pixels a frame: the frame with the cached
// image drawn again only where the child was and is, against the same
// scene uncached, with the stage's own changed areas and with the whole
// stage drawn again. And the cached sprite moved as a whole (its image only
// composited) against pixman's OVER of an image of the same size into a
// frame of the same size, and the compositing alone against pixman's on the
// same pixels.
#include <benchmark/benchmark.h>

#include "player/display/list/SubDisp.h"
#include "player/display/render/SurfaceImageDraw.h"
#include "render/software/DrawTransform.h"
#include "bench/surfaces/SpriteScene.h"

#ifdef ZINTH_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 640;

using Scene = SpriteScene;

// What the surface's draws and composites have touched so far.
struct Touched {
    uint32_t partialDraws = 0;
    int64_t redrawn = 0;
    int64_t nodes = 0;
    int64_t composited = 0;
    static Touched of(const coreplayer::Surface* s)
    {
        return s ? Touched{s->partialDrawCount, s->redrawnPixels, s->nodesDrawn, s->compositedPixels} : Touched{};
    }
    // Per frame since before.
    void reportSince(const Touched& before, benchmark::State& state) const
    {
        const double frames = std::max<double>(static_cast<double>(state.iterations()), 1);
        state.counters["redrawn_px"] = static_cast<double>(redrawn - before.redrawn) / frames;
        state.counters["nodes_drawn"] = static_cast<double>(nodes - before.nodes) / frames;
        state.counters["composited_px"] = static_cast<double>(composited - before.composited) / frames;
    }
};

// Frames of the moving child, cached (range 0 != 0) or not; with
// wholeStage the whole stage is drawn again each frame.
void childFrames(benchmark::State& state, bool wholeStage)
{
    const bool cached = state.range(0) != 0;
    Scene scene(kWidth, kHeight, cached);
    const Touched before = Touched::of(scene.surface);
    for (auto _ : state) {
        scene.moveChild();
        if (wholeStage)
            scene.displayList()->invalidateAll();
        scene.displayList()->updateScreen();
    }
    if (cached && scene.surface->partialDrawCount == before.partialDraws)
        state.SkipWithError("the cached image was not drawn in part");
    if (cached)
        Touched::of(scene.surface).reportSince(before, state);
    state.SetLabel(cached ? "cached, partial redraw" : "uncached");
}

// Only the stage's changed areas drawn again.
void BM_CachedSprite(benchmark::State& state)
{
    childFrames(state, false);
}

// The same frames with the whole stage drawn again each time (as after a
// resize or a change of quality): uncached, all 200 children are drawn;
// cached, the image is drawn again in part and composited whole.
void BM_CachedSpriteWholeFrame(benchmark::State& state)
{
    childFrames(state, true);
}
BENCHMARK(BM_CachedSpriteWholeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CachedSpriteComposite(benchmark::State& state)
{
    Scene scene(kWidth, kHeight, true);
    const uint32_t drawsBefore = scene.surface->drawCount;
    const Touched before = Touched::of(scene.surface);
    for (auto _ : state) {
        scene.moveSprite();
        scene.displayList()->updateScreen();
    }
    Touched::of(scene.surface).reportSince(before, state);
    if (scene.surface->drawCount != drawsBefore || !scene.surface->bitmap)
        state.SkipWithError("the cached image was drawn again");
    else
        state.SetLabel(std::to_string(scene.surface->bitmap->width()) + " x " +
                       std::to_string(scene.surface->bitmap->height()));
}

// The cached image's own pixels, or (translucent) every pixel 0xC0402010.
std::vector<uint32_t> compositeSource(Scene& scene, bool translucent)
{
    Canvas* image = scene.surface->bitmap;
    const int32_t w = image->width();
    const int32_t h = image->height();
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0xC0402010u);
    if (!translucent) {
        for (int32_t y = 0; y < h; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(image->pixels() + static_cast<intptr_t>(y) * image->rowBytes());
            std::copy(row, row + w, pixels.begin() + static_cast<intptr_t>(y) * w);
        }
    }
    return pixels;
}

// The compositing alone: OVER of the cached image (range 0) or of an image
// of the same size translucent everywhere (range 1) into a frame, moved 3
// pixels back and forth, with the compositor the cached sprite's frame uses.
void BM_SurfaceComposite(benchmark::State& state)
{
    Scene scene(kWidth, kHeight, true);
    const int32_t w = scene.surface->bitmap->width();
    const int32_t h = scene.surface->bitmap->height();
    SurfaceImageCanvas image(compositeSource(scene, state.range(0) != 0), w, h);
    SurfaceImageCanvas frame(std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight, 0xFF102030u), kWidth,
                             kHeight);
    const SRECT clip{0, kWidth, 0, kHeight};
    int32_t x = 0;
    for (auto _ : state) {
        x = 3 - x;
        benchmark::DoNotOptimize(compositeSurfacePixels(&frame, clip, &image, x, 0, kIdentityColorTransform));
        benchmark::DoNotOptimize(frame.pixels());
    }
    state.SetLabel(std::string(state.range(0) ? "translucent " : "the cached image ") + std::to_string(w) + " x " +
                   std::to_string(h));
}
BENCHMARK(BM_SurfaceComposite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#ifdef ZINTH_BENCH_HAVE_PIXMAN
// The peer of BM_SurfaceComposite, on the same pixels: OVER of the cached
// image (range 0) or of the translucent image (range 1) into the frame.
void BM_PixmanComposite(benchmark::State& state)
{
    Scene scene(kWidth, kHeight, true);
    const int32_t w = scene.surface->bitmap->width();
    const int32_t h = scene.surface->bitmap->height();
    std::vector<uint32_t> source = compositeSource(scene, state.range(0) != 0);
    std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight, 0xFF102030u);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, source.data(), w * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, frame.data(), kWidth * 4);
    int32_t x = 0;
    for (auto _ : state) {
        x = 3 - x;
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, x, 0, w, h);
        benchmark::DoNotOptimize(frame.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetLabel(std::string(state.range(0) ? "translucent " : "the cached image ") + std::to_string(w) + " x " +
                   std::to_string(h));
}
BENCHMARK(BM_PixmanComposite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

BENCHMARK(BM_CachedSprite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedSpriteComposite)->Unit(benchmark::kMicrosecond);

}  // namespace
