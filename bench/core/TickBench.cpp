// The core player's tick (CorePlayer::tick) on a player without a window:
// the root movie is a version 8 movie of two frames whose first places an
// empty sprite, and the manual clock advances by one frame period before
// each tick, so that every tick runs exactly one frame (timelines advanced,
// actions run, the frame broadcasts, the timers, the periodic work) and then
// its screen step (no views: nothing is drawn). Arg 0 runs without a script
// core, arg 1 with one (its broadcasts then walk their empty lists). The
// counter "frames_per_tick" checks that each tick ran its frame.
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/CorePlayer.h"
#include "player/core/globals/CoreGlobals.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The player as a platform without a media thread sets it up: the frames are
// paced by the bench's clock and no frame timer runs.
class TickBenchPlayer final : public CorePlayer {
public:
    TickBenchPlayer(CoreGlobals* globals, Krgc::GC* gc) : CorePlayer(globals, gc) {}
    bool useMediaThread() override { return false; }
    bool startFrameTimer(int32_t, int32_t) override { return true; }
    void stopFrameTimer() override {}
};

Krgc::GC* collector()
{
    static Krgc::GC* gc = [] {
        Krgc::GCHeapConfig config;
        Krgc::GCHeap::initInstance(config);
        tolvane::registerCoreLibrary();
        tolvane::registerApiLibrary();
        return new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
    }();
    return gc;
}

void BM_PlayerTick(benchmark::State& state)
{
    const bool scriptCore = state.range(0) != 0;
    Krgc::GC* gc = collector();
    CoreGlobals globals;
    ScopedManualClock clock(1'000'000'000);
    auto* player = new TickBenchPlayer(&globals, gc);
    if (scriptCore)
        player->createVmCore();
    const std::vector<uint8_t> movie = coreplayer_test::movieWithNamedClip("clip");
    coreplayer_test::loadRootMovie(player, movie);
    const uint64_t periodMs = static_cast<uint64_t>(std::ceil(player->framePeriodMs()));
    // The movie's header and first frame.
    for (int i = 0; i < 4; ++i) {
        clock.advanceMilliseconds(periodMs);
        CorePlayer::tick(player, true);
    }
    const int32_t framesBefore = player->m_framesRun;
    for (auto _ : state) {
        clock.advanceMilliseconds(periodMs);
        CorePlayer::tick(player, true);
    }
    state.counters["frames_per_tick"] =
        static_cast<double>(player->m_framesRun - framesBefore) / static_cast<double>(state.iterations());
    delete player;
}
BENCHMARK(BM_PlayerTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
