// The dirty-region screen update against the full redraw of the same
// scene: 500 static shapes and one moving 20 x 20-pixel shape on an
// 800 x 600 memory canvas, with 1 and 4 render workers.
#include <benchmark/benchmark.h>

#include "tests/player/display/RenderTest.h"

namespace {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
constexpr int kStaticShapes = 500;

// The display tests' fixture, set up by hand around one benchmark.
class Scene final : public RenderTest {
public:
    explicit Scene(int32_t processors)
    {
        SetUp();
        player->raster().processors = processors;
        attach(kWidth, kHeight);
        SObject* parent = parentIn(10);
        for (int i = 0; i < kStaticShapes; ++i) {
            const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u) >> 8;
            rectangle(parent, i + 1, (i * 37) % (kWidth - 20), (i * 53) % (kHeight - 20), 20, 20, colour);
        }
        moving = rectangle(parent, kStaticShapes + 1, 10, 10, 20, 20, kRed);
        list->updateScreen();
    }
    ~Scene() override { TearDown(); }
    void TestBody() override {}

    // Moves the shape back and forth by ten pixels.
    void move()
    {
        step = -step;
        moveBy(moving, step, 0);
    }
    DisplayList* displayList() { return list; }

private:
    SObject* moving = nullptr;
    int32_t step = -10;
};

void BM_DirtyRegionUpdate(benchmark::State& state)
{
    Scene scene(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        scene.move();
        scene.displayList()->updateScreen();
    }
}

void BM_FullRedraw(benchmark::State& state)
{
    Scene scene(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        scene.move();
        scene.displayList()->invalidateAll();
        scene.displayList()->updateScreen();
    }
}

BENCHMARK(BM_DirtyRegionUpdate)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRedraw)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
