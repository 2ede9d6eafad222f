// 10,000 taps per iteration on a 480 x 320 stage. The view's road: each tap
// goes down and up through the host's touch router, the stage view (its
// touch records and mouse finger), the platform player's entry protocol and
// the core player's mouse and touch processing. The peer feeds the same
// pointer events (recorded from one tap of the road) straight to
// CorePlayer::processMouseEvent, as a test would. The counter "per_tap" is
// the time of one tap.
#include "host/base/Clock.h"
#include "host/base/DeviceProfile.h"
#include "host/ui/Application.h"
#include "host/ui/TouchRouter.h"
#include "host/ui/ViewController.h"
#include "host/ui/Window.h"
#include "player/display/list/DisplayList.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTShellGlobals.h"
#include "shell/ios/CTUtilities.h"
#include "shell/ios/view/CTStageView.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "vm/gc/GCHeap.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <tuple>
#include <vector>

namespace {

constexpr int kTaps = 10000;

// Records the pointer events the view hands the core.
class TapPlayer : public CTPlayer {
public:
    using CTPlayer::CTPlayer;
    void processMouseEvent(int kind, int32_t x, int32_t y) override
    {
        if (recording)
            events.emplace_back(kind, x, y);
        CTPlayer::processMouseEvent(kind, x, y);
    }
    bool recording = false;
    std::vector<std::tuple<int, int32_t, int32_t>> events;
};

class TapGlobals : public CTShellGlobals {
public:
    CorePlayer* newPlayer(Krgc::GC* gc) override { return new TapPlayer(this, gc); }
};

std::vector<uint8_t> oneFrameMovie()
{
    swftest::SwfMovieBuilder movie;
    movie.version(10).frameRate(30 << 8);
    movie.frameRect({0, 480 * 20, 0, 320 * 20, {}});
    movie.add(swftest::showFrame()).add(swftest::end());
    return movie.bytes();
}

struct TapBench {
    TapBench()
    {
        static bool heap = [] {
            Krgc::GCHeapConfig config;
            return Krgc::GCHeap::initInstance(config);
        }();
        (void)heap;
        host::DeviceProfile profile = host::DeviceProfile::builtInPhone();
        profile.screenWidth = 320;
        profile.screenHeight = 480;
        profile.scale = 1;
        profile.statusBarHeight = 0;
        host::DeviceProfile::setCurrent(profile);
        CTAppDescriptor::resetShared();
        CTUtilities::resetProcessState();
        host::Clock::useVirtualTime(1'000'000'000);
        host::Application::shared()->reset();
        player = static_cast<TapPlayer*>(globals.createPlayer(nullptr));
        movie = oneFrameMovie();
        coreplayer_test::loadRootMovie(player, movie);
        window = std::make_shared<host::Window>(host::Rect{{0, 0}, {480, 320}});
        holder = std::make_shared<host::ViewController>();
        holder->setView(std::make_shared<host::View>(host::Rect{{0, 0}, {480, 320}}));
        stage = CTStageView::initWithFrame(host::Rect{{0, 0}, {480, 320}}, holder.get());
        holder->view()->addSubview(stage);
        window->addSubview(holder->view());
        window->makeKeyAndVisible();
        stage->setContentSize({480, 320});
        player->setContentSize(480, 320);
        stage->setPlayer(player);
    }
    ~TapBench()
    {
        stage->setPlayer(nullptr);
        stage.reset();
        holder.reset();
        window.reset();
        globals.destroyPlayer(player);
        host::Application::shared()->reset();
        host::Clock::useRealTime();
    }
    void tap()
    {
        now += 10;
        router.down({{0, {40, 50}}}, now);
        now += 10;
        router.up({{0, {40, 50}}}, now);
    }

    TapGlobals globals;
    TapPlayer* player = nullptr;
    std::vector<uint8_t> movie;
    std::shared_ptr<host::Window> window;
    std::shared_ptr<host::ViewController> holder;
    std::shared_ptr<CTStageView> stage;
    host::TouchRouter router;
    int64_t now = 1'000'000'000;
};

void BM_TapsThroughTheStageView(benchmark::State& state)
{
    TapBench bench;
    for (auto _ : state) {
        for (int i = 0; i < kTaps; ++i)
            bench.tap();
    }
    state.counters["per_tap"] =
        benchmark::Counter(kTaps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TapsThroughTheStageView)->Unit(benchmark::kMillisecond);

void BM_TapsStraightToTheCore(benchmark::State& state)
{
    TapBench bench;
    bench.player->recording = true;
    bench.tap();
    bench.player->recording = false;
    const auto events = bench.player->events;
    DisplayList* list = bench.player->mainDisplayList();
    for (auto _ : state) {
        for (int i = 0; i < kTaps; ++i) {
            for (const auto& [kind, x, y] : events)
                bench.player->CorePlayer::processMouseEvent(list, kind, x, y, 0, nullptr);
        }
    }
    state.counters["events_per_tap"] = static_cast<double>(events.size());
    state.counters["per_tap"] =
        benchmark::Counter(kTaps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TapsStraightToTheCore)->Unit(benchmark::kMillisecond);

}  // namespace
