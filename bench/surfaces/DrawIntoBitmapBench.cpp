// BM_DrawIntoBitmap: a sprite of 200 vector children drawn into a 1024 x
// 1024 bitmap's canvas by the draw into bitmaps (the children rasterised,
// the node's state kept and put back), against ImageMagick's CompositeImage
// OVER of the same 200 layers pre-rendered, into an image of the same size,
// in the same run. BM_MaskedCachedSprite: a cached sprite under a rectangle
// mask with one moving child per frame (its image drawn again in part and
// copied within the mask) against the same frames
// uncached; BM_MaskedCachedSpriteStill: the same scene with nothing
// changing, cached and not. ImageMagick is a peer linked into this
// benchmark only; without it its case is skipped with a message.
#include <benchmark/benchmark.h>

#include "bench/surfaces/SpriteScene.h"
#include "player/display/surfaces/DisplayObjectDraw.h"
#include "tests/support/raster/MemoryCanvas.h"

#ifdef ZINTH_BENCH_HAVE_MAGICK
#include <magick/MagickCore.h>
#endif

#include <string>
#include <vector>

namespace {

constexpr int32_t kSide = 1024;

void BM_DrawIntoBitmap(benchmark::State& state)
{
    SpriteScene scene(kSide, kSide, false);
    raster_test::MemoryCanvas bitmap(kSide, kSide, 8);
    coreplayer::DisplayObjectDrawRequest request;
    request.canvas = &bitmap;
    request.clip = SRECT{0, kSide, 0, kSide};
    SRECT changed;
    for (auto _ : state) {
        if (coreplayer::displayObjectDraw(request, scene.sprite(), &changed, nullptr) != 0)
            state.SkipWithError("the draw was refused");
        benchmark::DoNotOptimize(bitmap.pixels());
    }
    state.SetLabel("200 children into 1024 x 1024, changed " + std::to_string(changed.xmax - changed.xmin) + " x " +
                   std::to_string(changed.ymax - changed.ymin));
}
BENCHMARK(BM_DrawIntoBitmap)->Unit(benchmark::kMicrosecond);

#ifdef ZINTH_BENCH_HAVE_MAGICK
// The peer: the scene's 200 rectangles as pre-rendered 24 x 18 (and 20 x 20)
// layers composited OVER into a 1024 x 1024 image.
void BM_MagickCompositeLayers(benchmark::State& state)
{
    static bool started = false;
    if (!started) {
        MagickCoreGenesis(nullptr, MagickFalse);
        started = true;
    }
    SetMagickResourceLimit(ThreadResource, 1);
    ExceptionInfo* error = AcquireExceptionInfo();
    std::vector<uint32_t> background(static_cast<size_t>(kSide) * kSide, 0u);
    Image* target = ConstituteImage(kSide, kSide, "BGRA", CharPixel, background.data(), error);
    std::vector<Image*> layers;
    std::vector<std::pair<int32_t, int32_t>> places;
    for (int i = 0; i < SpriteScene::kChildren; ++i) {
        const bool last = i == SpriteScene::kChildren - 1;
        const int32_t w = last ? 20 : 24;
        const int32_t h = last ? 20 : 18;
        const uint32_t colour = last ? 0xFFFF0000u : 0xFF000000u | static_cast<uint32_t>(i * 2654435761u) >> 8;
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, colour);
        layers.push_back(ConstituteImage(w, h, "BGRA", CharPixel, pixels.data(), error));
        places.emplace_back(last ? 10 : (i * 37) % (kSide - 60), last ? 10 : (i * 53) % (kSide - 40));
    }
    if (!target || layers.back() == nullptr) {
        state.SkipWithError("ImageMagick made no image");
    } else {
        for (auto _ : state) {
            for (size_t i = 0; i < layers.size(); ++i)
                CompositeImage(target, OverCompositeOp, layers[i], places[i].first, places[i].second);
            benchmark::DoNotOptimize(target);
        }
    }
    for (Image* layer : layers)
        DestroyImage(layer);
    if (target)
        DestroyImage(target);
    DestroyExceptionInfo(error);
    state.SetLabel("200 layers into 1024 x 1024, one thread");
}
BENCHMARK(BM_MagickCompositeLayers)->Unit(benchmark::kMicrosecond);
#else
void BM_MagickCompositeLayers(benchmark::State& state)
{
    for (auto _ : state) {
    }
    state.SkipWithError("ImageMagick's MagickCore is not installed: its peer case is skipped");
}
BENCHMARK(BM_MagickCompositeLayers);
#endif

// Frames of the moving child under the mask, cached (range 0 != 0) or not.
void BM_MaskedCachedSprite(benchmark::State& state)
{
    const bool cached = state.range(0) != 0;
    SpriteScene scene(960, 640, cached, true);
    if (!scene.masks())
        state.SkipWithError("the mask does not mask");
    const uint32_t partialBefore = cached ? scene.surface->partialDrawCount : 0;
    const uint32_t copiesBefore = cached ? scene.surface->rectangleMaskCopies : 0;
    for (auto _ : state) {
        scene.moveChild();
        scene.displayList()->updateScreen();
    }
    if (cached && scene.surface->partialDrawCount == partialBefore)
        state.SkipWithError("the cached image was not drawn in part");
    if (cached && scene.surface->rectangleMaskCopies == copiesBefore)
        state.SkipWithError("the image was not copied within the rectangle mask");
    state.SetLabel(cached ? "cached under a mask, partial redraw" : "uncached under a mask");
}
BENCHMARK(BM_MaskedCachedSprite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Frames of the same scene with nothing changing, cached (range 0 != 0) or
// not: the kept image is neither drawn again nor composited.
void BM_MaskedCachedSpriteStill(benchmark::State& state)
{
    const bool cached = state.range(0) != 0;
    SpriteScene scene(960, 640, cached, true);
    const uint32_t drawsBefore = cached ? scene.surface->drawCount + scene.surface->partialDrawCount : 0;
    for (auto _ : state)
        scene.displayList()->updateScreen();
    if (cached && scene.surface->drawCount + scene.surface->partialDrawCount != drawsBefore)
        state.SkipWithError("the cached image was drawn again with nothing changed");
    state.SetLabel(cached ? "cached under a mask, nothing changing" : "uncached under a mask, nothing changing");
}
BENCHMARK(BM_MaskedCachedSpriteStill)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
