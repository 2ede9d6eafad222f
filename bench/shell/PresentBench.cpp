// One CPU present of a 960 x 640 stage: the display context's canvas becomes
// the stage layer's image (what presenting asks of the stage view), and the
// front end draws that layer into its frame, against pixman copying the
// same pixels into an image of the front end's format (x8r8g8b8) in the
// same run.
//
// BM_Present/0            - present: canvas -> stage layer image
// BM_Present/1            - present, then the front end's compositing of the
//                           stage layer into a 960 x 640 frame (in the
//                           compositor's kept frame buffer, as the front end
//                           draws every tick)
// BM_PixmanCopy           - pixman_image_composite32 SRC of the same pixels
#include "host/frontend/LayerCompositor.h"
#include "host/ui/Layer.h"
#include "shell/ios/view/CTCoreGraphicsDisplayContext.h"
#include "shell/ios/view/CTStageView.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#ifdef ZINTH_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 640;

void fillCanvas(Canvas* canvas)
{
    canvas->lock(nullptr);
    for (int32_t y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(canvas->pixels() + static_cast<size_t>(y) * canvas->rowBytes());
        for (int32_t x = 0; x < kWidth; ++x)
            row[x] = 0xFF000000u | static_cast<uint32_t>(x * 2654435761u >> 8 ^ y * 40503u);
    }
    canvas->unlock(false);
}

class NoFullScreenView final : public DisplayContextView {
public:
    bool isFullScreen() const override { return false; }
    void screenPixelSize(int32_t* width, int32_t* height) const override
    {
        *width = kWidth;
        *height = kHeight;
    }
    SRECT fullScreenSourceRect() const override
    {
        return SRECT{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    }
};

void BM_Present(benchmark::State& state)
{
    const bool composite = state.range(0) != 0;
    NoFullScreenView view;
    CTCoreGraphicsDisplayContext context(&view, kWidth, kHeight, 8);
    if (!context.restoreResources()) {
        state.SkipWithError("no canvas");
        return;
    }
    fillCanvas(context.renderTarget());
    auto stage = CTStageView::initWithFrame(host::Rect{{0, 0}, {kWidth, kHeight}}, nullptr);
    stage->setContentSize(host::Size{kWidth, kHeight});
    stage->setDisplayContext(&context);
    host::CompositorInput input;
    input.roots.push_back(stage->layer());
    input.width = kWidth;
    input.height = kHeight;
    // The front end's compositor, kept from frame to frame as the front
    // end keeps it.
    host::LayerCompositor compositor;
    for (auto _ : state) {
        context.present(0);
        benchmark::DoNotOptimize(stage->stageLayer()->contents().get());
        if (composite) {
            std::shared_ptr<const host::Image> frame = compositor.compositeFrame(input);
            benchmark::DoNotOptimize(frame.get());
        }
    }
    stage->setDisplayContext(nullptr);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_Present)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#ifdef ZINTH_BENCH_HAVE_PIXMAN
void BM_PixmanCopy(benchmark::State& state)
{
    std::vector<uint32_t> source(static_cast<size_t>(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            source[static_cast<size_t>(y) * kWidth + x] = 0xFF000000u | static_cast<uint32_t>(x * 2654435761u >> 8 ^ y * 40503u);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, source.data(), kWidth * 4);
    for (auto _ : state) {
        // A new image each time, as the present makes a new one.
        std::vector<uint32_t> target(static_cast<size_t>(kWidth) * kHeight);
        pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, target.data(), kWidth * 4);
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(target.data());
        pixman_image_unref(dst);
    }
    pixman_image_unref(src);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_PixmanCopy)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
