// 10,000 ticks of a three-frame movie (30 frames per second) per iteration.
// The shell's road: a repeating run-loop timer fires the platform player's
// play action, which enters the runtime through the entry protocol and
// ticks the player (the run loop on its virtual clock, so no real time is
// waited). The peer: GLib's main loop with a zero timeout whose callback
// calls CorePlayer::tick directly. Both advance the player's manual clock by
// one frame period before each tick, so every tick runs one frame; the
// counter "frames_per_tick" checks it.
#include "host/base/Clock.h"
#include "host/runloop/RunLoop.h"
#include "host/runloop/Timer.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTPlayerTimerGlue.h"
#include "shell/ios/CTShellGlobals.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <benchmark/benchmark.h>

#if ZINTH_BENCH_HAVE_GLIB
#include <glib.h>
#endif

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kTicks = 10000;

std::vector<uint8_t> threeFrameMovie()
{
    swftest::SwfMovieBuilder movie;
    movie.version(9).frameRate(30 << 8);
    movie.add(swftest::showFrame()).add(swftest::showFrame()).add(swftest::showFrame()).add(swftest::end());
    return movie.bytes();
}

struct Bench {
    Bench()
    {
        static bool heap = [] {
            Krgc::GCHeapConfig config;
            return Krgc::GCHeap::initInstance(config);
        }();
        (void)heap;
        CTPlayer::setDefaultFramePacing(CTPlayer::FramePacing::FrameTimer);
        player = static_cast<CTPlayer*>(globals.createPlayer(nullptr));
        movie = threeFrameMovie();
        coreplayer_test::loadRootMovie(player, movie);
        periodMs = static_cast<uint64_t>(std::ceil(player->framePeriodMs()));
        for (int i = 0; i < 4; ++i)
            tickDirectly();
    }
    ~Bench() { globals.destroyPlayer(player); }
    void tickDirectly()
    {
        clock.advanceMilliseconds(periodMs);
        CorePlayer::tick(player, true);
    }

    ScopedManualClock clock{ElapsedClock::process().startMicroseconds() * 1000 + 1'000'000'000};
    CTShellGlobals globals;
    CTPlayer* player = nullptr;
    std::vector<uint8_t> movie;
    uint64_t periodMs = 0;
};

void BM_ShellTimerTicks(benchmark::State& state)
{
    Bench bench;
    host::Clock::useVirtualTime(1'000'000'000);
    CTPlayerTimerGlue* glue = bench.player->timerGlue();
    const int32_t framesBefore = bench.player->m_framesRun;
    int64_t ticks = 0;
    for (auto _ : state) {
        int count = 0;
        // Created first: at each shared due time it fires before the play
        // action.
        auto advance = host::Timer::schedule(host::RunLoop::main(), 1'000'000, true, [&](host::Timer& timer) {
            bench.clock.advanceMilliseconds(bench.periodMs);
            if (++count == kTicks)
                timer.invalidate();
        });
        glue->startPlayTimerWithMilliseconds(1);
        const int32_t before = glue->doPlayInvocations();
        host::RunLoop::main().runUntil([&] { return glue->doPlayInvocations() - before >= kTicks - 1 && count == kTicks; });
        glue->stopPlayTimer();
        ticks += kTicks;
    }
    state.counters["frames_per_tick"] =
        static_cast<double>(bench.player->m_framesRun - framesBefore) / static_cast<double>(ticks);
    host::Clock::useRealTime();
}
BENCHMARK(BM_ShellTimerTicks)->Unit(benchmark::kMillisecond);

#if ZINTH_BENCH_HAVE_GLIB
void BM_GlibTimeoutTicks(benchmark::State& state)
{
    Bench bench;
    const int32_t framesBefore = bench.player->m_framesRun;
    int64_t ticks = 0;
    struct Run {
        Bench* bench;
        GMainLoop* loop;
        int count;
    };
    for (auto _ : state) {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        Run run{&bench, loop, 0};
        g_timeout_add(
            0,
            [](gpointer data) -> gboolean {
                auto* r = static_cast<Run*>(data);
                r->bench->tickDirectly();
                if (++r->count < kTicks)
                    return G_SOURCE_CONTINUE;
                g_main_loop_quit(r->loop);
                return G_SOURCE_REMOVE;
            },
            &run);
        g_main_loop_run(loop);
        g_main_loop_unref(loop);
        ticks += kTicks;
    }
    state.counters["frames_per_tick"] =
        static_cast<double>(bench.player->m_framesRun - framesBefore) / static_cast<double>(ticks);
}
BENCHMARK(BM_GlibTimeoutTicks)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
