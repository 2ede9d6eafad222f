// Taps and two-finger gestures on a 480 x 320 stage whose Stage object has a
// listener of every mouse, touch and gesture event type (it counts them).
//
// The road: each finger goes down, moves and up through the host's touch
// router (the front end's stand-in for the platform's touch delivery), the
// stage view (its touch records, mouse finger and gesture recogniser), the
// platform player's entry protocol and the view's pointer operations into the
// core player's mouse, touch and gesture processing and on to the listener.
// The peer feeds the same events (recorded from one pass of the road: the
// pointer events, touch records and gesture records the core was given, in
// order) straight to CorePlayer::processMouseEvent, processTouchEvent and
// processGestureEvent inside one runtime entry, as a test would.
//
// Taps run in touch-point mode (the mouse and the touch records reach
// content), gestures in gesture mode (the mouse and the gesture records).
// The router alone (its fingers delivered to a view that does nothing) is
// measured too, so that the stage view's own share can be told apart from
// the platform stand-in's. The counters "per_tap" and "per_gesture" are the
// time of one.
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "host/base/Clock.h"
#include "host/base/DeviceProfile.h"
#include "host/ui/Application.h"
#include "host/ui/TouchRouter.h"
#include "host/ui/ViewController.h"
#include "host/ui/Window.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTShellGlobals.h"
#include "shell/ios/CTUtilities.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/view/CTStageView.h"
#include "tests/api/events/TestListener.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCRoot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

constexpr int kTaps = 10000;
constexpr int kGestures = 1000;

// One event as the core was given it.
struct MouseRecord {
    int kind;
    int32_t x;
    int32_t y;
};
struct GestureRecord {
    std::string type;
    tolvane::GestureEventData data;
};
using CoreEvent = std::variant<MouseRecord, tolvane::TouchEventData, GestureRecord>;

class TapPlayer : public CTPlayer {
public:
    using CTPlayer::CTPlayer;
    void processMouseEvent(int kind, int32_t x, int32_t y) override
    {
        if (log)
            log->push_back(MouseRecord{kind, x, y});
        CTPlayer::processMouseEvent(kind, x, y);
    }
    std::vector<CoreEvent>* log = nullptr;
};

class TapGlobals : public CTShellGlobals {
public:
    CorePlayer* newPlayer(Krgc::GC* gc) override { return new TapPlayer(this, gc); }
};

// While installed: forwards the stage view's streams to the player as the
// view does, and logs the records of the streams the player takes.
class RecordingSink final : public CTStageViewInputSink {
public:
    RecordingSink(TapPlayer* player, std::vector<CoreEvent>* log) : m_player(player), m_log(log) {}
    void mouseInput(int kind, float x, float y) override { m_player->handleMouseEvent(kind, x, y); }
    void touchInput(const tolvane::TouchEventData& touch) override
    {
        if (m_player->getInputMode() == CorePlayer::kInputTouch)
            m_log->push_back(touch);
        m_player->handleTouchEvent(touch);
    }
    void gestureInput(const char* type, const tolvane::GestureEventData& gesture) override
    {
        if (m_player->getInputMode() == CorePlayer::kInputGesture)
            m_log->push_back(GestureRecord{type, gesture});
        m_player->handleGestureEvent(type, gesture);
    }

private:
    TapPlayer* m_player;
    std::vector<CoreEvent>* m_log;
};

std::vector<uint8_t> oneFrameMovie()
{
    swftest::SwfMovieBuilder movie;
    movie.version(10).frameRate(30 << 8);
    movie.frameRect({0, 480 * 20, 0, 320 * 20, {}});
    movie.add(swftest::fileAttributes());
    movie.add(swftest::showFrame()).add(swftest::end());
    return movie.bytes();
}

const char* const kListenedTypes[] = {
    "mouseDown",  "mouseUp",    "click",      "mouseMove",  "mouseOver",   "mouseOut",          "rollOver",
    "rollOut",    "touchBegin", "touchEnd",   "touchMove",  "touchTap",    "touchOver",         "touchOut",
    "gestureZoom", "gestureRotate", "gesturePan", "gestureSwipe", "gestureTwoFingerTap"};

struct TapBench {
    // Each bench has its own player of the globals; the process state (the
    // device, the clock, the application's windows) is made anew, so the
    // bench made last owns the windows the router hit-tests.
    TapBench(uint8_t inputMode, TapGlobals& playerGlobals) : globals(playerGlobals)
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
        player->setInputMode(inputMode);
        runInVM(player, [&] { addListener(); });
    }
    ~TapBench()
    {
        stage->setPlayer(nullptr);
        stage.reset();
        holder.reset();
        window.reset();
        tolvane::TestListener::behaviours().clear();
        root.reset();
        globals.destroyPlayer(player);
        host::Application::shared()->reset();
        host::Clock::useRealTime();
    }
    // The stage and one listener of every type on it.
    void addListener()
    {
        tolvane::registerCoreLibrary();
        tolvane::registerApiLibrary();
        if (!player->scriptCore())
            player->createVmCore();
        tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::of(player->scriptCore());
        tolvane::PlayerToplevel* toplevel = core->toplevelForMovie(nullptr);
        DisplayList* list = player->mainDisplayList();
        tolvane::ScriptObject* stageObject = core->createStageObject(toplevel, toplevel->codeContext(), list);
        auto* dispatcher = dynamic_cast<tolvane::EventDispatcherObject*>(stageObject);
        if (!dispatcher)
            return;
        tolvane::TestListener* listener = tolvane::TestListener::make(toplevel, &count);
        kept.listener = listener;
        root = std::make_unique<Krgc::GCRoot>(player->playerGC(), &kept, sizeof kept);
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        for (const char* type : kListenedTypes)
            dispatcher->addEventListener(core->internConstantCString(type), listener, false, 0, false);
        listening = true;
    }

    void tap()
    {
        now += 10;
        router.down(kTapFinger, now);
        now += 10;
        router.up(kTapFinger, now);
    }
    // Two fingers land together 60 points apart, part to 140 in four moves
    // (a zoom), and lift. The front end's finger lists are made once, as a
    // platform's are its own: the road measured starts at the router.
    void gesture()
    {
        now += 10;
        router.down(kGesture.down, now);
        for (const std::vector<host::TouchRouter::Finger>& move : kGesture.moves) {
            now += 10;
            router.move(move, now);
        }
        now += 10;
        router.up(kGesture.up, now);
    }
    struct GestureFingers {
        GestureFingers()
        {
            for (int step = 1; step <= 4; ++step) {
                const float spread = 30.0f + 10.0f * static_cast<float>(step);
                moves.push_back({{0, {240 - spread, 160}}, {1, {240 + spread, 160}}});
            }
        }
        std::vector<host::TouchRouter::Finger> down{{0, {210, 160}}, {1, {270, 160}}};
        std::vector<std::vector<host::TouchRouter::Finger>> moves;
        std::vector<host::TouchRouter::Finger> up{{0, {200, 160}}, {1, {280, 160}}};
    };
    const std::vector<host::TouchRouter::Finger> kTapFinger{{0, {40, 50}}};
    const GestureFingers kGesture;
    // The events one pass of the road gave the core.
    template <class Pass>
    std::vector<CoreEvent> record(Pass pass)
    {
        std::vector<CoreEvent> log;
        RecordingSink sink(player, &log);
        player->log = &log;
        stage->setInputSink(&sink);
        pass();
        stage->setInputSink(nullptr);
        player->log = nullptr;
        return log;
    }
    void feed(const std::vector<CoreEvent>& events)
    {
        DisplayList* list = player->mainDisplayList();
        for (const CoreEvent& event : events) {
            if (const auto* mouse = std::get_if<MouseRecord>(&event)) {
                const int32_t clicks = mouse->kind == CorePlayer::kMouseMove ? 0 : 1;
                player->CorePlayer::processMouseEvent(list, mouse->kind, mouse->x, mouse->y, clicks, nullptr);
            } else if (const auto* touch = std::get_if<tolvane::TouchEventData>(&event)) {
                player->processTouchEvent(list, *touch, nullptr);
            } else {
                const auto& g = std::get<GestureRecord>(event);
                const bool continuation = g.data.phaseBits != 2 && g.data.phaseBits != 8;
                player->processGestureEvent(list, g.type.c_str(), g.data, continuation, nullptr);
            }
        }
    }

    TapGlobals& globals;
    TapPlayer* player = nullptr;
    std::vector<uint8_t> movie;
    std::shared_ptr<host::Window> window;
    std::shared_ptr<host::ViewController> holder;
    std::shared_ptr<CTStageView> stage;
    host::TouchRouter router;
    uint64_t now = 1'000'000'000;
    uint64_t heard = 0;
    tolvane::TestListener::Behaviour count = [this](tolvane::EventObject*) { ++heard; };
    struct Kept {
        void* listener = nullptr;
    } kept;
    std::unique_ptr<Krgc::GCRoot> root;
    bool listening = false;
};

void report(benchmark::State& state, const TapBench& bench, int repeats, const char* counter, double events)
{
    if (!bench.listening)
        state.SkipWithError("no Stage object to listen on");
    state.counters[counter] =
        benchmark::Counter(repeats, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["heard_per_iteration"] =
        static_cast<double>(bench.heard) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["core_events"] = events;
}

// One pass of the road is kRepeats taps or gestures through the stage view;
// the peer feeds what one pass of the road gave the core, kRepeats times.
template <int kRepeats, uint8_t kMode, void (TapBench::*kPass)()>
void throughTheStageView(benchmark::State& state, const char* counter)
{
    TapGlobals globals;
    TapBench bench(kMode, globals);
    const size_t events = bench.record([&] { (bench.*kPass)(); }).size();
    bench.heard = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRepeats; ++i)
            (bench.*kPass)();
    }
    report(state, bench, kRepeats, counter, static_cast<double>(events));
}

template <int kRepeats, uint8_t kMode, void (TapBench::*kPass)()>
void straightToTheCore(benchmark::State& state, const char* counter)
{
    TapGlobals globals;
    TapBench bench(kMode, globals);
    const std::vector<CoreEvent> events = bench.record([&] { (bench.*kPass)(); });
    bench.heard = 0;
    for (auto _ : state) {
        runInVM(bench.player, [&] {
            for (int i = 0; i < kRepeats; ++i)
                bench.feed(events);
        });
    }
    report(state, bench, kRepeats, counter, static_cast<double>(events.size()));
}

void BM_TapsThroughTheStageView(benchmark::State& state)
{
    throughTheStageView<kTaps, CorePlayer::kInputTouch, &TapBench::tap>(state, "per_tap");
}
BENCHMARK(BM_TapsThroughTheStageView)->Unit(benchmark::kMillisecond);

void BM_TapsStraightToTheCore(benchmark::State& state)
{
    straightToTheCore<kTaps, CorePlayer::kInputTouch, &TapBench::tap>(state, "per_tap");
}
BENCHMARK(BM_TapsStraightToTheCore)->Unit(benchmark::kMillisecond);

void BM_GesturesThroughTheStageView(benchmark::State& state)
{
    throughTheStageView<kGestures, CorePlayer::kInputGesture, &TapBench::gesture>(state, "per_gesture");
}
BENCHMARK(BM_GesturesThroughTheStageView)->Unit(benchmark::kMillisecond);

void BM_GesturesStraightToTheCore(benchmark::State& state)
{
    straightToTheCore<kGestures, CorePlayer::kInputGesture, &TapBench::gesture>(state, "per_gesture");
}
BENCHMARK(BM_GesturesStraightToTheCore)->Unit(benchmark::kMillisecond);

// The two gesture rows run at different moments, and this machine's speed
// moves by up to two between them. Here they alternate in one loop: small
// batches of gestures through the stage view of one player and, fed the
// records one pass of that road gave its core, straight to the core of a
// second player of the same scene. Each batch is timed by the thread's CPU
// time, the side that goes first alternates from pair to pair, and a pair
// whose two sides heard different numbers of events stops the row. The
// counters: the ratio of the two sides' summed times, the median of the
// pairs' ratios, and each side's time a gesture.
constexpr int kPairedBatch = 25;
constexpr int kPairsPerIteration = 20;

void BM_GesturesPairedViewOverCore(benchmark::State& state)
{
    TapGlobals globals;
    TapBench core(CorePlayer::kInputGesture, globals);
    // Made last: the application's windows are this bench's.
    TapBench road(CorePlayer::kInputGesture, globals);
    const std::vector<CoreEvent> events = road.record([&] { road.gesture(); });
    if (!road.listening || !core.listening) {
        state.SkipWithError("no Stage object to listen on");
        return;
    }
    const auto roadBatch = [&] {
        for (int i = 0; i < kPairedBatch; ++i)
            road.gesture();
    };
    const auto coreBatch = [&] {
        runInVM(core.player, [&] {
            for (int i = 0; i < kPairedBatch; ++i)
                core.feed(events);
        });
    };
    // One batch: its thread CPU seconds and the events its listener heard.
    const auto timed = [](TapBench& bench, const auto& batch, double* seconds, uint64_t* heard) {
        const uint64_t heardBefore = bench.heard;
        const double start = testsupport::threadCpuSeconds();
        batch();
        *seconds = testsupport::threadCpuSeconds() - start;
        *heard = bench.heard - heardBefore;
    };
    std::vector<double> ratios;
    double roadSeconds = 0;
    double coreSeconds = 0;
    uint64_t heardPerBatch = 0;
    uint64_t pairs = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairsPerIteration; ++pair) {
            double roadTime = 0;
            double coreTime = 0;
            uint64_t roadHeard = 0;
            uint64_t coreHeard = 0;
            if ((pairs & 1) == 0) {
                timed(road, roadBatch, &roadTime, &roadHeard);
                timed(core, coreBatch, &coreTime, &coreHeard);
            } else {
                timed(core, coreBatch, &coreTime, &coreHeard);
                timed(road, roadBatch, &roadTime, &roadHeard);
            }
            if (roadHeard != coreHeard || roadHeard == 0) {
                state.SkipWithError(("the road heard " + std::to_string(roadHeard) + " events in a batch, the core " +
                                     std::to_string(coreHeard))
                                        .c_str());
                return;
            }
            heardPerBatch = roadHeard;
            roadSeconds += roadTime;
            coreSeconds += coreTime;
            if (coreTime > 0)
                ratios.push_back(roadTime / coreTime);
            ++pairs;
        }
    }
    const double gestures = static_cast<double>(pairs) * kPairedBatch;
    double median = 0;
    if (!ratios.empty()) {
        const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
        std::nth_element(ratios.begin(), middle, ratios.end());
        median = *middle;
        if (ratios.size() % 2 == 0)
            median = (median + *std::max_element(ratios.begin(), middle)) / 2;
    }
    state.counters["ratio_of_sums"] = coreSeconds > 0 ? roadSeconds / coreSeconds : 0;
    state.counters["median_pair_ratio"] = median;
    state.counters["road_us_per_gesture"] = gestures > 0 ? roadSeconds * 1e6 / gestures : 0;
    state.counters["core_us_per_gesture"] = gestures > 0 ? coreSeconds * 1e6 / gestures : 0;
    state.counters["heard_per_batch"] = static_cast<double>(heardPerBatch);
    state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_GesturesPairedViewOverCore)->Unit(benchmark::kMillisecond);

// The platform stand-in alone: the same taps delivered by the router to a
// view that takes them and does nothing.
void BM_TapsThroughTheRouterAlone(benchmark::State& state)
{
    host::Application::shared()->reset();
    auto window = std::make_shared<host::Window>(host::Rect{{0, 0}, {480, 320}});
    auto holder = std::make_shared<host::View>(host::Rect{{0, 0}, {480, 320}});
    auto target = std::make_shared<host::View>(host::Rect{{0, 0}, {480, 320}});
    holder->addSubview(target);
    window->addSubview(holder);
    window->makeKeyAndVisible();
    host::TouchRouter router;
    uint64_t now = 1'000'000'000;
    for (auto _ : state) {
        for (int i = 0; i < kTaps; ++i) {
            now += 10;
            router.down({{0, {40, 50}}}, now);
            now += 10;
            router.up({{0, {40, 50}}}, now);
        }
    }
    state.counters["per_tap"] =
        benchmark::Counter(kTaps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    window.reset();
    host::Application::shared()->reset();
}
BENCHMARK(BM_TapsThroughTheRouterAlone)->Unit(benchmark::kMillisecond);

}  // namespace
