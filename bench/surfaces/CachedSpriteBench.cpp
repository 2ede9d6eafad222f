// A cacheAsBitmap sprite of 200 vector children on a 960 x 640 memory
// canvas, one child moving 3 pixels a frame: the frame with the cached
// image drawn again only where the child was and is, against the same
// scene uncached. And the cached sprite moved as a whole (its image only
// composited) against pixman's OVER of an image of the same size into a
// frame of the same size.
#include <benchmark/benchmark.h>

#include "player/display/list/SubDisp.h"
#include "tests/player/display/RenderTest.h"

#ifdef ZINTH_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <vector>

namespace {

constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 640;
constexpr int kChildren = 200;

class Scene final : public RenderTest {
public:
    explicit Scene(bool cached)
    {
        SetUp();
        attach(kWidth, kHeight);
        SObject* parent = parentIn(10);
        holder = sprite(parent, 1);
        for (int i = 0; i < kChildren - 1; ++i) {
            const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u) >> 8;
            rectangle(holder, i + 1, (i * 37) % (kWidth - 60), (i * 53) % (kHeight - 40), 24, 18, colour);
        }
        moving = rectangle(holder, kChildren, 10, 10, 20, 20, kRed);
        if (cached) {
            surface = holder->ensureCachedSurface();
            player->setSurfaceMode(surface, coreplayer::Surface::kCacheAsBitmap);
        }
        list->updateScreen();
    }
    ~Scene() override { TearDown(); }
    void TestBody() override {}

    // The child, or the whole sprite, 3 pixels back and forth.
    void moveChild()
    {
        step = -step;
        moveBy(moving, step, 0);
    }
    void moveSprite()
    {
        step = -step;
        moveBy(holder, step, 0);
    }
    DisplayList* displayList() { return list; }
    coreplayer::Surface* surface = nullptr;

private:
    SObject* holder = nullptr;
    SObject* moving = nullptr;
    int32_t step = -3;
};

void BM_CachedSprite(benchmark::State& state)
{
    const bool cached = state.range(0) != 0;
    Scene scene(cached);
    const uint32_t partialBefore = scene.surface ? scene.surface->partialDrawCount : 0;
    for (auto _ : state) {
        scene.moveChild();
        scene.displayList()->updateScreen();
    }
    if (cached && scene.surface->partialDrawCount == partialBefore)
        state.SkipWithError("the cached image was not drawn in part");
    state.SetLabel(cached ? "cached, partial redraw" : "uncached");
}

void BM_CachedSpriteComposite(benchmark::State& state)
{
    Scene scene(true);
    const uint32_t drawsBefore = scene.surface->drawCount;
    for (auto _ : state) {
        scene.moveSprite();
        scene.displayList()->updateScreen();
    }
    if (scene.surface->drawCount != drawsBefore || !scene.surface->bitmap)
        state.SkipWithError("the cached image was drawn again");
    else
        state.SetLabel(std::to_string(scene.surface->bitmap->width()) + " x " +
                       std::to_string(scene.surface->bitmap->height()));
}

#ifdef ZINTH_BENCH_HAVE_PIXMAN
// The peer: OVER of a premultiplied image the size of the cached one into
// the frame.
void BM_PixmanComposite(benchmark::State& state)
{
    Scene scene(true);
    const int32_t w = scene.surface->bitmap->width();
    const int32_t h = scene.surface->bitmap->height();
    std::vector<uint32_t> source(static_cast<size_t>(w) * h, 0xC0402010u);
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
    state.SetLabel(std::to_string(w) + " x " + std::to_string(h));
}
BENCHMARK(BM_PixmanComposite)->Unit(benchmark::kMicrosecond);
#endif

BENCHMARK(BM_CachedSprite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedSpriteComposite)->Unit(benchmark::kMicrosecond);

}  // namespace
