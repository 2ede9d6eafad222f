// One CPU present of a 960 x 640 stage: the display context's canvas becomes
// the stage layer's image (what presenting asks of the stage view), and the
// front end draws that layer into its frame, against pixman copying the
// same pixels into an image of the front end's format (x8r8g8b8) in the
// same run.
//
// BM_Present/0            - present: canvas -> stage layer image
// BM_Present/1            - present, then the front end's frame of the stage
//                           layer alone at its own size (the compositor kept
//                           from frame to frame, as the front end keeps it;
//                           the frame is then the layer's image)
// BM_Present/2            - the same with the status bar drawn over the
//                           stage: the frame is drawn in the compositor's
//                           kept buffer (the stage copied in once, the bar
//                           filled over it)
// BM_Present/3            - BM_Present/1, then the frame uploaded into the
//                           window front end's streaming SDL texture (SDL's
//                           offscreen driver and software renderer, as the
//                           window front end makes them)
// BM_Present/4            - BM_Present/2 with that upload
// BM_PixmanCopy           - pixman_image_composite32 SRC of the same pixels
#include "host/frontend/LayerCompositor.h"
#include "host/ui/Layer.h"
#include "shell/ios/view/CTCoreGraphicsDisplayContext.h"
#include "shell/ios/view/CTStageView.h"

#include <SDL.h>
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

// The window front end's texture: a streaming RGB888 texture of the frame's
// size on SDL's software renderer (the offscreen driver: no display).
class WindowTexture {
public:
    bool open()
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        m_started = true;
        m_window = SDL_CreateWindow("present", 0, 0, kWidth, kHeight, 0);
        m_renderer = m_window ? SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
        m_texture = m_renderer ? SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                                   kWidth, kHeight)
                               : nullptr;
        return m_texture != nullptr;
    }

    void upload(const host::Image& frame)
    {
        SDL_UpdateTexture(m_texture, nullptr, frame.bytes(), static_cast<int>(frame.rowBytes()));
    }

    ~WindowTexture()
    {
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        if (m_renderer)
            SDL_DestroyRenderer(m_renderer);
        if (m_window)
            SDL_DestroyWindow(m_window);
        if (m_started)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

private:
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    bool m_started = false;
};

void BM_Present(benchmark::State& state)
{
    const int64_t road = state.range(0);
    const bool composite = road != 0;
    const bool statusBar = road == 2 || road == 4;
    const bool upload = road >= 3;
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
    if (statusBar) {
        input.overlay = host::Rect{{0, 0}, {kWidth, 40}};
        input.overlayColor = host::Color::fromArgb(0xFF1C1C1C);
    }
    WindowTexture texture;
    if (upload && !texture.open()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    // The front end's compositor, kept from frame to frame as the front
    // end keeps it; the front end lets the last frame go before drawing the
    // next.
    host::LayerCompositor compositor;
    std::shared_ptr<const host::Image> frame;
    for (auto _ : state) {
        context.present(0);
        benchmark::DoNotOptimize(stage->stageLayer()->contents().get());
        if (composite) {
            frame.reset();
            frame = compositor.compositeFrame(input);
            benchmark::DoNotOptimize(frame.get());
        }
        if (upload)
            texture.upload(*frame);
    }
    stage->setDisplayContext(nullptr);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_Present)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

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
